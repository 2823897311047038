#pragma once

#include <cstddef>
#include <vector>

namespace trisep::test
{
/** The running median as first designed: a full 8192-count histogram over [0, 1] and a ring of
    bin indices, read by scanning the counts. Kept as the reference that the window-sized
    structure must match bit for bit. The only change from that design is the clamp of x into
    [0, 1] in float before the conversion to int, without which huge and non-finite values are
    undefined behaviour. */
class ReferenceMedian
{
public:
    explicit ReferenceMedian (int length)
        : windowLength (length), histogram (numBins, 0), ring ((std::size_t)length, 0)
    {
    }

    void add (float x)
    {
        if (count < windowLength)
            ++count;
        else
            --histogram[(std::size_t)ring[(std::size_t)position]];

        if (!(x > minValue))
            x = minValue;
        else if (x > maxValue)
            x = maxValue;
        int b = (int)((x - minValue) * inverseBinWidth);
        b = b < 0 ? 0 : (b > numBins - 1 ? numBins - 1 : b);

        ring[(std::size_t)position] = b;
        ++histogram[(std::size_t)b];
        position = (position + 1) % windowLength;
    }

    float median() const
    {
        int sum = 0;
        for (int l = 0; l < numBins; ++l)
        {
            sum += histogram[(std::size_t)l];
            if (sum > count / 2)
                return ((float)l + 0.5f) * binWidth + minValue;
        }
        return maxValue;
    }

    static constexpr int numBins = 8192;
    static constexpr float minValue = 0.0f;
    static constexpr float maxValue = 1.0f;
    static constexpr float binWidth = (maxValue - minValue) / (float)numBins;
    static constexpr float inverseBinWidth = (float)(1.0 / (double)binWidth);

private:
    int windowLength;
    int position = 0;
    int count = 0;
    std::vector<int> histogram;
    std::vector<int> ring;
};
} // namespace trisep::test
