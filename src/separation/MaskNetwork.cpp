/*
 * Sends each mask-network evaluation to the AVX2 build of the shared kernel when that build is
 * compiled in and avx2KernelsAllowed() agrees, otherwise to the portable build.
 */
#include "separation/MaskNetwork.h"

#include "separation/CpuFeatures.h"
#include "separation/MaskNetworkKernel.h"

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
    // Both builds compile the same kernel source with the same rounding, so this choice changes
    // speed and not the mask values.
    if (avx2KernelsAllowed())
        return &MaskNetworkAvx2::evaluate;
#endif
    return &evaluatePortable;
}
} // namespace

void evaluateMaskNetwork (const MaskNetwork& net, const float* features, int stride, int count,
                          float* mask) noexcept
{
    // A function-local static is initialised once, thread-safely, on the first call, so later
    // calls reuse the chosen kernel without checking the processor again.
    static const Evaluate chosen = chooseEvaluate();
    chosen (net, features, stride, count, mask);
}
} // namespace trisep
