#include "spectral/RealFft.h"

#include <fftw3.h>

#include <mutex>
#include <new>

// FFTW picks its vector code by CPU at run time: its AVX codelets on CPUs that have AVX, its SSE2
// ones on those that do not. The two kinds of plan round differently (by up to about 1e-7 of full
// scale), so the same input gave stems differing in their last bits between machines. Answering
// "no AVX" on every CPU keeps every x86-64 CPU on the SSE2 codelets, which every one of them has:
// the transforms are bit-identical everywhere, and measured no slower than the AVX ones for the
// sizes we plan (64 to 32768). FFTW is linked statically and this object is always linked where
// a plan is made, so this definition is the one its solvers call, instead of its own cpuid test.
extern "C" int fftwf_have_simd_avx (void)
{
    return 0;
}

// Exported by libfftw3f since 3.3.9 (fftwf_make_planner_thread_safe is built on it) but not
// declared in its header.
extern "C" void fftwf_set_planner_hooks (void (*before)(), void (*after)());

namespace trisep
{
namespace
{
std::mutex& plannerMutex() noexcept
{
    static std::mutex m;
    return m;
}

void lockPlanner()
{
    plannerMutex().lock();
}

void unlockPlanner()
{
    plannerMutex().unlock();
}
} // namespace

void RealFft::makePlannerThreadSafe() noexcept
{
    // What fftwf_make_planner_thread_safe does, without Debian's libfftw3f_threads.a, which is
    // not position-independent and so cannot go into the plug-in's shared objects: FFTW calls
    // these hooks around every planner use (plan creation and destruction), whoever plans. A
    // function-local static is initialised exactly once even when several threads get here
    // first at the same time.
    static const bool done = []
    {
        fftwf_set_planner_hooks (lockPlanner, unlockPlanner);
        return true;
    }();
    (void)done;
}

RealFft::~RealFft()
{
    release();
}

void RealFft::release() noexcept
{
    // Plan destruction goes through the planner's lock as well.
    if (forwardPlan != nullptr)
        fftwf_destroy_plan ((fftwf_plan)forwardPlan);
    if (inversePlan != nullptr)
        fftwf_destroy_plan ((fftwf_plan)inversePlan);
    fftwf_free (real);
    fftwf_free (bins);
    forwardPlan = inversePlan = nullptr;
    real = nullptr;
    bins = nullptr;
    size = 0;
}

void RealFft::prepare (int newSize)
{
    makePlannerThreadSafe();
    release();
    if (newSize < 2)
        return;

    const size_t numBins = (size_t)newSize / 2 + 1;
    real = (float*)fftwf_malloc (sizeof (float) * (size_t)newSize);
    bins = (std::complex<float>*)fftwf_malloc (sizeof (fftwf_complex) * numBins);
    if (real == nullptr || bins == nullptr)
    {
        release();
        throw std::bad_alloc();
    }

    // Out of place, so that the forward transform keeps its input and both plans stay on the
    // vector codelets that aligned, non-overlapping arrays allow. The inverse may destroy its
    // input (the bins), which only ever hold a copy.
    auto* c = reinterpret_cast<fftwf_complex*> (bins);
    forwardPlan = fftwf_plan_dft_r2c_1d (newSize, real, c, FFTW_ESTIMATE);
    inversePlan = fftwf_plan_dft_c2r_1d (newSize, c, real, FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
    if (forwardPlan == nullptr || inversePlan == nullptr)
    {
        release();
        throw std::bad_alloc();
    }
    size = newSize;
    for (int i = 0; i < newSize; ++i)
        real[i] = 0.0f;
    for (size_t k = 0; k < numBins; ++k)
        bins[k] = {};
}

void RealFft::forward() noexcept
{
    fftwf_execute ((fftwf_plan)forwardPlan);
}

void RealFft::inverse() noexcept
{
    fftwf_execute ((fftwf_plan)inversePlan);
}

std::size_t RealFft::getMemoryBytes() const noexcept
{
    // The real input and the complex bins, on FFTW's aligned heap.
    return size > 0 ? (std::size_t)size * sizeof (float) +
                          (std::size_t) (size / 2 + 1) * sizeof (std::complex<float>)
                    : 0;
}
} // namespace trisep
