// The mask network's evaluation for processors with AVX2 and FMA: compiled with -mavx2 -mfma,
// run only where the processor has both (MaskNetwork.cpp chooses at run time).
#include "separation/MaskNetworkKernel.h"

namespace trisep::MaskNetworkAvx2
{
void evaluate (const MaskNetwork& net, const float* features, int stride, int count,
               float* mask) noexcept
{
    MaskNetworkKernel::evaluate (net, features, stride, count, mask);
}
} // namespace trisep::MaskNetworkAvx2
