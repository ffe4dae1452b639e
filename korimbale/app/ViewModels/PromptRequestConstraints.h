#pragma once
// The constraint blocks a request adds after the person's words: the time
// range they selected (how long the generated clip must be, and on which
// track) and a key or scale they asked for. Plain text from plain facts, so
// each block is tested as the model reads it.
#include "../Models/MusicalTimeMap.h"
#include "../Models/TrackType.h"

#include <cstdint>
#include <optional>
#include <string>

namespace korimbale::requestconstraints
{
/** The selected time range of a generation request, as the arrangement holds it. */
struct SelectionRange
{
    float start = 0.0f, end = 0.0f, tempo = 120.0f;
    /** The first selected track, when one is selected. */
    struct Track
    {
        std::int64_t index = 0;
        std::string name;
        TrackType type = TrackType::audio;
    };
    std::optional<Track> track;
    /** The session's bars (its time signatures and their changes) that the
        range's positions and length are counted in; with one tempo, counted
        at the range's tempo. */
    MusicalTimeMap ruler {};
};

/** The range block: the agent hears which kind to generate for the selected
    track; a provider, that its MIDI clip must fill exactly the range. */
std::string selectionRangeBlock (const SelectionRange& range, bool agentFlow);

/** The key or scale the request names, when it asks for MIDI (in MIDI mode,
    or by saying so): it overrides what the session's own key suggests. */
std::optional<std::string> keyOrScaleBlock (const std::string& request, const std::string& mode);
} // namespace korimbale::requestconstraints
