#pragma once
// How the application's tests wait: on the outcome, never for a while. A
// test's main thread is the message thread, so a wait delivers its messages
// (the engine's answers, a window shown, a server's reply posted back);
// threads, the engine and servers take their time on a busy machine, and the
// limit only bounds a failure. View-model tests run their time through the
// manual scheduler and the virtual wait clock instead, and wait for nothing.
#include <juce_events/juce_events.h>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace korimbale::test
{

/** How long a test waits for an outcome before it fails. */
inline constexpr int outcomeLimitMs = 30000;

/** Runs the message loop until the condition holds; false when the limit
    came first. Work that takes long even on an idle machine (an analysis, a
    plug-in scan) passes a longer limit. */
template <typename Condition>
bool pumpMessagesUntil (Condition condition, int limitMs = outcomeLimitMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) limitMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= end)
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
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

} // namespace korimbale::test
