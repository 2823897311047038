#include "separation/ExactMedian.h"

#include "separation/ExactMedianKernels.h"

#include <cstdlib>
#include <cstring>

namespace trisep::ExactMedian
{
#if TRISEP_EXACT_MEDIAN_AVX2
// ExactMedianAvx2.cpp, compiled for AVX2.
extern const Kernels avx2Kernels;
#endif

namespace
{
template <int L> struct PortableNetwork
{
    static void run (const float* const* rows, int n, float* medians) noexcept
    {
        for (int j = 0; j < n; ++j)
            NetworkOf<L>::lane (rows, j, medians);
    }
};

void portableNetwork (const float* const* rows, int length, int n, float* medians) noexcept
{
    networkTable<PortableNetwork>[(std::size_t) (length - 1)](rows, n, medians);
}

constexpr Kernels portableKernels{&portableNetwork, &replaceInWindowsWith<ScalarScan>,
                                  &slideAlongWith<ScalarScan>};

const Kernels& chooseFastest() noexcept
{
#if TRISEP_EXACT_MEDIAN_AVX2
    // TRISEP_DISABLE_AVX2 runs a whole program on the portable kernels, as on a CPU without
    // AVX2, so that the test suite can show both choices give the same output.
    const char* disabled = std::getenv ("TRISEP_DISABLE_AVX2");
    const bool forcedOff =
        disabled != nullptr && *disabled != '\0' && std::strcmp (disabled, "0") != 0;
    if (!forcedOff && __builtin_cpu_supports ("avx2"))
        return avx2Kernels;
#endif
    return portableKernels;
}
} // namespace

const Kernels& fastest() noexcept
{
    static const Kernels& chosen = chooseFastest();
    return chosen;
}

const Kernels& portable() noexcept
{
    return portableKernels;
}
} // namespace trisep::ExactMedian
