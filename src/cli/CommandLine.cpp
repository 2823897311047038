#include "cli/CommandLine.h"

#include "TrisepVersion.h"
#include "cli/ParallelRunner.h"
#include "processor/Parameters.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <sstream>

namespace trisep
{
namespace
{
struct RawCommon
{
    std::string format;
    std::string bits;
};

void addCommonOptions (CLI::App& command, CommandLineOptions& options, RawCommon& raw,
                       const std::string& outputHelp, bool outputRequired)
{
    auto& c = options.common;
    auto* output = command.add_option ("-o,--output", c.output, outputHelp);
    if (outputRequired)
        output->required();
    command.add_option ("--format", raw.format, "Output file format")
        ->check (CLI::IsMember ({"wav", "flac", "aiff"}, CLI::ignore_case));
    command
        .add_option ("--bits", raw.bits,
                     "Sample format: 16, 24 or 32f (default 32f for WAV, 24 for FLAC and AIFF)")
        ->check (CLI::IsMember ({"16", "24", "32f"}));
    command.add_option ("-j,--jobs", c.jobs, "Files or channels processed in parallel")
        ->check (CLI::Range (1, 1024))
        ->capture_default_str();
    command.add_flag ("--force", c.force, "Overwrite existing output files");
    command.add_flag ("-q,--quiet", c.quiet, "Print no progress");
    command.add_flag ("--json", c.json, "Print a JSON summary on stdout");
}

/** A number within [low, high]. CLI::Range alone lets NaN through: every comparison with it is
    false. */
CLI::Validator boundedNumber (double low, double high)
{
    const CLI::Validator notNaN (
        [] (std::string& text) -> std::string
        {
            if (std::isnan (std::strtod (text.c_str(), nullptr)))
                return "value " + text + " is not a number";
            return {};
        },
        "");
    auto bounded = CLI::Range (low, high) & notNaN;
    std::ostringstream description;
    description << "NUMBER in [" << low << " - " << high << "]";
    bounded.description (description.str());
    return bounded;
}

/** "what, unit (low to high)", the range read from the parameter the option sets. */
std::string rangeHelp (const std::string& what, const FloatParameterSpec& parameter)
{
    std::ostringstream text;
    text << what << " (" << parameter.minValue << " to " << parameter.maxValue << ")";
    return text.str();
}

/** An option that sets the continuous parameter id, with that parameter's range. */
void addParameterOption (CLI::App& command, const std::string& name, float& value, const char* id,
                         const std::string& what)
{
    const auto& parameter = floatParameterSpec (id);
    command.add_option (name, value, rangeHelp (what, parameter))
        ->check (boundedNumber (parameter.minValue, parameter.maxValue));
}

/** A count of samples: digits only (no sign, fraction, exponent or hex), at most `high`. */
CLI::Validator sampleCount (int high)
{
    return CLI::Validator (
        [high] (std::string& text) -> std::string
        {
            const bool digits =
                !text.empty() && std::all_of (text.begin(), text.end(),
                                              [] (char c) { return c >= '0' && c <= '9'; });
            if (!digits)
                return "'" + text + "' is not a whole number of samples";
            if (text.size() > 9 || std::stol (text) > high)
                return "value " + text + " not in range [0 - " + std::to_string (high) + "]";
            return {};
        },
        "SAMPLES in [0 - " + std::to_string (high) + "]");
}

void addRenderOptions (CLI::App& command, RenderOptions& r)
{
    const auto components = CLI::IsMember ({"sines", "transients", "noise"});
    addParameterOption (command, "--sines", r.sinesDb, ParamIds::sinesMix, "Sines gain, dB");
    addParameterOption (command, "--transients", r.transientsDb, ParamIds::transientsMix,
                        "Transients gain, dB");
    addParameterOption (command, "--noise", r.noiseDb, ParamIds::noiseMix, "Noise gain, dB");
    command.add_option ("--mute", r.mute, "Components to mute, e.g. sines,noise")
        ->delimiter (',')
        ->check (components);
    command.add_option ("--solo", r.solo, "Components to solo, e.g. transients")
        ->delimiter (',')
        ->check (components);
    addParameterOption (command, "--wet-freq", r.wetFreqHz, ParamIds::wetFreq,
                        "Wet limit frequency, Hz");
    addParameterOption (command, "--wet-gain", r.wetGainDb, ParamIds::wetGain, "Wet gain, dB");
    addParameterOption (command, "--out-gain", r.outGainDb, ParamIds::outGain, "Output gain, dB");
    command.add_flag ("--bypass", r.bypass, "Render the plug-in bypassed");
    command.add_option ("--block-size", r.blockSize, "Samples per processing block")
        ->check (CLI::Range (1, 65536))
        ->capture_default_str();
    command
        .add_option ("--pre-roll", r.preRoll,
                     "Samples of silence processed before the input, their output dropped, as a "
                     "host's pre-roll: reproduces that host's bounce bit for bit")
        ->check (sampleCount (maxPreRollSamples))
        ->capture_default_str();
}
} // namespace

int CommandLine::parse (int argc, const char* const* argv, CommandLineOptions& options)
{
    options.common.jobs = ParallelRunner::getDefaultThreadCount();

    CLI::App app ("Splits audio files into sines, transients and noise, and renders them "
                  "through the VT_Trisep plug-in.",
                  "trisep");
    app.set_version_flag ("--version", std::string ("trisep ") + versionString);
    app.require_subcommand (1);

    RawCommon raw;

    auto* split = app.add_subcommand (
        "split", "Write NAME.sines, NAME.transients and NAME.noise stems of each input, "
                 "aligned with the input sample for sample");
    split->add_option ("INPUT", options.inputs, "Audio files")->required();
    addCommonOptions (*split, options, raw, "Output folder (default: the current folder)", false);
    split
        ->add_option_function<std::string> (
            "--quality", [&options] (const std::string& q) { options.highQuality = q == "high"; },
            "realtime (default): the plug-in's separator. high: offline two-round median "
            "filtering, slower and cleaner; at 44.1 kHz frames of 8192 (hop 1024) then 512 (hop "
            "64); at other rates the power of two nearest to 8192*fs/44100 and 512*fs/44100, hop "
            "an eighth, medians of 200 ms and 500 Hz")
        ->check (CLI::IsMember ({"realtime", "high"}));

    auto* render = app.add_subcommand (
        "render", "Process one input through the plug-in with the given settings");
    render->add_option ("INPUT", options.inputs, "Audio file (mono or stereo)")
        ->required()
        ->expected (1);
    addCommonOptions (*render, options, raw, "Output file", true);
    addRenderOptions (*render, options.render);

    auto* demo = app.add_subcommand (
        "demo", "Synthesise a demo mix, split it and plot the mix and its stems");
    addCommonOptions (*demo, options, raw, "Output folder (default: trisep-demo)", false);

    auto* plot = app.add_subcommand (
        "plot", "Draw spectrograms of the inputs into one PNG picture, stems side by side");
    plot->add_option ("INPUT", options.inputs, "Audio files")->required();
    addCommonOptions (*plot, options, raw, "Picture file (.png)", true);

    const std::string first = argc > 1 ? argv[1] : "";
    if (!first.empty() && first[0] != '-' && first != "split" && first != "render" &&
        first != "demo" && first != "plot")
    {
        std::cerr << "trisep: error: unknown command '" << first
                  << "' (commands: split, render, demo, plot; see trisep --help)" << std::endl;
        return usageError;
    }

    try
    {
        app.parse (argc, argv);
    }
    catch (const CLI::CallForHelp& e)
    {
        return app.exit (e);
    }
    catch (const CLI::CallForAllHelp& e)
    {
        return app.exit (e);
    }
    catch (const CLI::CallForVersion& e)
    {
        return app.exit (e);
    }
    catch (const CLI::ParseError& e)
    {
        std::cerr << "trisep: error: " << e.what() << " (see trisep --help)" << std::endl;
        return usageError;
    }

    options.command = split->parsed()    ? Command::split
                      : render->parsed() ? Command::render
                      : demo->parsed()   ? Command::demo
                                         : Command::plot;
    if (!raw.format.empty())
        options.common.format = parseFileFormat (raw.format);
    if (!raw.bits.empty())
        options.common.encoding = parseSampleEncoding (raw.bits);
    return -1;
}
} // namespace trisep
