/*
 * Writes floating-point numbers as their shortest exact text and reads numbers from text that must
 * match as a whole. The double and float writers share one template and differ in where exponent
 * form begins. The finite readers first check the spelling with isPlainDecimal, then convert
 * through parseDouble or parseFloat, then refuse infinity. parseInteger stands apart and uses
 * from_chars, which ignores the locale.
 */
#include "NumberText.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace korimbale
{
namespace
{
template <typename T>
std::string shortest (T value, T exponentFrom)
{
    if (std::isnan (value))
        return "nan";
    if (std::isinf (value))
        return value > 0 ? "inf" : "-inf";
    // Zero is handled before the range test below, which would otherwise put it in exponent form
    // as smaller than 1e-4. The sign bit is read because -0.0 compares equal to 0.
    if (value == 0)
        return std::signbit (value) ? "-0.0" : "0.0";

    char buffer[64];
    const auto magnitude = std::abs (value);
    // For a double, 0.00005 becomes "5e-05" here, while 0.0001 goes on to the fixed form. The two
    // limits also keep the fixed text short enough for the buffer.
    if (magnitude < (T) 1.0e-4 || magnitude >= exponentFrom)
    {
        const auto end = std::to_chars (buffer, buffer + sizeof (buffer), value, std::chars_format::scientific).ptr;
        return std::string (buffer, end);
    }
    const auto end = std::to_chars (buffer, buffer + sizeof (buffer), value, std::chars_format::fixed).ptr;
    std::string text (buffer, end);
    // to_chars writes 5 as "5"; the suffix keeps whole numbers recognisable as floating point.
    if (text.find ('.') == std::string::npos)
        text += ".0";
    return text;
}

locale_t cLocale()
{
    // Created once, on the first call, and kept for the life of the process; the initialisation of
    // a local static is thread-safe.
    static const locale_t locale = newlocale (LC_ALL_MASK, "C", (locale_t) nullptr);
    return locale;
}

bool isSpace (char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
} // namespace

std::string shortestText (double value)
{
    return shortest (value, 9007199254740992.0);
}

std::string shortestText (float value)
{
    return shortest (value, 16777216.0f);
}

std::optional<double> parseDouble (std::string_view text)
{
    // strtod_l skips leading white space by itself, so it has to be refused here.
    if (text.empty() || isSpace (text.front()) || text.find ('\0') != std::string_view::npos)
        return std::nullopt;
    // A string_view need not end in a zero byte, which strtod_l relies on to find the end.
    const std::string copy (text);
    char* end = nullptr;
    const auto value = strtod_l (copy.c_str(), &end, cLocale());
    // Requires the whole text to be used: "1.5x" stops before the x and gives none. Spellings such
    // as "inf", "nan" and "0x10" do pass, and "1e309" gives infinity; parseFiniteDecimal is the
    // stricter reader.
    if (end != copy.c_str() + copy.size())
        return std::nullopt;
    return value;
}

std::optional<float> parseFloat (std::string_view text)
{
    if (text.empty() || isSpace (text.front()) || text.find ('\0') != std::string_view::npos)
        return std::nullopt;
    const std::string copy (text);
    char* end = nullptr;
    const auto value = strtof_l (copy.c_str(), &end, cLocale());
    if (end != copy.c_str() + copy.size())
        return std::nullopt;
    return value;
}

bool isPlainDecimal (std::string_view text)
{
    std::size_t at = 0;
    // Moves the shared position past a run of digits and returns how many there were, possibly
    // none.
    const auto digitsFrom = [&text, &at] {
        const auto start = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9')
            ++at;
        return at - start;
    };
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        ++at;
    auto digits = digitsFrom();
    if (at < text.size() && text[at] == '.')
    {
        ++at;
        digits += digitsFrom();
    }
    // Digits on both sides of the point are counted together, so "5." and ".5" pass while "." and
    // "-" fail.
    if (digits == 0)
        return false;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E'))
    {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-'))
            ++at;
        // An exponent mark needs at least one digit after it: "1e" and "1e+" fail.
        if (digitsFrom() == 0)
            return false;
    }
    return at == text.size();
}

std::optional<double> parseFiniteDecimal (std::string_view text)
{
    if (! isPlainDecimal (text))
        return std::nullopt;
    const auto value = parseDouble (text);
    if (! value || ! std::isfinite (*value))
        return std::nullopt;
    return value;
}

std::optional<float> parseFiniteDecimalFloat (std::string_view text)
{
    if (! isPlainDecimal (text))
        return std::nullopt;
    const auto value = parseFloat (text);
    if (! value || ! std::isfinite (*value))
        return std::nullopt;
    return value;
}

std::optional<std::int64_t> parseInteger (std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    auto digits = text;
    bool negative = false;
    // The sign is taken off by hand because from_chars accepts a minus but no plus.
    if (digits.front() == '+' || digits.front() == '-')
    {
        negative = digits.front() == '-';
        digits.remove_prefix (1);
    }
    if (digits.empty())
        return std::nullopt;
    // This also refuses a second sign: "+-5" leaves "-5", which from_chars would read as a number.
    for (const auto c : digits)
        if (c < '0' || c > '9')
            return std::nullopt;

    // Read with the sign attached, so the most negative value still fits.
    const std::string signedDigits = (negative ? "-" : "") + std::string (digits);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars (signedDigits.data(), signedDigits.data() + signedDigits.size(), value);
    // Out-of-range text ends here: 9223372036854775808 is one too large and gives none.
    if (error != std::errc() || end != signedDigits.data() + signedDigits.size())
        return std::nullopt;
    return value;
}

} // namespace korimbale
