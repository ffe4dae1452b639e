#include "daw/plugins/PluginStateLimits.h"

#include <string_view>

namespace daw
{
namespace
{
// What juce::AudioProcessor::copyXmlToBinary writes first.
constexpr juce::uint32 binaryXmlMagic = 0x21324356;

/** The XML text of JUCE's binary form, when the bytes are in it: the form
    JUCE's hosting wraps every plug-in's settings in and JUCE-made plug-ins
    keep their own in (and parse recursively). Other bytes, even ones that
    look like text, are left to the plug-in. */
std::optional<std::string_view> xmlTextIn (const char* data, size_t size)
{
    if (size < 8 || juce::ByteOrder::littleEndianInt (data) != binaryXmlMagic)
        return std::nullopt;
    const auto length = (size_t) juce::ByteOrder::littleEndianInt (data + 4);
    std::string_view text (data + 8, std::min (size - 8, length));
    // The text ends with the NUL the writer adds after it.
    if (const auto end = text.find ('\0'); end != std::string_view::npos)
        text = text.substr (0, end);
    // The same four bytes start a chunk of JUCE's VST2-compatible form
    // ("VC2!", its size, then "VstW"): that is no XML.
    const auto first = text.find_first_not_of (" \t\r\n");
    if (first == std::string_view::npos || text[first] != '<')
        return std::nullopt;
    return text;
}

// The chunks of a wrapper are one level down; a chunk's own chunks are
// looked into once more, which covers every form JUCE writes.
constexpr int deepestChunk = 2;

juce::String refusal (const char* data, size_t size, const XmlReadLimits& limits, int chunkLevel)
{
    const auto text = xmlTextIn (data, size);
    if (! text)
        return {};
    juce::String reason;
    const auto tree = readUtf8XmlAsValueTree (*text, reason, limits);
    if (! tree.isValid())
        return reason.isNotEmpty() ? reason : juce::String ("its XML cannot be read");
    if (chunkLevel >= deepestChunk)
        return {};

    // Within the limits now, so JUCE's own reader (which keeps the element
    // texts the tree leaves out) can read it safely.
    const auto xml = juce::parseXML (juce::String::fromUTF8 (text->data(), (int) text->size()));
    if (xml == nullptr)
        return {};
    for (auto* child : xml->getChildIterator())
    {
        juce::MemoryBlock chunk;
        const auto inner = child->getAllSubText().trim();
        if (inner.isEmpty() || ! chunk.fromBase64Encoding (inner) || chunk.isEmpty())
            continue;
        if (auto why = refusal ((const char*) chunk.getData(), chunk.getSize(), limits, chunkLevel + 1); why.isNotEmpty())
            return "its \"" + child->getTagName() + "\" part: " + why;
    }
    return {};
}
} // namespace

juce::String refusalOfPluginState (const juce::MemoryBlock& state, const XmlReadLimits& limits)
{
    return refusal ((const char*) state.getData(), state.getSize(), limits, 0);
}

} // namespace daw
