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

/** The largest sidecar read (a session's records are a few kilobytes). */
inline constexpr std::uint64_t maximumBytes = std::uint64_t (16) << 20;

/** Reads the document, or the bare clip map of earlier versions when the
    document form does not decode; none when neither does, there is no file,
    or the file is larger than `maximumBytes` or no regular file. Blocks for
    as long as reading takes: called off the message thread. */
std::optional<ReadResult> read (const juce::File& sessionFile);
} // namespace SessionMetadataSidecar

} // namespace korimbale
