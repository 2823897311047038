// The mask network's evaluation for processors with AVX2: compiled with -mavx2 and without
// contraction into fused multiply-adds (the same bits as the baseline code), run only where the
// processor has AVX2 (MaskNetwork.cpp chooses at run time).
#include "separation/MaskNetworkKernel.h"

namespace trisep::MaskNetworkAvx2
{
void evaluate (const MaskNetwork& net, const float* features, int stride, int count,
               float* mask) noexcept
{
    MaskNetworkKernel::evaluate (net, features, stride, count, mask);
}
} // namespace trisep::MaskNetworkAvx2
