#include "EngineJson.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace zorvi
{
namespace
{
// Where a number goes: the end of a string, or a buffer the caller sized.
struct StringSink
{
    std::string& out;
    void put (const char* p, size_t n) { out.append (p, n); }
};

struct BufferSink
{
    char* at;
    void put (const char* p, size_t n)
    {
        std::memcpy (at, p, n);
        at += n;
    }
};

/** The fixed form with exactly `digits` after the decimal point, as printf's
    %.*f writes it, without the locale and format parsing. */
template <typename Sink>
void appendFixed (Sink& out, double value, int digits)
{
    char buf[400]; // room for any double in fixed form
    const auto res = std::to_chars (buf, buf + sizeof (buf), value, std::chars_format::fixed, digits);
    if (res.ec == std::errc())
    {
        out.put (buf, (size_t) (res.ptr - buf));
        return;
    }
    char fixed[400];
    std::snprintf (fixed, sizeof (fixed), "%.*f", digits, value);
    out.put (fixed, std::strlen (fixed));
}

constexpr std::uint64_t powersOfTen[] = { 1ull,
                                          10ull,
                                          100ull,
                                          1000ull,
                                          10000ull,
                                          100000ull,
                                          1000000ull,
                                          10000000ull,
                                          100000000ull,
                                          1000000000ull,
                                          10000000000ull,
                                          100000000000ull,
                                          1000000000000ull,
                                          10000000000000ull,
                                          100000000000000ull,
                                          1000000000000000ull,
                                          10000000000000000ull,
                                          100000000000000000ull };

/** Writes whole.fraction with exactly `digits` digits after the point. */
template <typename Sink>
void appendDecimal (Sink& out, bool negative, std::uint64_t scaled, int digits)
{
    char buf[48];
    char* end = buf + sizeof (buf);
    char* p = end;
    auto whole = scaled / powersOfTen[digits];
    auto part = scaled % powersOfTen[digits];
    for (int i = 0; i < digits; ++i)
    {
        *--p = (char) ('0' + part % 10);
        part /= 10;
    }
    *--p = '.';
    do
    {
        *--p = (char) ('0' + whole % 10);
        whole /= 10;
    } while (whole != 0);
    if (negative)
        *--p = '-';
    out.put (p, (size_t) (end - p));
}

/** The common cases of a document's numbers (peaks and times: floats
    widened to double, most below 1) without the two general conversions,
    from the exact binary value in integer arithmetic:
    - no decimal of at most `digits` fraction digits reads back as `value`:
      its shortest form is longer than the limit, and the text is the fixed
      form with exactly `digits`;
    - `value` is such a decimal exactly (16-bit samples are), and no shorter
      one is near enough to read back as it: that decimal is its shortest
      form.
    Returns false, writing nothing, for every case it does not settle beyond
    doubt (out of range, a power of two, a tie, a whole number, a short
    decimal near but not at the value), left to the general path. */
template <typename Sink>
bool appendCommonNumber (Sink& out, double value, int digits)
{
    if (digits < 1 || digits > 17)
        return false;
    const auto bits = std::bit_cast<std::uint64_t> (value);
    const int biasedExponent = (int) ((bits >> 52) & 0x7ff);
    // |value| in [2^-20, 4): value = mantissa * 2^-shift, shift in [51, 72].
    if (biasedExponent < 1023 - 20 || biasedExponent > 1024)
        return false;
    const std::uint64_t fraction = bits & ((1ull << 52) - 1);
    if (fraction == 0)
        return false; // a power of two: the neighbour below is nearer than the one above
    const std::uint64_t mantissa = fraction | (1ull << 52);
    const int shift = 1075 - biasedExponent;
    const std::uint64_t scale = powersOfTen[digits];

    // value * 10^digits = scaled / 2^shift exactly; rounded to the nearest whole number.
    using u128 = unsigned __int128;
    const u128 scaled = (u128) mantissa * scale;
    const u128 unit = (u128) 1 << shift;
    const u128 rest = scaled & (unit - 1);
    const u128 half = unit >> 1;
    const bool negative = (bits >> 63) != 0;
    if (rest == 0)
    {
        // Exactly a decimal of `digits`; written as its shortest form when
        // every decimal with fewer digits lies further from it than half a
        // unit of its last bit: 10^-fewest > 2^-(shift + 1).
        auto exact = (std::uint64_t) (scaled >> shift);
        int fewest = digits;
        while (fewest > 0 && exact % 10 == 0)
        {
            exact /= 10;
            --fewest;
        }
        if (fewest == 0 || (u128) powersOfTen[fewest] >= ((u128) 1 << (shift + 1)))
            return false;
        appendDecimal (out, negative, exact, fewest);
        return true;
    }
    if (rest == half)
        return false; // exactly halfway
    auto rounded = (std::uint64_t) (scaled >> shift);
    u128 distance = rest;
    if (rest > half)
    {
        ++rounded;
        distance = unit - rest;
    }
    // The nearest decimal of `digits` fraction digits reads back as the value
    // when it lies within half a unit of the value's last bit, i.e. when
    // distance / (10^digits * 2^shift) <= 2^-(shift + 1).
    if (2 * distance <= (u128) scale)
        return false;

    appendDecimal (out, negative, rounded, digits);
    return true;
}
template <typename Sink>
void writeNumber (Sink& out, double value, int maxFractionDigits)
{
    if (appendCommonNumber (out, value, maxFractionDigits))
        return;
    if (! std::isfinite (value))
    {
        out.put ("null", 4);
        return;
    }

    char buf[64];
    auto res = std::to_chars (buf, buf + sizeof (buf) - 1, value);
    *res.ptr = 0;
    const std::string_view shortest (buf, (size_t) (res.ptr - buf));

    // One pass for the exponent mark (find_first_of looks each character up
    // in the set, a call per character).
    auto ePos = std::string_view::npos;
    for (std::size_t i = 0; i < shortest.size(); ++i)
        if (shortest[i] == 'e' || shortest[i] == 'E')
        {
            ePos = i;
            break;
        }
    if (ePos != std::string_view::npos)
    {
        const int exponent = std::atoi (buf + ePos + 1);
        if (exponent >= 0)
        {
            out.put (shortest.data(), shortest.size()); // very large: nothing after the decimal point to limit
            return;
        }
        // Small numbers: written out in fixed form when they fit the limit.
        const auto mantissa = shortest.substr (0, ePos);
        const auto dot = mantissa.find ('.');
        const int mantissaFraction = dot == std::string_view::npos ? 0 : (int) (mantissa.size() - dot - 1);
        const int digits = mantissaFraction - exponent;
        appendFixed (out, value, digits <= maxFractionDigits ? digits : maxFractionDigits);
        return;
    }

    const auto dot = shortest.find ('.');
    if (dot == std::string_view::npos)
    {
        out.put (shortest.data(), shortest.size());
        out.put (".0", 2);
        return;
    }
    const int fraction = (int) (shortest.size() - dot - 1);
    if (fraction <= maxFractionDigits)
    {
        out.put (shortest.data(), shortest.size());
        return;
    }
    appendFixed (out, value, maxFractionDigits);
}
} // namespace

// Appends the number without building a string of its own: documents hold
// millions of them.
void appendJsonNumber (std::string& out, double value, int maxFractionDigits)
{
    StringSink sink { out };
    writeNumber (sink, value, maxFractionDigits);
}

char* writeJsonNumber (char* out, double value, int maxFractionDigits)
{
    BufferSink sink { out };
    writeNumber (sink, value, std::clamp (maxFractionDigits, 0, maxBufferedFractionDigits));
    return sink.at;
}

void appendJsonFloat (std::string& out, float value)
{
    if (std::isfinite (value))
    {
        char buf[32];
        const auto res = std::to_chars (buf, buf + sizeof (buf), value);
        // A small one is written in fixed form: only when that needs no more
        // than the writer's fifteen fraction digits (past them the double's
        // form rounds once, where this would round twice).
        bool scientific = false, small = false, whole = true;
        int fractionDigits = 0;
        for (const char* c = buf; c != res.ptr; ++c)
        {
            if (*c == 'e')
            {
                scientific = true;
                small = c[1] == '-' && fractionDigits + std::atoi (c + 2) <= 15;
                break;
            }
            if (! whole)
                ++fractionDigits;
            whole = whole && *c != '.';
        }
        // Readers take the text as a double first: the float it narrows to
        // must be this one (a decimal next to the middle of two floats may
        // round the other way through the double).
        double back = 0.0;
        if (res.ec == std::errc() && (small || ! scientific) && std::from_chars (buf, res.ptr, back).ec == std::errc() && (float) back == value)
        {
            if (scientific)
            {
                // A small peak: the same short decimal in the writer's fixed form.
                appendJsonNumber (out, back, 15);
                return;
            }
            out.append (buf, (size_t) (res.ptr - buf));
            if (whole)
                out += ".0";
            return;
        }
    }
    appendJsonNumber (out, (double) value, 15);
}

void appendJsonString (std::string& out, std::string_view text)
{
    // Printable ASCII without quote or backslash is written as it stands;
    // anything else as the library escapes it (UTF-8 kept, bad bytes replaced).
    bool plain = true;
    for (const char ch : text)
    {
        const auto c = (unsigned char) ch;
        if (c < 0x20 || c >= 0x7f || c == '"' || c == '\\')
        {
            plain = false;
            break;
        }
    }
    if (! plain)
    {
        out += ordered_json (std::string (text)).dump (-1, ' ', false, nlohmann::json::error_handler_t::replace);
        return;
    }
    out += '"';
    out.append (text);
    out += '"';
}

void appendJsonInteger (std::string& out, long long value)
{
    char buf[24];
    const auto res = std::to_chars (buf, buf + sizeof (buf), value);
    out.append (buf, (size_t) (res.ptr - buf));
}

std::string formatJsonNumber (double value, int maxFractionDigits)
{
    std::string out;
    appendJsonNumber (out, value, maxFractionDigits);
    return out;
}

double readBackAsWritten (double value, int maxFractionDigits)
{
    if (! std::isfinite (value))
        return value;
    // Most values need no text read back: their shortest form fits the limit,
    // and that is what the writer writes.
    char buf[jsonNumberRoom];
    const auto shortest = std::to_chars (buf, buf + sizeof (buf), value);
    if (shortest.ec == std::errc())
    {
        const std::string_view text (buf, (size_t) (shortest.ptr - buf));
        const auto e = text.find ('e');
        const auto mantissa = text.substr (0, e);
        const auto dot = mantissa.find ('.');
        int fraction = dot == std::string_view::npos ? 0 : (int) (mantissa.size() - dot - 1);
        if (e != std::string_view::npos)
        {
            int exponent = 0;
            std::from_chars (text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(), exponent);
            fraction = std::max (0, fraction - exponent);
        }
        if (fraction <= std::clamp (maxFractionDigits, 0, maxBufferedFractionDigits))
            return value;
    }
    const char* end = writeJsonNumber (buf, value, maxFractionDigits);
    double back = value;
    std::from_chars (buf, end, back);
    return back;
}

namespace
{
void write (const ordered_json& j, std::string& out, int digits, JsonLayout layout, int depth = 0)
{
    const bool indented = layout == JsonLayout::indented;
    const char* colon = layout == JsonLayout::compact ? ":" : ": ";
    const char* comma = layout == JsonLayout::spaced ? ", " : ",";
    // Before each member of a non-empty container, and before its closing bracket.
    auto newline = [&] (int level) {
        if (indented)
            out += '\n' + std::string ((size_t) level * 4, ' ');
    };

    switch (j.type())
    {
        case ordered_json::value_t::object:
        {
            out += '{';
            bool first = true;
            for (auto it = j.begin(); it != j.end(); ++it)
            {
                if (! first)
                    out += comma;
                first = false;
                newline (depth + 1);
                appendJsonString (out, it.key());
                out += colon;
                write (it.value(), out, digits, layout, depth + 1);
            }
            if (! j.empty())
                newline (depth);
            out += '}';
            break;
        }
        case ordered_json::value_t::array:
        {
            out += '[';
            bool first = true;
            for (const auto& e : j)
            {
                if (! first)
                    out += comma;
                first = false;
                newline (depth + 1);
                write (e, out, digits, layout, depth + 1);
            }
            if (! j.empty())
                newline (depth);
            out += ']';
            break;
        }
        case ordered_json::value_t::number_float:
            appendJsonNumber (out, j.get<double>(), digits);
            break;
        default:
            // Strings (escaped, UTF-8 kept), integers, booleans and null as the library writes them.
            out += j.dump (-1, ' ', false, nlohmann::json::error_handler_t::replace);
            break;
    }
}
} // namespace

std::string writeJson (const ordered_json& j, int maxFractionDigits, JsonLayout layout)
{
    std::string out;
    write (j, out, maxFractionDigits, layout);
    return out;
}
} // namespace zorvi
