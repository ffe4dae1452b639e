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

/** A name or choice from outside (a caller's, a session's) as a log line
    shows it: whole up to 64 characters, else its first 64 followed by
    "… (cut from N bytes)". Malformed bytes show as U+FFFD. Only the start of
    the text is read. */
juce::String loggableName (std::string_view text);
inline juce::String loggableName (const char* text) { return loggableName (std::string_view (text != nullptr ? text : "")); }
inline juce::String loggableName (const std::string& text) { return loggableName (std::string_view (text)); }
inline juce::String loggableName (const juce::String& text)
{
    return loggableName (std::string_view (text.toRawUTF8(), text.getNumBytesAsUTF8()));
}

/** "<lead>Returning JSON: " and a method's answer, as one log line; an
    answer longer than 4000 bytes is cut there (between characters) and the
    lead says of how many bytes. What a log keeps of a document read at every
    refresh stays bounded, whatever the document holds. */
void logReturnedJson (const juce::String& prefix, std::string_view json, const char* sourcePath, int line, const char* function);

/** "ZorviEngine: <method>() - ", the lead of a method's log lines. */
inline juce::String methodPrefix (const char* method) { return juce::String ("ZorviEngine: ") + method + "() - "; }
} // namespace zorvi

#define ZORVI_LOG_RETURNED_JSON(prefix, json) ::zorvi::logReturnedJson ((prefix), (json), __FILE__, __LINE__, __func__)
#define ZORVI_TRACE() ::zorvi::traceLine (__FILE__, __LINE__, __func__)
#define ZORVI_LOG(msg)                                                  \
    do                                                                  \
    {                                                                   \
        juce::String zorviLogText_;                                     \
        zorviLogText_ << msg;                                           \
        ::zorvi::logLine (zorviLogText_, __FILE__, __LINE__, __func__); \
    } while (false)
