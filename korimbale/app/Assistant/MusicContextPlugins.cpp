// The plug-ins the assistant may add, and the instrument's preset catalogue
// inside its saved state.
#include "MusicContextRules.h"

#include "../Utils/Log.h"

#include <juce_core/juce_core.h>

#include <cstring>

namespace korimbale
{
namespace
{
const TypeLog log ("MusicContextBuilder: ");

/** Bounds of each layer of a plug-in's saved state: a state larger than
    this is no instrument state we read. */
constexpr std::size_t largestStateText = 32u * 1024u * 1024u;
constexpr std::size_t largestXmlText = 16u * 1024u * 1024u;
constexpr std::uint32_t binaryXmlMagic = 0x21324356;

juce::String u (std::string_view text) { return utf8 (text); }

std::string joinedNames (const std::vector<std::string>& names)
{
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i)
        out += (i > 0 ? ", " : "") + names[i];
    return out;
}

/** A non-empty list of objects, else none. */
std::optional<std::vector<json::Json>> catalogueFromJson (std::string_view text)
{
    const auto doc = json::parse (text);
    if (! doc || ! doc->is_array() || doc->empty())
        return std::nullopt;
    for (const auto& record : *doc)
        if (! record.is_object())
            return std::nullopt;
    return std::vector<json::Json> (doc->begin(), doc->end());
}

/** JUCE's binary XML inside a block of bytes: the magic number, the text's
    length and the text. The first such header is used, so a header of
    another format in front of it (as some plug-in formats write) is passed
    over. */
std::optional<std::string> xmlFromBinary (const juce::MemoryBlock& block)
{
    const auto* bytes = static_cast<const unsigned char*> (block.getData());
    const auto size = block.getSize();
    for (std::size_t at = 0; at + 8 <= size; ++at)
    {
        if (juce::ByteOrder::littleEndianInt (bytes + at) != binaryXmlMagic)
            continue;
        const auto length = (std::size_t) juce::ByteOrder::littleEndianInt (bytes + at + 4);
        const auto available = size - at - 8;
        if (length == 0 || length > largestXmlText)
            return std::nullopt;
        auto text = std::string (reinterpret_cast<const char*> (bytes + at + 8), std::min (length, available));
        if (const auto end = text.find ('\0'); end != std::string::npos)
            text.resize (end);
        return text;
    }
    return std::nullopt;
}

std::optional<juce::MemoryBlock> fromJuceBase64 (const juce::String& text)
{
    if ((std::size_t) text.getNumBytesAsUTF8() > largestStateText)
        return std::nullopt;
    juce::MemoryBlock block;
    if (! block.fromBase64Encoding (text.trim()) || block.getSize() == 0)
        return std::nullopt;
    return block;
}

/** The catalogue of one state XML text, as the instrument writes it: the
    root's `presetCatalog` attribute, else a child element of that name. A
    text that is no XML is searched as plain text. */
std::optional<std::vector<json::Json>> catalogueFromStateXml (std::string_view stateText)
{
    if (stateText.size() > largestXmlText)
        return std::nullopt;
    juce::XmlDocument document (u (stateText));
    if (const auto root = document.getDocumentElement())
    {
        juce::String text;
        if (root->hasAttribute ("presetCatalog"))
            text = root->getStringAttribute ("presetCatalog");
        else if (const auto* child = root->getChildByName ("presetCatalog"))
            text = child->getAllSubText();
        else
            return std::nullopt;
        auto catalogue = catalogueFromJson (text.toStdString());
        if (catalogue)
            logLine (juce::String::fromUTF8 ("🎹 Loaded Dravo preset catalog from state (XML): ") + juce::String ((int) catalogue->size()) + " presets");
        return catalogue;
    }
    auto catalogue = MusicContextRules::extractPresetCatalogFromXml (stateText);
    if (catalogue)
        logLine (juce::String::fromUTF8 ("🎹 Loaded Dravo preset catalog from state (string parse): ") + juce::String ((int) catalogue->size()) + " presets");
    return catalogue;
}
} // namespace

