#pragma once

#include "../Utils/Json.h"

#include <array>
#include <optional>
#include <string_view>

namespace korimbale
{

/** The kind of a track. Its text values are what the engine's documents and
    the stored records hold. */
enum class TrackType
{
    audio,
    midi,
    stem,
    aux,
    master
};

inline constexpr std::array<TrackType, 5> allTrackTypes { TrackType::audio, TrackType::midi, TrackType::stem, TrackType::aux, TrackType::master };

std::string_view toText (TrackType type) noexcept;

/** Exact, case-sensitive: "midi" gives midi, "MIDI" gives none. */
std::optional<TrackType> trackTypeFromText (std::string_view text) noexcept;

/** Decodes the bare text; a data-corrupted error names the key otherwise. */
TrackType decodeTrackType (const json::Json& value, const std::string& key);

} // namespace korimbale
