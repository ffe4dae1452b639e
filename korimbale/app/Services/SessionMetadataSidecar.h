#pragma once

#include "../Models/SessionMetadata.h"

#include <juce_core/juce_core.h>

namespace korimbale
{

/** The file beside a session that keeps its generation records, zoom level
    and scroll position: the session file's path followed by ".metadata.json". */
namespace SessionMetadataSidecar
{
juce::File fileFor (const juce::File& sessionFile);

/** Writes the document pretty-printed (time stamps as ISO 8601), atomically;
    an empty record map is left out. */
juce::Result write (const SessionMetadata& metadata, const juce::File& sessionFile);

struct ReadResult
{
    SessionMetadata metadata;
    /** The file held the bare clip map of earlier versions (no zoom, no scroll). */
    bool oldFormat = false;
};

/** Reads the document, or the bare clip map of earlier versions when the
    document form does not decode; none when neither does or there is no file. */
std::optional<ReadResult> read (const juce::File& sessionFile);
} // namespace SessionMetadataSidecar

} // namespace korimbale
