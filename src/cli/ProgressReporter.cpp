#include "cli/ProgressReporter.h"

#include "audiofile/InterruptCleanup.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace trisep
{
namespace
{
juce::String formatDuration (double seconds)
{
    const auto whole = (long long)std::ceil (juce::jmax (0.0, seconds));
    return juce::String (whole / 60) + ":" + juce::String (whole % 60).paddedLeft ('0', 2);
}
} // namespace

ProgressReporter::Mode ProgressReporter::chooseMode (bool quiet, bool stderrIsTerminal,
                                                     const char* term) noexcept
{
    if (quiet)
        return Mode::quiet;
    // A dumb terminal cannot return to the start of a line and erase it.
    const bool canRedraw = term != nullptr && *term != 0 && std::strcmp (term, "dumb") != 0;
    return stderrIsTerminal && canRedraw ? Mode::bar : Mode::lines;
}

ProgressReporter::Mode ProgressReporter::detectMode (bool quiet)
{
    return chooseMode (quiet, ::isatty (STDERR_FILENO) != 0, std::getenv ("TERM"));
}

double ProgressReporter::lineIntervalFromEnvironment()
{
    const char* text = std::getenv ("TRISEP_PROGRESS_SECONDS");
    const double seconds = text != nullptr ? std::strtod (text, nullptr) : 0.0;
    return std::isfinite (seconds) && seconds > 0.0 ? seconds : 10.0;
}

ProgressReporter::ProgressReporter (Mode m, const juce::String& commandLabel, std::FILE* output,
                                    double lineIntervalSeconds)
    : mode (m), label (commandLabel), out (output), lineInterval (lineIntervalSeconds),
      startTime (juce::Time::getMillisecondCounterHiRes() * 0.001)
{
    if (mode != Mode::quiet)
        drawer = std::thread ([this] { drawLoop(); });
}

ProgressReporter::~ProgressReporter()
{
    {
        std::lock_guard<std::mutex> lock (outputLock);
        stopping = true;
    }
    wake.notify_all();
    if (drawer.joinable())
        drawer.join();

    std::lock_guard<std::mutex> lock (outputLock);
    eraseBar();
}

void ProgressReporter::addExpectedWork (juce::int64 units) noexcept
{
    expected += units;
}

void ProgressReporter::addDoneWork (juce::int64 units, double audioSeconds) noexcept
{
    done += units;
    audioMicroseconds += (juce::int64)std::llround (audioSeconds * 1.0e6);
}

void ProgressReporter::setCurrentFile (const juce::String& name)
{
    std::lock_guard<std::mutex> lock (outputLock);
    currentFile = name;
}

void ProgressReporter::fileDone (const juce::String& line)
{
    if (mode == Mode::quiet)
        return;
    std::lock_guard<std::mutex> lock (outputLock);
    eraseBar();
    std::fprintf (out, "%s\n", line.toRawUTF8());
    std::fflush (out);
}

void ProgressReporter::message (const juce::String& line)
{
    std::lock_guard<std::mutex> lock (outputLock);
    eraseBar();
    std::fprintf (out, "%s\n", line.toRawUTF8());
    std::fflush (out);
}

double ProgressReporter::getElapsedSeconds() const noexcept
{
    return juce::Time::getMillisecondCounterHiRes() * 0.001 - startTime;
}

void ProgressReporter::drawLoop()
{
    const auto interval = std::chrono::milliseconds (
        mode == Mode::bar ? 200 : juce::jmax (1, (int)std::lround (lineInterval * 1000.0)));
    std::unique_lock<std::mutex> lock (outputLock);
    while (!stopping)
    {
        wake.wait_for (lock, interval);
        if (stopping)
            break;
        if (mode == Mode::bar)
            drawBar();
        else if (expected.load() > 0 && done.load() < expected.load())
            printLine();
    }
}

juce::String ProgressReporter::describe()
{
    const auto total = expected.load();
    const double fraction =
        total > 0 ? juce::jlimit (0.0, 1.0, (double)done.load() / (double)total) : 0.0;
    const double elapsed = getElapsedSeconds();
    const double audio = (double)audioMicroseconds.load() * 1.0e-6;

    // Whole percent, rounded down: 100 % means every phase of every file is done.
    juce::String text = juce::String ((int)std::floor (fraction * 100.0)).paddedLeft (' ', 3) + "%";
    if (currentFile.isNotEmpty())
        text << "  " << currentFile;
    // Speed and time left need a moment of history to mean anything.
    if (elapsed > 0.25 && audio > 0.0)
        text << "  " << juce::String (audio / elapsed, 1) << "x real time";
    if (fraction > 0.01 && elapsed > 0.25)
        text << "  " << formatDuration (elapsed * (1.0 - fraction) / fraction) << " left";
    return text;
}

void ProgressReporter::drawBar()
{
    const auto total = expected.load();
    const double fraction =
        total > 0 ? juce::jlimit (0.0, 1.0, (double)done.load() / (double)total) : 0.0;
    constexpr int width = 28;
    const int filled = (int)std::floor (fraction * width);
    const juce::String bar = label + " [" + juce::String::repeatedString ("#", filled) +
                             juce::String::repeatedString (".", width - filled) + "] " + describe();

    // Marked open before it is: an interruption in between costs an empty line at worst.
    InterruptCleanup::setStderrLineOpen (out == stderr);
    std::fprintf (out, "\r\033[K%s", bar.toRawUTF8());
    std::fflush (out);
    barShown = true;
}

void ProgressReporter::printLine()
{
    std::fprintf (out, "%s: %s\n", label.toRawUTF8(), describe().trimStart().toRawUTF8());
    std::fflush (out);
}

void ProgressReporter::eraseBar()
{
    if (barShown)
    {
        std::fprintf (out, "\r\033[K");
        std::fflush (out);
        barShown = false;
        InterruptCleanup::setStderrLineOpen (false);
    }
}
} // namespace trisep
