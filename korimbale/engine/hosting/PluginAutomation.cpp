// Automation of plug-in parameters: the curve of a parameter named by track
// id, parameter name and plug-in name, its points, the Edit's write and read
// modes, and the documents of automatable parameters.
//
// Every point edit happens on the message thread, in the Edit's state; the
// audio thread reads each curve from an immutable copy that the parameter
// swaps in when its curve changes, so an edit made while the transport plays
// is heard from the next block on, whole, and never half-written.
#include "ZorviEngine.h"

#include "core/EngineInternals.h"
#include "core/EngineJson.h"
#include "core/EngineLog.h"
#include "editing/EngineHelpers.h"
#include "hosting/PluginTargets.h"

#include "daw/playback/TransportControl.h"
#include "daw/plugins/PluginCache.h"
#include "daw/plugins/Rack.h"

#include <cstdio>

namespace
{
using zorvi::ordered_json;

// Tells whether curve values need converting: a "Pitch Scale" curve stores 0 to 1, while
// getAutomationCurveData and setAutomatablePointValue speak to their callers in -24 to 24. The
// name is compared exactly here, on the parameter's own display name, so the case a caller typed
// makes no difference.
bool isPitchScale (daw::AutomatableParameter& p) { return p.getParameterName() == "Pitch Scale"; }

/** Whether editing this curve edits its "dry level" partner too: only a
    rack's wet gain, whose dry gain is its other half. A reverb's wet and dry
    levels are settings of their own. */
bool couplesDryLevel (daw::AutomatableParameter& p, const char* requestedName)
{
    // The text tested is the name the caller asked with, not the parameter's own, and contains()
    // minds case: a request has to spell "wet level" in lower case to reach the dry partner. A
    // parameter without a plug-in couples nothing, since a cast of a null pointer stays null.
    return zorvi::textOf (requestedName).contains ("wet level") && dynamic_cast<daw::RackInstance*> (p.getPlugin()) != nullptr;
}

// Builds the key of a plug-in in the parameter documents, as 'type-id', 'name', 'short name'. The
// id part keeps two instances of one plug-in apart; without it the second would overwrite the
// first under the same JSON key. The type-id text is also one of the forms
// GetAutomatableFromTrackId accepts as a plug-in name.
juce::String pluginKey (daw::Plugin& p)
{
    return "'" + p.getPluginType() + "-" + p.state.getProperty ("id").toString() + "', '" + p.getName() + "', '" + p.getShortName (999)
           + "'";
}

// Writes each documented parameter as [value as text, number of curve points], then calls itself
// for the plug-ins inside a rack, which nest as objects under their own keys. enabledOnly filters
// just those inner plug-ins; whether the plug-in passed in belongs in the document is for the
// caller to decide.
ordered_json fillPluginEntry (daw::Plugin& plugin, bool enabledOnly)
{
    // Made an object at once, so that a plug-in with no documented parameter is written as {} and
    // not as null.
    ordered_json entry = ordered_json::object();
    for (auto* p : plugin.getAutomatableParameters())
        if (p != nullptr && zorvi::isDocumentedParameter (plugin, *p))
            entry[p->getParameterName().toStdString()] = ordered_json::array ({ p->getCurrentValueAsString().toStdString(),
                                                                                p->getCurve().getNumPoints() });
    if (auto* rack = dynamic_cast<daw::RackInstance*> (&plugin))
        if (rack->type != nullptr)
            for (auto* inner : rack->type->getPlugins())
                if (inner != nullptr && (! enabledOnly || inner->isEnabled()))
                    entry[pluginKey (*inner).toStdString()] = fillPluginEntry (*inner, enabledOnly);
    return entry;
}
} // namespace

