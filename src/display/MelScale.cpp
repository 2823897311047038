/*
 * Converts Hz to Mel and back; melToHz inverts hzToMel, so 700 Hz gives about 781 Mel.
 */
#include "display/MelScale.h"

#include <cmath>

namespace trisep
{
float MelScale::hzToMel (float hz) noexcept
{
    return 2595.0f * std::log10 (1.0f + hz / 700.0f);
}

float MelScale::melToHz (float mel) noexcept
{
    return 700.0f * (std::pow (10.0f, mel / 2595.0f) - 1.0f);
}
} // namespace trisep
