#include "SessionMetadataSidecar.h"

#include "../Utils/AtomicFile.h"
#include "../Utils/RegularFile.h"

namespace korimbale::SessionMetadataSidecar
{

juce::File fileFor (const juce::File& sessionFile)
{
    return juce::File (sessionFile.getFullPathName() + ".metadata.json");
}

juce::Result write (const SessionMetadata& metadata, const juce::File& sessionFile)
{
    auto toWrite = metadata;
    if (toWrite.generatedClipMetadata.has_value() && toWrite.generatedClipMetadata->empty())
        toWrite.generatedClipMetadata.reset();
    return writeFileAtomically (fileFor (sessionFile), json::write (toWrite.toJson(), { 2, std::nullopt }));
}

std::optional<ReadResult> read (const juce::File& sessionFile)
{
    const auto file = fileFor (sessionFile);
    if (! file.existsAsFile())
        return std::nullopt;
    // Bounded, and never a device or a pipe: the sidecar may have come in a package.
    std::string text;
    if (RegularFile::read (file, maximumBytes, text).failed())
        return std::nullopt;
    const auto parsed = json::parse (text, 64);
    if (! parsed.has_value())
        return std::nullopt;
    // Every key of the document is optional, so the bare map of earlier
    // versions would also read as an empty document: an object with none of
    // the document's keys is tried as that map first.
    const bool looksLikeDocument = parsed->is_object()
                                   && (parsed->empty() || parsed->contains ("generatedClipMetadata") || parsed->contains ("zoomLevel")
                                       || parsed->contains ("scrollPosition"));
    if (! looksLikeDocument)
        if (auto map = SessionMetadata::clipMapFromJson (*parsed))
            return ReadResult { SessionMetadata (std::move (map).value(), std::nullopt, std::nullopt), true };
    if (auto document = SessionMetadata::fromJson (*parsed))
        return ReadResult { std::move (document).value(), false };
    if (auto map = SessionMetadata::clipMapFromJson (*parsed))
        return ReadResult { SessionMetadata (std::move (map).value(), std::nullopt, std::nullopt), true };
    return std::nullopt;
}

} // namespace korimbale::SessionMetadataSidecar
