/*
 * Runs the trisep command line on broken inputs and bad options in a scratch folder, and checks
 * how it answers help and version requests. prepareInputs writes the files the error cases name by
 * bare filename: audio with a usable rate, with three channels, and with a 4000 Hz rate, plus a
 * text file, a 64-bit float WAV and a named pipe. The first test requires that each case gives its
 * exit code and a single stderr line that starts with "trisep: error: " and holds the case's text.
 * It also requires empty stdout, an unchanged folder listing and, for usage errors, a pointer to
 * the right help. The second test checks that --version and each command's --help go to stdout
 * with exit code 0 and show the expected options.
 */
#include "CliTestSupport.h"
#include "TrisepVersion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sys/stat.h>

using namespace trisep::test;

namespace
{
struct ErrorCase
{
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    // May be empty, as for "render two inputs"; find ("") matches at 0, so any error text passes
    // that check.
    const char* message; // must appear in stderr
};

// The cases refer to these files by bare names, so they must sit directly in the folder the runs
// are given.
void prepareInputs (const ScratchFolder& scratch)
{
    writeWav (scratch / "in.wav", makeMixture (1, 8000.0, 0.5), 8000.0);
    // Differs from in.wav only in makeMixture's first argument and feeds the "render three
    // channels" case; slow.wav, written at 4000 Hz, feeds "rate too low".
    writeWav (scratch / "three.wav", makeMixture (3, 8000.0, 0.5), 8000.0);
    writeWav (scratch / "slow.wav", makeMixture (1, 4000.0, 0.5), 4000.0);
    (scratch / "text.wav").replaceWithText ("RIFF? no.");

    // A 64-bit float WAV: a header JUCE's reader refuses, and a few samples.
    juce::MemoryOutputStream f64;
    // One channel of 8-byte doubles, so the data holds 100 × 8 = 800 bytes.
    const int numSamples = 100;
    f64.write ("RIFF", 4);
    // RIFF size: 4 for "WAVE", 24 for the fmt chunk's 8-byte header and 16-byte body, 8 for the
    // data chunk's header and 800 for the samples, 836 in all.
    f64.writeInt (4 + 24 + 8 + numSamples * 8);
    f64.write ("WAVEfmt ", 8);
    f64.writeInt (16);
    f64.writeShort (3); // IEEE float
    f64.writeShort (1);
    f64.writeInt (8000);
    // Bytes per second: 8000 frames of 8 bytes each, matching the block size of 8 written next.
    f64.writeInt (8000 * 8);
    f64.writeShort (8);
    // 64 bits per sample is the field that makes this file a 64-bit float WAV.
    f64.writeShort (64);
    f64.write ("data", 4);
    f64.writeInt (numSamples * 8);
    // Samples stay within ±0.25, so the data is well-formed and only the sample format can cause
    // the refusal.
    for (int i = 0; i < numSamples; ++i)
        f64.writeDouble (0.25 * std::sin (0.1 * i));
    (scratch / "f64.wav").replaceWithData (f64.getData(), f64.getDataSize());

    // A named pipe with no writer: opening it to read would wait for ever.
    ASSERT_EQ (::mkfifo ((scratch / "pipe.wav").getFullPathName().toRawUTF8(), 0600), 0);
}
} // namespace

