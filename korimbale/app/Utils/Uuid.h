#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korimbale
{

/** A new random UUID as text: upper-case hexadecimal digits in groups of
    8, 4, 4, 4 and 12 joined by hyphens (36 characters). */
std::string newUuidText();

/** The canonical (upper-case) form of a UUID text in the 8-4-4-4-12 layout,
    letters of either case; none for any other text. */
std::optional<std::string> canonicalUuidText (std::string_view text);

} // namespace korimbale
