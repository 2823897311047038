#pragma once

#include <cstdint>

#if defined(__SSE__) || defined(__amd64__)
#include <xmmintrin.h>
#endif

namespace trisep
{
/** Flushes denormal floats to zero on the calling thread while it lives, and restores the
    thread's previous floating-point control state when it goes.

    A host's audio thread usually runs this way; the separator's own threads and offline callers
    set it themselves so that they compute the same numbers, bit for bit, and never slow down on
    the denormals that decaying spectra produce. On x86 it sets the SSE control register's
    flush-to-zero (bit 15) and denormals-are-zero (bit 6) bits, on AArch64 the FPCR's
    flush-to-zero bit (24), the same bits as JUCE's ScopedNoDenormals; elsewhere it does nothing.

    Real-time safe. Affects the constructing thread only; create and destroy it on one thread,
    as a local variable.
*/
class ScopedNoDenormals
{
public:
    /** Saves the control state and sets the flush bits. */
    ScopedNoDenormals() noexcept
    {
        saved = read();
        write (saved | flushMask);
    }

    /** Restores the control state saved by the constructor, whatever changed it since. */
    ~ScopedNoDenormals() noexcept { write (saved); }

    /** Not copyable: the saved state belongs to one scope of one thread. */
    ScopedNoDenormals (const ScopedNoDenormals&) = delete;
    ScopedNoDenormals& operator= (const ScopedNoDenormals&) = delete;

private:
#if defined(__SSE__) || defined(__amd64__)
    using Register = std::uint32_t;
    static constexpr Register flushToZero = 0x8000;
    static constexpr Register denormalsAreZero = 0x0040;
    static constexpr Register flushMask = flushToZero | denormalsAreZero;

    static Register read() noexcept
    {
        return _mm_getcsr();
    }
    static void write (Register r) noexcept
    {
        _mm_setcsr (r);
    }
#elif defined(__aarch64__)
    using Register = std::uint64_t;
    static constexpr Register flushMask = Register{1} << 24;

    static Register read() noexcept
    {
        Register r;
        asm volatile("mrs %0, fpcr" : "=r"(r));
        return r;
    }
    static void write (Register r) noexcept
    {
        asm volatile("msr fpcr, %0" : : "r"(r));
    }
#else
    using Register = int;
    static constexpr Register flushMask = 0;

    static Register read() noexcept
    {
        return 0;
    }
    static void write (Register) noexcept {}
#endif

    Register saved;
};
} // namespace trisep