// The lookup behind the point methods below. Null stands for every kind of miss (no engine, Edit,
// track, plug-in or parameter), and callers turn it into false, 0 or "[]". Some callers run it
// while holding stateMutex, which is a plain std::mutex, so this method must not lock that mutex
// itself. The pointer answered is borrowed from the plug-in.
daw::AutomatableParameter* ZorviEngine::GetAutomatableFromTrackId (const char* trackId, const char* parameterName, const char* pluginName)
{
    auto* edit = getEdit();
    if (getEngine() == nullptr || edit == nullptr || zorvi::isEmptyText (trackId) || zorvi::isEmptyText (parameterName))
        return nullptr;
    const auto id = daw::EditItemID::fromString (zorvi::textOf (trackId));
    if (! id.isValid())
        return nullptr;
    auto* track = edit->findTrackForID (id);
    if (track == nullptr)
        return nullptr;

    const auto paramName = zorvi::textOf (parameterName);
    // The master's chain comes from the Edit and not from the track object, so the two cases need
    // different calls before the search can be the same for both.
    auto& list = track->isMasterTrack() ? daw::getMasterPluginList (*edit) : daw::getPluginList (*track);
    const auto plugins = list.getPlugins();
    auto paramOf = [&paramName] (daw::Plugin& p) -> daw::AutomatableParameter* {
        for (auto* param : p.getAutomatableParameters())
            if (param != nullptr && param->getParameterName().equalsIgnoreCase (paramName))
                return param;
        return nullptr;
    };

    // With a plug-in name, the first plug-in that matches by name, short name or type-id decides
    // the answer, even if it lacks the parameter. With two plug-ins of the same name on a track,
    // the name reaches the first one; the type-id form can pick the second.
    if (! zorvi::isEmptyText (pluginName))
    {
        const auto wanted = zorvi::textOf (pluginName);
        for (auto* p : plugins)
            if (p != nullptr
                && (p->getName().equalsIgnoreCase (wanted) || p->getShortName (999).equalsIgnoreCase (wanted)
                    || (p->getPluginType() + "-" + p->state.getProperty ("id").toString()).equalsIgnoreCase (wanted)))
                return paramOf (*p);
        // No fallback to the search over the whole chain: otherwise a mistyped plug-in name could
        // edit a parameter of the same name on a different plug-in.
        return nullptr;
    }
    // Without a plug-in name the order of the chain decides: the first plug-in that has such a
    // parameter wins.
    for (auto* p : plugins)
        if (p != nullptr)
            if (auto* param = paramOf (*p))
                return param;
    return nullptr;
}

// Answers a default position when there is no Edit or no transport, so callers can use the result
// without a check of their own.
daw::TimePosition ZorviEngine::transportPosition() const
{
    auto* edit = getEdit();
    auto* transport = edit != nullptr ? edit->getTransportControl() : nullptr;
    return transport != nullptr ? transport->getPosition() : daw::TimePosition();
}

// Brings the parameter's present value in line with its curve at the transport position after an
// edit, and delivers the change at once. The point editors call it with stateMutex held, so
// nothing that it triggers on the same thread may lock that mutex again.
void ZorviEngine::followCurveNow (daw::AutomatableParameter& param)
{
    param.updateToFollowCurve (transportPosition());
    param.dispatchPendingValueChange();
}

