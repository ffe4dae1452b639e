#pragma once

#include "Scheduler.h"

#include <optional>

namespace korimbale
{

/** Runs an action at most once per interval, at the trailing edge: a request
    made while a run is waiting replaces the waiting action, so a burst of
    requests is served by one run and the last request is never lost. The
    first request after a quiet interval runs on the next turn of the queue. */
class TrailingThrottle
{
public:
    TrailingThrottle (Scheduler&, const Clock&, double minimumIntervalSeconds);
    ~TrailingThrottle();

    TrailingThrottle (const TrailingThrottle&) = delete;
    TrailingThrottle& operator= (const TrailingThrottle&) = delete;

    void request (Task action);
    void cancel();

    /** When the last run happened, on the clock's monotonic scale. */
    std::optional<double> lastRunTime() const noexcept { return lastRun; }

private:
    Scheduler& scheduler;
    const Clock& clock;
    double minimumInterval;
    std::optional<double> lastRun;
    ScheduledTask pending;
};

/** Runs an action once the requests have stopped for the delay: each request
    restarts the wait. */
class Debouncer
{
public:
    Debouncer (Scheduler&, double delaySeconds);
    ~Debouncer();

    Debouncer (const Debouncer&) = delete;
    Debouncer& operator= (const Debouncer&) = delete;

    void request (Task action);
    void cancel();

private:
    Scheduler& scheduler;
    double delay;
    ScheduledTask pending;
};

} // namespace korimbale
