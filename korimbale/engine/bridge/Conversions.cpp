#include "Conversions.h"

#include <cstdint>
#include <cstdio>

namespace zorvi::bridge
{
bool isValidUtf8 (std::string_view bytes) noexcept
{
    const auto* p = reinterpret_cast<const unsigned char*> (bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n)
    {
        const unsigned char lead = p[i];
        if (lead < 0x80)
        {
            ++i;
            continue;
        }
        std::size_t length = 0;
        std::uint32_t code = 0;
        if (lead >= 0xc2 && lead <= 0xdf)
        {
            length = 2;
            code = lead & 0x1fu;
        }
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            length = 3;
            code = lead & 0x0fu;
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            length = 4;
            code = lead & 0x07u;
        }
        else
        {
            return false; // a continuation byte, an overlong two-byte lead, or beyond U+10FFFF
        }
        if (n - i < length)
            return false;
        for (std::size_t k = 1; k < length; ++k)
        {
            const unsigned char c = p[i + k];
            if ((c & 0xc0u) != 0x80u)
                return false;
            code = (code << 6) | (c & 0x3fu);
        }
        if (length == 3 && (code < 0x800 || (code >= 0xd800 && code <= 0xdfff)))
            return false;
        if (length == 4 && (code < 0x10000 || code > 0x10ffff))
            return false;
        i += length;
    }
    return true;
}

TextResult text (std::string bytes)
{
    if (! isValidUtf8 (bytes))
        return std::nullopt;
    return TextResult (std::move (bytes));
}

TextResult text (const char* bytes)
{
    return text (std::string (bytes != nullptr ? bytes : ""));
}

int integerOf (double number) noexcept
{
    if (std::isnan (number))
        return 0;
    if (number >= (double) INT_MAX)
        return INT_MAX;
    if (number <= (double) INT_MIN)
        return INT_MIN;
    return (int) number; // toward zero
}

std::vector<int> integers (const ZorviEngineBindings::Numbers& numbers)
{
    std::vector<int> v;
    v.reserve (numbers.size());
    for (double d : numbers)
        v.push_back (integerOf (d));
    return v;
}

std::vector<float> floats (const ZorviEngineBindings::Numbers& numbers)
{
    std::vector<float> v;
    v.reserve (numbers.size());
    for (double d : numbers)
        v.push_back ((float) d);
    return v;
}

std::optional<int> optionalInteger (const ZorviEngineBindings::OptionalNumber& n) noexcept
{
    return n ? std::optional<int> (integerOf (*n)) : std::nullopt;
}

std::optional<float> optionalFloat (const ZorviEngineBindings::OptionalNumber& n) noexcept
{
    return n ? std::optional<float> ((float) *n) : std::nullopt;
}

void logLine (const std::string& line) noexcept
{
    std::fputs (line.c_str(), stderr);
    std::fputc ('\n', stderr);
    std::fflush (stderr);
}

void logAwaited (const char* method, const char* awaitedIssue) noexcept
{
    try
    {
        logLine (std::string ("ZorviEngineBindings: ") + method + " answers its failure value: the engine operation comes with "
                 + awaitedIssue);
    }
    catch (...)
    {
    }
}
} // namespace zorvi::bridge
