#pragma once

// The conversation's text rules on UTF-8 texts through ICU: user-perceived
// characters (grapheme clusters), full Unicode lower-casing, lines split at
// every line-break character, and pattern replacement in ICU's syntax.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korimbale::assistant
{

/** The number of user-perceived characters. */
std::size_t characterCount (std::string_view text);
/** At most the first `count` user-perceived characters. */
std::string characterPrefix (std::string_view text, std::size_t count);

/** Full Unicode lower-casing (locale independent). */
std::string lowercased (std::string_view text);

/** Each letter upper case when the nearest character before it that is not
    case-ignorable (an apostrophe, a full stop) is no letter, else lower
    case: "toggle_loop" gives "Toggle_Loop", "gpt 4o" gives "Gpt 4O". */
std::string capitalized (std::string_view text);

/** The text split at every line-break character (LF, CR, VT, FF, NEL, LS,
    PS), each one on its own: a CR LF pair gives an empty line between. */
std::vector<std::string> splitLines (std::string_view text);
std::string joinLines (const std::vector<std::string>& lines, std::string_view separator = "\n");

/** Every match of the pattern replaced by the template ("$1" is group 1);
    the text unchanged when the pattern does not compile. */
std::string replaceAllMatches (std::string_view text, std::string_view pattern, std::string_view replacementTemplate = {});
/** Whether the pattern matches anywhere (false when it does not compile). */
bool containsMatch (std::string_view text, std::string_view pattern);
/** The first match's text, or none. */
std::optional<std::string> firstMatch (std::string_view text, std::string_view pattern);
/** The first match's groups (the empty text for one that took no part), or
    none for no match, no groups, or a pattern that does not compile; the
    pattern is compiled case-insensitively when asked. */
std::optional<std::vector<std::string>> matchGroups (std::string_view pattern, std::string_view text, bool caseInsensitive);

/** Every occurrence of `what` replaced by `with`. */
std::string replaceAll (std::string text, std::string_view what, std::string_view with);

} // namespace korimbale::assistant
