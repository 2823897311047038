#pragma once

#include <complex>
#include <cstddef>

namespace trisep
{
/** A real transform of one power-of-two size in both directions, on FFTW's own aligned buffers.

    `prepare` allocates the buffers and makes the plans (FFTW_ESTIMATE, so that the same size
    always gets the same plan and the output does not depend on timings taken at prepare time);
    `forward` and `inverse` only execute them and are real-time safe. Planning from several
    threads at once is safe: the planner is made thread-safe once per process before the first
    plan. One thread at a time per instance.
*/
class RealFft
{
public:
    RealFft() = default;
    ~RealFft();
    RealFft (const RealFft&) = delete;
    RealFft& operator= (const RealFft&) = delete;

    /** Frees the old buffers and plans, then makes new ones for transforms of size samples (a
        power of two, at least 2). Allocates; never call it on the audio thread. */
    void prepare (int size);

    /** Transform length N; 0 before `prepare`. */
    int getSize() const noexcept { return size; }

    /** Heap memory held, in bytes. */
    std::size_t getMemoryBytes() const noexcept;

    /** N real samples, aligned for FFTW's vector code: the input of `forward`, the output of
        `inverse`. */
    float* getReal() noexcept { return real; }
    const float* getReal() const noexcept { return real; }

    /** N/2 + 1 complex bins, DC to Nyquist, equally aligned: the output of `forward`, the input
        of `inverse`. */
    std::complex<float>* getComplex() noexcept { return bins; }
    const std::complex<float>* getComplex() const noexcept { return bins; }

    /** Bins = DFT (real), unscaled. Leaves the real buffer as it was. */
    void forward() noexcept;

    /** Real = inverse DFT (bins) without the 1/N: a forward then inverse transform multiplies
        by N. Overwrites the bins. */
    void inverse() noexcept;

    /** Makes FFTW's planner thread-safe (one process-wide lock around every plan creation and
        destruction, as fftwf_make_planner_thread_safe would); idempotent and cheap after the
        first call. Every plan made by this program goes through it first, so that instances
        prepared on several threads at once never run the planner concurrently. */
    static void makePlannerThreadSafe() noexcept;

private:
    void release() noexcept;

    int size = 0;
    float* real = nullptr;
    std::complex<float>* bins = nullptr;
    void* forwardPlan = nullptr;
    void* inversePlan = nullptr;
};
} // namespace trisep
