/*
 * Builds one console line per call from the base name of the source file, the line number, the
 * function and a message, and flushes it so that it shows at once even when output is piped.
 * Returned JSON is cut to a bounded size, then goes through the lead-and-text form of the log
 * call, which falls back to the message form when the text is blank.
 */
#include "EngineLog.h"
#include "daw/model/Utf8Text.h"

#include <cstdio>

namespace zorvi
{
namespace
{
juce::String baseName (const char* path)
{
    // A build may pass a relative source path, which the plain File constructor asserts on.
    return juce::File::createFileWithoutCheckingPath (daw::loggableText (path != nullptr ? path : "")).getFileName();
}
} // namespace

void traceLine (const char* sourcePath, int line, const char* method)
{
    const auto text = "ZorviEngine: " + baseName (sourcePath) + ":" + juce::String (line) + " " + method;
    std::fputs (text.toRawUTF8(), stdout);
    std::fputc ('\n', stdout);
    std::fflush (stdout);
}

void logLine (const juce::String& message, const char* sourcePath, int line, const char* function)
{
    const auto text = "ZorviEngine: " + baseName (sourcePath) + ":" + juce::String (line) + " " + function + ": "
                      + message.trim();
    std::fputs (text.toRawUTF8(), stdout);
    std::fputc ('\n', stdout);
    std::fflush (stdout);
}

void logLine (const juce::String& lead, std::string_view text, const char* sourcePath, int line, const char* function)
{
    // What the message form would print: the whole message trimmed, so the
    // text loses its trailing blanks and control characters 9 to 13.
    auto end = text.size();
    while (end > 0 && (text[end - 1] == ' ' || (text[end - 1] >= 9 && text[end - 1] <= 13)))
        --end;
    if (end == 0)
    {
        // The lead now ends the line, so it is trimmed at both ends: "Returning JSON: " prints
        // without its last blank.
        logLine (lead, sourcePath, line, function);
        return;
    }
    // Trimmed at the start only, as the lead's last blank separates it from the text.
    const auto head = "ZorviEngine: " + baseName (sourcePath) + ":" + juce::String (line) + " " + function + ": " + lead.trimStart();
    std::fputs (head.toRawUTF8(), stdout);
    // Written by length, since a view need not end in a zero byte.
    std::fwrite (text.data(), 1, end, stdout);
    std::fputc ('\n', stdout);
    std::fflush (stdout);
}

juce::String loggableName (std::string_view text)
{
    constexpr size_t shownCharacters = 64;
    // The first 64 characters: every byte but a continuation byte starts one.
    size_t end = 0, characters = 0;
    while (end < text.size())
    {
        // Stops at the start byte of character 65, so the continuation bytes of character 64 are
        // still taken in.
        if (((unsigned char) text[end] & 0xc0) != 0x80 && characters++ == shownCharacters)
            break;
        ++end;
    }
    auto shown = daw::loggableText (text.substr (0, end));
    if (end < text.size())
        shown << juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa6")) << " (cut from " << juce::String ((juce::int64) text.size()) << " bytes)";
    return shown;
}

void logReturnedJson (const juce::String& prefix, std::string_view json, const char* sourcePath, int line, const char* function)
{
    constexpr size_t loggedBytes = 4000;
    if (json.size() <= loggedBytes)
    {
        logLine (prefix + "Returning JSON: ", json, sourcePath, line, function);
        return;
    }
    auto cut = loggedBytes;
    // json[cut] is the first byte left out; a continuation byte there means the cut splits a
    // character. With a three-byte character starting at 3999, cut moves from 4000 to 3999 and
    // drops it whole.
    while (cut > 0 && ((unsigned char) json[cut] & 0xc0) == 0x80)
        --cut;
    logLine (prefix + "Returning JSON (its first " + juce::String ((int) cut) + " of " + juce::String ((juce::int64) json.size()) + " bytes): ",
             json.substr (0, cut), sourcePath, line, function);
}
} // namespace zorvi
