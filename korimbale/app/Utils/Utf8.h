#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace korimbale
{

/** Whether the bytes are well-formed UTF-8: no overlong forms, no UTF-16
    surrogates, no code point above U+10FFFF, no sequence cut short. Text
    from outside the process (a socket, an archive's entry names) is checked
    with this before it becomes a juce::String, whose conversion would
    silently repair what it cannot read. */
bool isWellFormedUtf8 (std::string_view bytes) noexcept;

/** The length in bytes of the well-formed UTF-8 sequence (one code point)
    that starts at `at`, or 0 when none starts there. */
std::size_t wellFormedSequenceLength (std::string_view bytes, std::size_t at) noexcept;

/** Well-formed UTF-8 that holds no control character (U+0000 to U+001F,
    U+007F): what a file name or a path given from outside may hold. */
bool isPrintableUtf8 (std::string_view bytes) noexcept;

/** One code point (at most U+10FFFF) appended as UTF-8. */
void appendUtf8 (std::string& out, std::uint32_t codePoint);

} // namespace korimbale
