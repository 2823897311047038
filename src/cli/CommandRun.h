#pragma once

#include "cli/CommandLine.h"
#include "cli/Console.h"
#include "cli/ProgressReporter.h"
#include "cli/RunSummary.h"

#include <cstdio>
#include <functional>
#include <optional>

namespace trisep
{
/** The opening and closing that every sub-command shares. Main thread. */
namespace CommandRun
{
/** Where this thread's messages go: stderr, or a Capture's buffer while one is alive. */
std::FILE* messages();

/** While it lives, the tool's messages on this thread go into a buffer instead of stderr, the
    progress is not shown, and the --json summary is kept instead of printed: a library runs a
    command and reports what it said its own way. One at a time per thread. */
class Capture
{
public:
    Capture();
    ~Capture();
    Capture (const Capture&) = delete;
    Capture& operator= (const Capture&) = delete;

    /** The lines printed so far. */
    juce::String getMessages();

    /** Where they are printed. */
    std::FILE* getFile() const noexcept { return buffer.getFile(); }

    /** The JSON summary, empty unless the command printed one. */
    juce::String json;

private:
    console::TextBuffer buffer;
    Capture* previous = nullptr;
};

/** Prints "trisep: error: message" and returns CommandLine::usageError. */
int usageError (const juce::String& message);

/** The output format asked for, WAV when none is; prints the reason and returns nothing when the
    combination cannot be written. */
std::optional<OutputFormat> resolveFormat (std::optional<FileFormat> format,
                                           std::optional<SampleEncoding> encoding);

/** Creates folder and its parents, unless they are there already or come to be made by a
    concurrent run meanwhile. */
juce::Result makeFolder (const juce::File& folder);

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
