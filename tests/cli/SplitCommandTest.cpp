/*
 * Tests the split command end to end. Each test runs the trisep binary on mixtures generated in a
 * ScratchFolder, then checks the stem files, stderr, the exit code and the JSON summary. The
 * helpers rms, relativeError and bestLag measure whether the three stems sum back to the input and
 * stay aligned with it in time; SplitLayouts repeats that check over several channel counts and
 * sample rates. Other tests cover output formats, bad or missing inputs, overwrite refusal, stem
 * name clashes, held folders, signals, non-finite samples, a full disk or file size limit, and the
 * progress bar, forking the binary where a terminal, a signal or a limit is needed.
 */
#include "CliTestSupport.h"
#include "TrisepVersion.h"
#include "cli/SeparatorEngine.h"
#include "cli/SplitPlan.h"
#include "separation/StemSeparator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace trisep::test;

namespace
{
// Root mean square of x over [start, end).
double rms (const float* x, int start, int end)
{
    double sum = 0.0;
    for (int i = start; i < end; ++i)
        sum += (double)x[i] * x[i];
    // std::max keeps an empty range from dividing by zero; such a range gives 0.
    return std::sqrt (sum / std::max (1, end - start));
}

/** Relative RMS error of `sum` against `reference` over [start, end). */
double relativeError (const std::vector<float>& sum, const float* reference, int start, int end)
{
    // Sized to end so indices match the input's; entries below start stay zero and rms never reads
    // them.
    std::vector<float> diff ((size_t)end);
    for (int i = start; i < end; ++i)
        diff[(size_t)i] = sum[(size_t)i] - reference[i];
    return rms (diff.data(), start, end) / rms (reference, start, end);
}

/** The lag in [-range, range] at which `a` correlates best with `b`. */
int bestLag (const std::vector<float>& a, const float* b, int length, int range)
{
    // Sums a[i + lag] · b[i] only over i in [range, length − range), so i + lag never leaves the
    // buffer. A positive result means a runs late against b by that many samples.
    int best = 0;
    // Below any real correlation, so the first lag tried always takes the lead.
    double bestValue = -1.0e300;
    for (int lag = -range; lag <= range; ++lag)
    {
        double value = 0.0;
        for (int i = range; i < length - range; ++i)
            value += (double)a[(size_t)(i + lag)] * b[i];
        // Strictly greater: on a tie the smaller lag, which was tried first, is kept.
        if (value > bestValue)
        {
            bestValue = value;
            best = lag;
        }
    }
    return best;
}

struct LayoutCase
{
    int channels;
    double sampleRate;
};

// Lets gtest print a case as, for example, "2 channels at 44100 Hz" in failure messages.
void PrintTo (const LayoutCase& c, std::ostream* os)
{
    *os << c.channels << " channels at " << c.sampleRate << " Hz";
}

// An empty fixture that exists only to carry a LayoutCase per instance.
class SplitLayouts : public ::testing::TestWithParam<LayoutCase>
{
};
} // namespace

