#pragma once

namespace trisep
{
/** Hz to Mel and back (2595 * log10 (1 + hz / 700)). Stateless; real-time safe. */
class MelScale
{
public:
    /** Frequency in Hz to Mel. */
    static float hzToMel (float hz) noexcept;
    /** Mel to a frequency in Hz. */
    static float melToHz (float mel) noexcept;
};
} // namespace trisep
