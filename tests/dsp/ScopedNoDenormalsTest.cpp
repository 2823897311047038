#include "dsp/ScopedNoDenormals.h"

#include <gtest/gtest.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

namespace
{
// Products read through volatile, so that the compiler cannot fold them at build time, where no
// control register applies.
float product (float a, float b)
{
    volatile float x = a, y = b;
    return x * y;
}
} // namespace

// Inside the guard a denormal input counts as zero (even where the product would be a normal
// number) and a denormal result becomes zero; once it is gone, both are kept again.
TEST (ScopedNoDenormals, FlushesDenormalsWhileAliveOnly)
{
    const float denormal = 1e-40f;
    {
        const trisep::ScopedNoDenormals noDenormals;
        EXPECT_EQ (product (denormal, 1e20f), 0.0f);
        EXPECT_EQ (product (1e-30f, 1e-10f), 0.0f);
        EXPECT_EQ (product (1e-20f, 1e-10f), 1e-20f * 1e-10f);
    }
    EXPECT_NE (product (denormal, 1e20f), 0.0f);
    EXPECT_NE (product (1e-30f, 1e-10f), 0.0f);
}

#if defined(__SSE__) || defined(__amd64__)
// The separator's numbers must not depend on which guard a thread ran under: the same control
// register inside as JUCE's guard gives, from several starting states, and the starting state
// restored exactly afterwards.
TEST (ScopedNoDenormals, SetsAndRestoresTheControlRegisterAsJuceDoes)
{
    const std::uint32_t original = _mm_getcsr();
    const std::uint32_t defaultState = 0x1f80; // all exceptions masked, round to nearest
    for (const std::uint32_t start :
         {defaultState, defaultState | 0x8000u, defaultState | 0x0040u, defaultState | 0x6000u})
    {
        _mm_setcsr (start);
        std::uint32_t ours = 0, theirs = 0;
        {
            const trisep::ScopedNoDenormals noDenormals;
            ours = _mm_getcsr();
        }
        const std::uint32_t afterOurs = _mm_getcsr();
        {
            const juce::ScopedNoDenormals noDenormals;
            theirs = _mm_getcsr();
        }
        _mm_setcsr (original);
        EXPECT_EQ (ours, theirs) << std::hex << start;
        EXPECT_EQ (afterOurs, start) << std::hex << start;
    }
}
#endif
