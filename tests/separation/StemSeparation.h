#pragma once

#include "separation/StemSeparator.h"

#include <algorithm>
#include <vector>

namespace trisep::test
{
/** Three stems of a whole signal. */
struct Stems
{
    std::vector<float> sines, transients, noise;

    std::vector<float>& operator[] (int s) { return s == 0 ? sines : s == 1 ? transients : noise; }
    const std::vector<float>& operator[] (int s) const
    {
        return s == 0 ? sines : s == 1 ? transients : noise;
    }
};

/** Runs `x` through a separator prepared for `sampleRate` in calls of `block` samples (the last
    one shorter), then drains it in calls of `block`: the stems as the file tool gets them. */
inline Stems separateWhole (StemSeparator& separator, const std::vector<float>& x,
                            double sampleRate, int block)
{
    separator.prepare (sampleRate, block);
    Stems out;
    std::vector<float> parts[StemSeparator::numStems];
    for (auto& p : parts)
        p.assign ((size_t)block, 0.0f);
    float* const stems[] = {parts[0].data(), parts[1].data(), parts[2].data()};
    auto keep = [&] (int n)
    {
        for (int s = 0; s < StemSeparator::numStems; ++s)
            out[s].insert (out[s].end(), parts[s].begin(), parts[s].begin() + n);
    };
    for (size_t pos = 0; pos < x.size(); pos += (size_t)block)
        keep (separator.process (x.data() + pos, (int)std::min (x.size() - pos, (size_t)block),
                                 stems));
    separator.endInput();
    while (const int n = separator.drain (stems, block))
        keep (n);
    return out;
}
} // namespace trisep::test
