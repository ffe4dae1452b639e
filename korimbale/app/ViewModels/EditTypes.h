#pragma once

#include "ScrollStates.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace korimbale
{

/** The grid note value; the text is what menus show and settings store. */
enum class GridSubdivision
{
    whole,
    half,
    quarter,
    eighth,
    sixteenth,
    thirtySecond
};

inline constexpr GridSubdivision allGridSubdivisions[] = { GridSubdivision::whole, GridSubdivision::half, GridSubdivision::quarter,
                                                           GridSubdivision::eighth, GridSubdivision::sixteenth, GridSubdivision::thirtySecond };

std::string_view toText (GridSubdivision) noexcept;
std::optional<GridSubdivision> gridSubdivisionFromText (std::string_view) noexcept;
/** Beats per grid step: 4 for a whole note down to 0.125 for a thirty-second. */
float beatsPerGridStep (GridSubdivision) noexcept;

/** What one track lane shows. */
enum class TrackViewMode
{
    waveform,
    volume,
    pan
};

std::string_view toText (TrackViewMode) noexcept;
std::optional<TrackViewMode> trackViewModeFromText (std::string_view) noexcept;

/** What the lane-height slice takes from the edit view model. */
class TrackLayoutUpdates
{
public:
    virtual ~TrackLayoutUpdates() = default;
    virtual void updateTrackHeight (std::int64_t laneKey, double height) = 0;
    /** None removes the lane's live override. */
    virtual void updateLiveOverride (std::int64_t laneKey, std::optional<double> height) = 0;
};

/** The plug-in parameter an automation lane shows. */
struct TrackPluginAutomation
{
    std::string pluginName, pluginId, parameterName, paramId;
    double minValue = 0.0, maxValue = 1.0;
};

} // namespace korimbale
