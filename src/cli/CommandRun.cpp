#include "cli/CommandRun.h"

#include "audiofile/AudioFormats.h"

#include <iostream>
#include <unistd.h>

namespace trisep
{
int CommandRun::usageError (const juce::String& message)
{
    std::cerr << "trisep: error: " << message << CommandLine::helpHint() << std::endl;
    return CommandLine::usageError;
}

std::optional<OutputFormat> CommandRun::resolveFormat (std::optional<FileFormat> format,
                                                       std::optional<SampleEncoding> encoding)
{
    OutputFormat result;
    if (const auto reason = OutputFormat::resolve (format, encoding, FileFormat::wav, result);
        !reason.empty())
    {
        usageError (reason);
        return std::nullopt;
    }
    return result;
}

bool CommandRun::createFolder (const juce::File& folder)
{
    const auto result = folder.createDirectory();
    if (result.failed())
        std::cerr << "trisep: error: " << folder.getFullPathName()
                  << ": cannot create the folder: " << result.getErrorMessage() << std::endl;
    return result.wasOk();
}

bool CommandRun::isAudioFileName (const juce::File& file)
{
    return AudioFormats::isInputExtension (file.getFileExtension());
}

juce::Array<juce::File> CommandRun::missingFolders (const juce::File& folder)
{
    juce::Array<juce::File> missing;
    for (auto f = folder; !f.exists() && f != f.getParentDirectory(); f = f.getParentDirectory())
        missing.add (f);
    return missing;
}

void CommandRun::removeIfEmpty (const juce::Array<juce::File>& folders)
{
    // rmdir refuses a folder with anything in it, hidden files included, so nothing written by
    // this run or by anyone else can be lost here.
    for (const auto& folder : folders)
        if (::rmdir (folder.getFullPathName().toRawUTF8()) != 0)
            return;
}

int CommandRun::run (const char* command, const CommonOptions& common,
                     const std::function<bool (ProgressReporter&, RunSummary&)>& work)
{
    RunSummary summary (command);
    double wallSeconds = 0.0;
    bool ok = false;
    {
        ProgressReporter progress (ProgressReporter::detectMode (common.quiet), command);
        ok = work (progress, summary);
        wallSeconds = progress.getElapsedSeconds();
    }
    const int exitCode = ok ? 0 : 1;
    if (common.json)
        std::cout << summary.toJson (exitCode, wallSeconds) << std::endl;
    return exitCode;
}
} // namespace trisep