// Writes the curve as an array of [seconds, value, curve] points. A failed lookup answers "[]",
// the same text as a parameter without points; the log is what tells the two apart.
std::string ZorviEngine::getAutomationCurveData (const char* trackId, const char* parameterName, const char* pluginName)
{
    ZORVI_TRACE();
    if (getEngine() == nullptr || getEdit() == nullptr)
    {
        ZORVI_LOG ("getAutomationCurveData: Engine or edit not ready");
        return "[]";
    }
    if (zorvi::isEmptyText (trackId))
    {
        ZORVI_LOG ("getAutomationCurveData: Invalid track ID provided");
        return "[]";
    }
    if (zorvi::isEmptyText (parameterName))
    {
        ZORVI_LOG ("getAutomationCurveData: Invalid parameter name provided");
        return "[]";
    }
    auto* param = GetAutomatableFromTrackId (trackId, parameterName, pluginName);
    if (param == nullptr)
    {
        if (! zorvi::isEmptyText (pluginName))
            ZORVI_LOG ("getAutomationCurveData: Parameter '" << zorvi::textOf (parameterName) << "' not found in plugin '"
                                                             << zorvi::textOf (pluginName) << "' on track: " << zorvi::textOf (trackId));
        else
            ZORVI_LOG ("getAutomationCurveData: Parameter '" << zorvi::textOf (parameterName)
                                                             << "' not found on track: " << zorvi::textOf (trackId));
        return "[]";
    }
    // Pitch values are spread from 0..1 to -24..24 on the way out: a stored 0.5 is written as 0, a
    // stored 0.75 as 0.75 * 48 - 24 = 12. setAutomatablePointValue does the inverse, so the two
    // formulas have to change together.
    const bool pitch = isPitchScale (*param);
    ordered_json doc = ordered_json::array();
    for (auto& p : param->getCurve().getPoints())
        doc.push_back (ordered_json::array (
            { p.time.inSeconds(), (double) (pitch ? p.value * 48.0f - 24.0f : p.value), (double) p.curve }));
    return zorvi::writeJson (doc, zorvi::documentDigits);
}

// Adds a point at a time in seconds. The value goes into the curve just as it is passed, in the
// curve's own units, with a curve of 0.
bool ZorviEngine::addAutomatablePoint (float time, float value, const char* trackId, const char* parameterName, const char* pluginName)
{
    ZORVI_TRACE();
    auto* param = GetAutomatableFromTrackId (trackId, parameterName, pluginName);
    // The finite tests are needed beside the sign test: a NaN compares false with 0, so "time < 0"
    // alone would let it into the curve.
    if (param == nullptr || ! zorvi::isFiniteNumber (time) || ! zorvi::isFiniteNumber (value) || time < 0.0f)
        return false;
    const std::lock_guard<std::mutex> lock (stateMutex);
    param->getCurve().addPoint (daw::TimePosition::fromSeconds (time), value, 0.0f);
    followCurveNow (*param);
    return true;
}

// Adds the point where the transport stands. The position is read once for the point and again by
// followCurveNow, so during playback the second reading can lie a little later than the point.
bool ZorviEngine::addAutomatablePointCurrent (float value, const char* trackId, const char* parameterName, const char* pluginName)
{
    ZORVI_TRACE();
    auto* param = GetAutomatableFromTrackId (trackId, parameterName, pluginName);
    if (param == nullptr || ! zorvi::isFiniteNumber (value))
        return false;
    const std::lock_guard<std::mutex> lock (stateMutex);
    param->getCurve().addPoint (transportPosition(), value, 0.0f);
    followCurveNow (*param);
    // Set last, after the parameter has followed the curve, so that it ends on the requested value
    // itself and not on what the curve gives at the later reading. The notification is
    // synchronous, so listeners run before this method returns and while the lock is held.
    param->setParameter (value, juce::sendNotificationSync);
    return true;
}

bool ZorviEngine::removeAutomatablePoint (int index, const char* trackId, const char* parameterName, const char* pluginName)
{
    ZORVI_TRACE();
    auto* param = GetAutomatableFromTrackId (trackId, parameterName, pluginName);
    if (param == nullptr)
        return false;
    const std::lock_guard<std::mutex> lock (stateMutex);
    // An index the curve does not have removes nothing, so it is no success.
    if (! juce::isPositiveAndBelow (index, param->getCurve().getNumPoints()))
        return false;
    // The points behind the removed one move down by one, so an index a caller kept from before
    // may now name a different point.
    param->getCurve().removePoint (index);
    return true;
}

// Answers 0 for a parameter that is not found as well as for one with an empty curve.
int ZorviEngine::getAutomatablePointCount (const char* trackId, const char* parameterName, const char* pluginName)
{
    ZORVI_TRACE();
    auto* param = GetAutomatableFromTrackId (trackId, parameterName, pluginName);
    return param != nullptr ? param->getCurve().getNumPoints() : 0;
}

