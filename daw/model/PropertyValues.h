#pragma once

// Numbers written into the Edit state. juce::var writes a double with 15
// significant digits, so a saved session would come back a little different
// each time; these keep the shortest text that reads back as exactly the same
// number.

#include <juce_core/juce_core.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace daw
{

inline juce::var exactVar (double value)
{
    if (! std::isfinite (value))
        value = 0.0;
    char text[32];
    const auto result = std::to_chars (text, text + sizeof (text), value);
    return juce::String (text, (size_t) (result.ptr - text));
}

inline juce::var exactVar (float value)
{
    if (! std::isfinite (value))
        value = 0.0f;
    char text[32];
    const auto result = std::to_chars (text, text + sizeof (text), value);
    return juce::String (text, (size_t) (result.ptr - text));
}

/** A time or length brought within [low, high] (the session limits, see
    SessionLimits.h); a value that is no number becomes 0 (or the nearest
    end of the range). */
inline double finiteWithin (double value, double low, double high)
{
    return juce::jlimit (low, high, std::isfinite (value) ? value : 0.0);
}

/** A plain decimal ("-12.375": no exponent, at most 15 digits) read exactly
    and quickly, or false. A whole number of at most 15 digits and a power of
    ten up to 1e22 are both exact as doubles, so their quotient is the
    correctly rounded value, the one from_chars reads. */
inline bool readShortDecimal (std::string_view text, double& result) noexcept
{
    static constexpr double powersOfTen[] = { 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15 };
    size_t i = 0;
    const bool negative = ! text.empty() && text[0] == '-';
    if (negative)
        ++i;
    std::int64_t digits = 0;
    int count = 0, fraction = -1;
    for (; i < text.size(); ++i)
    {
        const char c = text[i];
        if (c >= '0' && c <= '9')
        {
            if (++count > 15)
                return false;
            digits = digits * 10 + (c - '0');
            if (fraction >= 0)
                ++fraction;
        }
        else if (c == '.' && fraction < 0)
        {
            fraction = 0;
        }
        else
        {
            return false;
        }
    }
    // At least one digit before and, with a point, after it (as "1.", ".5"
    // are read by from_chars too, but leave those to it).
    if (count == 0 || fraction == 0 || (fraction > 0 && count == fraction) || (negative && text.size() == 1))
        return false;
    double d = (double) digits;
    if (fraction > 0)
        d /= powersOfTen[fraction];
    result = negative ? -d : d;
    return true;
}

/** JUCE reads a number's exponent into an int and multiplies it by ten per
    digit, which overflows (undefined behaviour) past nine digits; every text
    property read as a number (juce::var, juce::String::getDoubleValue) goes
    that way. A text with an exponent of more than six digits after a digit
    or point gets the exponent `size + 400` in its place, which means the
    same: a mantissa of at most `size` digits moves the point by fewer than
    `size` places, so the value stays beyond what a double holds (infinite,
    or zero for a negative exponent). Nothing for every other text (nearly
    all, and all that the program writes); texts shorter than 12 bytes can't
    hold such an exponent and are passed at once. */
inline std::optional<std::string> withBoundedExponent (std::string_view text)
{
    constexpr size_t longestKept = 6;
    if (text.size() < 12)
        return std::nullopt;

    std::optional<std::string> out;
    size_t copied = 0;
    for (size_t i = 1; i + longestKept < text.size(); ++i)
    {
        const char c = text[i];
        const char before = text[i - 1];
        if ((c != 'e' && c != 'E') || ! ((before >= '0' && before <= '9') || before == '.'))
            continue;
        auto first = i + 1;
        if (first < text.size() && (text[first] == '+' || text[first] == '-'))
            ++first;
        auto significant = first;
        while (significant < text.size() && text[significant] == '0')
            ++significant;
        auto end = significant;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9')
            ++end;
        if (end - significant > longestKept)
        {
            if (! out)
                out.emplace();
            out->append (text.substr (copied, first - copied));
            out->append (std::to_string (text.size() + 400));
            copied = end;
        }
        i = end > i ? end - 1 : i;
    }
    if (out)
        out->append (text.substr (copied));
    return out;
}

/** Reads a number written by exactVar (or by anyone else) exactly, from its
    text. */
inline double readExactDouble (std::string_view text, double fallback)
{
    if (double d; readShortDecimal (text, d))
        return d;

    // Text that starts with no space reads the same untrimmed: the reading
    // takes the longest number at the start. This is the case of every number
    // a session holds, read millions of times on a load.
    if (! text.empty())
    {
        const auto first = (unsigned char) text.front();
        if (first > ' ' && first < 0x80)
        {
            double d = 0.0;
            const auto result = std::from_chars (text.data(), text.data() + text.size(), d);
            if (result.ec == std::errc() && std::isfinite (d))
                return d;
        }
    }

    const auto s = juce::String::fromUTF8 (text.data(), (int) text.size()).trim();
    const auto* begin = s.toRawUTF8();
    double d = 0.0;
    const auto result = std::from_chars (begin, begin + s.getNumBytesAsUTF8(), d);
    if (result.ec == std::errc() && std::isfinite (d))
        return d;

    // Forms from_chars doesn't take, such as "+1.5", read as juce::var
    // reads them (a runaway exponent bounded first, as above).
    const auto bounded = withBoundedExponent (std::string_view (begin, s.getNumBytesAsUTF8()));
    const double j = bounded ? juce::String::fromUTF8 (bounded->data(), (int) bounded->size()).getDoubleValue() : s.getDoubleValue();
    return std::isfinite (j) && s.containsAnyOf ("0123456789") ? j : fallback;
}

/** The same for a property's value. */
inline double readExactDouble (const juce::var& v, double fallback)
{
    if (v.isVoid())
        return fallback;
    if (v.isString())
    {
        const auto raw = v.toString();
        return readExactDouble (std::string_view (raw.toRawUTF8(), raw.getNumBytesAsUTF8()), fallback);
    }
    const double d = v;
    return std::isfinite (d) ? d : fallback;
}

} // namespace daw
