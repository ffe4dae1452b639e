#pragma once

#include <juce_core/juce_core.h>

namespace korimbale
{

/** One console line of the application layer ("TypeName: what happened"),
    through juce::Logger so a test can read the lines. Never give it a key,
    a token or any other secret. */
inline void logLine (const juce::String& line)
{
    juce::Logger::writeToLog (line);
}

} // namespace korimbale
