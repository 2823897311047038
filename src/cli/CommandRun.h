#pragma once

#include "cli/CommandLine.h"
#include "cli/ProgressReporter.h"
#include "cli/RunSummary.h"

#include <functional>
#include <optional>

namespace trisep
{
/** The opening and closing that every sub-command shares. Main thread. */
namespace CommandRun
{
/** Prints "trisep: error: message" and returns CommandLine::usageError. */
int usageError (const juce::String& message);

/** The output format asked for, WAV when none is; prints the reason and returns nothing when the
    combination cannot be written. */
std::optional<OutputFormat> resolveFormat (std::optional<FileFormat> format,
                                           std::optional<SampleEncoding> encoding);

/** Creates folder and its parents; prints the reason and returns false when it cannot. */
bool createFolder (const juce::File& folder);

/** True when the name ends in an audio file's extension (.wav, .flac, .ogg, ...). */
bool isAudioFileName (const juce::File& file);

/** The folders createFolder (folder) would make, innermost first. */
juce::Array<juce::File> missingFolders (const juce::File& folder);

/** Removes those of `folders` that are empty, innermost first: a run that wrote nothing leaves
    no folder of its own behind. */
void removeIfEmpty (const juce::Array<juce::File>& folders);

/** Runs work with a progress reporter and a summary for `command`, then prints the JSON summary
    when --json asked for it. Returns the exit code: 0 when work returned true, else 1. */
int run (const char* command, const CommonOptions& common,
         const std::function<bool (ProgressReporter&, RunSummary&)>& work);
} // namespace CommandRun
} // namespace trisep
