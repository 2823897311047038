#include "cli/CommandLine.h"

#include "TrisepVersion.h"
#include "audiofile/StandardStreams.h"
#include "cli/ParallelRunner.h"
#include "processor/Parameters.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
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

/** What each command takes of the options shared by several of them. */
struct SharedOptions
{
    bool format = false; // --format and --bits: the command writes audio
    bool jobs = false;   // -j: the command has several files or channels to share out
};

void addCommonOptions (CLI::App& command, CommandLineOptions& options, RawCommon& raw,
                       const std::string& outputHelp, bool outputRequired, SharedOptions takes)
{
    auto& c = options.common;
    auto* output = command.add_option ("-o,--output", c.output, outputHelp);
    if (outputRequired)
        output->required();
    if (takes.format)
    {
        command
            .add_option ("--format", raw.format,
                         "Output file format: wav, flac or aiff (default: from the extension of "
                         "-o, else wav)")
            ->check (CLI::IsMember ({"wav", "flac", "aiff"}, CLI::ignore_case));
        command
            .add_option ("--bits", raw.bits,
                         "Sample format: 16, 24 or 32f (default 32f for WAV, 24 for FLAC and "
                         "AIFF)")
            ->check (CLI::IsMember ({"16", "24", "32f"}));
    }
    if (takes.jobs)
        command
            .add_option ("-j,--jobs", c.jobs,
                         "Files or channels processed in parallel (default: the number of CPU "
                         "cores)")
            ->check (CLI::Range (1, 1024));
    command.add_flag ("--force", c.force, "Overwrite existing output files");
    command.add_flag ("-q,--quiet", c.quiet, "Print no progress, only warnings and errors");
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
    text << what << ", " << parameter.minValue << " to " << parameter.maxValue << " (default "
         << parameter.defaultValue << ")";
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

/** --headroom, with the command's default in its help. */
void addHeadroomOption (CLI::App& command, std::optional<Headroom>& headroom,
                        const std::string& defaultText)
{
    command
        .add_option_function<std::string> (
            "--headroom",
            [&headroom] (const std::string& text)
            {
                headroom = Headroom::parse (text);
                if (!headroom.has_value())
                    throw CLI::ValidationError ("--headroom", "expects auto or a number of dB "
                                                              "from 0 to 60; got " +
                                                                  text);
            },
            "Gain reduction of every output so that integer formats do not clip: auto (the "
            "least that keeps every sample of a file below full scale, the same for all its "
            "stems, stated in --json and a warning) or DB, 0 to 60 (0: none, samples beyond "
            "full scale clip). Default: " +
                defaultText)
        ->type_name ("auto|DB");
}

/** The options of split that choose its outputs. */
void addSplitOutputOptions (CLI::App& split, SplitChoices& choices)
{
    split
        .add_option ("--stems", choices.stems,
                     "Stems to write, comma-separated, e.g. sines,transients (default: "
                     "sines,transients,noise)")
        ->delimiter (',')
        ->allow_extra_args (false)
        ->type_name ("LIST")
        ->check (CLI::Validator (
            [] (std::string& stem) -> std::string
            {
                if (stem == "sines" || stem == "transients" || stem == "noise")
                    return {};
                return "'" + stem + "' is not a stem; the stems are sines, transients and noise";
            },
            ""));
    split
        .add_option (
            "--name", choices.nameTemplate,
            "Output file names inside -o, with {name} (the input's name without "
            "extension; stdin for -), {stem} and {ext} (the format's extension); '/' makes "
            "sub-folders, which are created. Default: {name}.{stem}.{ext}; e.g. "
            "'{stem}/{name}.{ext}'")
        ->type_name ("TEMPLATE");
}

void addRenderOptions (CLI::App& command, RenderOptions& r)
{
    const auto components = CLI::IsMember ({"sines", "transients", "noise"});
    addParameterOption (command, "--sines", r.sinesDb, ParamIds::sinesMix, "Sines gain, dB");
    addParameterOption (command, "--transients", r.transientsDb, ParamIds::transientsMix,
                        "Transients gain, dB");
    addParameterOption (command, "--noise", r.noiseDb, ParamIds::noiseMix, "Noise gain, dB");
    // One comma-separated list per occurrence, so that an input after it is not taken for one.
    command.add_option ("--mute", r.mute, "Components to mute, e.g. sines,noise (default: none)")
        ->delimiter (',')
        ->allow_extra_args (false)
        ->check (components);
    command
        .add_option ("--solo", r.solo,
                     "Components to solo, e.g. transients (default: none; solo wins over mute)")
        ->delimiter (',')
        ->allow_extra_args (false)
        ->check (components);
    addParameterOption (command, "--wet-freq", r.wetFreqHz, ParamIds::wetFreq,
                        "Wet limit frequency, Hz");
    addParameterOption (command, "--wet-gain", r.wetGainDb, ParamIds::wetGain, "Wet gain, dB");
    addParameterOption (command, "--out-gain", r.outGainDb, ParamIds::outGain, "Output gain, dB");
    command.add_flag ("--bypass", r.bypass, "Render the plug-in bypassed");
    command
        .add_option ("--block-size", r.blockSize,
                     "Samples per processing block, 1 to 65536 (default 512)")
        ->check (CLI::Range (1, 65536));
    command
        .add_option ("--pre-roll", r.preRoll,
                     "Samples of silence processed before the input, their output dropped, as a "
                     "host's pre-roll: reproduces that host's bounce bit for bit (default 0)")
        ->check (sampleCount (maxPreRollSamples));
}
void addPlotOptions (CLI::App& command, PlotSettings& p)
{
    command
        .add_option_function<std::string> (
            "--size",
            [&p] (const std::string& text)
            {
                int w = 0, h = 0;
                char x = 0, extra = 0;
                if (std::sscanf (text.c_str(), "%d%c%d%c", &w, &x, &h, &extra) != 3 ||
                    (x != 'x' && x != 'X') || w < 64 || w > 8192 || h < 32 || h > 4096)
                    throw CLI::ValidationError ("--size",
                                                "expects WIDTHxHEIGHT in pixels, e.g. 880x330, "
                                                "from 64x32 to 8192x4096; got " +
                                                    text);
                p.width = w;
                p.height = h;
            },
            "Pixels of each spectrogram, WIDTHxHEIGHT (default 440x220)")
        ->type_name ("WxH");
    command
        .add_option ("--range", p.rangeDb, "Levels shown below 0 dBFS, dB, 20 to 200 (default 120)")
        ->check (boundedNumber (20.0, 200.0));
    command
        .add_option_function<std::string> (
            "--channels", [&p] (const std::string& how) { p.separateChannels = how == "separate"; },
            "sum: draw the channels summed, one panel per file (default); separate: a row per "
            "channel")
        ->check (CLI::IsMember ({"sum", "separate"}));
}
/** --start and --end: the part of each input to process. */
void addRangeOptions (CLI::App& command, InputRange& range)
{
    const auto add =
        [&command] (const char* name, std::optional<TimePoint>& point, const char* help)
    {
        command
            .add_option_function<std::string> (
                name,
                [name, &point] (const std::string& text)
                {
                    point = TimePoint::parse (text);
                    if (!point.has_value())
                        throw CLI::ValidationError (
                            name, "expects seconds (12.5), minutes:seconds (1:02.5), "
                                  "hours:minutes:seconds (1:00:00) or samples (44100s); got " +
                                      text);
                },
                help)
            ->type_name ("TIME");
    };
    add ("--start", range.start,
         "Process from this point of each input: seconds (12.5), m:ss (1:02.5), h:mm:ss, or "
         "samples (44100s) (default: the beginning)");
    add ("--end", range.end,
         "Process up to this point (not included), in the same forms as --start (default, or past "
         "the end: the end)");
}

/** `-` for stdin and stdout: what each command makes of it, checked before anything runs. */
std::string checkStandardStreams (Command command, const CommandLineOptions& options)
{
    const bool dashOut = StandardStreams::isDash (options.common.output);
    if (std::count_if (options.inputs.begin(), options.inputs.end(),
                       [] (const std::string& in) { return StandardStreams::isDash (in); }) > 1)
        return "- (stdin) is given more than once; a stream can be read once";
    if (dashOut && command == Command::split)
        return "-o -: split writes three stems, which cannot share stdout; give a folder";
    if (dashOut && command == Command::plot)
        return "-o -: plot writes a PNG file; give a name ending in .png";
    if (dashOut && command == Command::demo)
        return "-o -: demo writes several files; give a folder";
    if (dashOut && options.common.json)
        return "--json prints on stdout, which carries the audio with -o -; leave one of them out";
    return {};
}
} // namespace

