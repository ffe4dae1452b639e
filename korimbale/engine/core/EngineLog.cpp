#include "EngineLog.h"
#include "daw/model/Utf8Text.h"

#include <cstdio>

namespace zorvi
{
namespace
{
juce::String baseName (const char* path)
{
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
        logLine (lead, sourcePath, line, function);
        return;
    }
    const auto head = "ZorviEngine: " + baseName (sourcePath) + ":" + juce::String (line) + " " + function + ": " + lead.trimStart();
    std::fputs (head.toRawUTF8(), stdout);
    std::fwrite (text.data(), 1, end, stdout);
    std::fputc ('\n', stdout);
    std::fflush (stdout);
}
} // namespace zorvi