bool ZorviEngine::clearAutomatablePoints (const char* trackId, const char* parameterName, const char* pluginName)
{
    ZORVI_TRACE();
    auto* param = GetAutomatableFromTrackId (trackId, parameterName, pluginName);
    if (param == nullptr)
        return false;
    // The same lock as every other curve writer.
    const std::lock_guard<std::mutex> lock (stateMutex);
    param->getCurve().clear();
    // A rack's wet and dry curves are cleared as a pair. Clearing the wet one alone would leave
    // the dry gain still following its old points.
    if (couplesDryLevel (*param, parameterName))
        if (auto* dry = GetAutomatableFromTrackId (trackId, "dry level", pluginName))
            dry->getCurve().clear();
    return true;
}

// Gives one point a new time, in seconds, and a new value. For a rack's wet level the same index
// of the dry curve is changed too, which relies on both curves holding their points in the same
// order.
bool ZorviEngine::setAutomatablePointValue (int index, float time, float value, const char* trackId, const char* parameterName,
                                            const char* pluginName)
{
    ZORVI_TRACE();
    auto* param = GetAutomatableFromTrackId (trackId, parameterName, pluginName);
    if (param == nullptr || ! zorvi::isFiniteNumber (time) || ! zorvi::isFiniteNumber (value) || time < 0.0f)
        return false;
    const std::lock_guard<std::mutex> lock (stateMutex);
    auto movePoint = [&] (daw::AutomatableParameter& p, float stored) {
        auto& curve = p.getCurve();
        // Checked for each curve separately, since the dry curve may have fewer points than the
        // wet one; a curve without this index is left as it is.
        if (! juce::isPositiveAndBelow (index, curve.getNumPoints()))
            return;
        // A point moved past a neighbour changes its place in the curve, which is why movePoint
        // answers the new index. Writing the value at the old index could change that neighbour
        // instead.
        const int moved = curve.movePoint (index, daw::TimePosition::fromSeconds (time));
        curve.setPointValue (moved, stored);
        followCurveNow (p);
    };
    // Only pitch is converted, from -24..24 to the stored 0..1: a value of 12 becomes (12 + 24) /
    // 48 = 0.75.
    movePoint (*param, isPitchScale (*param) ? (value + 24.0f) / 48.0f : value);
    // The dry gain is stored as the complement of the wet one: a wet value of 0.3 puts the dry
    // point at 0.7, at the same time.
    if (couplesDryLevel (*param, parameterName))
        if (auto* dry = GetAutomatableFromTrackId (trackId, "dry level", pluginName))
            movePoint (*dry, 1.0f - value);
    return true;
}

// An index outside the curve answers the parameter's present value, so a parameter without
// automation still gives something to show. A point's value is answered as stored, with no pitch
// conversion; an unknown parameter gives 0.
float ZorviEngine::getAutomatablePointValue (int index, const char* trackId, const char* parameterName, const char* pluginName)
{
    ZORVI_TRACE();
    auto* param = GetAutomatableFromTrackId (trackId, parameterName, pluginName);
    if (param == nullptr)
        return 0.0f;
    auto& curve = param->getCurve();
    return juce::isPositiveAndBelow (index, curve.getNumPoints()) ? curve.getPoint (index).value : param->getCurrentValue();
}

// Moves a point to a position given in beats and leaves its value alone.
bool ZorviEngine::setAutomatablePointOffset (int index, float beats, const char* trackId, const char* parameterName, const char* pluginName)
{
    ZORVI_TRACE();
    auto* param = GetAutomatableFromTrackId (trackId, parameterName, pluginName);
    if (param == nullptr || ! zorvi::isFiniteNumber (beats) || beats < 0.0f)
        return false;
    const std::lock_guard<std::mutex> lock (stateMutex);
    auto& curve = param->getCurve();
    if (juce::isPositiveAndBelow (index, curve.getNumPoints()))
    {
        // The tempo sequence turns beats into time: at a steady 120 beats per minute, beat 4 lands
        // at 2 seconds. The Edit needs no null check here, since the lookup above finds a
        // parameter only when there is one.
        curve.movePoint (index, getEdit()->getTempoSequence().toTime (daw::BeatPosition::fromBeats (beats)));
        followCurveNow (*param);
    }
    return true;
}

