#include "Scheduler.h"

#include "../ProgramEnd.h"

#include <juce_events/juce_events.h>

#include <cmath>

namespace korimbale
{

Scheduler& Scheduler::shared()
{
    static MessageThreadScheduler scheduler;
    return scheduler;
}

Clock& Clock::shared()
{
    static SystemClock clock;
    return clock;
}

void MessageThreadScheduler::post (Task task)
{
    // What an open posts for each of its tracks (a session of thousands posts
    // tens of thousands) waits in the queue before the program's end: once
    // the loop was told to stop, each is dropped as it comes up.
    if (task != nullptr)
        juce::MessageManager::callAsync ([task = std::move (task)] {
            if (! programIsEnding())
                task();
        });
}

ScheduledTask MessageThreadScheduler::postAfter (double delaySeconds, Task task)
{
    auto cancelled = std::make_shared<std::atomic<bool>> (false);
    if (task == nullptr)
        return ScheduledTask (cancelled);

    auto guarded = [cancelled, task = std::move (task)] {
        if (! cancelled->load() && ! programIsEnding())
            task();
    };

    const auto ms = std::isfinite (delaySeconds) ? (int) std::lround (delaySeconds * 1000.0) : 0;
    if (ms <= 0)
        juce::MessageManager::callAsync (std::move (guarded));
    else
        juce::Timer::callAfterDelay (ms, std::move (guarded));
    return ScheduledTask (cancelled);
}

double SystemClock::monotonicSeconds() const
{
    return juce::Time::getMillisecondCounterHiRes() / 1000.0;
}

double SystemClock::absoluteSeconds() const
{
    constexpr double referenceDateUnixSeconds = 978307200.0;
    return (double) juce::Time::currentTimeMillis() / 1000.0 - referenceDateUnixSeconds;
}

} // namespace korimbale
