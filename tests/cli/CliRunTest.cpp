// What a run tells its user besides the files: warnings, progress, the JSON summary, and the
// leftovers of earlier runs it cleans up.
#include "CliTestSupport.h"
#include "cli/ProgressReporter.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <regex>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace trisep::test;
using trisep::ProgressReporter;

namespace
{
/** Sets an environment variable for the runs of one test. */
class ScopedEnv
{
public:
    // Keeps the old value before overwriting it, so the destructor can restore it, and a variable
    // that was unset is unset again instead of left empty.
    ScopedEnv (const char* n, const char* value) : name (n)
    {
        if (const char* old = std::getenv (n))
            previous = old;
        ::setenv (n, value, 1);
    }
    ~ScopedEnv()
    {
        if (previous.has_value())
            ::setenv (name, previous->c_str(), 1);
        else
            ::unsetenv (name);
    }

private:
    // Only the pointer is kept, so the string passed in must outlive the object; the one use here
    // passes a literal.
    const char* name;
    std::optional<std::string> previous;
};

/** Runs trisep with stderr on a pseudo-terminal under TERM=`term`; sends SIGINT once
    `interruptAfterBytes` bytes have arrived on it (never when 0). Returns what the terminal
    received and the exit status. */
std::pair<std::string, int> runOnTerminal (const std::vector<std::string>& args,
                                           const juce::File& folder, const char* term,
                                           size_t interruptAfterBytes)
{
    int master = -1;
    // forkpty gives the child a new pseudo-terminal as its terminal and the parent the master
    // side, from which it reads what the child writes there.
    const pid_t pid = ::forkpty (&master, nullptr, nullptr, nullptr);
    if (pid == 0)
    {
        // stdin and stdout go to /dev/null, so what arrives on master is only the progress and
        // messages that trisep writes to stderr.
        const int nothing = ::open ("/dev/null", O_RDWR);
        ::dup2 (nothing, 0);
        ::dup2 (nothing, 1); // only stderr stays on the terminal
        // _exit leaves the forked child without running atexit handlers or flushing stdio buffers
        // copied from the test process.
        if (::chdir (folder.getFullPathName().toRawUTF8()) != 0)
            ::_exit (127);
        ::setenv ("TERM", term, 1);
        execTrisep (args);
    }
    std::string received;
    bool interrupted = false;
    for (;;)
    {
        pollfd p{master, POLLIN, 0};
        // Waits up to 20 seconds for output; a silence that long, or a poll error, ends reading as
        // if the child had finished.
        if (::poll (&p, 1, 20000) <= 0)
            break;
        char buffer[4096];
        const auto n = ::read (master, buffer, sizeof (buffer));
        if (n <= 0)
            break; // EIO once the child is gone
        received.append (buffer, (size_t)n);
        // With interruptAfterBytes of 1, the signal goes out after the very first read, the
        // earliest moment anything can have been shown.
        if (!interrupted && interruptAfterBytes > 0 && received.size() >= interruptAfterBytes)
        {
            ::kill (pid, SIGINT);
            interrupted = true;
        }
    }
    int status = 0;
    ::waitpid (pid, &status, 0);
    ::close (master);
    return {received, status};
}
} // namespace

TEST (CliRun, ConflictingOrPointlessSettingsAreWarnedAbout)
{
    ScratchFolder scratch;
    writeWav (scratch / "in.wav", makeMixture (1, 8000.0, 0.5), 8000.0);
    struct Case
    {
        std::vector<std::string> settings;
        const char* warning; // nullptr: none expected
    };
    // The Nyquist frequency is half of in.wav's 8000 Hz rate, 4000 Hz, so 5000 warns and 3000 does
    // not; muting one stem and soloing another is no conflict.
    const Case cases[] = {
        {{"--mute", "sines", "--solo", "sines"}, "sines is both muted and soloed"},
        {{"--mute", "noise,transients", "--solo", "transients"}, "transients is both muted"},
        {{"--wet-freq", "5000"}, "--wet-freq 5000 Hz is above"}, // Nyquist: 4000 Hz
        {{"--wet-freq", "3000"}, nullptr},
        {{"--mute", "sines", "--solo", "noise"}, nullptr},
    };
    for (const auto& c : cases)
    {
        // --force lets each case write out.wav over the one the case before it left.
        std::vector<std::string> args{"render", "in.wav", "-o", "out.wav", "--force"};
        args.insert (args.end(), c.settings.begin(), c.settings.end());
        const auto run = runTrisep (args, scratch.get());
        std::string what;
        for (const auto& setting : c.settings)
            what += setting + " ";
        EXPECT_EQ (run.exitCode, 0) << what << ": " << run.err;
        EXPECT_TRUE ((scratch / "out.wav").existsAsFile()) << what;
        if (c.warning != nullptr)
        {
            EXPECT_NE (run.err.find (std::string ("trisep: warning: ")), std::string::npos)
                << what << ": " << run.err;
            EXPECT_NE (run.err.find (c.warning), std::string::npos) << what << ": " << run.err;
        }
        else
        {
            // Any "warning" text at all fails the quiet cases, not only a line with the warning
            // prefix.
            EXPECT_EQ (run.err.find ("warning"), std::string::npos) << what << ": " << run.err;
        }
    }
    // Checked apart from the table, because this message names the limit with its value in Hz.
    const auto nyquist = runTrisep (
        {"render", "in.wav", "-o", "out.wav", "--force", "--wet-freq", "5000"}, scratch.get());
    EXPECT_NE (nyquist.err.find ("Nyquist frequency (4000 Hz)"), std::string::npos) << nyquist.err;
}

