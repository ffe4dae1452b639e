#pragma once
// How the edit engine's tests wait: on the outcome, never for a while. A
// test's main thread is the message thread, so a wait delivers its messages
// (change messages, async calls, a render freeing its copy of the Edit);
// threads, devices and servers work in their own time, slower on a busy
// machine, and the limit only bounds a failure.
#include <juce_events/juce_events.h>

#include <functional>

namespace juce
{
// JUCE's own message pump on Linux: delivers change messages and async calls
// without a modal loop.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace daw::test
{

/** How long a test waits for an outcome before it fails. */
inline constexpr int outcomeLimitMs = 30000;

/** Delivers messages until the condition holds; false when the limit came
    first. Work that takes long even on an idle machine passes a longer limit. */
inline bool pumpMessagesUntil (const std::function<bool()>& condition, int limitMs = outcomeLimitMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) limitMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }
    return true;
}

/** Delivers pending messages for about `ms`: for what must not happen
    within a time, never to let something happen. */
inline void pumpMessagesFor (int ms)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

} // namespace daw::test
