#pragma once

namespace trisep
{
/** Whether the separators' AVX2 kernels may run: the processor has AVX2, and the environment
    variable TRISEP_DISABLE_AVX2 is unset, empty or "0". Setting it runs a whole program on the
    baseline kernels, as on a processor without AVX2, so that the test suite can show that both
    give the same output. Reads the environment: call it once, outside the audio thread. */
bool avx2KernelsAllowed() noexcept;
} // namespace trisep
