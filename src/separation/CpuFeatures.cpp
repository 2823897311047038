/*
 * Decides at run time whether AVX2 kernels may run: only when the processor supports AVX2 and the
 * environment does not force them off.
 */
#include "separation/CpuFeatures.h"

#include <cstdlib>
#include <cstring>

namespace trisep
{
bool avx2KernelsAllowed() noexcept
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    const char* disabled = std::getenv ("TRISEP_DISABLE_AVX2");
    const bool forcedOff =
        disabled != nullptr && *disabled != '\0' && std::strcmp (disabled, "0") != 0;
    return !forcedOff && __builtin_cpu_supports ("avx2");
#else
    return false;
#endif
}
} // namespace trisep
