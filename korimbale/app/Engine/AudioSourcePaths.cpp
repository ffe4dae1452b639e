#include "AudioSourcePaths.h"

#include "../Utils/Log.h"
#include "../Utils/XmlText.h"

namespace korimbale
{
namespace
{
// The existing file or folder the relative value names inside the folder, if any.
std::optional<juce::File> existingInside (const juce::File& folder, const std::string& relative)
{
    if (folder == juce::File())
        return std::nullopt;
    const auto candidate = folder.getChildFile (juce::String (relative));
    if (! candidate.isAChildOf (folder) || ! candidate.exists())
        return std::nullopt;
    return candidate;
}
} // namespace

std::string resolveAudioSourcePaths (std::string_view xml, const juce::File& sessionFile, const juce::File& temporaryFolder)
{
    const auto sessionFolder = sessionFile.getParentDirectory();
    const auto sources = findXmlAttributes (xml, "source");
    std::string result (xml);

    // From the last to the first, so a replacement never moves the places
    // still to be visited.
    for (auto it = sources.rbegin(); it != sources.rend(); ++it)
    {
        const auto raw = xml.substr (it->valueBegin, it->valueEnd - it->valueBegin);
        const auto value = decodeXmlEntities (raw);
        if (value.empty() || value.front() == '/')
            continue;

        auto found = existingInside (sessionFolder, value);
        if (! found.has_value())
            found = existingInside (temporaryFolder, value);
        if (! found.has_value())
        {
            if (! sessionFolder.getChildFile (juce::String (value)).isAChildOf (sessionFolder))
                logLine ("ZorviEngineManager: Leaving audio source outside the session folder unresolved: " + juce::String (value));
            continue;
        }
        result.replace (it->valueBegin, it->valueEnd - it->valueBegin, escapeXmlAttribute (found->getFullPathName().toStdString(), it->quote));
    }
    return result;
}

} // namespace korimbale
