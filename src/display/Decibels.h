#pragma once

namespace trisep
{
// 20 / ln 10 to 16 digits. The quotient computed in double ends in ...035, not ...037, so the
// literal stays and the decibel values keep their last bit.
constexpr double kDbPerNeper = 8.685889638065037;
// ln 10 / 20, as the display's inverse mappings have always rounded it.
constexpr float kNeperPerDb = 0.115129255f;
} // namespace trisep
