#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace trisep
{
/** Progress and messages on stderr.

    On a terminal it draws a bar with the current file, the percentage, the speed as a multiple
    of real time and the time left, redrawn five times a second by its own thread. Otherwise (a
    file, a pipe, TERM=dumb) it prints one plain line per finished file and, while a run lasts,
    a progress line every `lineIntervalSeconds`. When quiet it prints no progress at all.
    Warnings and errors are always printed, on their own line. Nothing is ever coloured, so
    NO_COLOR needs no handling. All functions are thread-safe.

    Work counts every phase a file goes through, reading and writing included, in units the
    caller chooses; the bar is at 100 % only when all of it is done.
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

    /** The mode for this process: quiet if asked, a bar if stderr is a terminal that can redraw
        a line (TERM set and not "dumb"), else lines. */
    static Mode detectMode (bool quiet);

    /** detectMode's rule, given what it looks at. */
    static Mode chooseMode (bool quiet, bool stderrIsTerminal, const char* term) noexcept;

    /** Seconds between progress lines when stderr is not a terminal: TRISEP_PROGRESS_SECONDS if
        set to a positive number, else 10. */
    static double lineIntervalFromEnvironment();

    /** Starts reporting for the command `label` (e.g. "split") on `out`. */
    ProgressReporter (Mode mode, const juce::String& label, std::FILE* out = stderr,
                      double lineIntervalSeconds = lineIntervalFromEnvironment());

    /** Stops the drawing thread and erases the bar. */
    ~ProgressReporter();

    /** Adds to the amount of work expected, in arbitrary units (samples processed). */
    void addExpectedWork (juce::int64 units) noexcept;

    /** Reports finished work: `units` as above, covering `audioSeconds` of audio. */
    void addDoneWork (juce::int64 units, double audioSeconds) noexcept;

    /** The file being worked on, shown in the bar and the progress lines. */
    void setCurrentFile (const juce::String& name);

    /** A line about a finished file; shown in lines and bar modes. */
    void fileDone (const juce::String& line);

    /** A warning or error line; shown in every mode. */
    void message (const juce::String& line);

    /** Seconds since construction. */
    double getElapsedSeconds() const noexcept;

    /** What the progress line shows, as text. */
    struct Status
    {
        double fraction = 0.0; // of all work, 0 to 1
        juce::String file;     // the current file, or empty
        juce::String speed;    // "12.3x real time", or empty before there is history
        juce::String left;     // "0:12 left", or empty before there is history
    };

    /** The bar line of `label` for a terminal `columns` wide: never wider than columns - 1.
        What does not fit gives way in this order: the start of the file name, then the file
        name, the speed, the time left, and the length of the bar; the percentage stays. */
    static juce::String layoutBar (const juce::String& label, const Status& status, int columns);

private:
    static juce::String percent (double fraction);
    Status status();
    void drawLoop();
    juce::String describe();
    void drawBar();
    void printLine();
    void eraseBar();

    Mode mode;
    juce::String label;
    std::FILE* out;
    double lineInterval;
    double startTime;
    std::atomic<juce::int64> expected{0};
    std::atomic<juce::int64> done{0};
    std::atomic<juce::int64> audioMicroseconds{0};

    std::mutex outputLock;
    juce::String currentFile; // guarded by outputLock
    std::condition_variable wake;
    bool stopping = false;
    bool barShown = false;
    std::thread drawer;
};
} // namespace trisep