// Answers seconds, unlike setAutomatablePointOffset, which takes beats. 0 can mean a point at the
// start, a missing index or an unknown parameter.
float ZorviEngine::getAutomatablePointOffset (int index, const char* trackId, const char* parameterName, const char* pluginName)
{
    ZORVI_TRACE();
    auto* param = GetAutomatableFromTrackId (trackId, parameterName, pluginName);
    if (param == nullptr)
        return 0.0f;
    auto& curve = param->getCurve();
    return juce::isPositiveAndBelow (index, curve.getNumPoints()) ? (float) curve.getPoint (index).time.inSeconds() : 0.0f;
}

// Searches all the Edit's parameters instead of one chain, and compares both names exactly, where
// GetAutomatableFromTrackId ignores case. Parameters without points are passed over before
// anything else is asked of them.
void ZorviEngine::clearAutomationDataForParameter (const char* parameterName, const char* pluginName, int index)
{
    ZORVI_TRACE();
    auto* edit = getEdit();
    if (edit == nullptr)
        return;
    const auto paramName = zorvi::textOf (parameterName);
    const auto plugName = zorvi::textOf (pluginName);
    const std::lock_guard<std::mutex> lock (stateMutex);
    for (auto* param : daw::getAllAutomatableParameters (*edit, true))
    {
        if (param == nullptr || ! param->hasAutomationPoints() || param->getParameterName() != paramName)
            continue;
        auto* track = param->getTrack();
        auto* plugin = param->getPlugin();
        if (track == nullptr || track->getIndexInEditTrackList() != index || plugin == nullptr || plugin->getName() != plugName)
            continue;
        param->getCurve().clear();
        // Runs with stateMutex held, so clearAutomationDataFromFilter must not lock it: a second
        // lock of a std::mutex on the same thread does not work.
        clearAutomationDataFromFilter (plugName, index);
    }
}

// Finds a plug-in by its exact name on the master (-1) or on a stem track (0 to 3, in the order of
// the table), and clears the "Pan" curve of each volume and pan plug-in inside it. Any other index
// finds nothing. The caller must hold stateMutex.
void ZorviEngine::clearAutomationDataFromFilter (const juce::String& pluginName, int stemIndex)
{
    auto* edit = getEdit();
    if (edit == nullptr)
        return;
    static const char* const stems[] = { "vocals", "music", "drums", "bass" };
    daw::Plugin* found = nullptr;
    if (stemIndex == -1)
    {
        for (auto* p : daw::getMasterPluginList (*edit).getPlugins())
            if (p != nullptr && p->getName() == pluginName)
            {
                found = p;
                break;
            }
    }
    else if (stemIndex >= 0 && stemIndex <= 3)
    {
        if (auto* track = GetAudioTrackFrom (stems[stemIndex]))
            for (auto* p : daw::getPluginList (*track).getPlugins())
                if (p != nullptr && p->getName() == pluginName)
                {
                    found = p;
                    break;
                }
    }
    // A plug-in that was not found is still null here, and the cast keeps it null, so that case
    // ends without a check of its own. A plug-in that is no rack ends the same way.
    if (auto* rack = dynamic_cast<daw::RackInstance*> (found))
        if (rack->type != nullptr)
            for (auto* inner : rack->type->getPlugins())
                if (inner != nullptr && inner->getName() == "Volume & Pan Plugin")
                    if (auto* pan = EngineHelpers::getAutomatableParameterFromName (inner, "Pan"))
                        pan->getCurve().clear();
}

// Without an Edit neither automation mode counts as on: this method and isReadingAutomation answer
// false, and the two methods that change a mode do nothing.
bool ZorviEngine::isWritingAutomation()
{
    ZORVI_TRACE();
    return getEdit() != nullptr && getEdit()->getAutomationRecordManager().isWritingAutomation();
}

