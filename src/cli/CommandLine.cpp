/*
 * Turns argv into a CommandLineOptions with CLI11. parse builds an app whose four sub-commands
 * bind their options straight into one options object. It rejects an unknown first word itself,
 * then lets CLI11 parse and answer help and version. Afterwards it derives the command, converts
 * the raw --format and --bits text, and checks the uses of `-` for standard streams. The first
 * argument is kept in a function-local static, so later usage errors end with a hint naming that
 * command's help; -1 means run, and any other result is the exit code.
 */
#include "cli/CommandLine.h"

#include "TrisepVersion.h"
#include "audiofile/AudioFormats.h"
#include "audiofile/StandardStreams.h"
#include "cli/CommandOptions.h"
#include "cli/CommandRun.h"
#include "cli/HelpFormatter.h"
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
/** `-` for stdin and stdout: what each command makes of it, checked before anything runs. */
std::string checkStandardStreams (Command command, const CommandLineOptions& options)
{
    const bool dashOut = StandardStreams::isDash (options.common.output);
    // Counts every `-` among the inputs: one is allowed, two or more are refused because stdin can
    // be read only once.
    if (std::count_if (options.inputs.begin(), options.inputs.end(),
                       [] (const std::string& in) { return StandardStreams::isDash (in); }) > 1)
        return "- (stdin) is given more than once; a stream can be read once";
    // The checks run in order and the first match is returned, so at most one problem is reported.
    // An empty string means none.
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
/** `split` and its options. */
CLI::App* addSplitCommand (CLI::App& app, CommandLineOptions& options,
                           CommandOptions::RawCommon& raw)
{
    auto* split = app.add_subcommand (
        "split", "Write NAME.sines, NAME.transients and NAME.noise stems of each input, "
                 "aligned with the input sample for sample");
    split->add_option ("INPUT", options.inputs, "Audio files; - reads stdin, whose {name} is stdin")
        ->required();
    CommandOptions::addCommonOptions (
        *split, options, raw, "Output folder (default: the current folder)", false, {true, true});
    CommandOptions::addRangeOptions (*split, options.range);
    split
        ->add_option_function<std::string> (
            "--quality",
            [&options] (const std::string& q)
            {
                // Anything other than high or best becomes realtime.
                options.quality = q == "high"   ? SeparatorQuality::high
                                  : q == "best" ? SeparatorQuality::best
                                                : SeparatorQuality::realtime;
            },
            "realtime (default): the plug-in's separator. high: offline two-round median "
            "filtering, slower and cleaner; at 44.1 kHz frames of 8192 (hop 1024) then 512 (hop "
            "64); at other rates the power of two nearest to 8192*fs/44100 and 512*fs/44100, hop "
            "an eighth, medians of 200 ms and 500 Hz. best: high's two rounds with each bin's "
            "mask from a small network trained in the tree, the cleanest and slowest")
        ->check (CLI::IsMember ({"realtime", "high", "best"}));
    // Only rewrites the help of the --format that addCommonOptions added, which exists because
    // split passes format true. CLI11's get_option throws when the option is absent.
    split->get_option ("--format")
        ->description (CommandOptions::formatHelp ("the input's, when it is one of these and "
                                                   "holds --bits; else wav"));
    // As OutputFormat::resolveFor decides: a lossy source has no bit depth to keep.
    split->get_option ("--bits")->description (
        "Sample format: 16, 24 or 32f (default: the input's, 8 and 12 bits widened to 16, 20 "
        "to 24; 32-bit integer and float inputs, and Ogg Vorbis, Opus and MP3, give 32f in WAV "
        "and 24 in FLAC and AIFF)");
    // Split's headroom default text differs from render's because the command decides the default
    // when the optional stays unset.
    CommandOptions::addHeadroomOption (*split, options.common.headroom,
                                       "auto for 16 and 24 bits, 0 for 32f");
    CommandOptions::addSplitOutputOptions (*split, options.split);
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

    return split;
}

/** `render` and its options. */
CLI::App* addRenderCommand (CLI::App& app, CommandLineOptions& options,
                            CommandOptions::RawCommon& raw)
{
    auto* render = app.add_subcommand (
        "render", "Process one input through the plug-in with the given settings");
    // expected (1) limits render to a single input, unlike split and plot.
    render->add_option ("INPUT", options.inputs, "Audio file (mono or stereo); - reads stdin")
        ->required()
        ->expected (1);
    // -o is required here, and render takes --format and --bits but not -j.
    CommandOptions::addCommonOptions (*render, options, raw,
                                      "Output file (" +
                                          AudioFormats::writtenExtensionsListed().toStdString() +
                                          "); - writes WAV (or --format flac) to stdout",
                                      true, {true, false});
    CommandOptions::addRenderOptions (*render, options.render);
    CommandOptions::addHeadroomOption (
        *render, options.common.headroom,
        "0 (as a host's bounce); auto holds the output in a scratch file until "
        "its peak is known, also for -o -");
    CommandOptions::addRangeOptions (*render, options.range);
    render->footer ("Example:\n  trisep render song.wav -o quiet-noise.wav --noise -12\n"
                    "  renders song.wav with the noise component 12 dB down\n"
                    "A part, from stdin to stdout:\n"
                    "  sox in.flac -t wav - | trisep render - -o - --start 1:00 --end 1:30 | "
                    "sox -t wav - out.flac\n"
                    "  renders 30 s from one minute in, from stdin to stdout");

    return render;
}

/** `demo` and its options. */
CLI::App* addDemoCommand (CLI::App& app, CommandLineOptions& options,
                          CommandOptions::RawCommon& raw)
{
    auto* demo = app.add_subcommand (
        "demo", "Synthesise a demo mix, split it and plot the mix and its stems");
    // Demo's -o is optional, and demo takes both --format and -j.
    CommandOptions::addCommonOptions (*demo, options, raw, "Output folder (default: trisep-demo)",
                                      false, {true, true});
    // demo's -o is a folder, so no extension chooses the format of the mix and its stems.
    demo->get_option ("--format")->description (CommandOptions::formatHelp ("wav"));
    demo->footer ("Example:\n  trisep demo -o demo\n"
                  "  writes demo/demo.wav, its three stems and demo/demo.png");

    return demo;
}

/** `plot` and its options. */
CLI::App* addPlotCommand (CLI::App& app, CommandLineOptions& options,
                          CommandOptions::RawCommon& raw)
{
    auto* plot = app.add_subcommand (
        "plot", "Draw spectrograms of the inputs into one PNG picture, stems side by side");
    plot->add_option ("INPUT", options.inputs, "Audio files; - reads stdin")->required();
    // Plot requires -o and takes -j but not --format or --bits, since it writes no audio.
    CommandOptions::addCommonOptions (*plot, options, raw, "Picture file (.png)", true,
                                      {false, true});
    CommandOptions::addPlotOptions (*plot, options.plot);
    CommandOptions::addRangeOptions (*plot, options.range);
    plot->footer ("Example:\n  trisep plot song.wav stems/song.*.wav -o song.png\n"
                  "  draws song.wav and its stems side by side in one row\n"
                  "A part:\n"
                  "  trisep plot song.wav -o intro.png --end 0:20\n"
                  "  draws the first 20 seconds");

    return plot;
}

/** Runs CLI11 on the arguments: -1 when a command should run, else the exit code after help,
    the version or a usage error. */
int parseArguments (CLI::App& app, int argc, const char* const* argv)
{
    // CLI11 reports help, all-help and version as exceptions. app.exit prints them and returns
    // their exit code, 0 for these.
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
        // Any other parse error becomes one line on the messages stream, ending with the help
        // hint, and the exit code is usageError (2).
        std::fprintf (CommandRun::messages(), "trisep: error: %s%s\n", e.what(),
                      CommandLine::helpHint().c_str());
        return CommandLine::usageError;
    }
    return -1;
}

