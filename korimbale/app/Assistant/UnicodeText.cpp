/*
 * Turns UTF-8 into ICU's UTF-16 strings, works on those and turns the result back into UTF-8.
 * Counting and cutting by character share one list of boundaries, and the pattern functions share
 * one compile step whose null result each caller turns into its own fallback. Splitting, joining
 * and plain replacement work on the bytes directly, without ICU. Nothing is kept between calls:
 * iterator, pattern and matcher are built afresh each time.
 */
#include "UnicodeText.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>

namespace korimbale::assistant
{
namespace
{
icu::UnicodeString fromUtf8 (std::string_view text)
{
    // Ill-formed bytes become U+FFFD here, so such a text does not come back byte for byte.
    return icu::UnicodeString::fromUTF8 (icu::StringPiece (text.data(), (std::int32_t) text.size()));
}

std::string toUtf8 (const icu::UnicodeString& text)
{
    std::string out;
    text.toUTF8String (out);
    return out;
}

/** The UTF-16 offsets of the character boundaries, 0 first, the end last. */
std::vector<std::int32_t> boundaries (const icu::UnicodeString& text)
{
    // Starts with 0 even for an empty text, so callers can subtract one from the size. An "e" with
    // a combining accent and then "x" gives 0, 2, 3: two characters.
    std::vector<std::int32_t> out { 0 };
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it (icu::BreakIterator::createCharacterInstance (icu::Locale::getRoot(), status));
    if (U_FAILURE (status) || it == nullptr)
    {
        // Without break rules every code point counts as one character.
        for (std::int32_t i = 0; i < text.length(); i = text.moveIndex32 (i, 1))
            if (i > 0)
                out.push_back (i);
        // The loop adds only where code points start, so the end is added here; an empty text
        // keeps its single 0.
        if (text.length() > 0)
            out.push_back (text.length());
        return out;
    }
    it->setText (text);
    it->first();
    for (auto b = it->next(); b != icu::BreakIterator::DONE; b = it->next())
        out.push_back (b);
    return out;
}

std::unique_ptr<icu::RegexPattern> compile (std::string_view pattern, std::uint32_t flags = 0)
{
    UParseError parseError;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexPattern> p (icu::RegexPattern::compile (fromUtf8 (pattern), flags, parseError, status));
    if (U_FAILURE (status))
        return nullptr;
    return p;
}
} // namespace

std::size_t characterCount (std::string_view text)
{
    const auto u = fromUtf8 (text);
    // N characters have N + 1 boundaries.
    return boundaries (u).size() - 1;
}

std::string characterPrefix (std::string_view text, std::size_t count)
{
    const auto u = fromUtf8 (text);
    const auto b = boundaries (u);
    // Three characters give four boundaries: a count of 3 returns the caller's own bytes without a
    // round trip through UTF-16, a count of 2 cuts at b[2].
    if (count + 1 >= b.size())
        return std::string (text);
    icu::UnicodeString part;
    u.extractBetween (0, b[count], part);
    return toUtf8 (part);
}

std::string lowercased (std::string_view text)
{
    auto u = fromUtf8 (text);
    // The root locale is passed because the default one could change the result: under Turkish
    // rules "I" becomes a dotless i, and names lowered here are compared with plain ASCII ones.
    u.toLower (icu::Locale::getRoot());
    return toUtf8 (u);
}

std::string capitalized (std::string_view text)
{
    const auto u = fromUtf8 (text);
    icu::UnicodeString out;
    bool afterLetter = false;
    for (std::int32_t i = 0; i < u.length();)
    {
        const UChar32 c = u.char32At (i);
        // Steps over both halves of a surrogate pair, so a letter outside the basic plane is seen
        // whole.
        i += U16_LENGTH (c);
        if (u_isalpha (c))
        {
            // "DON'T" gives "Don't": the apostrophe leaves afterLetter set, so the T after it is
            // lowered.
            out.append (afterLetter ? u_tolower (c) : u_toupper (c));
            afterLetter = true;
            continue;
        }
        out.append (c);
        // Marks such as the apostrophe and the full stop leave the word as it was.
        if (! u_hasBinaryProperty (c, UCHAR_CASE_IGNORABLE))
            afterLetter = false;
    }
    return toUtf8 (out);
}

std::vector<std::string> splitLines (std::string_view text)
{
    std::vector<std::string> lines;
    std::string current;
    for (std::size_t i = 0; i < text.size();)
    {
        const auto c = (unsigned char) text[i];
        // The byte length of the line break at i, 0 for none; NEL takes two bytes in UTF-8, LS and
        // PS three.
        std::size_t breakLength = 0;
        if (c == '\n' || c == '\r' || c == '\v' || c == '\f')
            breakLength = 1;
        else if (c == 0xC2 && i + 1 < text.size() && (unsigned char) text[i + 1] == 0x85)
            breakLength = 2;
        else if (c == 0xE2 && i + 2 < text.size() && (unsigned char) text[i + 1] == 0x80
                 && ((unsigned char) text[i + 2] == 0xA8 || (unsigned char) text[i + 2] == 0xA9))
            breakLength = 3;
        if (breakLength > 0)
        {
            lines.push_back (std::move (current));
            // A moved-from string has no promised content, so it is emptied before the next line
            // is gathered.
            current.clear();
            i += breakLength;
            continue;
        }
        current += text[i];
        ++i;
    }
    // What follows the last break is a line too: "a\n" gives "a" and "", and an empty text gives
    // one empty line.
    lines.push_back (std::move (current));
    return lines;
}

std::string joinLines (const std::vector<std::string>& lines, std::string_view separator)
{
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i)
    {
        if (i > 0)
            out += separator;
        out += lines[i];
    }
    return out;
}

