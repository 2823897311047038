/*
 * Shared plumbing for the sub-commands: where messages go, resolving the output format, creating
 * output folders and removing them again, and the run wrapper that emits the JSON summary. A
 * thread-local pointer names the innermost live Capture. Each Capture installs itself on
 * construction and puts back the one it replaced on destruction, so nested captures must end
 * innermost first. While one is live, messages() returns its buffer instead of stderr, and run()
 * forces quiet progress and stores the JSON instead of printing it.
 */
#include "cli/CommandRun.h"

#include "audiofile/AudioFormats.h"
#include "audiofile/FileSystem.h"

#include <iostream>

namespace trisep
{
namespace
{
// The innermost live Capture on this thread, or null; each thread starts with none.
thread_local CommandRun::Capture* capture = nullptr;
} // namespace

std::FILE* CommandRun::messages()
{
    return capture != nullptr ? capture->getFile() : stderr;
}

// Remembers any Capture already live on this thread so that the destructor can reinstate it.
CommandRun::Capture::Capture() : previous (capture)
{
    capture = this;
}

CommandRun::Capture::~Capture()
{
    capture = previous;
}

juce::String CommandRun::Capture::getMessages()
{
    return buffer.getText();
}

int CommandRun::usageError (const juce::String& message)
{
    std::fprintf (messages(), "trisep: error: %s%s\n", message.toRawUTF8(),
                  CommandLine::helpHint().c_str());
    return CommandLine::usageError;
}

std::optional<OutputFormat> CommandRun::resolveFormat (std::optional<FileFormat> format,
                                                       std::optional<SampleEncoding> encoding)
{
    OutputFormat result;
    // resolve fills result and returns an empty reason on success; a non-empty reason is the text
    // shown to the user, and WAV is used when no format is given.
    if (const auto reason = OutputFormat::resolve (format, encoding, FileFormat::wav, result);
        !reason.empty())
    {
        usageError (reason);
        return std::nullopt;
    }
    return result;
}

juce::Result CommandRun::makeFolder (const juce::File& folder)
{
    // juce::File::createDirectory fails when a concurrent run makes the folder, or one of its
    // parents, between its check and its mkdir; what counts is that the folder is there.
    auto result = folder.createDirectory();
    // At most eight retries, and they stop as soon as the folder exists, whoever made it.
    for (int attempt = 0; result.failed() && !folder.isDirectory() && attempt < 8; ++attempt)
        result = folder.createDirectory();
    // Existence decides success, so an error from a call whose folder was made meanwhile is
    // dropped.
    return folder.isDirectory() ? juce::Result::ok() : result;
}

bool CommandRun::createFolder (const juce::File& folder)
{
    const auto result = makeFolder (folder);
    if (result.failed())
        std::fprintf (messages(), "trisep: error: %s: cannot create the folder: %s\n",
                      folder.getFullPathName().toRawUTF8(), result.getErrorMessage().toRawUTF8());
    return result.wasOk();
}

bool CommandRun::isAudioFileName (const juce::File& file)
{
    return AudioFormats::isInputExtension (file.getFileExtension());
}

juce::Array<juce::File> CommandRun::missingFolders (const juce::File& folder)
{
    juce::Array<juce::File> missing;
    // Walks up while each level is missing, innermost first; the parent test stops at the root,
    // whose parent is itself. For /a/b/c with only /a present this gives /a/b/c then /a/b.
    for (auto f = folder; !f.exists() && f != f.getParentDirectory(); f = f.getParentDirectory())
        missing.add (f);
    return missing;
}

void CommandRun::removeIfEmpty (const juce::Array<juce::File>& folders)
{
    // Only empty folders are removed, so nothing written by this run or by anyone else can be
    // lost here.
    for (const auto& folder : folders)
        if (!file_system::removeEmptyFolder (folder))
            return;
}

int CommandRun::run (const char* command, const CommonOptions& common,
                     const std::function<bool (ProgressReporter&, RunSummary&)>& work)
{
    RunSummary summary (command);
    double wallSeconds = 0.0;
    bool ok = false;
    {
        // Under a Capture, progress is quiet whatever the options say; otherwise detectMode
        // decides from --quiet.
        ProgressReporter progress (capture != nullptr ? ProgressReporter::Mode::quiet
                                                      : ProgressReporter::detectMode (common.quiet),
                                   command, messages());
        ok = work (progress, summary);
        wallSeconds = progress.getElapsedSeconds();
    }
    const int exitCode = ok ? 0 : 1;
    // With --json the summary goes to the live Capture if there is one, else to stdout; without
    // --json nothing is emitted.
    if (common.json && capture != nullptr)
        capture->json = summary.toJson (exitCode, wallSeconds);
    else if (common.json)
        std::cout << summary.toJson (exitCode, wallSeconds) << std::endl;
    return exitCode;
}
} // namespace trisep
