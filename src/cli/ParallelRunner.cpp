/*
 * Spreads numbered tasks over threads through a shared atomic counter: each thread, the caller
 * included, claims the next number until none are left. Tasks therefore start in ascending order
 * but may finish in any order.
 */
#include "cli/ParallelRunner.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace trisep
{
void ParallelRunner::run (int numTasks, int numThreads, const std::function<void (int)>& task)
{
    std::atomic<int> next{0};
    auto work = [&]
    {
        for (int i = next++; i < numTasks; i = next++)
            task (i);
    };

    // The caller works too: 8 threads and 3 tasks start 2 helpers, and zero tasks start none.
    const int helpers = std::max (0, std::min (numThreads, numTasks) - 1);
    std::vector<std::thread> threads;
    threads.reserve ((size_t)helpers);
    for (int t = 0; t < helpers; ++t)
        threads.emplace_back (work);
    work();
    for (auto& t : threads)
        t.join();
}

int ParallelRunner::getDefaultThreadCount()
{
    return std::max (1, (int)std::thread::hardware_concurrency());
}
} // namespace trisep