TEST_P (SplitLayouts, StemsAlignWithTheInputAndSumBackToIt)
{
    const auto [channels, sampleRate] = GetParam();
    ScratchFolder scratch;
    const auto input = makeMixture (channels, sampleRate, 3.0);
    writeWav (scratch / "mix.wav", input, sampleRate);

    const auto run = runTrisep ({"split", "-q", "mix.wav", "-o", "stems"}, scratch.get());
    ASSERT_EQ (run.exitCode, 0) << run.err;
    // With -q a clean run writes nothing at all to stderr.
    EXPECT_TRUE (run.err.empty()) << run.err;

    std::vector<juce::AudioBuffer<float>> stems;
    for (const char* name : {"sines", "transients", "noise"})
    {
        double rate = 0.0;
        stems.push_back (
            readAudio (scratch / ("stems/mix." + juce::String (name) + ".wav"), &rate));
        ASSERT_EQ (rate, sampleRate) << name;
        ASSERT_EQ (stems.back().getNumChannels(), channels) << name;
        ASSERT_EQ (stems.back().getNumSamples(), input.getNumSamples()) << name;
    }

    const int length = input.getNumSamples();
    // The stretch checked at each end: 0.3 s, or 13230 samples at 44.1 kHz.
    const int edge = (int)(0.3 * sampleRate);
    for (int ch = 0; ch < channels; ++ch)
    {
        std::vector<float> sum ((size_t)length);
        for (int i = 0; i < length; ++i)
            sum[(size_t)i] = stems[0].getSample (ch, i) + stems[1].getSample (ch, i) +
                             stems[2].getSample (ch, i);
        const float* x = input.getReadPointer (ch);

        // Any shift within ±64 samples would show up here even if the error checks below still
        // passed.
        EXPECT_EQ (bestLag (sum, x, length, 64), 0) << "channel " << ch;
        // The separator loses about 2 % in resynthesis; 4 % leaves room for the edges.
        EXPECT_LT (relativeError (sum, x, 0, length), 0.04) << "channel " << ch;
        // The first and last moments must be there too: no lost tail, no missing start.
        EXPECT_LT (relativeError (sum, x, 0, edge), 0.06) << "channel " << ch;
        // Measured against the input's own level over the same stretch, so a quiet ending does not
        // loosen the check.
        EXPECT_LT (relativeError (sum, x, length - edge, length), 0.06) << "channel " << ch;
    }
}

// Test names read as Cli/SplitLayouts.StemsAlignWithTheInputAndSumBackToIt/2ch_44100Hz and so on.
// The 3-channel case checks layouts beyond stereo.
INSTANTIATE_TEST_SUITE_P (Cli, SplitLayouts,
                          ::testing::Values (LayoutCase{2, 44100.0}, LayoutCase{1, 48000.0},
                                             LayoutCase{3, 22050.0}),
                          [] (const ::testing::TestParamInfo<LayoutCase>& layout)
                          {
                              return std::to_string (layout.param.channels) + "ch_" +
                                     std::to_string ((int)layout.param.sampleRate) + "Hz";
                          });

TEST (SplitCommand, ComponentsLandInTheirStems)
{
    // A tone in the first half, clicks with silence between in the second: the tone must
    // dominate the sines, the clicks the transients, including a click right at the end.
    ScratchFolder scratch;
    const double rate = 44100.0;
    const int length = (int)(3.0 * rate);
    juce::AudioBuffer<float> input (1, length);
    input.clear();
    for (int i = 0; i < length / 2; ++i)
        input.setSample (0, i, 0.5f * (float)std::sin (6.283185307179586 * 1000.0 * i / rate));
    // 132300 − 2205 = 130095, that is 50 ms before the end.
    const int lastClick = length - (int)(0.05 * rate);
    // Clicks start 0.2 s into the second half and repeat every 0.3 s: 74970, 88200, 101430,
    // 114660, 127890. The next one would pass lastClick.
    for (int at = length / 2 + (int)(0.2 * rate); at <= lastClick; at += (int)(0.3 * rate))
        input.setSample (0, at, 0.9f);
    // Set on its own because the 0.3 s step does not land on it.
    input.setSample (0, lastClick, 0.9f);
    writeWav (scratch / "parts.wav", input, rate);

    // Without -o the stems are written next to the input.
    const auto run = runTrisep ({"split", "-q", "parts.wav"}, scratch.get());
    ASSERT_EQ (run.exitCode, 0) << run.err;
    const auto sines = readAudio (scratch / "parts.sines.wav");
    const auto transients = readAudio (scratch / "parts.transients.wav");

    // Checks samples 16537 to 33075, inside the tone and away from its start.
    const int quarter = length / 4;
    EXPECT_GT (rms (sines.getReadPointer (0), quarter / 2, quarter),
               10.0 * rms (transients.getReadPointer (0), quarter / 2, quarter));
    // A window of ±256 samples around the last click; std::min caps its end at the file's length.
    const int from = lastClick - 256, to = std::min (length, lastClick + 256);
    EXPECT_GT (rms (transients.getReadPointer (0), from, to),
               2.0 * rms (sines.getReadPointer (0), from, to));
}

