#pragma once
// Keeps the calling thread (and the threads it starts from then on) to a few
// of the processors it may run on, the one it runs on first, for as long as
// it lives; `set` says whether the system allowed it and had that many.
#include <sched.h>

namespace daw::testing
{
struct KeptProcessors
{
    cpu_set_t before {};
    bool set = false;
    explicit KeptProcessors (int count)
    {
        if (sched_getaffinity (0, sizeof (before), &before) != 0)
            return;
        cpu_set_t kept;
        CPU_ZERO (&kept);
        CPU_SET (sched_getcpu(), &kept);
        for (int cpu = 0; cpu < CPU_SETSIZE && CPU_COUNT (&kept) < count; ++cpu)
            if (CPU_ISSET (cpu, &before))
                CPU_SET (cpu, &kept);
        set = CPU_COUNT (&kept) == count && sched_setaffinity (0, sizeof (kept), &kept) == 0;
    }
    ~KeptProcessors()
    {
        if (set)
            sched_setaffinity (0, sizeof (before), &before);
    }
    KeptProcessors (const KeptProcessors&) = delete;
    KeptProcessors& operator= (const KeptProcessors&) = delete;
};

struct OneProcessor : KeptProcessors
{
    OneProcessor() : KeptProcessors (1) {}
};
} // namespace daw::testing
