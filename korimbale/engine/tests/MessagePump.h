#pragma once
// How the engine's tests wait: on the outcome, never for a while. A test's
// main thread is the message thread, so a wait delivers its messages (a
// window mapped, a timer fired, an analysis's answer posted back); threads,
// devices and windows take their time on a busy machine, and the limit only
// bounds a failure.
#include <juce_events/juce_events.h>

#include <functional>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace zorvi::test
{
/** How long a test waits for an outcome before it fails. */
inline constexpr int outcomeLimitMs = 30000;

/** Dispatches messages until done() holds; false when the limit came first.
    Work that takes long even on an idle machine passes a longer limit. */
inline bool pumpMessagesUntil (const std::function<bool()>& done, int limitMs = outcomeLimitMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) limitMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }
    return true;
}

/** Dispatches messages for about `ms`: for what must not happen within a
    time, never to let something happen. */
inline void pumpMessagesFor (int ms)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}
} // namespace zorvi::test