TEST (SplitCommand, WritesTheRequestedFormats)
{
    struct Case
    {
        std::vector<std::string> options;
        const char* extension;
        int bits;
    };
    // With no format given, WAV is written as 32-bit; FLAC and AIFF default to 24 bits; --bits 16
    // overrides either.
    const Case cases[] = {{{}, ".wav", 32},
                          {{"--bits", "16"}, ".wav", 16},
                          {{"--format", "flac"}, ".flac", 24},
                          {{"--format", "flac", "--bits", "16"}, ".flac", 16},
                          {{"--format", "aiff"}, ".aiff", 24}};

    ScratchFolder scratch;
    const auto input = makeMixture (1, 8000.0, 1.0);
    writeWav (scratch / "short.wav", input, 8000.0);

    for (const auto& c : cases)
    {
        // A nested folder that does not exist yet, so every missing level has to be created.
        std::vector<std::string> args{"split", "-q", "short.wav", "-o", "out/nested"};
        args.insert (args.end(), c.options.begin(), c.options.end());
        const auto run = runTrisep (args, scratch.get());
        ASSERT_EQ (run.exitCode, 0) << c.extension << " " << run.err;

        for (const char* stem : {"sines", "transients", "noise"})
        {
            const auto file = scratch / ("out/nested/short." + juce::String (stem) + c.extension);
            double rate = 0.0;
            int bits = 0;
            const auto audio = readAudio (file, &rate, &bits);
            EXPECT_EQ (bits, c.bits) << file.getFullPathName();
            EXPECT_EQ (rate, 8000.0);
            EXPECT_EQ (audio.getNumSamples(), input.getNumSamples());
        }
        (scratch / "out").deleteRecursively();
    }
}

TEST (SplitCommand, ReportsBadFilesAndStillProcessesTheOthers)
{
    ScratchFolder scratch;
    writeWav (scratch / "good.wav", makeMixture (1, 8000.0, 1.0), 8000.0);
    (scratch / "notes.wav").replaceWithText ("not audio at all");

    const auto run =
        runTrisep ({"split", "missing.wav", "notes.wav", "good.wav", "-o", "out"}, scratch.get());
    // Exit code 1 when some inputs fail but the run goes on with the rest.
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_NE (run.err.find ("missing.wav: no such file"), std::string::npos) << run.err;
    EXPECT_NE (run.err.find ("notes.wav: not a readable audio file"), std::string::npos) << run.err;
    // Without -q, a single progress line appears even though stderr is not a terminal.
    EXPECT_NE (run.err.find ("split: "), std::string::npos) << "a plain progress line: " << run.err;

    auto outputs = juce::StringArray{"good.noise.wav", "good.sines.wav", "good.transients.wav"};
    // Exactly three files: the failed inputs leave nothing behind in the output folder.
    EXPECT_EQ ((scratch / "out").findChildFiles (juce::File::findFiles, false).size(), 3);
    for (const auto& name : outputs)
        EXPECT_TRUE ((scratch / ("out/" + name)).existsAsFile()) << name;
}

TEST (SplitCommand, NeverOverwritesWithoutForce)
{
    ScratchFolder scratch;
    writeWav (scratch / "a.wav", makeMixture (1, 8000.0, 1.0), 8000.0);
    (scratch / "a.transients.wav").replaceWithText ("precious");

    const auto refused = runTrisep ({"split", "-q", "a.wav"}, scratch.get());
    EXPECT_EQ (refused.exitCode, 1);
    EXPECT_NE (refused.err.find ("a.transients.wav: already exists (use --force to overwrite)"),
               std::string::npos)
        << refused.err;
    EXPECT_EQ ((scratch / "a.transients.wav").loadFileAsString(), "precious");
    // None of the three stems was written: the clash is found before any output is opened.
    EXPECT_EQ (scratch.list(), juce::StringArray ({"a.transients.wav", "a.wav"}));

    const auto forced = runTrisep ({"split", "-q", "--force", "a.wav"}, scratch.get());
    EXPECT_EQ (forced.exitCode, 0) << forced.err;
    // 1 s at 8 kHz is 8000 samples, so the stem really replaced the text file.
    EXPECT_EQ (readAudio (scratch / "a.transients.wav").getNumSamples(), 8000);
}

