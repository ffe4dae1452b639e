#include "StateLimits.h"

#include <string_view>

namespace
{
// What juce::AudioProcessor::copyXmlToBinary writes first.
constexpr juce::uint32 binaryXmlMagic = 0x21324356;

// The end of the markup that starts at `from` (just past `terminator`), or
// npos when it never ends.
size_t pastTerminator (std::string_view text, size_t from, std::string_view terminator)
{
    const auto at = text.find (terminator, from);
    return at == std::string_view::npos ? at : at + terminator.size();
}

// The end of a tag that starts at `from` (just past its '>'), with quoted
// attribute values passed over whole; npos when it never ends.
size_t pastTag (std::string_view text, size_t from)
{
    char quote = 0;
    for (auto i = from; i < text.size(); ++i)
    {
        const char c = text[i];
        if (quote != 0)
        {
            if (c == quote)
                quote = 0;
        }
        else if (c == '"' || c == '\'')
            quote = c;
        else if (c == '>')
            return i + 1;
    }
    return std::string_view::npos;
}
} // namespace

juce::String StateLimits::refusalOf (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return "it is empty";
    if (sizeInBytes > maxStateBytes)
        return "it holds " + juce::String (sizeInBytes) + " bytes, more than the " + juce::String (maxStateBytes >> 20) + " MB a state may have";
    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != binaryXmlMagic)
        return "it is not a saved state";
    const auto length = static_cast<size_t> (juce::ByteOrder::littleEndianInt (bytes + 4));
    std::string_view text (bytes + 8, std::min (static_cast<size_t> (sizeInBytes) - 8, length));

    int depth = 0;
    for (size_t i = text.find ('<'); i != std::string_view::npos; i = i < text.size() ? text.find ('<', i) : std::string_view::npos)
    {
        const auto rest = text.substr (i);
        if (rest.rfind ("<?", 0) == 0)
            i = pastTerminator (text, i + 2, "?>");
        else if (rest.rfind ("<!--", 0) == 0)
            i = pastTerminator (text, i + 4, "-->");
        else if (rest.rfind ("<![CDATA[", 0) == 0)
            i = pastTerminator (text, i + 9, "]]>");
        else if (rest.rfind ("<!", 0) == 0)
            return "it declares a document type";
        else if (rest.rfind ("</", 0) == 0)
        {
            i = pastTag (text, i + 2);
            depth = std::max (0, depth - 1);
        }
        else
        {
            i = pastTag (text, i + 1);
            if (i != std::string_view::npos && text[i - 2] != '/' && ++depth > maxNesting)
                return "its elements nest deeper than " + juce::String (maxNesting) + " levels";
        }
        if (i == std::string_view::npos)
            return "its text ends inside a tag";
    }
    return {};
}
