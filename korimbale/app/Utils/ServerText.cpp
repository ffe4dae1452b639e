/*
 * Turns bytes received from a server into a bounded JSON document or a bounded, well-formed UTF-8
 * string, walking the latter one sequence at a time.
 */
#include "ServerText.h"

#include "Utf8.h"

namespace korimbale
{

std::optional<json::Json> errorBodyDocument (std::string_view body)
{
    return json::parse (body, maximumErrorBodyDepth, maximumErrorBodyValues);
}

std::string boundedServerText (std::string_view text, std::size_t maximumCharacters)
{
    std::string out;
    std::size_t at = 0;
    for (std::size_t characters = 0; at < text.size() && characters < maximumCharacters; ++characters)
    {
        if (const auto length = wellFormedSequenceLength (text, at); length > 0)
        {
            out.append (text.data() + at, length);
            at += length;
        }
        else
        {
            // Only one byte is skipped, so "a", 0xFF, "b" gives three characters: a, U+FFFD, b.
            appendUtf8 (out, 0xFFFD);
            ++at;
        }
    }
    if (at < text.size())
        out += "\xE2\x80\xA6 (cut from " + std::to_string (text.size()) + " bytes)";
    return out;
}

} // namespace korimbale
