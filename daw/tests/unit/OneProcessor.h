#pragma once
// Keeps the calling thread (and the threads it starts from then on) to the
// processor it runs on, for as long as it lives; `set` says whether the
// system allowed it.
#include <sched.h>

namespace daw::testing
{
struct OneProcessor
{
    cpu_set_t before {};
    bool set = false;
    OneProcessor()
    {
        cpu_set_t one;
        CPU_ZERO (&one);
        CPU_SET (sched_getcpu(), &one);
        set = sched_getaffinity (0, sizeof (before), &before) == 0 && sched_setaffinity (0, sizeof (one), &one) == 0;
    }
    ~OneProcessor()
    {
        if (set)
            sched_setaffinity (0, sizeof (before), &before);
    }
    OneProcessor (const OneProcessor&) = delete;
    OneProcessor& operator= (const OneProcessor&) = delete;
};
} // namespace daw::testing
