/*
 * Turns the loose words and values of an action into usable ones, and levels and pans back into
 * short display texts. The functions are free and keep no state, so they can be called in any
 * order; lower and trim do the normalising the readers rest on. argbOf and trackKindOf answer
 * nullopt for what they can't read, while panValue sends an unknown direction word to the centre.
 * Pan's three methods at the end decide which of its two text fields is the side word and which
 * the amount.
 */
#include "ActionRules.h"

#include "../../Utils/NumberText.h"
#include "ActionParams.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace korimbale::actions
{
std::string lower (std::string s)
{
    // The cast to unsigned char matters: std::tolower is undefined for a negative char, which a
    // non-ASCII byte is wherever char is signed.
    for (auto& c : s)
        c = (char) std::tolower ((unsigned char) c);
    return s;
}

std::string trim (const std::string& s)
{
    const auto first = s.find_first_not_of (" \t\r\n");
    // Empty or all-blank text stops here; past this check the second search is sure to find a
    // character, so the length can't wrap.
    if (first == std::string::npos)
        return {};
    return s.substr (first, s.find_last_not_of (" \t\r\n") - first + 1);
}

bool isSideWord (const std::string& text)
{
    const auto w = lower (trim (text));
    return w == "left" || w == "right" || w == "hard left" || w == "hard right" || w == "center" || w == "centre" || w == "centered";
}

std::optional<float> panValue (const std::string& direction, const std::optional<std::string>& amount)
{
    const auto d = lower (direction);
    // The amount counts only with a percent sign: "left" with "50%" gives -0.5, but "left" with
    // "50" skips this block and gives -1.
    if (amount && amount->find ('%') != std::string::npos)
    {
        std::string digits;
        for (char c : *amount)
            if (c != '%')
                digits += c;
        const auto word = lower (trim (digits));
        if (word.find ("nan") != std::string::npos || word.find ("inf") != std::string::npos)
            return std::nullopt;
        if (const auto p = parseDouble (digits))
        {
            // A percentage that is no number, or one past any pan a fader has
            // words for, is refused rather than turned into something else.
            if (! std::isfinite (*p) || std::abs (*p) > 1.0e6)
                return std::nullopt;
            const auto v = (float) (*p / 100.0);
            if (d == "left")
                return -v;
            if (d == "right")
                return v;
            return 0.0f;
        }
    }
    if (d == "left" || d == "hard left")
        return -1.0f;
    if (d == "right" || d == "hard right")
        return 1.0f;
    if (d == "center" || d == "centre" || d == "centered")
        return 0.0f;
    // A direction that is no known word may be a number, and this one is clamped: "-3" gives -1.
    if (const auto n = parseDouble (d))
    {
        if (! std::isfinite (*n))
            return std::nullopt;
        return (float) std::clamp (*n, -1.0, 1.0);
    }
    return 0.0f;
}

std::string panText (float pan)
{
    if (pan == 0.0f)
        return "center";
    if (pan == -1.0f)
        return "hard left";
    if (pan == 1.0f)
        return "hard right";
    // What is neither centre nor a hard side becomes a percentage cut to a whole number: -0.25
    // reads "25% left".
    if (pan < 0.0f)
        return std::to_string ((long long) (-pan * 100.0f)) + "% left";
    return std::to_string ((long long) (pan * 100.0f)) + "% right";
}

std::optional<std::uint32_t> argbOf (const json::Json& value)
{
    if (value.is_null())
        return std::nullopt;
    // A negative integer keeps its low 32 bits, so -1 becomes 0xFFFFFFFF.
    if (value.is_number_integer())
        return (std::uint32_t) (value.is_number_unsigned() ? value.get<std::uint64_t>() : (std::uint64_t) value.get<std::int64_t>());
    if (value.is_number_float())
    {
        const auto d = value.get<double>();
        // Keeps the cast to int64 in range; converting a double that doesn't fit is undefined.
        if (! std::isfinite (d) || std::abs (d) >= 9.2e18)
            return std::nullopt;
        return (std::uint32_t) (std::uint64_t) (std::int64_t) std::trunc (d);
    }
    if (! value.is_string())
        return std::nullopt;
    auto s = lower (trim (value.get<std::string>()));
    if (s.empty())
        return std::nullopt;
    static const std::pair<const char*, std::uint32_t> names[] = {
        { "red", 0xFFFF0000 },
        { "orange", 0xFFFF7A2E },
        { "yellow", 0xFFFFE84D },
        { "green", 0xFF23E848 },
        { "blue", 0xFF3C7BFF },
        { "purple", 0xFF6B5CFF },
        { "pink", 0xFFE454B5 },
        { "white", 0xFFFFFFFF },
        { "gray", 0xFF7B7B7B },
        { "grey", 0xFF7B7B7B },
        { "black", 0xFF000000 },
    };
    for (const auto& [name, argb] : names)
        if (s == name)
            return argb;
    if (s.rfind ("0x", 0) == 0)
        s.erase (0, 2);
    if (! s.empty() && s.front() == '#')
        s.erase (0, 1);
    if (s.size() != 6 && s.size() != 8)
        return std::nullopt;
    std::uint32_t v = 0;
    std::size_t read = 0;
    for (char c : s)
    {
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        if (digit < 0)
            break;
        v = (v << 4) | (std::uint32_t) digit;
        ++read;
    }
    if (read == 0)
        return std::nullopt;
    // Six digits get a full alpha, so "#23e848" becomes 0xFF23E848; eight bring their own.
    return s.size() == 6 ? (0xFF000000u | v) : v;
}

std::optional<TrackType> trackKindOf (const std::string& phrase)
{
    const auto l = lower (phrase);
    if (l == "audio" || l == "audio track" || l == "audio tracks")
        return TrackType::audio;
    if (l == "midi" || l == "midi track" || l == "midi tracks")
        return TrackType::midi;
    if (l == "aux" || l == "aux track" || l == "aux tracks" || l == "aux bus")
        return TrackType::aux;
    return std::nullopt;
}

std::string levelText (float db)
{
    auto rounded = std::round ((double) db * 10.0) / 10.0;
    // -0.04 rounds to -0.0, which equals 0.0; the assignment drops the sign so the text isn't
    // "-0.0".
    if (rounded == 0.0)
        rounded = 0.0;
    char buf[32];
    std::snprintf (buf, sizeof (buf), "%.1f", rounded);
    return buf;
}

//==============================================================================
// A pan's two fields, in either order.

namespace
{
bool looksLikeAmount (const std::string& text)
{
    const auto t = trim (text);
    return t.find ('%') != std::string::npos || parseDouble (t).has_value();
}
} // namespace

bool Pan::amountFirst() const
{
    // "30%" then "left" counts as swapped; if one test fails, the fields keep their written order.
    return second && ! isSideWord (first) && looksLikeAmount (first) && isSideWord (*second);
}

std::string Pan::direction() const { return amountFirst() ? *second : first; }

std::optional<std::string> Pan::amount() const { return amountFirst() ? std::optional<std::string> (first) : second; }

} // namespace korimbale::actions
