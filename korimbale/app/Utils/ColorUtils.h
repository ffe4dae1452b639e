#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korimbale
{

struct ColorUtils
{
    /** The track palette: 14 groups of 5, "#rrggbb". */
    static const std::array<const char*, 70>& neonPalette();
    /** Opaque ARGB (alpha in the top byte) of a "#rrggbb" or "rrggbb" text; none for anything else. */
    static std::optional<std::uint32_t> argbFromColor (std::string_view hex);
    /** Six upper-case hexadecimal digits of the red, green and blue bytes. */
    static std::string colourKey (std::uint32_t argb);
    /** Trimmed, upper-cased, one "#" dropped, and of eight characters only the last six. */
    static std::string normalizeHex (std::string_view colour);
    /** Six hexadecimal digits whose red, green and blue differ pairwise by at most 8. */
    static bool isGrayish (std::string_view colour);
};

} // namespace korimbale