TEST (SplitCommand, RefusesTwoInputsThatWouldWriteTheSameStems)
{
    ScratchFolder scratch;
    (scratch / "x").createDirectory();
    (scratch / "y").createDirectory();
    writeWav (scratch / "x/take.wav", makeMixture (1, 8000.0, 0.5), 8000.0);
    writeWav (scratch / "y/take.wav", makeMixture (1, 8000.0, 0.5), 8000.0);

    // Both inputs are named take.wav, so both would write out/take.*.wav.
    const auto run = runTrisep ({"split", "x/take.wav", "y/take.wav", "-o", "out"}, scratch.get());
    EXPECT_EQ (run.exitCode, 2);
    EXPECT_NE (run.err.find ("would both write"), std::string::npos) << run.err;
    // Refused before anything is created, not even the output folder.
    EXPECT_FALSE ((scratch / "out").exists());
}

// Another run that had created the stems' folder too, failed and removed it again: the folder is
// created once more, and held while the stems are written so that no such cleanup takes it.
TEST (SplitCommand, TheStemsFoldersAreCreatedAgainAndHeld)
{
    ScratchFolder scratch;
    trisep::SplitInput job;
    job.targets.add (scratch / "gone/a.sines.wav");
    job.targets.add (scratch / "gone/deeper/a.noise.wav");
    std::vector<trisep::file_system::FolderHold> holds;
    juce::String error;
    ASSERT_TRUE (trisep::SplitPlan::holdFolders (job, holds, error)) << error;
    // One hold per distinct folder: gone and gone/deeper.
    EXPECT_EQ (holds.size(), 2u);
    // A held folder cannot be removed even though it is empty.
    EXPECT_FALSE (trisep::file_system::removeEmptyFolder (scratch / "gone/deeper"));

    holds.clear();
    EXPECT_TRUE (trisep::file_system::removeEmptyFolder (scratch / "gone/deeper"));

    // A file now sits where the folder has to go, so creating it fails.
    ASSERT_TRUE ((scratch / "gone/deeper").replaceWithText ("a file"));
    EXPECT_FALSE (trisep::SplitPlan::holdFolders (job, holds, error));
    EXPECT_NE (error.indexOf ("cannot create the folder"), -1) << error;
}

TEST (SplitCommand, AnInterruptedRunLeavesNoFiles)
{
    for (int signalNumber : {SIGINT, SIGTERM})
    {
        ScratchFolder scratch;
        // 40 s at 44.1 kHz keeps the run going long enough to signal it mid-file.
        writeWav (scratch / "long.wav", makeMixture (1, 44100.0, 40.0), 44100.0);
        const auto out = scratch / "out";
        // Logs are kept beside the scratch folder, not inside it, so they never count among its
        // files.
        const auto outLog = scratch.get().getSiblingFile (scratch.get().getFileName() + ".stdout");
        const auto errLog = scratch.get().getSiblingFile (scratch.get().getFileName() + ".stderr");
        const int pid =
            startTrisep ({"split", "-q", "long.wav", "-o", "out"}, scratch.get(), outLog, errLog);

        // The outputs are open from the start of a file's processing to its end.
        ASSERT_TRUE (waitForOpenFiles (pid, out, 3));
        ::kill (pid, signalNumber);
        // Waits for the process to end and collects its logs.
        const auto run = waitForTrisep (pid, outLog, errLog);

        // The process must end by the signal itself, not by an ordinary exit.
        EXPECT_EQ (run.signal, signalNumber) << "the exit status tells how the run ended";
        // Neither files nor folders may remain; on failure the first leftover file's name is
        // printed.
        EXPECT_EQ (out.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0)
            << out.findChildFiles (juce::File::findFiles, false)[0].getFileName();
    }
}

