#pragma once

namespace trisep::test
{
/** Counts the heap allocations the constructing thread makes while the object lives.

    A test program that links the `trisep_test_alloc` object library has every global operator
    new replaced by a counting one; allocations of other threads are never counted, so a
    background thread (a test host, a timer) cannot make an audio-thread check flaky.
*/
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter() noexcept;
    ~ScopedAllocationCounter();

    /** Allocations made by this thread since construction. */
    long count() const noexcept { return counted; }

    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;

private:
    long counted = 0;
    ScopedAllocationCounter* previous = nullptr;
};
} // namespace trisep::test
