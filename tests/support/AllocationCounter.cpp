/*
 * Replaces every global operator new and delete, so that each allocation on a thread bumps the
 * count of that thread's innermost live ScopedAllocationCounter. Counters form a per-thread stack
 * through previous: construction pushes one and destruction pops back to the one below. Nested
 * counters must therefore end in reverse order of creation, and only the innermost one counts
 * while it lives.
 */
#include "AllocationCounter.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace
{
// The innermost live counter of this thread, or none.
thread_local trisep::test::ScopedAllocationCounter* activeCounter = nullptr;
// Points at the innermost counter's total, or is null when the thread has none, so allocate counts
// without touching the counter object.
thread_local long* activeCount = nullptr;

void* allocate (std::size_t size, std::size_t alignment = 0)
{
    if (activeCount != nullptr)
        ++*activeCount;
    // A zero-size request still needs a distinct pointer, so it takes one byte.
    if (size == 0)
        size = 1;
    // aligned_alloc wants a size that is a multiple of the alignment: 100 bytes at 64 round up to
    // 128.
    void* p = alignment > alignof (std::max_align_t)
                  ? std::aligned_alloc (alignment, (size + alignment - 1) / alignment * alignment)
                  : std::malloc (size);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

void* allocateNoThrow (std::size_t size, std::size_t alignment = 0) noexcept
{
    // The nothrow forms turn allocation failure into null instead of an exception; the request is
    // counted either way.
    try
    {
        return allocate (size, alignment);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}
} // namespace

namespace trisep::test
{
ScopedAllocationCounter::ScopedAllocationCounter() noexcept : previous (activeCounter)
{
    activeCounter = this;
    activeCount = &counted;
}

ScopedAllocationCounter::~ScopedAllocationCounter()
{
    activeCounter = previous;
    activeCount = previous != nullptr ? &previous->counted : nullptr;
}
} // namespace trisep::test

void* operator new (std::size_t size)
{
    return allocate (size);
}
void* operator new[] (std::size_t size)
{
    return allocate (size);
}
void* operator new (std::size_t size, std::align_val_t a)
{
    return allocate (size, (std::size_t)a);
}
void* operator new[] (std::size_t size, std::align_val_t a)
{
    return allocate (size, (std::size_t)a);
}
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    return allocateNoThrow (size);
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    return allocateNoThrow (size);
}
void operator delete (void* p) noexcept
{
    // Memory from both malloc and aligned_alloc is released with free, so every delete form does
    // the same.
    std::free (p);
}
void operator delete[] (void* p) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::size_t, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept
{
    std::free (p);
}
