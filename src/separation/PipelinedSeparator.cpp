#include "separation/PipelinedSeparator.h"

#include "dsp/ScopedNoDenormals.h"

#include <algorithm>

namespace trisep
{
PipelinedSeparator::PipelinedSeparator (double sampleRate, bool useWorkerThread)
{
    separator.reset (sampleRate);
    for (auto& b : restBuffers)
        b.assign ((size_t)chunkSize, 0.0f);
    if (useWorkerThread)
        worker = std::thread ([this] { workerLoop(); });
}

PipelinedSeparator::~PipelinedSeparator()
{
    if (worker.joinable())
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            quit = true;
        }
        wake.notify_one();
        worker.join();
    }
}

void PipelinedSeparator::runStage1 (const Job& job) noexcept
{
    separator.processStage1 (job.rest, job.sines, job.transients, job.noise, nullptr,
                             job.numSamples);
}

void PipelinedSeparator::workerLoop()
{
    // The same numerics as the calling thread: denormals flushed, as in a host's audio thread.
    const ScopedNoDenormals noDenormals;
    std::unique_lock<std::mutex> lock (mutex);
    for (;;)
    {
        wake.wait (lock, [this] { return hasJob || quit; });
        if (!hasJob)
            return;
        const Job job = pending;
        lock.unlock();
        runStage1 (job);
        lock.lock();
        hasJob = false;
        done.notify_one();
    }
}

void PipelinedSeparator::startJob (const Job& job)
{
    if (!worker.joinable())
    {
        runStage1 (job);
        return;
    }
    {
        const std::lock_guard<std::mutex> lock (mutex);
        pending = job;
        hasJob = true;
    }
    wake.notify_one();
}

void PipelinedSeparator::waitForJob()
{
    if (!worker.joinable())
        return;
    std::unique_lock<std::mutex> lock (mutex);
    done.wait (lock, [this] { return !hasJob; });
}

void PipelinedSeparator::process (const float* input, float* sines, float* transients, float* noise,
                                  int numSamples)
{
    const ScopedNoDenormals noDenormals;
    int chunk = 0;
    for (int offset = 0; offset < numSamples; offset += chunkSize, ++chunk)
    {
        const int count = std::min (chunkSize, numSamples - offset);
        float* const rest = restBuffers[chunk % 2].data();
        // Stage 1 of the previous chunk reads the other rest buffer and writes only that
        // chunk's samples of the components, so the two never touch the same memory.
        separator.processStage0 (input + offset, sines + offset, rest, count);
        waitForJob();
        startJob ({rest, sines + offset, transients + offset, noise + offset, count});
    }
    waitForJob();
}
} // namespace trisep
