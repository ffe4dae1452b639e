/*
 * Turns colour text into packed ARGB numbers and back, and holds the fixed palette. Both text
 * readers end in parseHex6, which takes exactly six hexadecimal digits. argbFromColor strips at
 * most one "#" before it, while isGrayish goes through normalizeHex and so also accepts
 * surrounding blanks and eight-character text. Apart from the constant palette there is no shared
 * state.
 */
#include "ColorUtils.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace korimbale
{

const std::array<const char*, 70>& ColorUtils::neonPalette()
{
    static const std::array<const char*, 70> palette {
        "#ff94a0",
        "#ff3636",
        "#e2675a",
        "#c6928b",
        "#af3333",
        "#ffa529",
        "#f66c03",
        "#ffa374",
        "#b78256",
        "#a95131",
        "#cc9927",
        "#99724b",
        "#d3ad71",
        "#99836a",
        "#724f41",
        "#f7f47c",
        "#fff034",
        "#edffae",
        "#bfba69",
        "#dbc300",
        "#bffb00",
        "#87ff67",
        "#d2e498",
        "#a6be00",
        "#85961f",
        "#1aff2f",
        "#3dc300",
        "#bad074",
        "#7db04d",
        "#539f31",
        "#25ffa8",
        "#00bfaf",
        "#9bc48d",
        "#88c2ba",
        "#0a9c8e",
        "#5cffe8",
        "#19e9ff",
        "#d4fde1",
        "#9bb3c4",
        "#236384",
        "#8bc5ff",
        "#10a4ee",
        "#cdf1f8",
        "#85a5c2",
        "#1a2f96",
        "#5480e4",
        "#007dc0",
        "#b9c1e3",
        "#8393cc",
        "#2f52a2",
        "#92a7ff",
        "#886ce4",
        "#cdbbe4",
        "#a595b5",
        "#624bad",
        "#d86ce4",
        "#b677c6",
        "#ae98e5",
        "#bf9fbe",
        "#a34bad",
        "#e553a0",
        "#ff39d4",
        "#e5dce1",
        "#bc7196",
        "#cc2e6e",
        "#ffffff",
        "#d0d0d0",
        "#a9a9a9",
        "#7b7b7b",
        "#3c3c3c",
    };
    return palette;
}

namespace
{
std::optional<std::uint32_t> parseHex6 (std::string_view s)
{
    // The length is tested first because from_chars alone would also accept shorter text such as
    // "fff".
    if (s.size() != 6)
        return std::nullopt;
    std::uint32_t value = 0;
    const auto r = std::from_chars (s.data(), s.data() + s.size(), value, 16);
    // from_chars stops without an error at the first character that is no digit: "12G456" reads as
    // 0x12. Only the end pointer shows that the rest was left over.
    if (r.ec != std::errc() || r.ptr != s.data() + s.size())
        return std::nullopt;
    return value;
}
} // namespace

std::optional<std::uint32_t> ColorUtils::argbFromColor (std::string_view hex)
{
    if (! hex.empty() && hex.front() == '#')
        hex.remove_prefix (1);
    // parseHex6 leaves the top byte zero, so the OR sets full alpha: "#ff3636" gives 0xFFFF3636.
    if (const auto rgb = parseHex6 (hex))
        return 0xFF000000u | *rgb;
    return std::nullopt;
}

std::string ColorUtils::colourKey (std::uint32_t argb)
{
    // Six digits and the terminating zero need seven bytes. Each mask keeps its field at two
    // digits, and the alpha byte is dropped.
    char text[8];
    std::snprintf (text, sizeof (text), "%02X%02X%02X", (argb >> 16) & 0xFFu, (argb >> 8) & 0xFFu, argb & 0xFFu);
    return text;
}

std::string ColorUtils::normalizeHex (std::string_view colour)
{
    constexpr std::string_view blanks = " \t\n\r\v\f";
    const auto first = colour.find_first_not_of (blanks);
    // Empty or all-blank text ends here, so the last position looked up below is sure to exist.
    if (first == std::string_view::npos)
        return {};
    colour = colour.substr (first, colour.find_last_not_of (blanks) - first + 1);
    std::string s (colour);
    for (auto& c : s)
        if (c >= 'a' && c <= 'z')
            c = (char) (c - 'a' + 'A');
    if (! s.empty() && s.front() == '#')
        s.erase (0, 1);
    // The "#" must be gone before the count: "#80ff3636" is now "80FF3636" and becomes "FF3636".
    // Nothing here checks that the characters are digits; parseHex6 does that for isGrayish.
    if (s.size() == 8)
        s = s.substr (2);
    return s;
}

bool ColorUtils::isGrayish (std::string_view colour)
{
    const auto rgb = parseHex6 (normalizeHex (colour));
    if (! rgb)
        return false;
    const int r = (int) ((*rgb >> 16) & 0xFF), g = (int) ((*rgb >> 8) & 0xFF), b = (int) (*rgb & 0xFF);
    // All three pairs are compared because two close neighbours do not bound the third: 0x10,
    // 0x18, 0x20 differ by 8 and 8, but red and blue differ by 16.
    return std::abs (r - g) <= 8 && std::abs (g - b) <= 8 && std::abs (r - b) <= 8;
}

} // namespace korimbale
