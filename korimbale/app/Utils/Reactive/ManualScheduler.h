#pragma once

#include "Scheduler.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace korimbale
{

/** A main queue in virtual time, for tests: nothing runs until the test runs
    the pending turns or moves the time on (on its own thread; other threads
    may post, as to the message thread's queue). It is also the clock of the code
    under test, so intervals and delays agree. Times are kept in whole
    nanoseconds, so that 0.1 + 0.5 lands exactly on 0.6. */
class ManualScheduler final : public Scheduler, public Clock
{
public:
    void post (Task task) override;
    ScheduledTask postAfter (double delaySeconds, Task task) override;

    double monotonicSeconds() const override;
    double absoluteSeconds() const override;

    /** Where the wall clock stands at virtual time 0 (seconds since 2001). */
    void setAbsoluteOrigin (double secondsSinceReferenceDate) { absoluteOrigin = secondsSinceReferenceDate; }

    /** Runs every task that is due now, and those they post for now, in the
        order they fall due. Answers how many ran. */
    int runPending();

    /** Moves the time on, running each task when its time comes. */
    int advance (double seconds);

    /** Tasks waiting and not cancelled. */
    std::size_t pendingCount() const;

private:
    struct Entry
    {
        std::int64_t due = 0;
        std::uint64_t sequence = 0;
        Task task;
        std::shared_ptr<std::atomic<bool>> cancelled;
    };

    int runDueUpTo (std::int64_t limit);

    mutable std::mutex lock;
    std::vector<Entry> queue;
    std::int64_t now = 0;
    std::uint64_t nextSequence = 0;
    double absoluteOrigin = 0.0;
};

} // namespace korimbale