TEST (SplitCommand, JsonSummaryDescribesTheRun)
{
    ScratchFolder scratch;
    writeWav (scratch / "one.wav", makeMixture (2, 44100.0, 1.5), 44100.0);

    const auto run =
        runTrisep ({"split", "--json", "one.wav", "absent.wav", "-o", "out"}, scratch.get());
    EXPECT_EQ (run.exitCode, 1);
    juce::var summary;
    ASSERT_TRUE (juce::JSON::parse (juce::String (run.out), summary).wasOk()) << run.out;

    EXPECT_EQ (summary["command"].toString(), "split");
    EXPECT_EQ (summary["version"].toString(), trisep::versionString);
    EXPECT_EQ ((int)summary["exitCode"], 1);
    const auto* files = summary["files"].getArray();
    ASSERT_NE (files, nullptr);
    ASSERT_EQ (files->size(), 2);

    const juce::var* good = nullptr;
    const juce::var* bad = nullptr;
    for (const auto& f : *files)
        (f["input"].toString().endsWith ("one.wav") ? good : bad) = &f;
    ASSERT_TRUE (good != nullptr && bad != nullptr);

    EXPECT_EQ ((*good)["status"].toString(), "ok");
    EXPECT_EQ ((int)(*good)["channels"], 2);
    // 1.5 s at 44100 Hz is 66150 samples per channel.
    EXPECT_EQ ((juce::int64) (*good)["samples"], 66150);
    EXPECT_DOUBLE_EQ ((double)(*good)["durationSeconds"], 1.5);
    // The expected latency comes from a separator of realtime quality prepared at 44.1 kHz with
    // 512-sample blocks.
    const auto separator = trisep::createStemSeparator (trisep::SeparatorQuality::realtime);
    separator->prepare (44100.0, 512);
    EXPECT_EQ ((int)(*good)["latencySamples"], separator->getLatency());
    EXPECT_GT ((double)(*good)["realTimeFactor"], 0.0);
    const auto* outputs = (*good)["outputs"].getArray();
    ASSERT_NE (outputs, nullptr);
    ASSERT_EQ (outputs->size(), 3);
    for (const auto& path : *outputs)
        EXPECT_TRUE (juce::File (path.toString()).existsAsFile()) << path.toString();

    EXPECT_EQ ((*bad)["status"].toString(), "failed");
    EXPECT_TRUE ((*bad)["error"].toString().contains ("no such file"));
    // The missing input counts as neither read nor written; the good one yields three files.
    EXPECT_EQ ((int)summary["totals"]["filesRead"], 1);
    EXPECT_EQ ((int)summary["totals"]["filesWritten"], 3);
}

TEST (SplitCommand, NonFiniteSamplesAreZeroedAndCountedOnce)
{
    ScratchFolder scratch;
    auto input = makeMixture (2, 8000.0, 1.0);
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    // Seven bad samples alternate between the channels, 97 samples apart from 1000, cycling NaN,
    // +inf, −inf.
    for (int k = 0; k < 7; ++k)
        input.setSample (k % 2, 1000 + 97 * k, bad[k % 3]);
    writeWav (scratch / "bad.wav", input, 8000.0);

    const auto run = runTrisep ({"split", "-q", "bad.wav"}, scratch.get());
    ASSERT_EQ (run.exitCode, 0) << run.err;
    // The warning comes even with -q, once for the whole file rather than once per stem, and is
    // the only stderr line.
    EXPECT_EQ (run.err,
               "trisep: warning: " + (scratch / "bad.wav").getFullPathName().toStdString() +
                   ": 7 non-finite samples (NaN or infinity) processed as 0\n");

    for (const char* stem : {"sines", "transients", "noise"})
    {
        const auto audio = readAudio (scratch / ("bad." + juce::String (stem) + ".wav"));
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (audio.getSample (ch, i))) << stem << " " << i;
    }
}