/** Solo decides what is heard; a component both muted and soloed is heard, which is rarely what
    was meant. */
void warnMutedAndSoloed (const RenderOptions& render)
{
    // One warning for each muted name that is also soloed. A name repeated in --mute is warned
    // about once per repeat.
    for (const auto& name : render.mute)
        if (std::find (render.solo.begin(), render.solo.end(), name) != render.solo.end())
            std::fprintf (CommandRun::messages(),
                          "trisep: warning: %s is both muted and soloed; solo wins, so %s is "
                          "heard\n",
                          name.c_str(), name.c_str());
}
} // namespace

// A function-local static shared by every caller and thread. It is empty until a known command
// word has been seen.
std::string& CommandLine::currentCommand()
{
    static std::string command;
    return command;
}

std::string CommandLine::helpHint()
{
    // For example, after "trisep split …" this gives " (see trisep split --help)". Before any
    // command is seen it gives " (see trisep --help)".
    return " (see trisep " + (currentCommand().empty() ? std::string() : currentCommand() + " ") +
           "--help)";
}

int CommandLine::parse (int argc, const char* const* argv, CommandLineOptions& options)
{
    // Set before parsing, so a -j on the command line overwrites it and its absence leaves the
    // CPU-based default.
    options.common.jobs = ParallelRunner::getDefaultThreadCount();

    CLI::App app ("Splits audio files into sines, transients and noise, and renders them "
                  "through the VT_Trisep plug-in.",
                  "trisep");
    app.set_version_flag ("--version", std::string ("trisep ") + versionString);
    // Exactly one sub-command must be given, so the fallback below is reached only when plot was
    // parsed.
    app.require_subcommand (1);
    // Options are spelt alike everywhere: CLI11 would take any argument starting with '/' for an
    // option on Windows, where that is also a path from the drive's root. Inherited, like the
    // formatter below, by the commands added after it.
    app.allow_windows_style_options (false);
    // Before the commands are added: each takes its parent's formatter.
    app.formatter (std::make_shared<HelpFormatter> (HelpFormatter::terminalWidth()));

    // raw is bound by reference to --format and --bits of every command. It is read below, after
    // parsing, within this frame.
    CommandOptions::RawCommon raw;
    // The returned commands are kept so that parsed() can say which one ran. Plot needs no pointer
    // because it is the fallback.
    const auto* split = addSplitCommand (app, options, raw);
    const auto* render = addRenderCommand (app, options, raw);
    const auto* demo = addDemoCommand (app, options, raw);
    addPlotCommand (app, options, raw);

    // With no arguments, first is empty and parsing goes to CLI11, which reports the missing
    // sub-command.
    const std::string first = argc > 1 ? argv[1] : "";
    // Written only when it changes: the Python module parses on many threads, and those that
    // parse the same command then only read it.
    if ((first == "split" || first == "render" || first == "demo" || first == "plot") &&
        currentCommand() != first)
        currentCommand() = first;
    // A word not starting with '-' that is not a command is reported here with the list of
    // commands. Words starting with '-', such as --help or --version, go on to CLI11.
    if (!first.empty() && first[0] != '-' && first != "split" && first != "render" &&
        first != "demo" && first != "plot")
    {
        std::fprintf (CommandRun::messages(),
                      "trisep: error: unknown command '%s'; the commands are split, render, "
                      "demo and plot%s\n",
                      first.c_str(), helpHint().c_str());
        return usageError;
    }
    // parseArguments returns -1 to go on; any code of 0 or more ends parsing with that code.
    if (const int exitCode = parseArguments (app, argc, argv); exitCode >= 0)
        return exitCode;

    options.command = split->parsed()    ? Command::split
                      : render->parsed() ? Command::render
                      : demo->parsed()   ? Command::demo
                                         : Command::plot;
    // Converted only when given, so an unset optional still means "the default" to later code.
    if (!raw.format.empty())
        options.common.format = parseFileFormat (raw.format);
    if (!raw.bits.empty())
        options.common.encoding = parseSampleEncoding (raw.bits);
    // Checked only now, since whether `-o -` is allowed depends on the command just determined.
    if (const auto problem = checkStandardStreams (options.command, options); !problem.empty())
    {
        std::fprintf (CommandRun::messages(), "trisep: error: %s%s\n", problem.c_str(),
                      helpHint().c_str());
        return usageError;
    }
    // Only warns and the run goes on. Outside render, mute and solo keep their empty defaults, so
    // nothing is printed.
    warnMutedAndSoloed (options.render);
    return -1;
}
} // namespace trisep
