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

/** The log lines of one type, each beginning with the type's name and a colon. */
class TypeLog
{
public:
    explicit constexpr TypeLog (const char* prefixWithColon) : prefix (prefixWithColon) {}
    void operator() (const juce::String& text) const { logLine (juce::String (prefix) + text); }

private:
    const char* prefix;
};

/** UTF-8 text for a log line or a juce::String. */
inline juce::String utf8 (std::string_view text)
{
    return juce::String::fromUTF8 (text.data(), (int) text.size());
}

} // namespace korimbale
