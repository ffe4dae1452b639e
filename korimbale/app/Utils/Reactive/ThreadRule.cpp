/*
 * Tells whether the caller is on the message thread and passes breaches to a replaceable reporter.
 * That reporter is shared by all threads, so it is read and replaced under one lock.
 */
#include "ThreadRule.h"

#include <juce_events/juce_events.h>

#include <mutex>

namespace korimbale::threadRule
{
namespace
{
std::mutex reporterLock;

Reporter& currentReporter()
{
    static Reporter reporter;
    return reporter;
}
} // namespace

bool onMessageThreadOrNone()
{
    auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    return manager == nullptr || manager->isThisTheMessageThread();
}

void reportOffMessageThread (const char* where)
{
    // The copy is called after the lock is released, so a reporter may itself call setReporter
    // without a deadlock.
    Reporter reporter;
    {
        const std::scoped_lock guard (reporterLock);
        reporter = currentReporter();
    }
    if (reporter)
    {
        reporter (where);
        return;
    }
    juce::Logger::writeToLog (juce::String (where) + " ran off the message thread");
    jassertfalse;
}

Reporter setReporter (Reporter reporter)
{
    const std::scoped_lock guard (reporterLock);
    return std::exchange (currentReporter(), std::move (reporter));
}

} // namespace korimbale::threadRule