TEST (CliErrors, EachBadInputGetsOneClearLineAndTheRightExitCode)
{
    // Going by these cases, exit code 1 goes with an input that is missing or can't be used, and
    // code 2 with everything else, including outputs that clash with an existing file or folder.
    const ErrorCase cases[] = {
        {"no command", {}, 2, "A subcommand is required"},
        {"unknown command", {"mangle", "in.wav"}, 2, "mangle"},
        {"unknown option", {"split", "--frobnicate", "in.wav"}, 2, "--frobnicate"},
        {"no input", {"split"}, 2, "INPUT"},
        {"bad bits", {"split", "--bits", "12", "in.wav"}, 2, "--bits"},
        {"bad format", {"split", "--format", "mp3", "in.wav"}, 2, "--format"},
        {"float FLAC",
         {"split", "--format", "flac", "--bits", "32f", "in.wav"},
         2,
         "FLAC cannot hold 32-bit float samples"},
        {"float AIFF",
         {"split", "--format", "aiff", "--bits", "32f", "in.wav"},
         2,
         "AIFF cannot hold 32-bit float samples"},
        {"zero jobs", {"split", "-j", "0", "in.wav"}, 2, "--jobs"},
        {"jobs not a number", {"split", "-j", "many", "in.wav"}, 2, "--jobs"},
        {"input is also an output",
         {"split", "in.wav", "in.noise.wav"},
         2,
         "is an input and also a stem"},
        {"output is a file", {"split", "-o", "in.wav", "in.wav"}, 2, "is a file"},
        {"render without output", {"render", "in.wav"}, 2, "--output"},
        {"render two inputs", {"render", "in.wav", "in.wav", "-o", "o.wav"}, 2, ""},
        {"render gain too high",
         {"render", "in.wav", "-o", "o.wav", "--sines", "13"},
         2,
         "--sines"},
        {"render gain NaN", {"render", "in.wav", "-o", "o.wav", "--noise", "nan"}, 2, "--noise"},
        {"render low wet freq",
         {"render", "in.wav", "-o", "o.wav", "--wet-freq", "10"},
         2,
         "--wet-freq"},
        {"render negative pre-roll",
         {"render", "in.wav", "-o", "o.wav", "--pre-roll", "-1"},
         2,
         "--pre-roll"},
        {"render fractional pre-roll",
         {"render", "in.wav", "-o", "o.wav", "--pre-roll", "1.5"},
         2,
         "--pre-roll"},
        {"render pre-roll not a number",
         {"render", "in.wav", "-o", "o.wav", "--pre-roll", "nan"},
         2,
         "--pre-roll"},
        {"render pre-roll too long",
         {"render", "in.wav", "-o", "o.wav", "--pre-roll", "16777217"},
         2,
         "--pre-roll"},
        {"render pre-roll in hex",
         {"render", "in.wav", "-o", "o.wav", "--pre-roll", "0x10"},
         2,
         "--pre-roll"},
        {"render pre-roll beyond int",
         {"render", "in.wav", "-o", "o.wav", "--pre-roll", "99999999999"},
         2,
         "--pre-roll"},
        {"render unknown mute",
         {"render", "in.wav", "-o", "o.wav", "--mute", "drums"},
         2,
         "--mute"},
        {"render unknown extension", {"render", "in.wav", "-o", "o.mp3"}, 2, "o.mp3"},
        {"render extension mismatch",
         {"render", "in.wav", "-o", "o.flac", "--format", "wav"},
         2,
         "does not match --format"},
        {"plot not png", {"plot", "in.wav", "-o", "picture.jpg"}, 2, ".png"},
        {"plot with bits", {"plot", "in.wav", "-o", "p.png", "--bits", "16"}, 2, "plot"},
        {"missing file", {"split", "nowhere.wav"}, 1, "nowhere.wav: no such file"},
        {"folder as input", {"split", "sub"}, 1, "sub: is a folder"},
        {"not audio", {"split", "text.wav"}, 1, "text.wav: not a readable audio file"},
        {"rate too low", {"split", "slow.wav"}, 1, "slow.wav: unsupported sample rate 4000"},
        {"plot missing", {"plot", "nowhere.wav", "-o", "p.png"}, 1, "nowhere.wav"},
        {"render missing", {"render", "nowhere.wav", "-o", "o.wav"}, 1, "nowhere.wav"},
        {"render three channels", {"render", "three.wav", "-o", "o.wav"}, 1, "mono or stereo"},
        {"render output is a folder", {"render", "in.wav", "-o", "sub"}, 2, "is a folder"},
        {"split output named like audio", {"split", "-o", "stems.wav", "in.wav"}, 2, "folder name"},
        {"failed input leaves no new folder",
         {"split", "-o", "new/deeper", "nowhere.wav"},
         1,
         "no such file"},
        {"64-bit float WAV", {"split", "f64.wav"}, 1, "f64.wav: a 64-bit float WAV"},
        {"WAV on a pipe", {"split", "pipe.wav"}, 1, "pipe.wav: is a pipe, not a file"},
        {"plot with format", {"plot", "in.wav", "-o", "p.png", "--format", "wav"}, 2, "--format"},
        {"render with jobs", {"render", "in.wav", "-o", "o.wav", "-j", "2"}, 2, "render"},
    };

    ScratchFolder scratch;
    prepareInputs (scratch);
    (scratch / "sub").createDirectory();
    // Taken once and compared after every run, so a case that leaves anything behind, such as the
    // folder new/deeper for a missing input, fails at that case.
    const auto before = scratch.list();

    for (const auto& c : cases)
    {
        const auto run = runTrisep (c.args, scratch.get());
        EXPECT_EQ (run.exitCode, c.exitCode) << c.name << ": " << run.err;
        EXPECT_NE (run.err.find (c.message), std::string::npos) << c.name << ": " << run.err;
        // Exactly one newline is required, so a message spread over lines, or one without its
        // final newline, fails.
        EXPECT_EQ (std::count (run.err.begin(), run.err.end(), '\n'), 1)
            << c.name << " should print one line: " << run.err;
        // rfind from position 0 matches only a prefix at the very start of stderr.
        EXPECT_EQ (run.err.rfind ("trisep: error: ", 0), 0u) << c.name << ": " << run.err;
        EXPECT_TRUE (run.out.empty()) << c.name << ": " << run.out;
        // Checked after every case, so leftovers from one run are caught at that run and not at a
        // later one.
        EXPECT_EQ (scratch.list(), before) << c.name << " left files behind";
        if (c.exitCode == 2)
        {
            // A usage error points to the help of the command that was typed.
            const std::string command = c.args.empty() ? "" : c.args.front();
            const bool known =
                command == "split" || command == "render" || command == "demo" || command == "plot";
            const auto hint =
                known ? "(see trisep " + command + " --help)" : std::string ("(see trisep --help)");
            EXPECT_NE (run.err.find (hint), std::string::npos) << c.name << ": " << run.err;
        }
    }
}

