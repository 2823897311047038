#include "dsp/Delay.h"
#include "dsp/MemoryBytes.h"

#include <algorithm>
#include <cmath>

namespace trisep
{
namespace
{
int wrapIndex (long long i, int length) noexcept
{
    const long long m = i % length;
    return (int)(m < 0 ? m + length : m);
}

int cellsFor (float delaySamples) noexcept
{
    // A delay of 0 is raised to one sample; a negative or NaN request cannot size a ring.
    if (!(delaySamples > 0.0f))
        return 1;
    return (int)std::ceil (delaySamples);
}
} // namespace

Delay::Delay (float delaySamples)
{
    ring.assign ((size_t)cellsFor (delaySamples) + 1, 0.0f);
    readPos = 0;
    writePos = (int)ring.size() - 1;
    setDelay (delaySamples);
}

void Delay::setDelay (float delaySamples)
{
    delay = delaySamples;
    const int n = cellsFor (delaySamples);
    const int length = (int)ring.size();
    const float last =
        length > 0 ? ring[(size_t)wrapIndex ((long long)writePos - 1, length)] : 0.0f;

    if (n + 1 > length)
    {
        const int k = n + 1 - length;
        ring.insert (ring.begin() + writePos, (size_t)k, last);
        const int newLength = (int)ring.size();
        if (readPos > writePos)
            readPos = (readPos + k) % newLength;
        writePos = (writePos + k) % newLength;
    }
    else if (n + 1 < length)
    {
        // The m newest cells are dropped, along with the cell at writePos, which the next write
        // would have overwritten. Rotating the oldest kept cell to index 0 and truncating is the
        // same as removing the run with a true modulo, which stays right when the run crosses
        // index 0 or m exceeds the new length.
        std::rotate (ring.begin(), ring.begin() + (writePos + 1) % length, ring.end());
        ring.resize ((size_t)n + 1);
        readPos = 0;
        writePos = n;
    }
}

float Delay::process (float x) noexcept
{
    const int length = (int)ring.size();
    const float f = delay - std::trunc (delay);
    const float y0 = ring[(size_t)readPos];
    if (++readPos == length)
        readPos = 0;
    const float y1 = ring[(size_t)readPos];
    ring[(size_t)writePos] = x;
    if (++writePos == length)
        writePos = 0;
    return (float)((double)f * y1 + (1.0 - (double)f) * y0);
}

void Delay::process (float* samples, int numSamples) noexcept
{
    // The one-sample form with the ring's state held in locals for the whole block.
    const int length = (int)ring.size();
    const double f = (double)(delay - std::trunc (delay));
    const double g = 1.0 - f;
    float* const cells = ring.data();
    int r = readPos;
    int w = writePos;
    for (int i = 0; i < numSamples; ++i)
    {
        const float y0 = cells[r];
        if (++r == length)
            r = 0;
        const float y1 = cells[r];
        cells[w] = samples[i];
        if (++w == length)
            w = 0;
        samples[i] = (float)(f * y1 + g * y0);
    }
    readPos = r;
    writePos = w;
}

void Delay::reset() noexcept
{
    std::fill (ring.begin(), ring.end(), 0.0f);
    readPos = 0;
    writePos = ring.empty() ? 0 : (int)ring.size() - 1;
}

std::size_t Delay::getMemoryBytes() const noexcept
{
    return heapBytes (ring);
}
} // namespace trisep
