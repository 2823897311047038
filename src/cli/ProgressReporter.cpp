#include "cli/ProgressReporter.h"

#include <cmath>
#include <cstdio>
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

ProgressReporter::Mode ProgressReporter::detectMode (bool quiet)
{
    if (quiet)
        return Mode::quiet;
    return ::isatty (STDERR_FILENO) ? Mode::bar : Mode::lines;
}

ProgressReporter::ProgressReporter (Mode m, const juce::String& commandLabel)
    : mode (m), label (commandLabel), startTime (juce::Time::getMillisecondCounterHiRes() * 0.001)
{
    if (mode == Mode::bar)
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

void ProgressReporter::fileDone (const juce::String& line)
{
    if (mode == Mode::quiet)
        return;
    std::lock_guard<std::mutex> lock (outputLock);
    eraseBar();
    std::fprintf (stderr, "%s\n", line.toRawUTF8());
    std::fflush (stderr);
}

void ProgressReporter::message (const juce::String& line)
{
    std::lock_guard<std::mutex> lock (outputLock);
    eraseBar();
    std::fprintf (stderr, "%s\n", line.toRawUTF8());
    std::fflush (stderr);
}

double ProgressReporter::getElapsedSeconds() const noexcept
{
    return juce::Time::getMillisecondCounterHiRes() * 0.001 - startTime;
}

void ProgressReporter::drawLoop()
{
    std::unique_lock<std::mutex> lock (outputLock);
    while (!stopping)
    {
        wake.wait_for (lock, std::chrono::milliseconds (200));
        if (!stopping)
            drawBar();
    }
}

void ProgressReporter::drawBar()
{
    const auto total = expected.load();
    const double fraction =
        total > 0 ? juce::jlimit (0.0, 1.0, (double)done.load() / (double)total) : 0.0;
    const double elapsed = getElapsedSeconds();
    const double audio = (double)audioMicroseconds.load() * 1.0e-6;

    constexpr int width = 28;
    const int filled = (int)std::floor (fraction * width);
    juce::String bar = label + " [" + juce::String::repeatedString ("#", filled) +
                       juce::String::repeatedString (".", width - filled) + "] " +
                       juce::String (juce::roundToInt (fraction * 100.0)).paddedLeft (' ', 3) + "%";
    // Speed and time left need a moment of history to mean anything.
    if (elapsed > 0.25 && audio > 0.0)
        bar << "  " << juce::String (audio / elapsed, 1) << "x real time";
    if (fraction > 0.01 && elapsed > 0.25)
        bar << "  " << formatDuration (elapsed * (1.0 - fraction) / fraction) << " left";

    std::fprintf (stderr, "\r\033[K%s", bar.toRawUTF8());
    std::fflush (stderr);
    barShown = true;
}

void ProgressReporter::eraseBar()
{
    if (barShown)
    {
        std::fprintf (stderr, "\r\033[K");
        std::fflush (stderr);
        barShown = false;
    }
}
} // namespace trisep
