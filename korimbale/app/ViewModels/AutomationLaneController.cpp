/*
 * Works out which automation curve a track's lane shows and turns point edits into engine calls.
 * An edit starts from curve(), which reads the view model's published maps and gives the key, the
 * parameter names and the points. The edit then goes to the engine, and reload() fetches the
 * curve's text back and stores it under that same key. The controller keeps no points itself: the
 * next curve() call parses whatever text is stored by then.
 */
#include "AutomationLaneController.h"

#include "../Utils/FaderLaw.h"
#include "../Utils/Log.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace korimbale
{

namespace
{
const TypeLog log ("TrackView: ");

bool isEmptyCurve (const std::optional<std::string>& text) { return ! text || text->empty() || *text == "[]"; }
} // namespace

AutomationLaneController::AutomationLaneController (EditViewModel& e, std::int64_t id, Scheduler& s) : vm (e),
                                                                                                       engineTrackId (id),
                                                                                                       scheduler (s) {}

// A mode other than pan gives the volume key, waveform included; curve() turns the waveform mode
// away before it asks for a key.
std::string AutomationLaneController::trackCurveKey (std::int64_t id, TrackViewMode mode)
{
    return std::to_string (id) + (mode == TrackViewMode::pan ? ":Pan" : ":Volume");
}

std::string AutomationLaneController::pluginCurveKey (std::int64_t id, const std::string& pluginName, const std::string& parameterName)
{
    return std::to_string (id) + ":" + pluginName + ":" + parameterName;
}

std::shared_ptr<ZorviEngineBindings> AutomationLaneController::bridge() const
{
    return vm.engineFacade() != nullptr ? vm.engineFacade()->getEngineInstance() : nullptr;
}

// The mode is checked before the plug-in choice, so a lane in waveform mode has no curve even
// while a plug-in parameter is chosen for the track.
std::optional<AutomationLaneController::Curve> AutomationLaneController::curve() const
{
    const auto mode = vm.trackViewModes->find (engineTrackId);
    if (mode == vm.trackViewModes->end() || mode->second == TrackViewMode::waveform)
        return std::nullopt;
    // A key with no stored text gives an empty list, which the branches below treat like a curve
    // without points, filling in currentValue.
    const auto pointsUnder = [this] (const std::string& key) {
        const auto found = vm.trackAutomationData->find (key);
        return found == vm.trackAutomationData->end() ? std::vector<AutomationPoint>() : AutomationCurve::parse (found->second);
    };
    Curve c;
    const auto target = vm.trackPluginAutomation->find (engineTrackId);
    if (target != vm.trackPluginAutomation->end() && target->second)
    {
        c.isPluginParameter = true;
        c.pluginName = target->second->pluginName;
        c.parameterName = target->second->parameterName;
        c.key = pluginCurveKey (engineTrackId, c.pluginName, c.parameterName);
        c.minValue = target->second->minValue;
        c.maxValue = target->second->maxValue;
        c.points = pointsUnder (c.key);
        // The flat line of a parameter without points lies in the middle of its range: 20 to 220
        // gives (20 + 220) * 0.5 = 120.
        if (c.points.empty())
            c.currentValue = (c.minValue + c.maxValue) * 0.5;
        return c;
    }
    const auto track = std::find_if (vm.tracks->begin(), vm.tracks->end(), [this] (const Track& t) { return t.engineTrackId == engineTrackId; });
    // A lane without points shows the level the engine holds now (a header
    // or a strip may have moved it since the last timeline).
    const auto engine = vm.engineFacade() != nullptr ? vm.engineFacade()->getEngineInstance() : nullptr;
    // None when there is no engine, the track is not in the list or the answer is not finite; the
    // callers then fall back to the track's own value, and last to a fixed default. The finite
    // check has to come before the clamp, which would let a NaN through. A volume of 1.3 becomes
    // 1.0, a pan of -1.2 becomes -1.0.
    const auto held = [&] (bool pan) -> std::optional<double> {
        if (engine == nullptr || track == vm.tracks->end())
            return std::nullopt;
        const auto v = pan ? engine->getPan (std::to_string (engineTrackId)) : engine->getVolume (std::to_string (engineTrackId));
        return std::isfinite (v) ? std::optional<double> (std::clamp ((double) v, pan ? -1.0 : 0.0, 1.0)) : std::nullopt;
    };
    // Volume and pan travel through the same engine calls as a plug-in parameter, so they need a
    // plug-in name too.
    c.pluginName = "VolPan";
    c.key = trackCurveKey (engineTrackId, mode->second);
    c.points = pointsUnder (c.key);
    if (mode->second == TrackViewMode::pan)
    {
        c.parameterName = "Pan";
        c.minValue = -1.0;
        c.maxValue = 1.0;
        if (c.points.empty())
            c.currentValue = held (true).value_or (track != vm.tracks->end() ? (double) track->pan : 0.0);
    }
    else
    {
        // The range stays at the struct's defaults, 0 to 1.
        c.parameterName = "Volume";
        if (c.points.empty())
            c.currentValue = held (false).value_or (track != vm.tracks->end() ? (double) track->volume : (double) defaultFaderPosition);
    }
    return c;
}

// Both closures work on copies and look the model up again through the weak reference, as it may
// be gone after the wait. The key is fixed at the time of the edit, so switching the lane to
// another curve meanwhile cannot put this text under the wrong key.
void AutomationLaneController::reload (const Curve& c)
{
    auto weak = vm.weakReference();
    const auto id = std::to_string (engineTrackId);
    const auto fetch = [weak, id, c]() -> std::optional<std::string> {
        auto* model = weak.get();
        if (model == nullptr || model->engineFacade() == nullptr)
            return std::nullopt;
        auto engine = model->engineFacade()->getEngineInstance();
        if (engine == nullptr)
            return std::nullopt;
        return engine->getAutomationCurveData (id, c.parameterName, c.pluginName);
    };
    const auto store = [weak, key = c.key] (const std::string& text) {
        if (auto* model = weak.get())
            model->trackAutomationData.modify ([&] (auto& data) { data[key] = text; });
    };
    // The lane may be gone when the re-read runs: hold the queue, not the lane.
    scheduler.postAfter (0.1, [&queue = scheduler, fetch, store] {
        const auto first = fetch();
        if (! first)
            return;
        // An empty answer is stored at once, so a lane whose last point was deleted clears after
        // the first wait. The second read replaces it only when it brings a curve: "[]" at 0.1 s
        // and points at 0.2 s shows the points, "[]" twice leaves the lane empty.
        store (*first);
        if (isEmptyCurve (first))
            queue.postAfter (0.1, [fetch, store] {
                if (const auto second = fetch(); ! isEmptyCurve (second))
                    store (*second);
            });
    });
}

bool AutomationLaneController::addPoint (double time, double value)
{
    const auto c = curve();
    auto engine = bridge();
    if (! c || engine == nullptr)
        return false;
    const bool added = engine->addAutomatablePoint ((float) time, (float) value, std::to_string (engineTrackId), c->parameterName, c->pluginName);
    // A refused plug-in point still re-reads, so the lane shows the engine's true curve.
    if (added || c->isPluginParameter)
    {
        reload (*c);
        // Raised when points were added or removed, and after a refused plug-in point; moves made
        // in place leave the counter alone.
        vm.automationChangeTrigger = vm.automationChangeTrigger.get() + 1;
    }
    if (! added)
        log ("The engine refused an automation point for " + juce::String (c->key));
    return added;
}

bool AutomationLaneController::movePoint (std::size_t index, double time, double value)
{
    const auto c = curve();
    auto engine = bridge();
    // The engine takes the index as an int, and a larger one would no longer name the same point
    // after the cast.
    if (! c || engine == nullptr || index > (std::size_t) std::numeric_limits<int>::max())
        return false;
    const bool moved = engine->setAutomatablePointValue ((int) index, (float) time, (float) value, std::to_string (engineTrackId), c->parameterName,
                                                         c->pluginName);
    if (moved)
        reload (*c);
    return moved;
}

bool AutomationLaneController::deletePoints (std::vector<std::size_t> indices)
{
    const auto c = curve();
    auto engine = bridge();
    if (! c || engine == nullptr || indices.empty())
        return false;
    // Removing a point shifts those behind it: for 1 and 3, taking 1 first would turn 3 into 2.
    // The sort also brings equal indices together, which unique needs; with 3, 1, 3 the second 3
    // would otherwise remove the point that followed.
    std::sort (indices.begin(), indices.end(), std::greater<>());
    indices.erase (std::unique (indices.begin(), indices.end()), indices.end());
    for (const auto i : indices)
        if (i <= (std::size_t) std::numeric_limits<int>::max())
            engine->removeAutomatablePoint ((int) i, std::to_string (engineTrackId), c->parameterName, c->pluginName);
    reload (*c);
    vm.automationChangeTrigger = vm.automationChangeTrigger.get() + 1;
    return true;
}

bool AutomationLaneController::moveGroup (const std::vector<std::pair<std::size_t, AutomationPoint>>& moved)
{
    const auto c = curve();
    auto engine = bridge();
    if (! c || engine == nullptr || moved.empty())
        return false;
    const auto plan = AutomationCurve::planGroupMove (c->points, moved);
    // No removals means that the plan keeps the point order, so the points can be set where they
    // are.
    if (plan.removals.empty())
    {
        // The engine call stands before "&& all", so a refused point does not keep the later ones
        // from being sent; the other way round, the first false would skip the rest.
        bool all = true;
        for (const auto& [i, p] : plan.moves)
            all = engine->setAutomatablePointValue ((int) i, (float) p.time, (float) p.value, std::to_string (engineTrackId), c->parameterName,
                                                    c->pluginName)
                  && all;
        reload (*c);
        return all;
    }
    // The removals are finished before the first addition, because the plan's indices count the
    // points of the old curve and a point added in between could shift them.
    for (const auto i : plan.removals)
        engine->removeAutomatablePoint ((int) i, std::to_string (engineTrackId), c->parameterName, c->pluginName);
    bool all = true;
    for (const auto& p : plan.additions)
        all = engine->addAutomatablePoint ((float) p.time, (float) p.value, std::to_string (engineTrackId), c->parameterName, c->pluginName) && all;
    reload (*c);
    vm.automationChangeTrigger = vm.automationChangeTrigger.get() + 1;
    return all;
}

} // namespace korimbale
