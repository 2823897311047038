#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace trisep
{
/** Progress and messages on stderr.

    On a terminal it draws a bar with the percentage, the speed as a multiple of real time and
    the time left, redrawn five times a second by its own thread; otherwise it prints one plain
    line per finished file; when quiet it prints no progress at all. Warnings and errors are
    always printed, on their own line. All functions are thread-safe.
*/
class ProgressReporter
{
public:
    enum class Mode
    {
        quiet,
        lines,
        bar
    };

    /** The mode for this process: quiet if asked, a bar if stderr is a terminal, else lines. */
    static Mode detectMode (bool quiet);

    /** Starts reporting for the command `label` (e.g. "split"). */
    ProgressReporter (Mode mode, const juce::String& label);

    /** Stops the bar thread and erases the bar. */
    ~ProgressReporter();

    /** Adds to the amount of work expected, in arbitrary units (samples processed). */
    void addExpectedWork (juce::int64 units) noexcept;

    /** Reports finished work: `units` as above, covering `audioSeconds` of audio. */
    void addDoneWork (juce::int64 units, double audioSeconds) noexcept;

    /** A line about a finished file; shown in lines and bar modes. */
    void fileDone (const juce::String& line);

    /** A warning or error line; shown in every mode. */
    void message (const juce::String& line);

    /** Seconds since construction. */
    double getElapsedSeconds() const noexcept;

private:
    void drawLoop();
    void drawBar();
    void eraseBar();

    Mode mode;
    juce::String label;
    double startTime;
    std::atomic<juce::int64> expected{0};
    std::atomic<juce::int64> done{0};
    std::atomic<juce::int64> audioMicroseconds{0};

    std::mutex outputLock;
    std::condition_variable wake;
    bool stopping = false;
    bool barShown = false;
    std::thread drawer;
};
} // namespace trisep
