/*
 * Trims, cuts and lists UTF-8 text by whole code points. Trimming and cutting both walk forward
 * through decode, which reports how many bytes to step over, and the two trims differ only in the
 * predicate they pass. Nothing is kept between calls.
 */
#include "AssistantText.h"

namespace korimbale::assistant
{
namespace
{
/** The code point starting at `at` and its length in bytes; a byte that
    starts no valid sequence counts as one code point of its own. */
std::pair<char32_t, std::size_t> decode (std::string_view text, std::size_t at)
{
    // `at` must lie inside the text. The lead's high bits give the length: 0xC3 0xA9 starts with
    // 110, so it takes two bytes and yields (0x03 << 6) | 0x29 = 0xE9.
    const auto lead = (unsigned char) text[at];
    std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2
                                       : (lead >> 4) == 0xE   ? 3
                                       : (lead >> 3) == 0x1E  ? 4
                                                              : 1;
    // A sequence cut off by the end of the text counts as one byte, which keeps the loop below
    // from reading past the end.
    if (at + length > text.size())
        length = 1;
    char32_t c = length == 1 ? lead : length == 2 ? (lead & 0x1F)
                                  : length == 3   ? (lead & 0x0F)
                                                  : (lead & 0x07);
    for (std::size_t i = 1; i < length; ++i)
    {
        const auto next = (unsigned char) text[at + i];
        // Only the lead is consumed, so the next call starts at the byte that broke the sequence.
        if ((next & 0xC0) != 0x80)
            return { lead, 1 };
        c = (c << 6) | (next & 0x3F);
    }
    return { c, length };
}

bool isLineBreak (char32_t c)
{
    return c == '\n' || c == '\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isBlank (char32_t c)
{
    return c == ' ' || c == '\t' || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F || c == 0x3000;
}

template <typename Predicate>
std::string trimWith (std::string_view text, Predicate isTrimmed)
{
    std::size_t begin = 0;
    while (begin < text.size())
    {
        const auto [c, length] = decode (text, begin);
        if (! isTrimmed (c))
            break;
        begin += length;
    }
    // Decoding works forwards only, so the end is where the last kept code point stopped. Blanks
    // inside the text stay, and an all-blank text gives an empty string.
    std::size_t end = begin;
    for (std::size_t at = begin; at < text.size();)
    {
        const auto [c, length] = decode (text, at);
        at += length;
        if (! isTrimmed (c))
            end = at;
    }
    return std::string (text.substr (begin, end - begin));
}
} // namespace

std::string prefix (std::string_view text, std::size_t count)
{
    std::size_t at = 0;
    for (std::size_t n = 0; n < count && at < text.size(); ++n)
        at += decode (text, at).second;
    return std::string (text.substr (0, at));
}

std::string trimBlanks (std::string_view text)
{
    return trimWith (text, isBlank);
}

std::string trimBlanksAndLineBreaks (std::string_view text)
{
    return trimWith (text, [] (char32_t c) { return isBlank (c) || isLineBreak (c); });
}

std::string quotedList (const std::vector<std::string>& texts)
{
    std::string out = "[";
    for (std::size_t i = 0; i < texts.size(); ++i)
        out += (i == 0 ? "\"" : ", \"") + texts[i] + "\"";
    return out + "]";
}

} // namespace korimbale::assistant
