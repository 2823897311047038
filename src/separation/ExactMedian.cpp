/*
 * Chooses the median kernels once: the AVX2 set when it is compiled in and allowed here, else the
 * portable set, whose network applies the shared one-window code to each column in turn.
 */
#include "separation/ExactMedian.h"

#include "separation/CpuFeatures.h"
#include "separation/ExactMedianKernels.h"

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
    // Entry length - 1 holds the network built for that length, so length must lie in 1 ...
    // maxNetworkLength.
    networkTable<PortableNetwork>[(std::size_t) (length - 1)](rows, n, medians);
}

constexpr Kernels portableKernels{&portableNetwork, &replaceInWindowsWith<ScalarScan>,
                                  &slideAlongWith<ScalarScan>};

const Kernels& chooseFastest() noexcept
{
#if TRISEP_EXACT_MEDIAN_AVX2
    if (avx2KernelsAllowed())
        return avx2Kernels;
#endif
    return portableKernels;
}
} // namespace

const Kernels& fastest() noexcept
{
    // A function-local static, so the environment and processor are checked only at the first
    // call.
    static const Kernels& chosen = chooseFastest();
    return chosen;
}

const Kernels& portable() noexcept
{
    return portableKernels;
}
} // namespace trisep::ExactMedian
