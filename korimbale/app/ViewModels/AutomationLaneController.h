#pragma once

#include "../Layout/Editor/AutomationCurveGeometry.h"
#include "EditViewModel.h"

#include <optional>
#include <string>
#include <vector>

namespace korimbale
{

/** One track's automation lane: which curve its lane shows (a plug-in
    parameter chosen in the header wins over the lane's volume or pan mode)
    and the point edits, sent to the engine and followed by a re-read of the
    curve 0.1 s later (once more 0.1 s after that when the engine answers an
    empty curve, which may be stale). Addressed by the track's engine id. */
class AutomationLaneController
{
public:
    AutomationLaneController (EditViewModel& editViewModel, std::int64_t engineTrackId, Scheduler& scheduler = Scheduler::shared());

    /** The curve shown: none for the waveform mode (or no mode). */
    struct Curve
    {
        std::string key;
        std::string pluginName, parameterName;
        std::vector<AutomationPoint> points;
        double minValue = 0.0, maxValue = 1.0;
        /** The flat line drawn while the curve has no points. */
        std::optional<double> currentValue;
        bool isPluginParameter = false;
    };
    std::optional<Curve> curve() const;

    /** Each false when no engine was reached or the engine refused. */
    bool addPoint (double time, double value);
    bool movePoint (std::size_t index, double time, double value);
    /** Removes the points from the highest index down. */
    bool deletePoints (std::vector<std::size_t> indices);
    /** Moves a group as the engine's point order allows (in place, or
        removed and added again when a point crosses a neighbour). */
    bool moveGroup (const std::vector<std::pair<std::size_t, AutomationPoint>>& moved);

    /** The key under which a track's volume or pan curve is kept ("7:Volume"). */
    static std::string trackCurveKey (std::int64_t engineTrackId, TrackViewMode mode);
    static std::string pluginCurveKey (std::int64_t engineTrackId, const std::string& pluginName, const std::string& parameterName);

private:
    std::shared_ptr<ZorviEngineBindings> bridge() const;
    void reload (const Curve& c);

    EditViewModel& vm;
    std::int64_t engineTrackId;
    Scheduler& scheduler;
};

} // namespace korimbale
