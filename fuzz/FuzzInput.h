#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace trisep::fuzz
{
/** Reads decisions from a fuzzer's bytes, front to back. Once the bytes run out every read
    returns the lowest choice, so a short input decodes to a short, plain call sequence. Small
    and dependency-free so that the same targets build with gcc as corpus replay programs. */
class FuzzInput
{
public:
    /** Wraps size bytes at data; they must outlive this object. */
    FuzzInput (const uint8_t* data, size_t size) noexcept : bytes (data), end (size) {}

    /** Bytes not read yet. */
    size_t remaining() const noexcept { return end - pos; }

    /** An unsigned 32-bit value from up to four bytes. */
    uint32_t u32() noexcept
    {
        uint32_t v = 0;
        for (int i = 0; i < 4 && pos < end; ++i)
            v |= (uint32_t)bytes[pos++] << (8 * i);
        return v;
    }

    /** One byte. */
    uint8_t u8() noexcept { return pos < end ? bytes[pos++] : 0; }

    /** An integer in [lo, hi]; the number of bytes read grows with the width of the range. */
    int64_t range (int64_t lo, int64_t hi) noexcept
    {
        const auto span = (uint64_t)(hi - lo);
        uint64_t v = 0;
        for (uint64_t width = span; width != 0 && pos < end; width >>= 8)
            v = (v << 8) | bytes[pos++];
        return lo + (int64_t)(span == std::numeric_limits<uint64_t>::max() ? v : v % (span + 1));
    }

    /** True or false from one byte. */
    bool flag() noexcept { return (u8() & 1) != 0; }

    /** A float in [lo, hi]. */
    double between (double lo, double hi) noexcept
    {
        return lo + (hi - lo) * ((double)u32() / (double)std::numeric_limits<uint32_t>::max());
    }

    /** One of the given values. */
    template <typename T, size_t N> T pick (const T (&values)[N]) noexcept
    {
        return values[(size_t)range (0, (int64_t)N - 1)];
    }

    /** Up to maxBytes raw bytes. */
    std::vector<uint8_t> take (size_t maxBytes)
    {
        const size_t n = std::min ((size_t)range (0, (int64_t)maxBytes), remaining());
        std::vector<uint8_t> out (bytes + pos, bytes + pos + n);
        pos += n;
        return out;
    }

private:
    const uint8_t* bytes;
    size_t end;
    size_t pos = 0;
};
} // namespace trisep::fuzz
