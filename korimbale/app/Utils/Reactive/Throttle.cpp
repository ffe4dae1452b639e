/*
 * Both classes keep one pending task on a scheduler and replace it on each request. The throttle
 * waits only for what is left of its interval, the debouncer for its full delay again.
 */
#include "Throttle.h"

#include <algorithm>

namespace korimbale
{

TrailingThrottle::TrailingThrottle (Scheduler& s, const Clock& c, double minimumIntervalSeconds)
    : scheduler (s),
      clock (c),
      minimumInterval (minimumIntervalSeconds)
{
}

TrailingThrottle::~TrailingThrottle()
{
    cancel();
}

void TrailingThrottle::request (Task action)
{
    const auto now = clock.monotonicSeconds();
    pending.cancel();
    // With an interval of 0.5 s and a last run 0.2 s ago the wait is 0.3 s; from 0.5 s on it is 0.
    const auto delay = lastRun.has_value() ? std::max (0.0, minimumInterval - (now - *lastRun)) : 0.0;
    pending = scheduler.postAfter (delay, [this, action = std::move (action)] {
        lastRun = clock.monotonicSeconds();
        if (action != nullptr)
            action();
    });
}

void TrailingThrottle::cancel()
{
    pending.cancel();
}

Debouncer::Debouncer (Scheduler& s, double delaySeconds) : scheduler (s),
                                                           delay (delaySeconds) {}

Debouncer::~Debouncer()
{
    cancel();
}

void Debouncer::request (Task action)
{
    pending.cancel();
    pending = scheduler.postAfter (delay, std::move (action));
}

void Debouncer::cancel()
{
    pending.cancel();
}

} // namespace korimbale
