// The message thread as the benchmarks that drive view models see it: a
// scheduler that times every task it runs (the longest one is what a person
// would feel as a stall) and a pump that runs the queue until a condition.
#pragma once

#include "Utils/Reactive/Scheduler.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace bench
{
/** The message thread's queue, timing every task posted to it. */
class TimingScheduler final : public korimbale::Scheduler
{
public:
    void post (korimbale::Task task) override { queue.post (timed (std::move (task))); }
    korimbale::ScheduledTask postAfter (double delaySeconds, korimbale::Task task) override { return queue.postAfter (delaySeconds, timed (std::move (task))); }

    double longestMs = 0.0;

private:
    korimbale::Task timed (korimbale::Task task)
    {
        return [this, task = std::move (task)] {
            const auto began = std::chrono::steady_clock::now();
            task();
            longestMs = std::max (longestMs, std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - began).count());
        };
    }
    korimbale::MessageThreadScheduler queue;
};

/** Runs the message queue until done() holds; false if timeoutMs passed first. */
template <typename Condition>
bool pumpUntil (Condition done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }
    return true;
}

/** Runs the message queue for ms milliseconds. */
inline void pumpFor (int ms)
{
    pumpUntil ([] { return false; }, ms);
}
} // namespace bench