std::string replaceAllMatches (std::string_view text, std::string_view pattern, std::string_view replacementTemplate)
{
    const auto p = compile (pattern);
    if (p == nullptr)
        return std::string (text);
    UErrorCode status = U_ZERO_ERROR;
    // The matcher refers to this string instead of copying it, so it must be a named local that
    // outlives the matcher.
    const auto input = fromUtf8 (text);
    std::unique_ptr<icu::RegexMatcher> m (p->matcher (input, status));
    if (U_FAILURE (status))
        return std::string (text);
    // A template naming a group the pattern lacks, such as "$2" with one group, sets the status,
    // and the text is returned unchanged.
    const auto out = m->replaceAll (fromUtf8 (replacementTemplate), status);
    if (U_FAILURE (status))
        return std::string (text);
    return toUtf8 (out);
}

bool containsMatch (std::string_view text, std::string_view pattern)
{
    // An empty match counts as well: "x*" is found in "abc".
    return firstMatch (text, pattern).has_value();
}

std::optional<std::string> firstMatch (std::string_view text, std::string_view pattern)
{
    const auto p = compile (pattern);
    if (p == nullptr)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    const auto input = fromUtf8 (text);
    std::unique_ptr<icu::RegexMatcher> m (p->matcher (input, status));
    // The first status test must precede find, as there is no matcher to call after a failure; the
    // second catches an error during the search itself.
    if (U_FAILURE (status) || ! m->find (0, status) || U_FAILURE (status))
        return std::nullopt;
    return toUtf8 (m->group (status));
}

// The pattern comes first here and the text second, the reverse of the functions above; both have
// the same type, so the compiler accepts them swapped.
std::optional<std::vector<std::string>> matchGroups (std::string_view pattern, std::string_view text, bool caseInsensitive)
{
    const auto p = compile (pattern, caseInsensitive ? UREGEX_CASE_INSENSITIVE : 0);
    if (p == nullptr)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    const auto input = fromUtf8 (text);
    std::unique_ptr<icu::RegexMatcher> m (p->matcher (input, status));
    if (U_FAILURE (status) || ! m->find (0, status) || U_FAILURE (status) || m->groupCount() < 1)
        return std::nullopt;
    std::vector<std::string> groups;
    for (std::int32_t g = 1; g <= m->groupCount(); ++g)
    {
        // The start is -1 for a group that took no part: "(a)|(b)" on "b" gives "" and "b".
        const auto start = m->start (g, status);
        groups.push_back (start < 0 ? std::string() : toUtf8 (m->group (g, status)));
    }
    return groups;
}

std::string replaceAll (std::string text, std::string_view what, std::string_view with)
{
    // An empty `what` is found without moving `from` forward, so the loop below would not end.
    if (what.empty())
        return text;
    std::string out;
    std::size_t from = 0;
    // The search goes on behind each occurrence in the source text, so inserted text is not
    // searched again: "a" to "aa" turns "aba" into "aabaa".
    for (auto at = text.find (what); at != std::string::npos; at = text.find (what, from))
    {
        out.append (text, from, at - from);
        out += with;
        from = at + what.size();
    }
    out.append (text, from, std::string::npos);
    return out;
}

} // namespace korimbale::assistant