//==============================================================================
const std::set<std::string>& MusicContextRules::pluginWhitelist()
{
    static const std::set<std::string> names { "Chorus", "Compressor", "Delay", "Equaliser", "Low/High-Pass Filter",
                                               "Phaser", "Pitch Shifter", "Reverb", "CHOWTapeModel" };
    return names;
}

std::vector<std::string> MusicContextRules::filterPluginsByWhitelist (const std::vector<std::string>& names)
{
    std::vector<std::string> kept, dropped;
    for (const auto& n : names)
        (pluginWhitelist().count (n) > 0 ? kept : dropped).push_back (n);
    if (dropped.empty())
        return kept;
    log ("Filtered plugins by whitelist: " + juce::String ((int) names.size()) + " -> " + juce::String ((int) kept.size()));
    logLine ("   Whitelisted plugins: " + u (joinedNames (kept)));
    logLine ("   Excluded plugins: " + u (joinedNames (dropped)));
    return kept;
}

std::optional<std::vector<json::Json>> MusicContextRules::extractPresetCatalogFromXml (std::string_view stateText)
{
    for (const std::string_view opening : { std::string_view ("presetCatalog=\""), std::string_view ("presetCatalog='") })
    {
        const auto start = stateText.find (opening);
        if (start == std::string_view::npos)
            continue;
        const auto from = start + opening.size();
        const auto end = stateText.find (opening.back(), from);
        if (end == std::string_view::npos)
            continue;
        auto text = std::string (stateText.substr (from, end - from));
        for (const auto& [entity, plain] : { std::pair { "&quot;", "\"" }, std::pair { "&amp;", "&" }, std::pair { "&lt;", "<" },
                                             std::pair { "&gt;", ">" }, std::pair { "&apos;", "'" } })
        {
            const std::string e (entity), p (plain);
            for (auto at = text.find (e); at != std::string::npos; at = text.find (e, at + p.size()))
                text.replace (at, e.size(), p);
        }
        if (auto catalogue = catalogueFromJson (text))
            return catalogue;
    }
    return std::nullopt;
}

std::optional<std::string> MusicContextRules::unpackPluginStateXml (std::string_view stateData)
{
    // The engine's text form of the state block (JUCE's base 64), holding
    // JUCE's binary XML.
    const auto block = fromJuceBase64 (u (stateData));
    if (! block)
        return std::nullopt;
    auto outer = xmlFromBinary (*block);
    if (! outer)
        return std::nullopt;

    // A hosted VST3 keeps the instrument's own state as its component's
    // state, in base 64 again, inside the host's XML.
    juce::XmlDocument document (u (*outer));
    const auto root = document.getDocumentElement();
    if (root == nullptr)
        return std::nullopt;
    if (const auto* component = root->getChildByName ("IComponent"))
    {
        const auto inner = fromJuceBase64 (component->getAllSubText());
        if (! inner)
            return std::nullopt;
        return xmlFromBinary (*inner);
    }
    return outer;
}

std::optional<std::vector<json::Json>> MusicContextRules::presetCatalogFromStateAnswer (std::string_view answer)
{
    if (answer.empty() || answer.size() > largestStateText)
        return std::nullopt;

    // The engine answers {"pluginName", "pluginId", "stateData"}: an external
    // plug-in's state in base 64, an own plug-in's as XML text.
    if (const auto doc = json::parse (answer); doc && doc->is_object())
    {
        const auto data = doc->find ("stateData");
        if (data == doc->end() || ! data->is_string() || data->get_ref<const std::string&>().empty())
            return std::nullopt;
        const auto& text = data->get_ref<const std::string&>();
        if (text.find ('<') != std::string::npos)
            return catalogueFromStateXml (text);
        const auto xml = unpackPluginStateXml (text);
        if (! xml)
        {
            log ("The instrument's state could not be unpacked");
            return std::nullopt;
        }
        return catalogueFromStateXml (*xml);
    }
    return catalogueFromStateXml (answer);
}

} // namespace korimbale
