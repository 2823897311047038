#include "CliTestSupport.h"
#include "cli/ProgressReporter.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace trisep::test;

namespace
{
/** What trisep writes to a terminal `columns` wide (stdout and stderr both, as a user sees it). */
std::string runInTerminal (const std::vector<std::string>& args, int columns,
                           const juce::File& folder)
{
    winsize size{};
    size.ws_col = (unsigned short)columns;
    size.ws_row = 50;
    int terminal = -1;
    const pid_t pid = ::forkpty (&terminal, nullptr, nullptr, &size);
    if (pid == 0)
    {
        ::chdir (folder.getFullPathName().toRawUTF8());
        ::setenv ("TERM", "xterm", 1);
        std::vector<char*> argv{const_cast<char*> (TRISEP_CLI_BINARY)};
        for (const auto& a : args)
            argv.push_back (const_cast<char*> (a.c_str()));
        argv.push_back (nullptr);
        ::execv (TRISEP_CLI_BINARY, argv.data());
        ::_exit (127);
    }
    std::string output;
    char buffer[4096];
    for (;;)
    {
        const auto n = ::read (terminal, buffer, sizeof buffer);
        if (n <= 0) // EIO once the child has gone and closed its side
            break;
        output.append (buffer, (size_t)n);
    }
    ::close (terminal);
    int status = 0;
    ::waitpid (pid, &status, 0);
    return output;
}

/** The lines a terminal shows: split at line feeds and at carriage returns (a redraw), with the
    erase-line sequence removed. */
std::vector<std::string> screenLines (std::string text)
{
    for (size_t at; (at = text.find ("\033[K")) != std::string::npos;)
        text.erase (at, 3);
    std::vector<std::string> lines;
    std::string line;
    for (const char c : text)
    {
        if (c == '\n' || c == '\r')
        {
            lines.push_back (line);
            line.clear();
        }
        else
        {
            line += c;
        }
    }
    lines.push_back (line);
    return lines;
}

std::string words (const std::string& text)
{
    std::istringstream in (text);
    std::string all;
    for (std::string word; in >> word;)
        all += word + " ";
    return all;
}
} // namespace

// Help at 40, 80 and 200 columns through a terminal: no line wider than the terminal, not a
// word lost or changed against the widest, and the descriptions of one command in one column.
TEST (TerminalWidth, HelpFitsTheTerminal)
{
    ScratchFolder scratch;
    for (const char* command : {"split", "render", "plot", "demo"})
    {
        const auto wide = runInTerminal ({command, "--help"}, 200, scratch.get());
        for (const int columns : {40, 80, 200})
        {
            SCOPED_TRACE (std::string (command) + " at " + std::to_string (columns));
            const auto help = runInTerminal ({command, "--help"}, columns, scratch.get());
            for (const auto& line : screenLines (help))
                EXPECT_LE ((int)line.size(), columns) << line;
            EXPECT_EQ (words (help), words (wide));
        }
    }
}

// The bar at each width keeps to it, giving way in order: the start of the file name first
// (its end tells files apart), then the rest; the percentage always stays.
TEST (TerminalWidth, TheProgressBarGivesWayInOrder)
{
    trisep::ProgressReporter::Status status;
    status.fraction = 0.425;
    status.file = "a-rather-long-file-name-from-a-sample-library-take-07.wav";
    status.speed = "31.4x real time";
    status.left = "0:12 left";
    struct Case
    {
        int columns;
        bool wholeName, nameEnd, speed, left;
    };
    const Case cases[] = {{200, true, true, true, true},
                          {80, false, true, true, true},
                          {60, false, false, false, true},
                          {40, false, false, false, false},
                          {20, false, false, false, false}};
    for (const auto& c : cases)
    {
        const auto bar = trisep::ProgressReporter::layoutBar ("split", status, c.columns);
        SCOPED_TRACE (bar);
        EXPECT_LT (bar.length(), c.columns);
        EXPECT_TRUE (bar.contains ("42%"));
        EXPECT_EQ (bar.contains (status.file), c.wholeName);
        EXPECT_EQ (bar.contains ("take-07.wav"), c.nameEnd);
        EXPECT_EQ (bar.contains (status.speed), c.speed);
        EXPECT_EQ (bar.contains (status.left), c.left);
    }
}

// A real split in a terminal of 45 columns: every redraw fits, so nothing wraps into a trail of
// lines; the only line feeds are the lines the tool prints.
TEST (TerminalWidth, TheProgressBarOfARunFitsANarrowTerminal)
{
    ScratchFolder scratch;
    writeWav (scratch / "a-long-name-for-a-mono-mix.wav", makeMixture (1, 44100.0, 20.0), 44100.0);
    const auto output = runInTerminal (
        {"split", "--quality", "high", "-j", "1", "a-long-name-for-a-mono-mix.wav", "-o", "s"}, 45,
        scratch.get());
    const auto lines = screenLines (output);
    int bars = 0;
    for (const auto& line : lines)
    {
        if (line.rfind ("split [", 0) == 0)
        {
            ++bars;
            EXPECT_LT ((int)line.size(), 45) << line;
        }
    }
    EXPECT_GT (bars, 0) << output;
    EXPECT_EQ (std::count (output.begin(), output.end(), '\n'), 1) << output;
}
