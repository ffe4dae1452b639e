/*
 * Checks and writes UTF-8 by hand. One function measures a single sequence at an offset and
 * answers 0 for anything ill-formed; whole-text checks step through the bytes by that length, and
 * the encoder is its counterpart for one code point.
 */
#include "Utf8.h"

#include <cstdint>

namespace korimbale
{

std::size_t wellFormedSequenceLength (std::string_view bytes, std::size_t at) noexcept
{
    if (at >= bytes.size())
        return 0;
    const auto* p = reinterpret_cast<const unsigned char*> (bytes.data()) + at;
    const auto available = bytes.size() - at;
    const auto lead = *p;
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    // The smallest code point that needs this length; a smaller decoded value is an overlong form.
    std::uint32_t minimum = 0;
    std::uint32_t value = 0;
    if (lead >= 0xC2 && lead <= 0xDF)
    {
        length = 2;
        minimum = 0x80;
        value = lead & 0x1Fu;
    }
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        length = 3;
        minimum = 0x800;
        value = lead & 0x0Fu;
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        length = 4;
        minimum = 0x10000;
        value = lead & 0x07u;
    }
    else
        return 0; // a continuation byte, an overlong two-byte lead (C0, C1), or F5 and above

    // Checked before the loop so that it never reads past the end of the view.
    if (available < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i)
    {
        const auto next = p[i];
        if ((next & 0xC0u) != 0x80u)
            return 0;
        value = (value << 6) | (next & 0x3Fu);
    }
    // E0 80 80 decodes to 0, below 0x800, and ED A0 80 to the surrogate 0xD800; both pass the byte
    // pattern and are refused only here.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    return length;
}

bool isWellFormedUtf8 (std::string_view bytes) noexcept
{
    for (std::size_t at = 0; at < bytes.size();)
    {
        const auto length = wellFormedSequenceLength (bytes, at);
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

bool isPrintableUtf8 (std::string_view bytes) noexcept
{
    // The cast matters where char is signed: bytes from 0x80 up would otherwise be negative and
    // count as control characters.
    for (const auto c : bytes)
        if ((unsigned char) c < 0x20 || c == 0x7F)
            return false;
    return isWellFormedUtf8 (bytes);
}

void appendUtf8 (std::string& out, std::uint32_t codePoint)
{
    if (codePoint < 0x80)
        out += (char) codePoint;
    else if (codePoint < 0x800)
    {
        // U+00E9 gives 0xC0 | 3 = C3, then 0x80 | 0x29 = A9.
        out += (char) (0xC0 | (codePoint >> 6));
        out += (char) (0x80 | (codePoint & 0x3F));
    }
    else if (codePoint < 0x10000)
    {
        out += (char) (0xE0 | (codePoint >> 12));
        out += (char) (0x80 | ((codePoint >> 6) & 0x3F));
        out += (char) (0x80 | (codePoint & 0x3F));
    }
    else
    {
        out += (char) (0xF0 | (codePoint >> 18));
        out += (char) (0x80 | ((codePoint >> 12) & 0x3F));
        out += (char) (0x80 | ((codePoint >> 6) & 0x3F));
        out += (char) (0x80 | (codePoint & 0x3F));
    }
}

} // namespace korimbale
