// A main queue in virtual time that other threads may post to: a tick runs
// on a thread of its own and posts its tools and timers here, while the test
// thread runs the turns and moves the time on.
#pragma once

#include "Utils/Reactive/ManualScheduler.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

namespace korimbale::test
{
class LockedManualScheduler final : public Scheduler
{
public:
    void post (Task task) override
    {
        std::lock_guard<std::recursive_mutex> lock (mutex);
        inner.post (std::move (task));
    }
    ScheduledTask postAfter (double delaySeconds, Task task) override
    {
        std::lock_guard<std::recursive_mutex> lock (mutex);
        return inner.postAfter (delaySeconds, std::move (task));
    }
    int runPending()
    {
        std::lock_guard<std::recursive_mutex> lock (mutex);
        return inner.runPending();
    }
    int advance (double seconds)
    {
        std::lock_guard<std::recursive_mutex> lock (mutex);
        return inner.advance (seconds);
    }
    double now() const
    {
        std::lock_guard<std::recursive_mutex> lock (mutex);
        return inner.monotonicSeconds();
    }

    /** Runs the turns, giving the other thread real time to post, and moves
        the time on by `step` whenever nothing is due, until `done` holds or
        `limit` virtual seconds have passed. */
    bool runUntil (const std::function<bool()>& done, double step = 0.1, double limit = 60.0)
    {
        const double start = now();
        while (! done())
        {
            if (now() - start > limit)
                return false;
            if (runPending() == 0)
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
                if (runPending() == 0 && ! done())
                {
                    // Nothing from the other thread either: time goes on.
                    std::this_thread::sleep_for (std::chrono::milliseconds (3));
                    if (runPending() == 0 && ! done())
                        advance (step);
                }
            }
        }
        return true;
    }

private:
    mutable std::recursive_mutex mutex;
    ManualScheduler inner;
};
} // namespace korimbale::test
