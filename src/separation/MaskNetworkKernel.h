#pragma once

// The body of the mask network's evaluation, compiled once for the baseline instruction set
// (MaskNetwork.cpp) and once for AVX2 (MaskNetworkAvx2.cpp), both rounding alike. Included only
// there.

#include "separation/MaskNetwork.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace trisep::MaskNetworkKernel
{
// Internal linkage: each including file has its own copy, built for its own instruction set.
namespace
{
// Bins evaluated together: two AVX vectors, held in registers through each layer.
constexpr int tile = 16;
// Hidden units computed together.
constexpr int unitBlock = 4;
constexpr int maxHidden = 64;

// Eight floats in GCC's and Clang's vector extension: one AVX register, or two SSE ones.
typedef float Vector __attribute__ ((vector_size (32)));
constexpr int lanes = 8;
constexpr int vectorsPerTile = tile / lanes;

inline Vector load (const float* p) noexcept
{
    Vector v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

inline void store (float* p, Vector v) noexcept
{
    std::memcpy (p, &v, sizeof v);
}

inline Vector broadcast (float x) noexcept
{
    return Vector{x, x, x, x, x, x, x, x};
}

// out[u * tile + t] = max (0, bias[h + u] + sum_i w[i * outputs + h + u] * in[i][t]) for
// `unitBlock` units from h, with in[i] = input + i * inStride: the accumulators stay in
// registers.
inline void denseBlock (const float* input, int inStride, int inputs, const float* w,
                        const float* bias, int outputs, int h, float* out) noexcept
{
    Vector acc[unitBlock][vectorsPerTile];
    for (int u = 0; u < unitBlock; ++u)
        for (int v = 0; v < vectorsPerTile; ++v)
            acc[u][v] = broadcast (bias[h + u]);
    for (int i = 0; i < inputs; ++i)
    {
        const float* const in = input + (size_t)i * (size_t)inStride;
        const float* const wi = w + (size_t)i * (size_t)outputs + h;
        Vector x[vectorsPerTile];
        for (int v = 0; v < vectorsPerTile; ++v)
            x[v] = load (in + v * lanes);
        for (int u = 0; u < unitBlock; ++u)
        {
            const Vector wv = broadcast (wi[u]);
            for (int v = 0; v < vectorsPerTile; ++v)
                acc[u][v] += wv * x[v];
        }
    }
    const Vector zero = broadcast (0.0f);
    for (int u = 0; u < unitBlock; ++u)
        for (int v = 0; v < vectorsPerTile; ++v)
            store (out + u * tile + v * lanes, acc[u][v] > zero ? acc[u][v] : zero);
}

/** mask[k] for k in [0, count), count a multiple of `tile`, from features[i * stride + k]. */
inline void evaluate (const MaskNetwork& net, const float* features, int stride, int count,
                      float* mask) noexcept
{
    const int inputs = net.numInputs;
    const int hidden = net.numHidden;
    alignas (64) float first[maxHidden * tile];
    alignas (64) float second[maxHidden * tile];
    for (int k = 0; k < count; k += tile)
    {
        for (int h = 0; h < hidden; h += unitBlock)
            denseBlock (features + k, stride, inputs, net.w1, net.b1, hidden, h, first + h * tile);
        for (int h = 0; h < hidden; h += unitBlock)
            denseBlock (first, tile, hidden, net.w2, net.b2, hidden, h, second + h * tile);
        float z[tile];
        for (int t = 0; t < tile; ++t)
            z[t] = net.b3;
        for (int h = 0; h < hidden; ++h)
        {
            const float wv = net.w3[h];
            for (int t = 0; t < tile; ++t)
                z[t] += wv * second[h * tile + t];
        }
        for (int t = 0; t < tile; ++t)
            mask[k + t] = 1.0f / (1.0f + std::exp (-z[t]));
    }
}
} // namespace
} // namespace trisep::MaskNetworkKernel
