#pragma once

#include "cli/CommandLine.h"

namespace trisep
{
/** `trisep demo`: synthesises a mix, writes it, splits it and plots the mix with its stems. */
class DemoCommand
{
public:
    /** Length of the demo mix, seconds, and its sample rate, Hz. */
    static constexpr double lengthSeconds = 8.0;
    static constexpr double sampleRate = 44100.0;

    /** Runs the command; returns the exit code (0, 1 when something failed, 2 usage error). */
    static int run (const CommandLineOptions& options);
};
} // namespace trisep
