#pragma once

#include "cli/CommandLine.h"

namespace trisep
{
/** `trisep render`: processes one file through the plug-in's processor with given settings. */
class RenderCommand
{
public:
    /** Runs the command; returns the exit code (0, 1 when the file failed, 2 usage error). */
    static int run (const CommandLineOptions& options);
};
} // namespace trisep
