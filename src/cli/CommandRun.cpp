#include "cli/CommandRun.h"

#include <iostream>

namespace trisep
{
int CommandRun::usageError (const juce::String& message)
{
    std::cerr << "trisep: error: " << message << std::endl;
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