TEST (SplitCommand, ReadsEveryInputFormat)
{
    struct Case
    {
        const char* name;
        std::unique_ptr<juce::AudioFormat> format;
        int bits;
    };
    Case cases[] = {{"in.flac", std::make_unique<juce::FlacAudioFormat>(), 24},
                    {"in.aiff", std::make_unique<juce::AiffAudioFormat>(), 16},
                    {"in.ogg", std::make_unique<juce::OggVorbisAudioFormat>(), 16}};

    ScratchFolder scratch;
    const auto input = makeMixture (2, 22050.0, 1.0);
    for (auto& c : cases)
    {
        // The writer receives a raw stream pointer; once it has been created the writer owns the
        // stream, so release() stops it being deleted twice.
        auto stream = std::make_unique<juce::FileOutputStream> (scratch / c.name);
        std::unique_ptr<juce::AudioFormatWriter> writer (
            c.format->createWriterFor (stream.get(), 22050.0, 2, c.bits, {}, 0));
        ASSERT_NE (writer, nullptr) << c.name;
        stream.release();
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (input, 0, input.getNumSamples()));
        // Destroying the writer finishes and closes the file before the binary reads it.
        writer.reset();

        const auto run =
            runTrisep ({"split", "-q", "--format", "wav", c.name, "-o", "out"}, scratch.get());
        ASSERT_EQ (run.exitCode, 0) << c.name << ": " << run.err;
        const auto stem = readAudio (scratch / ("out/in.noise.wav"));
        EXPECT_EQ (stem.getNumChannels(), 2) << c.name;
        // Compared with the file as it reads back, not with the buffer that was written.
        EXPECT_EQ (stem.getNumSamples(), readAudio (scratch / c.name).getNumSamples()) << c.name;
        (scratch / "out").deleteRecursively();
    }
}

