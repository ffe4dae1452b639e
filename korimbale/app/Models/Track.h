#pragma once

#include "TrackType.h"

#include <cstdint>
#include <optional>
#include <string>

namespace korimbale
{

/** One track as the views see it, rebuilt from the engine's timeline after
    every refresh. `id` is the track's place in the current timeline
    document; `engineTrackId` is the engine's own id of the track: two
    different numbers (AudioClip::trackId refers to `id`). Fixed: id, type,
    engineTrackId; the other fields are changed on copies. */
struct Track
{
    Track (std::int64_t id, std::string name, TrackType type, float volume, float pan, float panLeft, float panRight,
           bool isMuted, bool isSoloed, bool isArmed, std::optional<std::string> color, std::int64_t channelCount,
           std::int64_t engineTrackId);

    std::int64_t id;
    std::string name;
    TrackType type;
    float volume;
    float pan;
    float panLeft;
    float panRight;
    bool isMuted;
    bool isSoloed;
    bool isArmed;
    std::optional<std::string> color;
    std::int64_t channelCount;
    std::int64_t engineTrackId;

    /** The stored form: every key but "color" required, "color" left out
        when absent. */
    json::OrderedJson toJson() const;
    static json::Decoded<Track> fromJson (const json::Json& value);
};

} // namespace korimbale