std::string& CommandLine::currentCommand()
{
    static std::string command;
    return command;
}

std::string CommandLine::helpHint()
{
    return " (see trisep " + (currentCommand().empty() ? std::string() : currentCommand() + " ") +
           "--help)";
}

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
    split->add_option ("INPUT", options.inputs, "Audio files; - reads stdin, whose {name} is stdin")
        ->required();
    addCommonOptions (*split, options, raw, "Output folder (default: the current folder)", false,
                      {true, true});
    addRangeOptions (*split, options.range);
    split
        ->add_option_function<std::string> (
            "--quality", [&options] (const std::string& q) { options.highQuality = q == "high"; },
            "realtime (default): the plug-in's separator. high: offline two-round median "
            "filtering, slower and cleaner; at 44.1 kHz frames of 8192 (hop 1024) then 512 (hop "
            "64); at other rates the power of two nearest to 8192*fs/44100 and 512*fs/44100, hop "
            "an eighth, medians of 200 ms and 500 Hz")
        ->check (CLI::IsMember ({"realtime", "high"}));
    split->get_option ("--format")
        ->description ("Output file format: wav, flac or aiff (default: the input's, when it is "
                       "one of these; else wav)");
    split->get_option ("--bits")->description (
        "Sample format: 16, 24 or 32f (default: the input's when the format "
        "holds it, 8 and 12 bits widened to 16, 20 to 24; 32f for Ogg Vorbis "
        "and 32-bit inputs in WAV, else 24)");
    addHeadroomOption (*split, options.common.headroom, "auto for 16 and 24 bits, 0 for 32f");
    addSplitOutputOptions (*split, options.split);
    split->footer ("Example:\n  trisep split -o stems --format flac song.wav\n"
                   "  writes stems/song.sines.flac, stems/song.transients.flac and "
                   "stems/song.noise.flac\n"
                   "More examples:\n"
                   "  trisep split --stems sines,noise --name '{stem}/{name}.{ext}' song.flac\n"
                   "  writes sines/song.flac and noise/song.flac, in the input's FLAC bit depth\n"
                   "  trisep split --headroom 6 --bits 16 song.wav\n"
                   "  writes 16-bit stems 6 dB down\n"
                   "A part:\n"
                   "  trisep split song.wav --start 1:30 --end 2:00 -o stems\n"
                   "  writes the stems of the half minute from 1:30 (equal to that part of a "
                   "whole-file split)");

    auto* render = app.add_subcommand (
        "render", "Process one input through the plug-in with the given settings");
    render->add_option ("INPUT", options.inputs, "Audio file (mono or stereo); - reads stdin")
        ->required()
        ->expected (1);
    addCommonOptions (*render, options, raw,
                      "Output file (.wav, .flac, .aif or .aiff); - writes WAV (or --format flac) "
                      "to stdout",
                      true, {true, false});
    addRenderOptions (*render, options.render);
    addHeadroomOption (*render, options.common.headroom,
                       "0 (as a host's bounce); auto holds the output in a scratch file until "
                       "its peak is known, also for -o -");
    addRangeOptions (*render, options.range);
    render->footer ("Example:\n  trisep render song.wav -o quiet-noise.wav --noise -12\n"
                    "  renders song.wav with the noise component 12 dB down\n"
                    "A part, from stdin to stdout:\n"
                    "  sox in.flac -t wav - | trisep render - -o - --start 1:00 --end 1:30 | "
                    "sox -t wav - out.flac\n"
                    "  renders 30 s from one minute in, from stdin to stdout");

    auto* demo = app.add_subcommand (
        "demo", "Synthesise a demo mix, split it and plot the mix and its stems");
    addCommonOptions (*demo, options, raw, "Output folder (default: trisep-demo)", false,
                      {true, true});
    demo->footer ("Example:\n  trisep demo -o demo\n"
                  "  writes demo/demo.wav, its three stems and demo/demo.png");

    auto* plot = app.add_subcommand (
        "plot", "Draw spectrograms of the inputs into one PNG picture, stems side by side");
    plot->add_option ("INPUT", options.inputs, "Audio files; - reads stdin")->required();
    addCommonOptions (*plot, options, raw, "Picture file (.png)", true, {false, true});
    addPlotOptions (*plot, options.plot);
    addRangeOptions (*plot, options.range);
    plot->footer ("Example:\n  trisep plot song.wav stems/song.*.wav -o song.png\n"
                  "  draws song.wav and its stems side by side in one row\n"
                  "A part:\n"
                  "  trisep plot song.wav -o intro.png --end 0:20\n"
                  "  draws the first 20 seconds");

    const std::string first = argc > 1 ? argv[1] : "";
    if (first == "split" || first == "render" || first == "demo" || first == "plot")
        currentCommand() = first;
    if (!first.empty() && first[0] != '-' && first != "split" && first != "render" &&
        first != "demo" && first != "plot")
    {
        std::cerr << "trisep: error: unknown command '" << first
                  << "'; the commands are split, render, demo and plot" << helpHint() << std::endl;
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
        std::cerr << "trisep: error: " << e.what() << helpHint() << std::endl;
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
    if (const auto problem = checkStandardStreams (options.command, options); !problem.empty())
    {
        std::cerr << "trisep: error: " << problem << helpHint() << std::endl;
        return usageError;
    }

    // Solo decides what is heard; a component both muted and soloed is heard, which is rarely
    // what was meant.
    for (const auto& name : options.render.mute)
        if (std::find (options.render.solo.begin(), options.render.solo.end(), name) !=
            options.render.solo.end())
            std::cerr << "trisep: warning: " << name << " is both muted and soloed; solo wins, "
                      << "so " << name << " is heard" << std::endl;
    return -1;
}
} // namespace trisep
