/*
 * Registers the sub-commands' options on CLI11 apps, binding each to a field of the caller's
 * options so that parsing writes straight into them. Numeric options go through validators built
 * here: boundedNumber adds a NaN test to CLI::Range, and sampleCount accepts plain digits only.
 * The plug-in parameter options take their range, default and help text from the parameter specs,
 * so they follow those specs. --headroom, --size, --start and --end parse their text in an option
 * callback and throw ValidationError when it does not fit.
 */
#include "cli/CommandOptions.h"

#include "audiofile/AudioFormats.h"
#include "processor/Parameters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace trisep
{
namespace
{
/** A number within [low, high]. CLI::Range alone lets NaN through: every comparison with it is
    false. */
CLI::Validator boundedNumber (double low, double high)
{
    // strtod with no end pointer. "nan" reads as NaN and is refused; text it cannot read gives 0,
    // which passes here and is left to CLI::Range.
    const CLI::Validator notNaN (
        [] (std::string& text) -> std::string
        {
            if (std::isnan (std::strtod (text.c_str(), nullptr)))
                return "value " + text + " is not a number";
            return {};
        },
        "");
    // Both validators must pass. Their description is then replaced by one line, e.g.
    // boundedNumber (20.0, 200.0) shows "NUMBER in [20 - 200]".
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
    // Produces "what, min to max (default d)" from the spec's numbers, so the help follows any
    // change to the parameter's range or default.
    text << what << ", " << parameter.minValue << " to " << parameter.maxValue << " (default "
         << parameter.defaultValue << ")";
    return text.str();
}

/** An option that sets the continuous parameter id, with that parameter's range. */
void addParameterOption (CLI::App& command, const std::string& name, float& value, const char* id,
                         const std::string& what)
{
    // The same spec supplies both the help text and the bounds the value is checked against.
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
            // Rejects an empty string and any non-digit character, so a sign, decimal point,
            // exponent or "0x" fails here.
            const bool digits =
                !text.empty() && std::all_of (text.begin(), text.end(),
                                              [] (char c) { return c >= '0' && c <= '9'; });
            if (!digits)
                return "'" + text + "' is not a whole number of samples";
            // The length test runs first, so stol never sees more than nine digits and cannot
            // overflow a long. For example, with high 16777216, "16777217" is refused by value,
            // and "0000000001" is refused by length although it equals 1.
            if (text.size() > 9 || std::stol (text) > high)
                return "value " + text + " not in range [0 - " + std::to_string (high) + "]";
            return {};
        },
        "SAMPLES in [0 - " + std::to_string (high) + "]");
}
/** --bits' help: the default is float where the format holds it. */
std::string bitsHelp()
{
    // Only formats with a written entry are listed, grouped by whether they hold float samples.
    juce::StringArray floats, integers;
    for (const auto& entry : AudioFormats::all())
        if (entry.written.has_value())
            (entry.holdsFloat ? floats : integers).add (entry.name);
    return "Sample format: 16, 24 or 32f (default 32f for " +
           AudioFormats::listed (floats, " and ").toStdString() + ", 24 for " +
           AudioFormats::listed (integers, " and ").toStdString() + ")";
}
} // namespace

std::string CommandOptions::formatHelp (const std::string& defaultText)
{
    juce::StringArray names;
    // optionNames is copied into a StringArray so that AudioFormats::listed can join it.
    for (const auto& name : AudioFormats::optionNames())
        names.add (name);
    return "Output file format: " + AudioFormats::listed (names).toStdString() +
           " (default: " + defaultText + ")";
}

void CommandOptions::addCommonOptions (CLI::App& command, CommandLineOptions& options,
                                       RawCommon& raw, const std::string& outputHelp,
                                       bool outputRequired, SharedOptions takes)
{
    auto& c = options.common;
    auto* output = command.add_option ("-o,--output", c.output, outputHelp);
    if (outputRequired)
        output->required();
    if (takes.format)
    {
        // ignore_case lets "FLAC" match the lower-case names. The text goes to raw.format and is
        // converted after parsing.
        command
            .add_option ("--format", raw.format, formatHelp ("from the extension of -o, else wav"))
            ->check (CLI::IsMember (AudioFormats::optionNames(), CLI::ignore_case));
        // Three spellings are accepted; "32f" is the only float choice.
        command.add_option ("--bits", raw.bits, bitsHelp())
            ->check (CLI::IsMember ({"16", "24", "32f"}));
    }
    // -j is added only where the command shares work out, with a limit of 1 to 1024 threads.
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

void CommandOptions::addHeadroomOption (CLI::App& command, std::optional<Headroom>& headroom,
                                        const std::string& defaultText)
{
    command
        .add_option_function<std::string> (
            "--headroom",
            [&headroom] (const std::string& text)
            {
                // The parsed result is stored before it is tested, so a bad value leaves the
                // optional empty when the error is thrown.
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

void CommandOptions::addSplitOutputOptions (CLI::App& split, SplitChoices& choices)
{
    // The delimiter splits "sines,noise" into two entries, and each entry is checked on its own.
    // allow_extra_args (false) stops a following positional input from being taken as a stem.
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

void CommandOptions::addRenderOptions (CLI::App& command, RenderOptions& r)
{
    // One IsMember validator is shared by --mute and --solo, so both take the same three component
    // names.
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
                     "Samples of silence processed before the input, on the timeline before it, "
                     "their output dropped, as a host's pre-roll; the result does not change "
                     "(default 0)")
        ->check (sampleCount (maxPreRollSamples));
}

void CommandOptions::addPlotOptions (CLI::App& command, PlotSettings& p)
{
    command
        .add_option_function<std::string> (
            "--size",
            [&p] (const std::string& text)
            {
                // Three fields match only when nothing follows the height. For example, "880x330"
                // gives w 880, x 'x' and h 330. "880x330px" fills extra and returns 4, so it is
                // refused.
                int w = 0, h = 0;
                char x = 0, extra = 0;
                if (std::sscanf (text.c_str(), "%d%c%d%c", &w, &x, &h, &extra) != 3 ||
                    (x != 'x' && x != 'X') || w < 64 || w > 8192 || h < 32 || h > 4096)
                    throw CLI::ValidationError ("--size",
                                                "expects WIDTHxHEIGHT in pixels, e.g. 880x330, "
                                                "from 64x32 to 8192x4096; got " +
                                                    text);
                // Written only after every check passes, so a refused value leaves 440x220.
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

void CommandOptions::addRangeOptions (CLI::App& command, InputRange& range)
{
    const auto add =
        [&command] (const char* name, std::optional<TimePoint>& point, const char* help)
    {
        command
            .add_option_function<std::string> (
                name,
                [name, &point] (const std::string& text)
                {
                    // A string TimePoint::parse cannot read leaves point empty and raises a
                    // ValidationError carrying the option's name.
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
} // namespace trisep
