#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

namespace trisep
{
/** A second thread for a two-stage separator: it runs one job at a time beside the calling
    thread, which hands it a job, does its own stage meanwhile, then waits for it. Without a
    thread (useThread false) a job runs on the calling thread when it is handed over, so the
    same code runs serially.

    Denormals are flushed on the worker as on a host's audio thread, so that both stages see the
    same numerics whichever thread runs them. Construction starts the thread; `run` and `wait`
    allocate nothing. One calling thread.
*/
class StageWorker
{
public:
    /** A job: `function (context)`. */
    using Function = void (*) (void* context) noexcept;

    explicit StageWorker (bool useThread);
    ~StageWorker();
    StageWorker (const StageWorker&) = delete;
    StageWorker& operator= (const StageWorker&) = delete;

    /** Starts `function (context)`; the previous job must have been waited for. */
    void run (Function function, void* context) noexcept;

    /** Returns once the job last started has finished (at once when there is none). */
    void wait() noexcept;

    /** True when jobs run on a thread of their own. */
    bool hasThread() const noexcept { return thread.joinable(); }

private:
    void loop() noexcept;

    std::thread thread;
    std::mutex mutex;
    std::condition_variable wake, done;
    Function pendingFunction = nullptr;
    void* pendingContext = nullptr;
    bool hasJob = false;
    bool quit = false;
};
} // namespace trisep
