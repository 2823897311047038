/*
 * Runs one job at a time on an optional worker thread: `run` stores the function and context under
 * the mutex and signals `wake`, the worker runs the job and signals `done`, and `wait` blocks
 * until `hasJob` is false again. Without a thread, `run` calls the job directly and `wait` returns
 * at once. Each `run` overwrites the pending job, so it must follow a `wait`.
 */
#include "separation/StageWorker.h"

#include "dsp/ScopedNoDenormals.h"

namespace trisep
{
StageWorker::StageWorker (bool useThread)
{
    if (useThread)
        thread = std::thread ([this] { loop(); });
}

StageWorker::~StageWorker()
{
    if (!thread.joinable())
        return;
    {
        const std::lock_guard<std::mutex> lock (mutex);
        quit = true;
    }
    wake.notify_one();
    thread.join();
}

void StageWorker::loop() noexcept
{
    const ScopedNoDenormals noDenormals;
    std::unique_lock<std::mutex> lock (mutex);
    for (;;)
    {
        wake.wait (lock, [this] { return hasJob || quit; });
        // Quitting only when no job is pending lets a job handed over before destruction still
        // finish.
        if (!hasJob)
            return;
        const auto function = pendingFunction;
        auto* const context = pendingContext;
        // Unlocking during the job lets the calling thread take the mutex meanwhile.
        lock.unlock();
        function (context);
        lock.lock();
        hasJob = false;
        done.notify_one();
    }
}

void StageWorker::run (Function function, void* context) noexcept
{
    if (!thread.joinable())
    {
        function (context);
        return;
    }
    {
        const std::lock_guard<std::mutex> lock (mutex);
        pendingFunction = function;
        pendingContext = context;
        hasJob = true;
    }
    wake.notify_one();
}

void StageWorker::wait() noexcept
{
    if (!thread.joinable())
        return;
    std::unique_lock<std::mutex> lock (mutex);
    done.wait (lock, [this] { return !hasJob; });
}
} // namespace trisep
