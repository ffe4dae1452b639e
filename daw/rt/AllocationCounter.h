#pragma once
// Counts heap allocations made on a thread while it is armed. A test program
// replaces the global operator new with one that calls noteAllocation(), then
// arms the counter around the audio callback to prove the callback does not
// allocate. Outside such a program nothing calls into this.
#include <atomic>

namespace daw::testing
{

struct AllocationCounter
{
    static inline thread_local bool armed = false;
    static inline std::atomic<long> allocations { 0 };

    static void noteAllocation() noexcept
    {
        if (armed)
            allocations.fetch_add (1, std::memory_order_relaxed);
    }

    static long count() noexcept { return allocations.load(); }
    static void reset() noexcept { allocations.store (0); }

    struct ScopedArm
    {
        ScopedArm() noexcept { armed = true; }
        ~ScopedArm() { armed = false; }
        ScopedArm (const ScopedArm&) = delete;
        ScopedArm& operator= (const ScopedArm&) = delete;
    };
};

} // namespace daw::testing
