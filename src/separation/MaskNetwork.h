#pragma once

namespace trisep
{
/** A small fully connected network that maps one time-frequency bin's features to a mask in
    [0, 1]: two hidden layers with ReLU and a logistic output. The features' normalisation
    (mean and deviation of the training data) is folded into the first layer. Its weights are
    trained in the tree (tools/train-best-quality) on synthetic signals of our own and written
    into BestQualityModel.cpp. */
struct MaskNetwork
{
    int numInputs = 0;
    int numHidden = 0;
    const float* w1 = nullptr; // numInputs x numHidden, w1[i * numHidden + j]
    const float* b1 = nullptr; // numHidden
    const float* w2 = nullptr; // numHidden x numHidden, w2[i * numHidden + j]
    const float* b2 = nullptr; // numHidden
    const float* w3 = nullptr; // numHidden
    float b3 = 0.0f;
};

/** mask[k] for k in [0, count) from the features of bin k, feature i at
    features[i * stride + k]; count a multiple of 16, numHidden a multiple of 4 and at most 64.
    AVX2 code where the processor has it, rounding every operation as the baseline code does:
    the same bits on every x86-64 processor.
    Allocation-free. */
void evaluateMaskNetwork (const MaskNetwork& net, const float* features, int stride, int count,
                          float* mask) noexcept;

/** The trained networks of the best quality's two rounds. */
namespace BestQualityModel
{
const MaskNetwork& firstRound() noexcept;
const MaskNetwork& secondRound() noexcept;
} // namespace BestQualityModel
} // namespace trisep
