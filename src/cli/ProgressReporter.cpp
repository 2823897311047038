#include "cli/ProgressReporter.h"

#include "audiofile/InterruptCleanup.h"
#include "cli/Console.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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
    return chooseMode (quiet, console::isTerminal (stderr), std::getenv ("TERM"));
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

ProgressReporter::Status ProgressReporter::status()
{
    const auto total = expected.load();
    Status st;
    st.fraction = total > 0 ? juce::jlimit (0.0, 1.0, (double)done.load() / (double)total) : 0.0;
    st.file = currentFile;
    const double elapsed = getElapsedSeconds();
    const double audio = (double)audioMicroseconds.load() * 1.0e-6;
    // Speed and time left need a moment of history to mean anything.
    if (elapsed > 0.25 && audio > 0.0)
        st.speed = juce::String (audio / elapsed, 1) + "x real time";
    if (st.fraction > 0.01 && elapsed > 0.25)
        st.left = formatDuration (elapsed * (1.0 - st.fraction) / st.fraction) + " left";
    return st;
}

juce::String ProgressReporter::describe()
{
    const auto st = status();
    // Whole percent, rounded down: 100 % means every phase of every file is done.
    juce::String text = percent (st.fraction);
    for (const auto* part : {&st.file, &st.speed, &st.left})
        if (part->isNotEmpty())
            text << "  " << *part;
    return text;
}

juce::String ProgressReporter::percent (double fraction)
{
    return juce::String ((int)std::floor (fraction * 100.0)).paddedLeft (' ', 3) + "%";
}

juce::String ProgressReporter::layoutBar (const juce::String& label, const Status& st, int columns)
{
    // One column is left free: a line that fills the last one leaves some terminals about to
    // wrap, and the next redraw would start a new line.
    const int room = std::max (1, columns - 1);
    auto compose = [&] (int barWidth, const juce::String& file, bool speed, bool left)
    {
        const int filled = (int)std::floor (st.fraction * barWidth);
        juce::String text = label + " ";
        if (barWidth > 0)
            text << "[" << juce::String::repeatedString ("#", filled)
                 << juce::String::repeatedString (".", barWidth - filled) << "] ";
        text << percent (st.fraction);
        if (file.isNotEmpty())
            text << "  " << file;
        if (speed && st.speed.isNotEmpty())
            text << "  " << st.speed;
        if (left && st.left.isNotEmpty())
            text << "  " << st.left;
        return text;
    };
    // A narrower terminal gets a shorter bar from the start, to leave the name some room.
    const int fullBar = columns >= 100 ? 28 : 20;
    constexpr int shortestBar = 10;
    // The file name gives way first, from its start: its end tells files apart.
    const auto withoutFile = compose (fullBar, {}, true, true);
    const int fileRoom = room - withoutFile.length() - 2;
    if (st.file.isEmpty() || st.file.length() <= fileRoom)
        if (const auto text = compose (fullBar, st.file, true, true); text.length() <= room)
            return text;
    if (st.file.isNotEmpty() && fileRoom >= 8)
        return compose (fullBar, "..." + st.file.getLastCharacters (fileRoom - 3), true, true);
    // Then the speed, the time left and the bar's length; the percentage stays.
    const bool keeps[][2] = {{true, true}, {false, true}, {false, false}};
    for (const auto& keep : keeps)
        if (const auto text = compose (fullBar, {}, keep[0], keep[1]); text.length() <= room)
            return text;
    const int barRoom = room - compose (0, {}, false, false).length() - 3;
    if (barRoom >= shortestBar)
        return compose (std::min (fullBar, barRoom), {}, false, false);
    return compose (0, {}, false, false).substring (0, room);
}

void ProgressReporter::drawBar()
{
    const int width = console::columns (out);
    const int columns = width > 0 ? width : 80;
    // The width is asked at every redraw, so a resized terminal is followed within one.
    const auto bar = layoutBar (label, status(), columns);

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
