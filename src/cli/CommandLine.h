#pragma once

#include "audiofile/OutputFormat.h"
#include "cli/Headroom.h"
#include "cli/InputRange.h"
#include "processor/Parameters.h"
#include "separation/StemSeparator.h"

#include <optional>
#include <string>
#include <vector>

namespace trisep
{
/** The tool's sub-commands. */
enum class Command
{
    split,
    render,
    demo,
    plot
};

/** Options shared by every sub-command. */
struct CommonOptions
{
    std::string output;                     // -o: a folder (split, demo) or a file
    std::optional<FileFormat> format;       // --format, unset: from -o's extension or WAV
    std::optional<SampleEncoding> encoding; // --bits, unset: the format's default
    std::optional<Headroom> headroom;       // --headroom, unset: the command's default
    int jobs = 1;                           // -j: worker threads
    bool force = false;                     // --force: replace existing outputs
    bool quiet = false;                     // -q: no progress
    bool json = false;                      // --json: summary on stdout
};

/** The plug-in's parameter values for `render`, in the plug-in's units. */
struct RenderOptions
{
    float sinesDb = floatParameterSpec (ParamIds::sinesMix).defaultValue;
    float transientsDb = floatParameterSpec (ParamIds::transientsMix).defaultValue;
    float noiseDb = floatParameterSpec (ParamIds::noiseMix).defaultValue;
    float outGainDb = floatParameterSpec (ParamIds::outGain).defaultValue;
    float wetFreqHz = floatParameterSpec (ParamIds::wetFreq).defaultValue;
    float wetGainDb = floatParameterSpec (ParamIds::wetGain).defaultValue;
    std::vector<std::string> mute; // component names: sines, transients, noise
    std::vector<std::string> solo;
    bool bypass = false;
    int blockSize = 512; // samples per processBlock call, as a host would use
    int preRoll = 0;     // samples of silence processed first, their output dropped
};

/** The largest --pre-roll: far beyond any host's pre-roll (about 6 minutes at 44.1 kHz), small
    enough that a mistyped value cannot keep the tool busy for hours. */
constexpr int maxPreRollSamples = 1 << 24;

/** How `plot` draws. */
struct PlotSettings
{
    int width = 440; // --size WxH: pixels of each spectrogram
    int height = 220;
    float rangeDb = 120.0f;        // --range: levels shown below 0 dBFS
    bool separateChannels = false; // --channels separate: a row per channel instead of the sum
};

/** What `split` writes. */
struct SplitChoices
{
    std::vector<std::string> stems; // --stems: some of sines, transients, noise; empty: all
    std::string nameTemplate;       // --name: empty for the default layout
};

/** A parsed command line. */
struct CommandLineOptions
{
    Command command = Command::split;
    std::vector<std::string> inputs;
    CommonOptions common;
    RenderOptions render;
    SeparatorQuality quality = SeparatorQuality::realtime; // split --quality
    SplitChoices split;
    PlotSettings plot;
    InputRange range; // --start and --end (render, split, plot)
};

/** Parses the command line with CLI11. */
class CommandLine
{
public:
    /** Exit code of usage errors. */
    static constexpr int usageError = 2;

    /** Fills `options`. Returns -1 when the command should run; otherwise the process's exit
        code: 0 after --help or --version (printed on stdout), `usageError` after a one-line
        error on stderr. */
    static int parse (int argc, const char* const* argv, CommandLineOptions& options);

    /** " (see trisep COMMAND --help)" for the command being run, to end usage errors with. */
    static std::string helpHint();

private:
    static std::string& currentCommand();
};
} // namespace trisep
