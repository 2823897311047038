#include "separation/MaskNetwork.h"

#include "separation/MaskNetworkKernel.h"

#include <cstdlib>
#include <cstring>

namespace trisep
{
#if TRISEP_MASK_NETWORK_AVX2
namespace MaskNetworkAvx2
{
void evaluate (const MaskNetwork& net, const float* features, int stride, int count,
               float* mask) noexcept;
}
#endif

namespace
{
void evaluatePortable (const MaskNetwork& net, const float* features, int stride, int count,
                       float* mask) noexcept
{
    MaskNetworkKernel::evaluate (net, features, stride, count, mask);
}

using Evaluate = void (*) (const MaskNetwork&, const float*, int, int, float*) noexcept;

Evaluate chooseEvaluate() noexcept
{
#if TRISEP_MASK_NETWORK_AVX2
    // TRISEP_DISABLE_AVX2, as for the median kernels (ExactMedian.cpp): the whole suite can be run
    // on the baseline kernel, which must give the same bits.
    const char* disabled = std::getenv ("TRISEP_DISABLE_AVX2");
    const bool forcedOff =
        disabled != nullptr && *disabled != '\0' && std::strcmp (disabled, "0") != 0;
    if (!forcedOff && __builtin_cpu_supports ("avx2"))
        return &MaskNetworkAvx2::evaluate;
#endif
    return &evaluatePortable;
}
} // namespace

void evaluateMaskNetwork (const MaskNetwork& net, const float* features, int stride, int count,
                          float* mask) noexcept
{
    static const Evaluate chosen = chooseEvaluate();
    chosen (net, features, stride, count, mask);
}
} // namespace trisep
