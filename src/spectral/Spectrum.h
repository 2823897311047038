#pragma once

#include <complex>
#include <vector>

namespace trisep
{
/** N/2 + 1 complex bins from DC to Nyquist of a frame of N samples. */
using Spectrum = std::vector<std::complex<float>>;
} // namespace trisep
