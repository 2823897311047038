/*
 * Keeps registered paths in a static table of 256 slots of up to 4095 bytes plus terminator, so a
 * signal handler can walk it without allocating. Each slot's atomic state goes free, filling,
 * active, then back to free.
 */
#include "audiofile/InterruptCleanup.h"

#include <atomic>
#include <cstring>

namespace trisep
{
namespace
{
constexpr int numSlots = 256;
constexpr size_t maxPathBytes = 4096;

enum SlotState : int
{
    slotFree = 0,
    slotFilling = 1,
    slotActive = 2
};

struct Slot
{
    std::atomic<int> state{slotFree};
    char path[maxPathBytes] = {}; // zero, like the state: the table needs no start-up code
};

Slot slots[numSlots];
std::atomic<bool> stderrLineOpen{false};
} // namespace

void InterruptCleanup::removeAll (void (*endLine)() noexcept,
                                  void (*remove) (const char* path) noexcept) noexcept
{
    // The exchange lets only one caller write the newline, even when two handlers run.
    if (stderrLineOpen.exchange (false))
        endLine();
    for (auto& slot : slots)
        if (slot.state.load (std::memory_order_acquire) == slotActive)
            remove (slot.path);
}

int InterruptCleanup::remember (const char* path) noexcept
{
    const auto length = std::strlen (path);
    if (length >= maxPathBytes)
        return -1;

    for (int i = 0; i < numSlots; ++i)
    {
        int expected = slotFree;
        // Claiming free to filling reserves the slot, so no two threads copy into the same one.
        // The release store of active after the copy lets removeAll's acquire load see the whole
        // path.
        if (slots[i].state.compare_exchange_strong (expected, slotFilling))
        {
            std::memcpy (slots[i].path, path, length + 1);
            slots[i].state.store (slotActive, std::memory_order_release);
            return i;
        }
    }
    return -1;
}

void InterruptCleanup::setStderrLineOpen (bool open) noexcept
{
    stderrLineOpen.store (open);
}

void InterruptCleanup::forget (int slot) noexcept
{
    if (slot >= 0 && slot < numSlots)
        slots[slot].state.store (slotFree, std::memory_order_release);
}
} // namespace trisep