TEST (CliRun, StaleTemporaryFilesOfKilledRunsAreRemovedAndNothingElse)
{
    ScratchFolder scratch;
    writeWav (scratch / "in.wav", makeMixture (1, 8000.0, 0.3), 8000.0);
    const auto out = scratch / "out";
    ASSERT_TRUE (out.createDirectory());

    // Leftovers dated an hour back count as stale; the one dated an hour ahead must survive, so
    // the run judges age by modification time.
    const auto hourAgo = juce::Time::getCurrentTime() - juce::RelativeTime::hours (1.0);
    const auto hourAhead = juce::Time::getCurrentTime() + juce::RelativeTime::hours (1.0);
    struct Entry
    {
        const char* name;
        juce::Time modified;
        bool removed;
    };
    // Going by these names, only a hidden name of the form .<stem file>.part- followed by exactly
    // six letters or digits is removed: AbC12 has five and AbC1234 has seven.
    const Entry entries[] = {
        {".in.sines.wav.part-AbC123", hourAgo, true},       // a killed run's
        {".in.noise.wav.part-q9Z0xw", hourAgo, true},       // a killed run's
        {".in.transients.wav.part-LIVE01", hourAgo, false}, // its writer lives (locked below)
        {".in.sines.wav.part-Fresh1", hourAhead, false},    // newer than the run
        {".in.sines.wav.part-AbC12", hourAgo, false},       // not our pattern
        {".in.sines.wav.part-AbC1234", hourAgo, false},     // not our pattern
        {"in.sines.wav.part-AbC123", hourAgo, false},       // not hidden
        {".other.wav.part-AbC123", hourAgo, false},         // not a file this run writes
        {".in.sines.wav.tmp-AbC123", hourAgo, false},
    };
    for (const auto& e : entries)
    {
        ASSERT_TRUE (out.getChildFile (e.name).replaceWithText ("partial"));
        ASSERT_TRUE (out.getChildFile (e.name).setLastModificationTime (e.modified));
    }
    // This process holds an exclusive lock on LIVE01 for the whole run, so the run must find it
    // locked and leave it in place.
    const int live =
        ::open (out.getChildFile (".in.transients.wav.part-LIVE01").getFullPathName().toRawUTF8(),
                O_RDONLY);
    ASSERT_GE (live, 0);
    // LOCK_NB turns a lock that can't be taken into an assertion failure instead of a wait.
    ASSERT_EQ (::flock (live, LOCK_EX | LOCK_NB), 0);

    const auto run = runTrisep ({"split", "-q", "in.wav", "-o", "out"}, scratch.get());
    ::close (live);
    EXPECT_EQ (run.exitCode, 0) << run.err;
    for (const auto& e : entries)
        EXPECT_EQ (out.getChildFile (e.name).exists(), !e.removed) << e.name;
    // The run still writes its real stems next to the leftovers it removes.
    EXPECT_TRUE (out.getChildFile ("in.sines.wav").existsAsFile());
}

TEST (CliRun, ProgressModeFollowsTheTerminal)
{
    using Mode = ProgressReporter::Mode;
    struct Case
    {
        bool quiet, terminal;
        const char* term;
        Mode mode;
    };
    // Going by these cases, only a terminal whose TERM is set, non-empty and not "dumb" gets the
    // bar, and quiet overrides everything.
    const Case cases[] = {
        {false, true, "xterm-256color", Mode::bar}, {false, true, "dumb", Mode::lines},
        {false, true, nullptr, Mode::lines},        {false, true, "", Mode::lines},
        {false, false, "xterm", Mode::lines},       {true, true, "xterm", Mode::quiet},
    };
    for (const auto& c : cases)
        EXPECT_EQ (ProgressReporter::chooseMode (c.quiet, c.terminal, c.term), c.mode)
            << (c.term != nullptr ? c.term : "(unset)") << " terminal " << c.terminal;
}

