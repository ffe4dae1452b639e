#pragma once

// Numbers written into the Edit state. juce::var writes a double with 15
// significant digits, so a saved session would come back a little different
// each time; these keep the shortest text that reads back as exactly the same
// number.

#include <juce_core/juce_core.h>

#include <charconv>
#include <cmath>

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

/** Reads a number written by exactVar (or by anyone else) exactly. */
inline double readExactDouble (const juce::var& v, double fallback)
{
    if (v.isVoid())
        return fallback;
    if (v.isString())
    {
        // Text that starts with no space reads the same untrimmed: the
        // reading takes the longest number at the start. This is the case of
        // every number a session holds, read millions of times on a load.
        {
            const auto raw = v.toString();
            const auto* begin = raw.toRawUTF8();
            const auto first = (unsigned char) *begin;
            if (first > ' ' && first < 0x80)
            {
                double d = 0.0;
                const auto result = std::from_chars (begin, begin + raw.getNumBytesAsUTF8(), d);
                if (result.ec == std::errc() && std::isfinite (d))
                    return d;
            }
        }

        const auto s = v.toString().trim();
        const auto* begin = s.toRawUTF8();
        double d = 0.0;
        const auto result = std::from_chars (begin, begin + s.getNumBytesAsUTF8(), d);
        if (result.ec == std::errc() && std::isfinite (d))
            return d;

        // Forms from_chars doesn't take, such as "+1.5".
        const double j = s.getDoubleValue();
        return std::isfinite (j) && s.containsAnyOf ("0123456789") ? j : fallback;
    }
    const double d = v;
    return std::isfinite (d) ? d : fallback;
}

} // namespace daw
