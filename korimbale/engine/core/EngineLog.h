#pragma once
// The engine's two kinds of console line: a trace line on entry to a method
// and a log line with a message. Both go to standard output, flushed.
#include <juce_core/juce_core.h>

#include <string>
#include <string_view>

namespace zorvi
{
void traceLine (const char* sourcePath, int line, const char* method);
void logLine (const juce::String& message, const char* sourcePath, int line, const char* function);
/** The same line for a message that ends in a long text (a whole document),
    written as it stands, without copying it into the message. */
void logLine (const juce::String& lead, std::string_view text, const char* sourcePath, int line, const char* function);

/** "ZorviEngine: <method>() - ", the lead of a method's log lines. */
inline juce::String methodPrefix (const char* method) { return juce::String ("ZorviEngine: ") + method + "() - "; }
} // namespace zorvi

#define ZORVI_TRACE() ::zorvi::traceLine (__FILE__, __LINE__, __func__)
#define ZORVI_LOG(msg)                                                  \
    do                                                                  \
    {                                                                   \
        juce::String zorviLogText_;                                     \
        zorviLogText_ << msg;                                           \
        ::zorvi::logLine (zorviLogText_, __FILE__, __LINE__, __func__); \
    } while (false)
