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
} // namespace zorvi
