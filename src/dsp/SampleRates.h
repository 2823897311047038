#pragma once

namespace trisep
{
/** The sample rates in Hz that the processor, the separator and the file loader accept. The
    largest one bounds the frame sizes, and with them the memory the separator allocates. */
inline constexpr double minSampleRateHz = 8000.0;
inline constexpr double maxSampleRateHz = 384000.0;
} // namespace trisep
