#pragma once

#include "cli/CommandLine.h"

#include <CLI/CLI.hpp>

#include <string>

namespace trisep
{
/** The options the sub-commands share, added to a CLI11 command with their checks and help
    texts. Main thread. */
namespace CommandOptions
{
/** --format and --bits as given, parsed once the command line is complete. */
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

/** --format's help: the written formats, then "(default: defaultText)". */
std::string formatHelp (const std::string& defaultText);

/** -o, --format, --bits, -j, --force, -q and --json. */
void addCommonOptions (CLI::App& command, CommandLineOptions& options, RawCommon& raw,
                       const std::string& outputHelp, bool outputRequired, SharedOptions takes);

/** --headroom, with the command's default in its help. */
void addHeadroomOption (CLI::App& command, std::optional<Headroom>& headroom,
                        const std::string& defaultText);

/** split's --stems and --name. */
void addSplitOutputOptions (CLI::App& split, SplitChoices& choices);

/** render's plug-in settings, block size and pre-roll. */
void addRenderOptions (CLI::App& command, RenderOptions& r);

/** plot's --size, --range and --channels. */
void addPlotOptions (CLI::App& command, PlotSettings& p);

/** --start and --end: the part of each input to process. */
void addRangeOptions (CLI::App& command, InputRange& range);
} // namespace CommandOptions
} // namespace trisep