TEST (CliRun, ProgressOnATerminalEndsItsLineWhenInterruptedAndStaysPlainOnADumbOne)
{
    ScratchFolder scratch;
    // A 60-second mixture keeps the run going long enough that it is still in progress when the
    // signal arrives.
    writeWav (scratch / "long.wav", makeMixture (2, 44100.0, 60.0), 44100.0);

    // Interrupted as soon as the bar shows: the shell's prompt must start on a line of its own.
    const auto [bar, status] =
        runOnTerminal ({"split", "-j", "1", "long.wav", "-o", "out"}, scratch.get(), "xterm", 1);
    // SIGINT must end trisep by the signal itself, not with an exit code, and only after the bar's
    // line is ended.
    ASSERT_TRUE (WIFSIGNALED (status)) << bar;
    EXPECT_EQ (WTERMSIG (status), SIGINT);
    ASSERT_FALSE (bar.empty());
    EXPECT_NE (bar.find ("long.wav"), std::string::npos) << "the bar names the file: " << bar;
    // The last byte received must be a newline, so the shell's prompt starts on a fresh line.
    EXPECT_EQ (bar.back(), '\n') << "interrupted on an unfinished line: " << bar;

    // A dumb terminal gets whole lines only, no cursor movement or erasing.
    const auto [plain, plainStatus] = runOnTerminal (
        {"split", "-j", "1", "long.wav", "-o", "out", "--force"}, scratch.get(), "dumb", 0);
    EXPECT_TRUE (WIFEXITED (plainStatus) && WEXITSTATUS (plainStatus) == 0) << plain;
    // No escape byte at all may reach a dumb terminal, which also rules out erasing a line.
    EXPECT_EQ (plain.find ('\033'), std::string::npos) << plain;
    EXPECT_EQ (plain.find ("\r\033"), std::string::npos) << plain;
    // Whole lines still report progress, with the same "split: " prefix that line mode uses.
    EXPECT_NE (plain.find ("split: "), std::string::npos) << plain;
}

TEST (CliRun, ProgressLinesForLongRunsWhenStderrIsNotATerminal)
{
    ScratchFolder scratch;
    writeWav (scratch / "long.wav", makeMixture (2, 44100.0, 30.0), 44100.0);
    // Asks for a progress line every 0.05 seconds, so several appear during the run on a 30-second
    // file.
    const ScopedEnv interval ("TRISEP_PROGRESS_SECONDS", "0.05");
    const auto run = runTrisep ({"split", "-j", "1", "long.wav", "-o", "out"}, scratch.get());
    ASSERT_EQ (run.exitCode, 0) << run.err;

    // Matches lines such as "split:  42%  long.wav …"; the line for a finished file starts with
    // the full path and " -> " and does not match.
    const std::regex line (R"(^split: +(\d+)%  long\.wav.*$)");
    int lines = 0, last = -1;
    std::istringstream text (run.err);
    for (std::string l; std::getline (text, l);)
    {
        std::smatch m;
        if (!std::regex_match (l, m, line))
            continue;
        const int percent = std::stoi (m[1]);
        // The percentage may repeat but must never go down from one line to the next.
        EXPECT_GE (percent, last) << run.err;
        // 100 % is the end of writing, when the run reports the file done instead.
        EXPECT_LT (percent, 100) << run.err;
        last = percent;
        ++lines;
    }
    // At least two progress lines must appear before the finished-file line checked next.
    EXPECT_GE (lines, 2) << run.err;
    EXPECT_NE (
        run.err.find ("split: " + (scratch / "long.wav").getFullPathName().toStdString() + " -> "),
        std::string::npos)
        << run.err;
}

TEST (CliRun, JsonSpeedAgreesWithTheProgressLine)
{
    ScratchFolder scratch;
    writeWav (scratch / "in.wav", makeMixture (2, 44100.0, 3.0), 44100.0);
    const auto run = runTrisep ({"split", "--json", "in.wav", "-o", "out"}, scratch.get());
    ASSERT_EQ (run.exitCode, 0) << run.err;
    juce::var summary;
    ASSERT_TRUE (juce::JSON::parse (juce::String (run.out), summary).wasOk()) << run.out;
    const auto& file = summary["files"][0];
    const double speed = file["speedTimesRealTime"];
    const double factor = file["realTimeFactor"];
    ASSERT_GT (speed, 0.0) << run.out;
    ASSERT_GT (factor, 0.0) << run.out;
    // realTimeFactor is the inverse of speedTimesRealTime, so their product is about 1: a speed of
    // 50 goes with a factor of 0.02.
    EXPECT_NEAR (speed * factor, 1.0, 0.01) << "the old field is kept, its inverse";

    std::smatch m;
    // regex_search takes the first speed in stderr, which is compared below with files[0]'s speed.
    ASSERT_TRUE (std::regex_search (run.err, m, std::regex (R"(([0-9.]+)x real time\))")))
        << run.err;
    EXPECT_NEAR (std::stod (m[1]), speed, 0.051) << run.err << run.out;

    const auto& totals = summary["totals"];
    // The totals carry the same pair of inverse fields, so their product must also be about 1.
    EXPECT_NEAR ((double)totals["speedTimesRealTime"] * (double)totals["realTimeFactor"], 1.0, 0.01)
        << run.out;
}
