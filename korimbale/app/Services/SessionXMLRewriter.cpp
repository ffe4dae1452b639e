/*
 * Rewrites audio sources by splicing text into the session's XML instead of parsing and writing it
 * out again. One scan finds the attribute values that count, and both the listing of values and
 * the replacing go through it, so they agree on which places are meant. The makers of relative,
 * absolute and confined text first list the distinct raw values, then build a mapping from raw
 * value to escaped replacement, then have it applied in one pass. Checks run on decoded text,
 * while mapping keys stay raw so that they match the document.
 */
#include "SessionXMLRewriter.h"

#include "../Utils/Utf8.h"
#include "../Utils/XmlText.h"

#include <algorithm>
#include <set>

namespace korimbale::SessionXMLRewriter
{
namespace
{
// The first double-quoted "source" of each AUDIOCLIP start tag.
std::vector<XmlAttributeValue> audioClipSources (std::string_view xml)
{
    std::vector<XmlAttributeValue> sources;
    // Compared by address, not by text: two AUDIOCLIP tags have equal names, but each name lies at
    // its own place in the XML.
    const char* lastElement = nullptr;
    for (const auto& found : findXmlAttributes (xml, "source"))
    {
        if (found.element != "AUDIOCLIP")
            continue;
        // Attributes of one tag share its element name's text.
        const bool sameTag = found.element.data() == lastElement;
        // Set before the quote is looked at, so a single-quoted first source uses up its tag and a
        // double-quoted one after it is not taken.
        lastElement = found.element.data();
        if (sameTag || found.quote != '"')
            continue;
        sources.push_back (found);
    }
    return sources;
}

std::string_view valueOf (std::string_view xml, const XmlAttributeValue& found)
{
    return xml.substr (found.valueBegin, found.valueEnd - found.valueBegin);
}
} // namespace

std::vector<std::string> sourceValues (std::string_view xml)
{
    std::vector<std::string> values;
    // The views point into the caller's XML, which outlives this set; only the values handed back
    // are copied.
    std::set<std::string_view> seen;
    for (const auto& found : audioClipSources (xml))
    {
        const auto value = valueOf (xml, found);
        if (! value.empty() && seen.insert (value).second)
            values.emplace_back (value);
    }
    return values;
}

bool isRelative (std::string_view value)
{
    return value.substr (0, audioFolderPrefix.size()) == audioFolderPrefix;
}

std::string lastPathComponent (std::string_view value)
{
    while (! value.empty() && value.back() == '/')
        value.remove_suffix (1);
    const auto slash = value.find_last_of ('/');
    return std::string (slash == std::string_view::npos ? value : value.substr (slash + 1));
}

std::optional<std::string> safeAudioSubpath (std::string_view value)
{
    if (! isRelative (value))
        return std::nullopt;
    // Judged by what the engine will read, so an escaped ".." climbs too.
    const auto decoded = decodeXmlEntities (value);
    // The min keeps substr in range, since a start past the end throws.
    const auto rest = std::string_view (decoded).substr (std::min (decoded.size(), audioFolderPrefix.size()));
    if (decoded.substr (0, audioFolderPrefix.size()) != audioFolderPrefix || rest.empty() || rest.find ('\\') != std::string_view::npos
        || ! isPrintableUtf8 (rest))
        return std::nullopt;
    // Running while begin equals the size lets a trailing slash show as an empty last component:
    // "Audio/a/" gives "a", then "", and is refused.
    for (std::size_t begin = 0; begin <= rest.size();)
    {
        const auto end = std::min (rest.find ('/', begin), rest.size());
        const auto component = rest.substr (begin, end - begin);
        if (component.empty() || component == "." || component == "..")
            return std::nullopt;
        begin = end + 1;
    }
    return std::string (rest);
}

std::optional<std::string> safeFileName (std::string_view value)
{
    // Decoding comes before the cut, so an escaped slash separates too: "x&#47;y.wav" gives
    // "y.wav".
    const auto name = lastPathComponent (decodeXmlEntities (value));
    if (name.empty() || name == "." || name == ".." || name.find ('\\') != std::string::npos || ! isPrintableUtf8 (name))
        return std::nullopt;
    return name;
}

std::string rewritePaths (std::string_view xml, const Mapping& mapping)
{
    if (mapping.empty())
        return std::string (xml);
    std::string out;
    out.reserve (xml.size());
    // End of the input already written out. Text between two replacements is copied as one run,
    // which needs the sources in document order.
    std::size_t copied = 0;
    for (const auto& found : audioClipSources (xml))
    {
        const auto replacement = mapping.find (std::string (valueOf (xml, found)));
        if (replacement == mapping.end())
            continue;
        out.append (xml.substr (copied, found.valueBegin - copied));
        out.append (replacement->second);
        copied = found.valueEnd;
    }
    out.append (xml.substr (copied));
    return out;
}

Relative makeRelative (std::string_view xml)
{
    Relative result;
    // Values with equal last components map to one text: "/a/k.wav" and "/b/k.wav" both become
    // "Audio/k.wav".
    for (const auto& value : sourceValues (xml))
        if (! isRelative (value))
            if (const auto name = safeFileName (value))
                result.mapping[value] = std::string (audioFolderPrefix) + escapeXmlAttribute (*name);
    result.xml = rewritePaths (xml, result.mapping);
    return result;
}

std::string makeAbsolute (std::string_view xml, const juce::File& audioDirectory)
{
    // Escaped because it is spliced in as raw attribute text: with the folder "/s/A&B",
    // "Audio/loops/a.wav" becomes "/s/A&amp;B/loops/a.wav", and "Audio/../x.wav" falls back to
    // "/s/A&amp;B/x.wav".
    const auto folder = escapeXmlAttribute (audioDirectory.getFullPathName().toStdString());
    Mapping mapping;
    for (const auto& value : sourceValues (xml))
    {
        if (! isRelative (value))
            continue;
        if (const auto below = safeAudioSubpath (value))
            mapping[value] = folder + "/" + escapeXmlAttribute (*below);
        else if (const auto name = safeFileName (value))
            mapping[value] = folder + "/" + escapeXmlAttribute (*name);
    }
    return rewritePaths (xml, mapping);
}

std::string confineToAudioFolder (std::string_view xml, const juce::File& audioDirectory)
{
    const auto folder = escapeXmlAttribute (audioDirectory.getFullPathName().toStdString());
    Mapping mapping;
    for (const auto& value : sourceValues (xml))
    {
        // No test for a relative value is needed, as safeAudioSubpath answers none for others.
        // Unlike in makeAbsolute, every listed value gets an entry: "/tmp/k.wav" becomes the
        // folder plus "/k.wav", and ".." the folder alone.
        if (const auto below = safeAudioSubpath (value))
            mapping[value] = folder + "/" + escapeXmlAttribute (*below);
        else if (const auto name = safeFileName (value))
            mapping[value] = folder + "/" + escapeXmlAttribute (*name);
        else
            mapping[value] = folder;
    }
    return rewritePaths (xml, mapping);
}

std::string decodeXMLEntities (std::string_view raw)
{
    return decodeXmlEntities (raw);
}

} // namespace korimbale::SessionXMLRewriter
