#pragma once
// How the instrument's tests wait: on the outcome, never for a while. A
// test's main thread is the message thread, so a wait delivers its messages
// (what the plug-in and its host post there); they come later on a busy
// machine, and the limit only bounds a failure.
#include <juce_events/juce_events.h>

namespace juce
{
// JUCE's Linux message loop step (no modal loops in these builds).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace dravotest
{
/** How long a test waits for an outcome before it fails. */
inline constexpr int outcomeLimitMs = 30000;

/** Runs the message loop until the condition holds; false when the limit came first. */
template <typename Condition>
bool pumpMessagesUntil (Condition condition, int limitMs = outcomeLimitMs)
{
    const auto end = juce::Time::getMillisecondCounter() + juce::uint32 (limitMs);
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }
    return true;
}

/** Runs the message loop for about `milliseconds`: for what must not happen
    within a time, never to let something happen. */
inline void pumpMessagesFor (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + juce::uint32 (milliseconds);
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}
} // namespace dravotest