void ZorviEngine::toggleWriteAutomationMode()
{
    ZORVI_TRACE();
    if (auto* edit = getEdit())
        edit->getAutomationRecordManager().toggleWriteAutomationMode();
}

bool ZorviEngine::isReadingAutomation()
{
    ZORVI_TRACE();
    return getEdit() != nullptr && getEdit()->getAutomationRecordManager().isReadingAutomation();
}

void ZorviEngine::setReadingAutomation (bool reading)
{
    ZORVI_TRACE();
    if (auto* edit = getEdit())
        edit->getAutomationRecordManager().setReadingAutomation (reading);
}

// Builds one object with "mix" first and then the stems, in the order of the loop, which
// ordered_json keeps in the text. "mix" is present even when the master has no plug-ins, while a
// stem whose track does not exist is left out.
std::string ZorviEngine::getAutomatableParameters (bool enabledOnly)
{
    ZORVI_TRACE();
    auto* edit = getEdit();
    if (edit == nullptr)
        return "{}";
    ordered_json tree = ordered_json::object();
    tree["mix"] = ordered_json::object();
    for (auto* p : daw::getMasterPluginList (*edit).getPlugins())
        if (p != nullptr)
            tree["mix"][pluginKey (*p).toStdString()] = fillPluginEntry (*p, enabledOnly);
    for (auto* stem : { "vocals", "music", "drums", "bass" })
    {
        auto* track = GetAudioTrackFrom (stem);
        if (track == nullptr)
            continue;
        tree[stem] = ordered_json::object();
        for (auto* p : daw::getPluginList (*track).getPlugins())
            if (p != nullptr && (! enabledOnly || p->isEnabled()))
                tree[stem][pluginKey (*p).toStdString()] = fillPluginEntry (*p, enabledOnly);
    }
    return zorvi::writeJson (tree, zorvi::documentDigits);
}

// Answers the parameters of the first plug-in whose short name is exactly the one given, as
// "name:lowest:highest:id," one after another, for example "Level:0.000000:1.000000:level,". The
// last entry keeps its comma. Empty text means no such plug-in, no parameters or no Edit.
std::string ZorviEngine::getAutomatableParametersForEffect (const char* effectName)
{
    ZORVI_TRACE();
    auto* edit = getEdit();
    if (edit == nullptr)
        return {};
    const auto wanted = zorvi::textOf (effectName);
    for (auto* p : daw::getAllPlugins (*edit, true))
    {
        if (p == nullptr || p->getShortName (1) != wanted)
            continue;
        std::string text;
        for (auto* param : p->getAutomatableParameters())
        {
            if (param == nullptr)
                continue;
            const auto range = param->getValueRange();
            char numbers[96];
            // The upper bound is never written below the lower one, even if the range came
            // reversed. snprintf stops at the end of the buffer.
            std::snprintf (numbers, sizeof (numbers), ":%f:%f:", (double) range.start, (double) std::max (range.start, range.end));
            text += param->getParameterName().toStdString() + numbers + param->paramID.toStdString() + ",";
        }
        return text;
    }
    return {};
}

// Answers seconds, whereas setCurentTimelineValue takes beats; 0 without an Edit.
float ZorviEngine::getCurentTimelineValue()
{
    ZORVI_TRACE();
    return getEdit() != nullptr ? (float) transportPosition().inSeconds() : 0.0f;
}

void ZorviEngine::setCurentTimelineValue (float beats)
{
    ZORVI_TRACE();
    auto* edit = getEdit();
    if (edit == nullptr || edit->getTransportControl() == nullptr || ! zorvi::isFiniteNumber (beats) || beats < 0.0f)
        return;
    // Beats become time through the tempo sequence, so the same beat lands elsewhere once the
    // tempo changes: beat 8 is 4 seconds at 120 beats per minute and 8 seconds at 60.
    edit->getTransportControl()->setPosition (edit->getTempoSequence().toTime (daw::BeatPosition::fromBeats (beats)));
}
