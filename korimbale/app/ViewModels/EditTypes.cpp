/*
 * Converts the grid and lane-view enumerations to their texts and back, and grid values to beats.
 */
#include "EditTypes.h"

namespace korimbale
{

std::string_view toText (GridSubdivision g) noexcept
{
    switch (g)
    {
        case GridSubdivision::whole:
            return "1/1";
        case GridSubdivision::half:
            return "1/2";
        case GridSubdivision::quarter:
            return "1/4";
        case GridSubdivision::eighth:
            return "1/8";
        case GridSubdivision::sixteenth:
            return "1/16";
        case GridSubdivision::thirtySecond:
            return "1/32";
    }
    // Reached only by a value outside the enumeration, for example one cast from an integer; it
    // then reads as a quarter note, as in beatsPerGridStep.
    return "1/4";
}

std::optional<GridSubdivision> gridSubdivisionFromText (std::string_view text) noexcept
{
    // Searching through toText keeps the two directions in agreement. The match is exact, so "1/8
    // " with a trailing space gives none.
    for (const auto g : allGridSubdivisions)
        if (toText (g) == text)
            return g;
    return std::nullopt;
}

float beatsPerGridStep (GridSubdivision g) noexcept
{
    // The quarter note counts as one beat, so an eighth is 0.5. These values are exact in binary
    // floating point.
    switch (g)
    {
        case GridSubdivision::whole:
            return 4.0f;
        case GridSubdivision::half:
            return 2.0f;
        case GridSubdivision::quarter:
            return 1.0f;
        case GridSubdivision::eighth:
            return 0.5f;
        case GridSubdivision::sixteenth:
            return 0.25f;
        case GridSubdivision::thirtySecond:
            return 0.125f;
    }
    return 1.0f;
}

std::string_view toText (TrackViewMode m) noexcept
{
    switch (m)
    {
        case TrackViewMode::waveform:
            return "Waveform";
        case TrackViewMode::volume:
            return "Volume";
        case TrackViewMode::pan:
            return "Pan";
    }
    return "Waveform";
}

std::optional<TrackViewMode> trackViewModeFromText (std::string_view text) noexcept
{
    // A new mode has to be added to this list as well as to toText, or its text will not be read
    // back.
    for (const auto m : { TrackViewMode::waveform, TrackViewMode::volume, TrackViewMode::pan })
        if (toText (m) == text)
            return m;
    return std::nullopt;
}

} // namespace korimbale
