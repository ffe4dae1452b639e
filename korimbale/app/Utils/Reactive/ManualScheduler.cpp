/*
 * Keeps tasks in an unsorted list with due times in virtual nanoseconds. runPending and advance
 * each work out a limit and hand it to runDueUpTo, which takes the earliest entry, moves the time
 * to it and calls the task on the caller's thread. The lock guards the list, the time and the
 * sequence counter.
 */
#include "ManualScheduler.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace korimbale
{
namespace
{
std::int64_t toNanoseconds (double seconds)
{
    // Negative and non-finite values count as 0, so advance (-1.0) leaves the time where it is.
    if (! std::isfinite (seconds) || seconds <= 0.0)
        return 0;
    return (std::int64_t) std::llround (seconds * 1.0e9);
}
} // namespace

void ManualScheduler::post (Task task)
{
    postAfter (0.0, std::move (task));
}

ScheduledTask ManualScheduler::postAfter (double delaySeconds, Task task)
{
    auto cancelled = std::make_shared<std::atomic<bool>> (false);
    std::lock_guard held (lock);
    if (task != nullptr)
        queue.push_back ({ now + toNanoseconds (delaySeconds), nextSequence++, std::move (task), cancelled });
    return ScheduledTask (cancelled);
}

double ManualScheduler::monotonicSeconds() const
{
    std::lock_guard held (lock);
    return (double) now / 1.0e9;
}

double ManualScheduler::absoluteSeconds() const
{
    return absoluteOrigin + monotonicSeconds();
}

int ManualScheduler::runPending()
{
    std::int64_t limit;
    {
        std::lock_guard held (lock);
        limit = now;
    }
    return runDueUpTo (limit);
}

int ManualScheduler::advance (double seconds)
{
    std::int64_t limit;
    {
        std::lock_guard held (lock);
        limit = now + toNanoseconds (seconds);
    }
    return runDueUpTo (limit);
}

std::size_t ManualScheduler::pendingCount() const
{
    std::lock_guard held (lock);
    return (std::size_t) std::count_if (queue.begin(), queue.end(), [] (const Entry& e) { return ! e.cancelled->load(); });
}

int ManualScheduler::runDueUpTo (std::int64_t limit)
{
    // A task that keeps posting itself for now would never let this return.
    constexpr int maximumTasks = 1'000'000;
    int ran = 0;
    for (;;)
    {
        Entry entry;
        {
            // Other threads may post meanwhile; a task runs with the lock released.
            std::lock_guard held (lock);
            auto next = std::min_element (queue.begin(), queue.end(), [] (const Entry& a, const Entry& b) {
                return a.due != b.due ? a.due < b.due : a.sequence < b.sequence;
            });
            if (next == queue.end() || next->due > limit)
                break;
            entry = std::move (*next);
            queue.erase (next);
            // A task sees its own due time as now: during advance (1.0) from 0, one due at 0.25
            // that calls postAfter (0.5) gets an entry at 0.75, which the same call still runs.
            now = std::max (now, entry.due);
        }
        // A cancelled entry is dropped uncounted, though it has moved the time on like any other.
        if (entry.cancelled->load())
            continue;
        if (++ran > maximumTasks)
            throw std::runtime_error ("ManualScheduler: tasks keep posting themselves");
        entry.task();
    }
    std::lock_guard held (lock);
    now = std::max (now, limit);
    return ran;
}

} // namespace korimbale
