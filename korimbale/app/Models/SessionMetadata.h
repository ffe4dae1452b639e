#pragma once

#include "../Utils/Json.h"
#include "Date.h"

#include <map>
#include <optional>
#include <string>

namespace korimbale
{

/** How an AI-generated clip was made. Fixed fields; a changed record is a new
    value. */
struct GeneratedClipMetadata
{
    GeneratedClipMetadata (std::string generationPrompt, std::optional<std::string> generationContext, std::string generationProvider,
                           std::optional<double> generationDuration, Date generationTimestamp, std::optional<std::string> originalPrompt,
                           std::optional<std::string> requestedKeyOrScale, std::optional<std::string> audioFileName,
                           std::optional<std::string> audioDirectory, std::optional<std::string> insertedOnTrackId,
                           std::optional<double> insertStartTime);

    std::string generationPrompt;
    std::optional<std::string> generationContext;
    std::string generationProvider;
    std::optional<double> generationDuration;
    Date generationTimestamp;
    std::optional<std::string> originalPrompt;
    std::optional<std::string> requestedKeyOrScale;
    std::optional<std::string> audioFileName;
    std::optional<std::string> audioDirectory;
    std::optional<std::string> insertedOnTrackId;
    std::optional<double> insertStartTime;

    bool operator== (const GeneratedClipMetadata&) const = default;

    /** The time stamp as ISO 8601 text, whole seconds, UTC with Z. */
    json::OrderedJson toJson() const;
    static json::Decoded<GeneratedClipMetadata> fromJson (const json::Json& value);
};

/** What a session keeps beside its Edit: the generation records by clip id,
    and the arrangement's zoom level and scroll position. An absent map and
    an empty one mean the same. */
struct SessionMetadata
{
    using ClipMap = std::map<std::string, GeneratedClipMetadata>;

    SessionMetadata (std::optional<ClipMap> generatedClipMetadata, std::optional<float> zoomLevel, std::optional<float> scrollPosition);

    std::optional<ClipMap> generatedClipMetadata;
    std::optional<float> zoomLevel;
    std::optional<float> scrollPosition;

    bool operator== (const SessionMetadata&) const = default;

    json::OrderedJson toJson() const;
    /** One record that fails fails the whole document. */
    static json::Decoded<SessionMetadata> fromJson (const json::Json& value);

    /** The form of earlier versions: a bare object of clip id to record. */
    static json::Decoded<ClipMap> clipMapFromJson (const json::Json& value);
};

} // namespace korimbale
