#pragma once
// Every text that comes from outside (a caller's bytes, a session, a JSON
// document) is checked here before it becomes a juce::String: JUCE's own
// conversion trusts its input and writes past its buffer on malformed bytes,
// including overlong forms that its own validity check lets through.
#include <juce_core/juce_core.h>

#include <optional>
#include <string_view>

namespace daw
{
/** True for well-formed UTF-8: no stray continuation bytes, no truncated
    sequences, no overlong forms, no surrogates, nothing above U+10FFFF. */
bool isWellFormedUtf8 (std::string_view bytes) noexcept;

/** The same check for a null-terminated text; a null pointer is well formed
    (it reads as the empty text). */
bool isWellFormedUtf8 (const char* bytes) noexcept;

/** The text, or nothing when the bytes are not well-formed UTF-8. */
std::optional<juce::String> utf8Text (std::string_view bytes);

/** The text, or the empty text when the bytes are not well-formed UTF-8: for
    names and ids, where the empty text is what every lookup already refuses. */
juce::String textOrEmpty (std::string_view bytes);
juce::String textOrEmpty (const char* bytes);

/** A text for a log line: malformed bytes are shown as U+FFFD, so a log never
    refuses to say what it was given. */
juce::String loggableText (std::string_view bytes);
} // namespace daw
