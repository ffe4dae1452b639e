#pragma once
// No exception leaves an engine call: a call's body runs inside this guard,
// which logs what was thrown and answers the call's failure value.
#include "core/EngineLog.h"

#include <exception>
#include <utility>

namespace zorvi
{
/** Runs body; on an exception logs exceptionLead followed by its message
    (or unknownText for anything else thrown) and answers failure. */
template <typename Result, typename Fn>
Result guardedBody (const juce::String& exceptionLead, const juce::String& unknownText, Result failure, Fn&& body)
{
    try
    {
        return body();
    }
    catch (const std::exception& e)
    {
        ZORVI_LOG (exceptionLead << e.what());
    }
    catch (...)
    {
        ZORVI_LOG (unknownText);
    }
    return failure;
}

/** The guard with "Exception <lead><what>: <message>" and "Unknown exception
    <lead><what>"; lead is "in " for a method name, "while " for an activity. */
template <typename Result, typename Fn>
Result guardedCall (const char* lead, const char* what, Result failure, Fn&& body)
{
    const auto subject = juce::String (lead) + what;
    return guardedBody ("Exception " + subject + ": ", "Unknown exception " + subject, failure, std::forward<Fn> (body));
}
} // namespace zorvi
