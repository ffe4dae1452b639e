#pragma once

// Small text helpers of the reply parser, on UTF-8 texts by code point.
#include <string>
#include <string_view>
#include <vector>

namespace korimbale::assistant
{

/** At most the first `count` code points of the text. */
std::string prefix (std::string_view text, std::size_t count);

/** The text without white space at either end: blanks only, or blanks and
    line breaks (Unicode's sets of both). */
std::string trimBlanks (std::string_view text);
std::string trimBlanksAndLineBreaks (std::string_view text);

/** Texts written as a list: ["a", "b"]. */
std::string quotedList (const std::vector<std::string>& texts);

} // namespace korimbale::assistant