// A disk too small is said before anything is written, with the space needed and what needs
// less; a write that still fails mid-way (here: past a file size limit) fails as cleanly.
TEST (SplitCommand, AFullDiskIsSaidBeforeAndLeavesNoFile)
{
    ScratchFolder scratch;
    // 8 kHz mono, 60 s: 16-bit stems of 0.96 MB each; their float scratch copies twice that.
    writeWav (scratch / "mix.wav", makeMixture (1, 8000.0, 60.0), 8000.0, 16);
    const auto disk = scratch / "disk";
    disk.createDirectory();
    // A small file system of its own; mounting needs root, as in CI.
    if (::mount ("tmpfs", disk.getFullPathName().toRawUTF8(), "tmpfs", 0, "size=4m") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here: " << std::strerror (errno);

    // -j 1 runs a single job.
    const auto run = runTrisep ({"split", "-q", "-j", "1", "mix.wav", "-o", "disk"}, scratch.get());
    // Listed before the second run, so this shows only what the refused run left.
    const auto left = disk.findChildFiles (juce::File::findFilesAndDirectories, false, "*");
    const auto fits =
        runTrisep ({"split", "-q", "--headroom", "0", "mix.wav", "-o", "disk"}, scratch.get());
    const auto written = disk.findChildFiles (juce::File::findFiles, false, "*").size();
    ::umount2 (disk.getFullPathName().toRawUTF8(), MNT_DETACH);

    EXPECT_EQ (run.exitCode, 1);
    for (const char* said :
         {"not enough free space", "8.6 MB needed", "--headroom 0", "about 2.9 MB"})
        EXPECT_NE (run.err.find (said), std::string::npos) << said << " in " << run.err;
    EXPECT_TRUE (left.isEmpty()) << left[0].getFileName();
    EXPECT_EQ (fits.exitCode, 0) << fits.err;
    EXPECT_EQ (written, 3);

    // Beyond the limit a write fails with EFBIG (SIGXFSZ ignored, as the child inherits it).
    ::rlimit limit{}, saved{};
    ::getrlimit (RLIMIT_FSIZE, &saved);
    limit = saved;
    // 200000 bytes is well under the 0.96 MB of the first stem, so writing it runs into the limit.
    limit.rlim_cur = 200000;
    // An ignored signal stays ignored across fork and exec, so the write fails with EFBIG instead
    // of killing the child.
    const auto previous = ::signal (SIGXFSZ, SIG_IGN);
    ::setrlimit (RLIMIT_FSIZE, &limit);
    const auto outLog = scratch.get().getSiblingFile (scratch.get().getFileName() + ".stdout");
    const auto errLog = scratch.get().getSiblingFile (scratch.get().getFileName() + ".stderr");
    const int pid = startTrisep ({"split", "-q", "--headroom", "0", "mix.wav", "-o", "limited"},
                                 scratch.get(), outLog, errLog);
    ::setrlimit (RLIMIT_FSIZE, &saved);
    ::signal (SIGXFSZ, previous);
    const auto limited = waitForTrisep (pid, outLog, errLog);
    EXPECT_EQ (limited.exitCode, 1);
    // "File too large" is the system text for EFBIG.
    EXPECT_NE (limited.err.find ("mix.sines.wav: write failed: File too large"), std::string::npos)
        << limited.err;
    EXPECT_TRUE (
        (scratch / "limited").findChildFiles (juce::File::findFiles, false, "*").isEmpty());
}

TEST (SplitCommand, DrawsAProgressBarOnATerminalOnly)
{
    ScratchFolder scratch;
    // Long enough for a few redraws (every 200 ms) past the first 0.25 s, which speed and time
    // left wait for, even on a fast machine: 120 s took 0.37 s once the separator sped up.
    writeWav (scratch / "long.wav", makeMixture (1, 44100.0, 480.0), 44100.0);

    // stderr on a pseudo-terminal, as in an interactive shell.
    const int master = ::posix_openpt (O_RDWR | O_NOCTTY);
    ASSERT_GE (master, 0);
    ASSERT_EQ (::grantpt (master), 0);
    ASSERT_EQ (::unlockpt (master), 0);
    // Path of the terminal's other end, which the child opens.
    const std::string terminal = ::ptsname (master);
    const auto binary = std::string (TRISEP_CLI_BINARY);
    const auto folder = scratch.get().getFullPathName().toStdString();

    const pid_t pid = ::fork();
    if (pid == 0)
    {
        // The child opens that end and makes it its stderr; 127 marks a failed setup.
        const int slave = ::open (terminal.c_str(), O_RDWR);
        if (slave < 0 || ::chdir (folder.c_str()) != 0)
            ::_exit (127);
        ::dup2 (slave, 2);
        ::execl (binary.c_str(), binary.c_str(), "split", "-j", "1", "long.wav", (char*)nullptr);
        ::_exit (127);
    }
    std::string screen;
    char buffer[4096];
    // Reads until the terminal reports end of file or an error, which happens after the child
    // exits and its end is closed.
    for (ssize_t got; (got = ::read (master, buffer, sizeof (buffer))) > 0;)
        screen.append (buffer, (size_t)got);
    int status = 0;
    ::waitpid (pid, &status, 0);
    ::close (master);

    ASSERT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << screen;
    EXPECT_NE (screen.find ("%"), std::string::npos) << screen;
    EXPECT_NE (screen.find ("x real time"), std::string::npos) << screen;
    EXPECT_NE (screen.find ("left"), std::string::npos) << screen;
    // A carriage return means the line is redrawn in place rather than printed again.
    EXPECT_NE (screen.find ("\r"), std::string::npos) << "redrawn in place: " << screen;

    writeWav (scratch / "short.wav", makeMixture (1, 8000.0, 1.0), 8000.0);
    // runTrisep sends stderr to a file, not a terminal.
    const auto piped = runTrisep ({"split", "short.wav"}, scratch.get());
    EXPECT_EQ (piped.exitCode, 0);
    EXPECT_EQ (piped.err.find ("\r"), std::string::npos) << "no bar into a file: " << piped.err;
    // Into a file, only the single plain progress line is written.
    EXPECT_EQ (std::count (piped.err.begin(), piped.err.end(), '\n'), 1) << piped.err;
}
