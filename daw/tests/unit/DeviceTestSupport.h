#pragma once

#include <juce_events/juce_events.h>

namespace juce
{
// JUCE's own message pump on Linux; tests use it to deliver change messages
// and async calls without a modal loop.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace daw::test
{

/** Delivers pending messages on this (the message) thread for about `ms`. */
inline void pumpMessages (int ms = 50)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

} // namespace daw::test
