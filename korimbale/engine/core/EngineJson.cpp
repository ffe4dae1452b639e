#include "EngineJson.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace zorvi
{
namespace
{
/** The fixed form with exactly `digits` after the decimal point, as printf's
    %.*f writes it, without the locale and format parsing. */
void appendFixed (std::string& out, double value, int digits)
{
    char buf[400]; // room for any double in fixed form
    const auto res = std::to_chars (buf, buf + sizeof (buf), value, std::chars_format::fixed, digits);
    if (res.ec == std::errc())
    {
        out.append (buf, (size_t) (res.ptr - buf));
        return;
    }
    char fixed[400];
    std::snprintf (fixed, sizeof (fixed), "%.*f", digits, value);
    out += fixed;
}
} // namespace

// Appends the number without building a string of its own: documents hold
// millions of them.
void appendJsonNumber (std::string& out, double value, int maxFractionDigits)
{
    if (! std::isfinite (value))
    {
        out += "null";
        return;
    }

    char buf[64];
    auto res = std::to_chars (buf, buf + sizeof (buf) - 1, value);
    *res.ptr = 0;
    const std::string_view shortest (buf, (size_t) (res.ptr - buf));

    const auto ePos = shortest.find_first_of ("eE");
    if (ePos != std::string_view::npos)
    {
        const int exponent = std::atoi (buf + ePos + 1);
        if (exponent >= 0)
        {
            out.append (shortest); // very large: nothing after the decimal point to limit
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
        out.append (shortest);
        out += ".0";
        return;
    }
    const int fraction = (int) (shortest.size() - dot - 1);
    if (fraction <= maxFractionDigits)
    {
        out.append (shortest);
        return;
    }
    appendFixed (out, value, maxFractionDigits);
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

std::string formatJsonNumber (double value, int maxFractionDigits)
{
    std::string out;
    appendJsonNumber (out, value, maxFractionDigits);
    return out;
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
