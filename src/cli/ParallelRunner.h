#pragma once

#include <functional>

namespace trisep
{
/** Runs numbered tasks on a few threads, taking them in order of their numbers. */
class ParallelRunner
{
public:
    /** Calls task(i) for every i in [0, numTasks) on at most `numThreads` threads (the calling
        thread included) and returns when all are done. Tasks must not throw. */
    static void run (int numTasks, int numThreads, const std::function<void (int)>& task);

    /** The default thread count: the number of processor cores, at least 1. */
    static int getDefaultThreadCount();
};
} // namespace trisep