TEST (CliErrors, HelpAndVersionGoToStdoutWithExitCodeZero)
{
    ScratchFolder scratch;
    const auto version = runTrisep ({"--version"}, scratch.get());
    EXPECT_EQ (version.exitCode, 0);
    // The whole of stdout is compared, so the version line must be the only output.
    EXPECT_EQ (version.out, "trisep " + std::string (trisep::versionString) + "\n");

    // Each command's help lists the options it takes and no other, with an example.
    struct HelpCase
    {
        const char* command;
        std::vector<std::string> listed, absent;
    };
    // Each row holds the options that help must show for that command and those it must not show;
    // the loop adds the options every command shares. A match anywhere in the help text counts, so
    // an absent option may not appear even in prose.
    const HelpCase cases[] = {
        {"split", {"--format", "--bits", "--jobs"}, {"--sines", "--mute"}},
        {"render", {"--format", "--bits", "--sines", "--mute", "--block-size"}, {"--jobs"}},
        {"demo", {"--format", "--bits", "--jobs"}, {"--sines"}},
        {"plot", {"--jobs"}, {"--format", "--bits", "--sines"}},
    };
    for (const auto& c : cases)
    {
        const auto help = runTrisep ({c.command, "--help"}, scratch.get());
        EXPECT_EQ (help.exitCode, 0) << c.command;
        EXPECT_TRUE (help.err.empty()) << c.command;
        for (const std::string option : {"--output", "--json", "--force", "--quiet"})
            EXPECT_NE (help.out.find (option), std::string::npos) << c.command << help.out;
        for (const auto& option : c.listed)
            EXPECT_NE (help.out.find (option), std::string::npos) << c.command << help.out;
        for (const auto& option : c.absent)
            EXPECT_EQ (help.out.find (option), std::string::npos) << c.command << help.out;
        // The example must sit right after "Example:" on its own line, indented by two spaces.
        EXPECT_NE (help.out.find ("Example:\n  trisep " + std::string (c.command)),
                   std::string::npos)
            << c.command << help.out;
    }
    // --pre-roll is checked for render alone, outside the table.
    EXPECT_NE (runTrisep ({"render", "--help"}, scratch.get()).out.find ("--pre-roll"),
               std::string::npos);
}
