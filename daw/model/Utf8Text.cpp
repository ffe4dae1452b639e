/*
 * Decides whether bytes are well-formed UTF-8 and makes a juce::String of them only after that.
 * One decoder judges a single sequence at a time; the check runs it over the whole text, and the
 * conversions differ in what malformed bytes yield: nothing, the empty text or a repaired copy.
 * JUCE is handed no bytes that were not checked or repaired first.
 */
#include "Utf8Text.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace daw
{
namespace
{
/** The length of the well-formed sequence at the start of bytes, or 0. */
std::size_t sequenceLength (const unsigned char* p, std::size_t available) noexcept
{
    // Read without a test, so available must be at least 1; both callers ask only while bytes are
    // left.
    const unsigned char lead = p[0];
    if (lead < 0x80)
        return 1;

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
        return 0; // a continuation byte, an overlong two-byte lead (C0, C1), or beyond U+10FFFF
    }
    // Must come before the loop, which would read past the end of a truncated sequence.
    if (available < length)
        return 0;
    for (std::size_t k = 1; k < length; ++k)
    {
        const unsigned char c = p[k];
        if ((c & 0xc0u) != 0x80u)
            return 0;
        code = (code << 6) | (c & 0x3fu);
    }
    // The lead byte can't rule these out: E0 80 80 decodes to 0, an overlong form, and ED A0 80 to
    // the surrogate D800.
    if (length == 3 && (code < 0x800 || (code >= 0xd800 && code <= 0xdfff)))
        return 0;
    if (length == 4 && (code < 0x10000 || code > 0x10ffff))
        return 0;
    return length;
}
} // namespace

bool isWellFormedUtf8 (std::string_view bytes) noexcept
{
    const auto* p = reinterpret_cast<const unsigned char*> (bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n)
    {
        // Sessions are mostly ASCII: eight bytes at a time while they are.
        while (i + 8 <= n)
        {
            std::uint64_t word;
            std::memcpy (&word, p + i, 8);
            // Finds a set top bit in any of the eight bytes, whatever the byte order.
            if ((word & 0x8080808080808080ull) != 0)
                break;
            i += 8;
        }
        if (i == n)
            break;
        const auto length = sequenceLength (p + i, n - i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

bool isWellFormedUtf8 (const char* bytes) noexcept
{
    return bytes == nullptr || isWellFormedUtf8 (std::string_view (bytes));
}

std::optional<juce::String> utf8Text (std::string_view bytes)
{
    if (! isWellFormedUtf8 (bytes))
        return std::nullopt;
    if (bytes.empty())
        return juce::String();
    return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
}

juce::String textOrEmpty (std::string_view bytes)
{
    return utf8Text (bytes).value_or (juce::String());
}

juce::String textOrEmpty (const char* bytes)
{
    return bytes == nullptr ? juce::String() : textOrEmpty (std::string_view (bytes));
}

juce::String loggableText (std::string_view bytes)
{
    if (isWellFormedUtf8 (bytes))
        return bytes.empty() ? juce::String() : juce::String::fromUTF8 (bytes.data(), (int) bytes.size());

    std::string repaired;
    repaired.reserve (bytes.size() + 16);
    const auto* p = reinterpret_cast<const unsigned char*> (bytes.data());
    std::size_t i = 0;
    while (i < bytes.size())
    {
        const auto length = sequenceLength (p + i, bytes.size() - i);
        if (length == 0)
        {
            // One mark for each refused byte, then on by one, so a good sequence right after it is
            // kept: 41 E2 82 42 gives "A", two U+FFFD and "B".
            repaired += "\xef\xbf\xbd";
            ++i;
            continue;
        }
        repaired.append (bytes.data() + i, length);
        i += length;
    }
    return juce::String::fromUTF8 (repaired.data(), (int) repaired.size());
}
} // namespace daw
