/*
 * Handles XML as raw text without building a tree. The scanner jumps from one "<" to the next,
 * passes over comments, CDATA, instructions, declarations and end tags, and records where the
 * wanted attribute's value lies in each start tag. Those positions refer to the undecoded input,
 * so a value can be cut out, decoded, changed, escaped for its own quote character and put back
 * while the rest stays byte for byte. Decoding and escaping work on such single values.
 */
#include "XmlText.h"
#include "Utf8.h"

#include <cstdint>

namespace korimbale
{
namespace
{

bool isSpace (char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool startsWithAt (std::string_view text, std::size_t at, std::string_view prefix)
{
    // substr shortens the piece at the end of the text, so a prefix that would run past it simply
    // compares unequal; `at` must not exceed the size.
    return text.substr (at, prefix.size()) == prefix;
}

// The position just past `terminator` at or after `from`, or the end.
std::size_t skipPast (std::string_view text, std::size_t from, std::string_view terminator)
{
    const auto found = text.find (terminator, from);
    return found == std::string_view::npos ? text.size() : found + terminator.size();
}

// A declaration such as <!DOCTYPE ...> may hold an internal subset in [...].
std::size_t skipDeclaration (std::string_view text, std::size_t from)
{
    // In <!DOCTYPE a [<!ELEMENT b ANY>]> the first ">" stands at depth 1 and is passed over; the
    // last one, at depth 0, ends the declaration.
    int depth = 0;
    for (auto i = from; i < text.size(); ++i)
    {
        if (text[i] == '[')
            ++depth;
        else if (text[i] == ']' && depth > 0)
            --depth;
        else if (text[i] == '>' && depth == 0)
            return i + 1;
    }
    return text.size();
}
} // namespace

std::string decodeXmlEntities (std::string_view raw)
{
    std::string out;
    out.reserve (raw.size());
    std::size_t i = 0;
    while (i < raw.size())
    {
        if (raw[i] != '&')
        {
            out += raw[i++];
            continue;
        }

        static constexpr std::pair<std::string_view, char> named[] = {
            { "&lt;", '<' }, { "&gt;", '>' }, { "&apos;", '\'' }, { "&quot;", '"' }, { "&amp;", '&' }
        };
        bool replaced = false;
        // Output is never scanned again, so each entity is decoded once: "&amp;lt;" becomes
        // "&lt;", not "<".
        for (const auto& [entity, character] : named)
        {
            if (startsWithAt (raw, i, entity))
            {
                out += character;
                i += entity.size();
                replaced = true;
                break;
            }
        }
        if (replaced)
            continue;

        if (startsWithAt (raw, i, "&#"))
        {
            auto j = i + 2;
            while (j < raw.size() && raw[j] >= '0' && raw[j] <= '9')
                ++j;
            // At least one digit and the closing semicolon are required; "&#;" and "&#65" fall
            // through and are copied as written.
            if (j > i + 2 && j < raw.size() && raw[j] == ';')
            {
                // Read as an unsigned 32-bit number; more digits than fit stay as written.
                std::uint64_t value = 0;
                bool fits = true;
                for (auto k = i + 2; k < j && fits; ++k)
                {
                    value = value * 10 + (std::uint64_t) (raw[k] - '0');
                    // Stopping at the first value above 32 bits also keeps the 64-bit sum from
                    // overflowing, however many digits follow.
                    fits = value <= 0xFFFFFFFFull;
                }
                if (fits && value <= 0x10FFFF && ! (value >= 0xD800 && value <= 0xDFFF))
                {
                    appendUtf8 (out, (std::uint32_t) value);
                    i = j + 1;
                    continue;
                }
            }
        }
        // An ampersand that starts nothing recognised is kept as a plain character, and the scan
        // goes on right after it.
        out += raw[i++];
    }
    return out;
}

std::string escapeXmlAttribute (std::string_view text, char quote)
{
    std::string out;
    out.reserve (text.size());
    for (const auto c : text)
    {
        switch (c)
        {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                // An apostrophe needs escaping only inside a value delimited by apostrophes; the
                // double quote above is escaped for either delimiter.
                out += quote == '\'' ? "&apos;" : "'";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::vector<XmlAttributeValue> findXmlAttributes (std::string_view xml, std::string_view attribute)
{
    std::vector<XmlAttributeValue> found;
    std::size_t i = 0;
    const auto n = xml.size();
    while (i < n)
    {
        const auto open = xml.find ('<', i);
        if (open == std::string_view::npos)
            break;
        // Comments and CDATA must be tested before the general "<!" case, whose bracket counting
        // would end a comment at its first ">".
        if (startsWithAt (xml, open, "<!--"))
        {
            i = skipPast (xml, open + 4, "-->");
            continue;
        }
        if (startsWithAt (xml, open, "<![CDATA["))
        {
            i = skipPast (xml, open + 9, "]]>");
            continue;
        }
        if (startsWithAt (xml, open, "<?"))
        {
            i = skipPast (xml, open + 2, "?>");
            continue;
        }
        if (startsWithAt (xml, open, "<!"))
        {
            i = skipDeclaration (xml, open + 2);
            continue;
        }
        if (startsWithAt (xml, open, "</"))
        {
            i = skipPast (xml, open + 2, ">");
            continue;
        }

        // A start tag: its name, then name="value" pairs up to ">" or "/>".
        auto p = open + 1;
        const auto nameBegin = p;
        while (p < n && ! isSpace (xml[p]) && xml[p] != '>' && xml[p] != '/' && xml[p] != '<')
            ++p;
        const auto element = xml.substr (nameBegin, p - nameBegin);
        // An empty name means the "<" opened no tag, as in "a < b"; the scan then resumes after
        // the next ">".
        bool malformed = element.empty();
        while (! malformed)
        {
            while (p < n && isSpace (xml[p]))
                ++p;
            // Input that ends inside a tag is not marked malformed; p is already at the end, so
            // the outer loop finishes.
            if (p >= n)
                break;
            if (xml[p] == '>')
            {
                ++p;
                break;
            }
            if (xml[p] == '/' && p + 1 < n && xml[p + 1] == '>')
            {
                p += 2;
                break;
            }
            const auto attrBegin = p;
            while (p < n && ! isSpace (xml[p]) && xml[p] != '=' && xml[p] != '>' && xml[p] != '/' && xml[p] != '<')
                ++p;
            const auto name = xml.substr (attrBegin, p - attrBegin);
            while (p < n && isSpace (xml[p]))
                ++p;
            // An attribute without "=" ends the reading of this tag, but matches recorded earlier
            // in it stay in the result.
            if (name.empty() || p >= n || xml[p] != '=')
            {
                malformed = true;
                break;
            }
            ++p;
            while (p < n && isSpace (xml[p]))
                ++p;
            if (p >= n || (xml[p] != '"' && xml[p] != '\''))
            {
                malformed = true;
                break;
            }
            const auto quote = xml[p];
            const auto valueBegin = p + 1;
            // Only the same quote character closes the value, so a ">" or the other quote inside
            // it does not end the tag.
            const auto close = xml.find (quote, valueBegin);
            if (close == std::string_view::npos)
            {
                malformed = true;
                break;
            }
            // For <a b="x"> and the attribute b this records 6 and 7: the first character of the
            // value and its closing quote.
            if (name == attribute)
                found.push_back ({ element, valueBegin, close, quote });
            p = close + 1;
        }
        // Either way i ends up past the "<" just handled, so the loop always advances.
        i = malformed ? skipPast (xml, p, ">") : p;
    }
    return found;
}

} // namespace korimbale
