// Filter racks made from rack data and addressed by path ("vocals/Echo"),
// the pitch of a track's pitch shifter, and the volume and filter values of
// the mix-state documents.
#include "ZorviEngine.h"

#include "core/EngineInternals.h"
#include "core/EngineLog.h"
#include "editing/EngineHelpers.h"
#include "hosting/MixValues.h"

#include "daw/model/XmlNames.h"
#include "daw/plugins/AutomatableParameter.h"
#include "daw/plugins/BuiltInEffects.h"
#include "daw/plugins/DefaultPlugins.h"
#include "daw/plugins/PluginCache.h"
#include "daw/plugins/PluginList.h"
#include "daw/plugins/Rack.h"
#include "daw/model/XmlReader.h"

namespace
{
// Empty parts are dropped, so "vocals/Echo" and "/vocals//Echo/" both give two parts. enableFilter
// relies on the count being exactly two: the track, then the filter.
juce::StringArray pathComponents (const char* path)
{
    juce::StringArray parts;
    parts.addTokens (zorvi::textOf (path), "/", {});
    parts.removeEmptyStrings (false);
    return parts;
}
} // namespace

namespace zorvi
{
// Turns a stem index into the path form the filter methods take. Negative indexes mean the master,
// named "mix"; 0 to 3 are shifted by one past it, so 1 gives "music". Larger ones are held at the
// last row: 7 gives "bass".
juce::String filterPathFor (int stemIndex, const char* filterName)
{
    static const char* const rows[] = { "mix", "vocals", "music", "drums", "bass" };
    const int row = stemIndex < 0 ? 0 : std::min (stemIndex + 1, 4);
    return juce::String (rows[row]) + "/" + textOf (filterName);
}

// Gives each point as a pair of time and value, with the time as a fraction of the Edit's length:
// a point at 30 s in an Edit of 120 s has time 0.25. The fractions therefore change when the
// Edit's length does, even if the curve does not.
ordered_json getAutomationPoints (daw::Edit& edit, daw::AutomatableParameter& param)
{
    daw::AutomatableParameter::Ptr hold (&param);
    ordered_json points = ordered_json::array();
    const double length = edit.getLength().inSeconds();
    // Written as a negated comparison so that NaN is caught along with zero. The length is the
    // divisor below, so an empty Edit has to return before the loop.
    if (! (length > 0.0))
        return points;
    auto& curve = param.getCurve();
    // The region ends at the Edit's length, so points beyond it are left out and no fraction is
    // reported above 1.
    for (int index : curve.getPointsInRegion (daw::TimeRange (daw::TimePosition(), daw::TimePosition::fromSeconds (length))))
    {
        const auto p = curve.getPoint (index);
        points.push_back ({ p.time.inSeconds() / length, (double) p.value });
    }
    return points;
}

// The value is the fader's slider position, not a gain in decibels. A missing Edit, track or
// volume plug-in gives an empty object, so a reader must expect both keys to be absent.
ordered_json getAppliedVolume (daw::Edit* edit, daw::AudioTrack* track)
{
    ordered_json applied = ordered_json::object();
    if (edit == nullptr || track == nullptr)
        return applied;
    auto* volume = daw::getVolumePlugin (*track);
    if (volume == nullptr)
        return applied;
    applied["value"] = (double) volume->getSliderPos();
    applied["automation"] = volume->volParam != nullptr ? getAutomationPoints (*edit, *volume->volParam) : ordered_json::array();
    return applied;
}

ordered_json getAppliedFilters (daw::Edit* edit, int stemIndex, daw::AudioTrack* track)
{
    ordered_json filters = ordered_json::array();
    // The master is read from the Edit and needs no track. For other indexes the track is
    // dereferenced below, so it has to be there.
    if (edit == nullptr || (stemIndex != -1 && track == nullptr))
        return filters;
    auto& list = stemIndex == -1 ? daw::getMasterPluginList (*edit) : daw::getPluginList (*track);
    // Disabled racks are listed as well, and the entry does not tell them apart; isEnabledFilter
    // answers that.
    for (auto* rack : list.getPluginsOfType<daw::RackInstance>())
    {
        ordered_json wetDry;
        // A rack without a wet gain reports 0 and no points, so each entry has the same shape.
        wetDry["value"] = rack->wetGain != nullptr ? (double) rack->wetGain->getCurrentValue() : 0.0;
        wetDry["automation"] = rack->wetGain != nullptr ? getAutomationPoints (*edit, *rack->wetGain) : ordered_json::array();
        ordered_json entry;
        entry["name"] = (rack->type != nullptr ? rack->type->getName() : juce::String()).toStdString();
        entry["wet-dry"] = std::move (wetDry);
        filters.push_back (std::move (entry));
    }
    return filters;
}
} // namespace zorvi

//==============================================================================
void ZorviEngine::removeFilter (const char* path)
{
    ZORVI_TRACE();
    ZORVI_LOG (zorvi::textOf (path));
    if (getEdit() == nullptr)
        return;
    // The counted pointer keeps the rack alive while it is taken from its parent. The cast leaves
    // plug-ins that are not racks alone, so a path that leads to one removes nothing.
    daw::Plugin::Ptr rack (dynamic_cast<daw::RackInstance*> (GetPluginFromPath (path)));
    if (rack == nullptr)
        return;
    rack->removeFromParent();
    // Cleared once the rack is gone, so that the next lookup of this path searches again instead
    // of finding the removed rack. disableFilter needs no such step, because its rack stays in
    // place.
    clearPluginPathCaches();
}

void ZorviEngine::enableFilter (const char* path, const char* data)
{
    ZORVI_TRACE();
    ZORVI_LOG (zorvi::textOf (path));
    auto* edit = getEdit();
    if (edit == nullptr)
        return;
    const auto parts = pathComponents (path);
    if (parts.size() != 2)
        return;
    // A filter that is already there is just switched on again: data is not read, and the mix and
    // settings stay as they were. The data matters when the path finds nothing.
    if (auto* existing = GetPluginFromPath (path))
    {
        existing->setEnabled (true);
        return;
    }
    auto rack = createAndInsertFilter (parts[1].toRawUTF8(), data);
    if (rack == nullptr)
        return;
    auto* track = GetTrackFromPath (path);
    ZORVI_LOG ("track: " << (juce::int64) (track != nullptr ? track->itemID.getRawID() : 0));
    // A rack that goes nowhere takes its new rack type with it: sessions
    // don't collect rack types that no filter uses.
    auto dropRackType = [edit, &rack] {
        if (auto* instance = dynamic_cast<daw::RackInstance*> (rack.get()))
            daw::getPluginCache (*edit).getRackList().removeRackType (instance->type);
    };
    if (track == nullptr)
    {
        dropRackType();
        return;
    }
    // The master's plug-ins are kept in a list of the Edit's own, so the master track must not be
    // treated like the others here.
    auto& list = track == edit->getMasterTrack() ? daw::getMasterPluginList (*edit) : daw::getPluginList (*track);
    if (! list.canInsertPlugin())
    {
        ZORVI_LOG ((track == edit->getMasterTrack() ? "can't insert filter on master" : "can't insert filter on track"));
        dropRackType();
        return;
    }
    // The rack goes to the end of the list. A null result means the list refused it after all, and
    // the new rack type is dropped as in the other failures.
    if (list.insertPlugin (rack, list.size(), nullptr) == nullptr)
        dropRackType();
}

// Adds a rack type to the Edit and returns an instance of it that is not on any track yet;
// enableFilter does the placing. Whoever calls this must therefore place the rack or remove its
// type again.
daw::Plugin::Ptr ZorviEngine::createAndInsertFilter (const char* name, const char* data)
{
    ZORVI_TRACE();
    const auto filterName = zorvi::textOf (name);
    ZORVI_LOG (filterName);
    auto* edit = getEdit();
    if (edit == nullptr)
        return {};
    const auto text = zorvi::textOf (data);
    // Rack data comes from outside the session: read within limits, never
    // with a document type (entity definitions could expand without bound).
    juce::String readError;
    const auto tree = daw::readXmlAsValueTree (text, readError);
    if (! tree.isValid())
    {
        // Decides just the wording of the log message; JSON is refused like other unreadable data.
        const bool isJson = nlohmann::json::accept (text.toStdString());
        ZORVI_LOG ((isJson ? "json is not supported yet" : "Invalid preset data"));
        return {};
    }
    // The rack is looked for among the root's direct children, so data whose root is itself the
    // RACK element is refused.
    const auto rackState = tree.getChildWithName ("RACK");
    if (! rackState.isValid())
    {
        ZORVI_LOG ("Invalid rack ValueTree");
        return {};
    }
    // The rack joins the saved session as it is: the lenient reader takes
    // names ("1st", "-x") that are no XML names, and a session holding one
    // no longer opens.
    if (! daw::hasOnlyXmlNames (rackState))
    {
        ZORVI_LOG ("Invalid rack ValueTree: a name in the rack data can't be saved in a session");
        return {};
    }
    auto& cache = daw::getPluginCache (*edit);
    auto type = cache.getRackList().addRackTypeFrom (rackState);
    if (type == nullptr)
    {
        ZORVI_LOG ("Invalid rack ValueTree");
        return {};
    }
    ZORVI_LOG ("Rack type added successfully: " << type->getName());
    auto instanceState = daw::RackInstance::create (*type);
    // The id ties the instance to the type just added, so it must be in the state before the
    // plug-in is created from it. With a null undo manager, setting it makes no undo step.
    instanceState.setProperty ("rackType", type->rackID.toString(), nullptr);
    daw::Plugin::Ptr plugin = cache.createNewPlugin (instanceState);
    auto* rack = dynamic_cast<daw::RackInstance*> (plugin.get());
    if (rack == nullptr)
        return {};
    // The type takes the filter's name from the path, replacing the one in the rack data.
    // getAppliedFilters reports this name.
    type->setName (filterName);
    // A new filter starts at three quarters wet and one quarter dry. The two add up to 1, the
    // relation setFilterMix keeps later.
    if (rack->wetGain != nullptr)
        rack->wetGain->setParameter (0.75f, juce::sendNotificationSync);
    if (rack->dryGain != nullptr)
        rack->dryGain->setParameter (0.25f, juce::sendNotificationSync);
    rack->setEnabled (true);
    return plugin;
}

float ZorviEngine::getPitchValue (const char* trackId)
{
    ZORVI_TRACE();
    auto* track = lookupAudioTrack (trackId, "getPitchValue: ");
    if (track == nullptr)
        return 0.0f;
    auto* shifter = daw::getPluginList (*track).findFirstPluginOfType<daw::PitchShiftPlugin>();
    // The name is looked up in its translated form, as setPitchValue does; the two have to agree,
    // or one would miss the parameter the other finds. A result of 0 can mean no shift or no pitch
    // shifter.
    auto* semitones = EngineHelpers::getAutomatableParameterFromName (shifter, juce::translate ("Semitones").toRawUTF8());
    return semitones != nullptr ? semitones->getCurrentValue() : 0.0f;
}

//==============================================================================
// Stem effects: plug-ins inside the first rack of a stem track or the master.
daw::PluginList* ZorviEngine::stemEffectList (int stemIndex)
{
    static const char* const stems[] = { "vocals", "music", "drums", "bass" };
    auto* edit = getEdit();
    if (edit == nullptr)
        return nullptr;
    // Just -1 means the master here, and indexes outside -1 to 3 give no list. filterPathFor is
    // looser: index 5 reaches the bass filters there, but no effect here.
    if (stemIndex == -1)
        return &daw::getMasterPluginList (*edit);
    if (stemIndex < 0 || stemIndex > 3)
        return nullptr;
    auto* track = GetAudioTrackFrom (stems[stemIndex]);
    return track != nullptr ? &daw::getPluginList (*track) : nullptr;
}

daw::RackType* ZorviEngine::stemEffectRack (int stemIndex)
{
    auto* list = stemEffectList (stemIndex);
    if (list == nullptr)
        return nullptr;
    // Effects in a second or later rack of the same list are out of reach for the stem effect
    // methods.
    auto* rack = list->findFirstPluginOfType<daw::RackInstance>();
    return rack != nullptr ? rack->type.get() : nullptr;
}

daw::Plugin::Ptr ZorviEngine::findStemEffect (int stemIndex, const char* effectName)
{
    // A counted pointer, so the rack type outlives the search even though stemEffectRack returns a
    // plain one.
    daw::RackType::Ptr rack = stemEffectRack (stemIndex);
    if (rack == nullptr)
        return {};
    const auto wanted = zorvi::textOf (effectName);
    // The short name must match exactly, letter case included. If two plug-ins share it, the first
    // one in the rack is the one that is switched and read.
    for (auto* p : rack->getPlugins())
        if (p != nullptr && p->getShortName (1) == wanted)
            return p;
    return {};
}

void ZorviEngine::setStemEffectEnabled (int stemIndex, const char* effectName, bool enabled)
{
    auto effect = findStemEffect (stemIndex, effectName);
    if (effect == nullptr)
        return;
    effect->setEnabled (enabled);
    // The log numbers the master 0 and the stems from 1, so stem index 0 appears as Track 1.
    ZORVI_LOG (effect->getName() << "  Track " << (stemIndex == -1 ? 0 : stemIndex + 1));
}

void ZorviEngine::enableEffect (int stemIndex, const char* effectName)
{
    ZORVI_TRACE();
    setStemEffectEnabled (stemIndex, effectName, true);
}

void ZorviEngine::disableEffect (int stemIndex, const char* effectName)
{
    ZORVI_TRACE();
    setStemEffectEnabled (stemIndex, effectName, false);
}

bool ZorviEngine::isEnabledEffect (int stemIndex, const char* effectName)
{
    ZORVI_TRACE();
    // The state of the effect enableEffect would switch; false when there is none.
    auto effect = findStemEffect (stemIndex, effectName);
    return effect != nullptr && effect->isEnabled();
}

//==============================================================================
// Parameter values by stem index and by track id.
std::string ZorviEngine::stemTrackIdText (int stemIndex)
{
    auto* edit = getEdit();
    if (getEngine() == nullptr || edit == nullptr)
        return {};
    if (stemIndex < 0)
        return edit->getMasterTrack() != nullptr ? zorvi::idText (*edit->getMasterTrack()) : std::string();
    const auto tracks = daw::getAudioTracks (*edit);
    // Stems are found by position here, not by name as in stemEffectList. Index 5 is held at 3,
    // and with an offset of 2 that is the audio track at position 5. The range test below covers
    // Edits with fewer tracks.
    const int position = std::min (stemIndex, 3) + stemState.stemTrackOffset;
    return juce::isPositiveAndBelow (position, tracks.size()) ? zorvi::idText (*tracks[position]) : std::string();
}

namespace
{
/** The parameter of that display name (any letter case) of a stem effect. */
daw::AutomatableParameter* parameterOf (daw::Plugin* effect, const char* parameterName)
{
    if (effect == nullptr)
        return nullptr;
    const auto wanted = zorvi::textOf (parameterName);
    for (auto* p : effect->getAutomatableParameters())
        if (p != nullptr && p->getParameterName().equalsIgnoreCase (wanted))
            return p;
    return nullptr;
}
} // namespace

// An effect is looked for on the stem's track first, then inside the stem's
// effect rack, where enableEffect finds it.
float ZorviEngine::getAutomatableParameterValue (int stemIndex, const char* effectName, const char* parameterName)
{
    ZORVI_TRACE();
    const auto id = stemTrackIdText (stemIndex);
    if (id.empty())
        return 0.0f;
    // The track is probed first, so an effect there wins over one of the same name in the rack. If
    // neither has it, the call below searches the track again and gives 0. That overload takes the
    // parameter name before the plug-in name, the reverse of this one.
    if (GetAutomatableFromTrackId (id.c_str(), parameterName, effectName) == nullptr)
        if (auto* inRack = parameterOf (findStemEffect (stemIndex, effectName).get(), parameterName))
            return inRack->getCurrentValue();
    return getAutomatableParameterValue (id.c_str(), parameterName, effectName);
}

void ZorviEngine::setAutomatableParameterValue (int stemIndex, float value, const char* effectName, const char* parameterName)
{
    ZORVI_TRACE();
    const auto id = stemTrackIdText (stemIndex);
    if (id.empty())
        return;
    if (GetAutomatableFromTrackId (id.c_str(), parameterName, effectName) == nullptr)
        if (auto* inRack = parameterOf (findStemEffect (stemIndex, effectName).get(), parameterName))
        {
            // A value that is not finite is dropped, and the method still returns: the effect was
            // found in the rack, so the track has nothing to set.
            if (zorvi::isFiniteNumber (value))
                inRack->setParameter (value, juce::sendNotificationSync);
            return;
        }
    setAutomatableParameterValue (value, id.c_str(), parameterName, effectName);
}

float ZorviEngine::getAutomatableParameterValue (const char* trackId, const char* parameterName, const char* pluginName)
{
    ZORVI_TRACE();
    auto* param = GetAutomatableFromTrackId (trackId, parameterName, pluginName);
    // 0 is both a possible value and the answer for a missing parameter, so callers can't tell the
    // two apart.
    return param != nullptr ? param->getCurrentValue() : 0.0f;
}

bool ZorviEngine::setAutomatableParameterValue (float value, const char* trackId, const char* parameterName, const char* pluginName)
{
    ZORVI_TRACE();
    auto* param = GetAutomatableFromTrackId (trackId, parameterName, pluginName);
    if (param == nullptr || ! zorvi::isFiniteNumber (value))
        return false;
    param->setParameter (value, juce::sendNotificationSync);
    return true;
}

void ZorviEngine::setCachedParameterValue (int stemIndex, float value, const char* effectName, const char* parameterName)
{
    ZORVI_TRACE();
    // The plain plug-in pointers collected below belong to the rack, so the rack is held until the
    // helper has finished with them.
    daw::RackType::Ptr rack = stemEffectRack (stemIndex);
    if (rack == nullptr)
        return;
    juce::Array<daw::Plugin*> plugins;
    for (auto* p : rack->getPlugins())
        plugins.add (p);
    EngineHelpers::handleSetCachedParameterValue (plugins, value, effectName, parameterName);
}

float ZorviEngine::getCachedParameterValue (int stemIndex, const char* effectName, const char* parameterName)
{
    ZORVI_TRACE();
    daw::RackType::Ptr rack = stemEffectRack (stemIndex);
    if (rack == nullptr)
        return 0.0f;
    juce::Array<daw::Plugin*> plugins;
    for (auto* p : rack->getPlugins())
        plugins.add (p);
    return EngineHelpers::handleGetCachedParameterValue (plugins, effectName, parameterName);
}

//==============================================================================
// Filter racks by path and by stem index.
void ZorviEngine::disableFilter (const char* path)
{
    ZORVI_TRACE();
    ZORVI_LOG (zorvi::textOf (path));
    if (getEdit() == nullptr)
        return;
    // A disabled filter is switched off, not thrown away: its settings and
    // automation stay for the next enableFilter.
    if (auto* rack = dynamic_cast<daw::RackInstance*> (GetPluginFromPath (path)))
        rack->setEnabled (false);
}

void ZorviEngine::disableFilter (int stemIndex, const char* name)
{
    ZORVI_TRACE();
    // The temporary string lives until the end of this statement, so the pointer into it is valid
    // for the whole call. Storing the pointer in a variable first would leave it dangling.
    disableFilter (zorvi::filterPathFor (stemIndex, name).toRawUTF8());
}

bool ZorviEngine::isEnabledFilter (const char* path)
{
    ZORVI_TRACE();
    ZORVI_LOG (zorvi::textOf (path));
    if (getEdit() == nullptr)
        return false;
    // Any plug-in the path leads to counts here, while disableFilter acts on racks alone.
    auto* plugin = GetPluginFromPath (path);
    return plugin != nullptr && plugin->isEnabled();
}

bool ZorviEngine::isEnabledFilter (int stemIndex, const char* name)
{
    ZORVI_TRACE();
    return isEnabledFilter (zorvi::filterPathFor (stemIndex, name).toRawUTF8());
}

float ZorviEngine::getFilterMix (const char* path)
{
    ZORVI_TRACE();
    if (getEdit() == nullptr)
        return 0.0f;
    auto* rack = dynamic_cast<daw::RackInstance*> (GetPluginFromPath (path));
    return rack != nullptr && rack->wetGain != nullptr ? rack->wetGain->getCurrentValue() : 0.0f;
}

float ZorviEngine::getFilterMix (int stemIndex, const char* name)
{
    ZORVI_TRACE();
    return getFilterMix (zorvi::filterPathFor (stemIndex, name).toRawUTF8());
}

void ZorviEngine::setFilterMix (float wet, const char* path)
{
    ZORVI_TRACE();
    auto* edit = getEdit();
    if (edit == nullptr || ! zorvi::isFiniteNumber (wet))
        return;
    auto* rack = dynamic_cast<daw::RackInstance*> (GetPluginFromPath (path));
    // Both gains are needed, because moving one without the other would break the balance between
    // them.
    if (rack == nullptr || rack->wetGain == nullptr || rack->dryGain == nullptr)
        return;
    // Held between 0 and 1 so that the dry part can't become negative: 1.3 is taken as fully wet,
    // and 0.3 leaves 0.7 dry.
    wet = juce::jlimit (0.0f, 1.0f, wet);
    const float dry = 1.0f - wet;
    ZORVI_LOG ("dryGain: " << dry << " wetGain: " << wet);
    // While automation is being written, the mix becomes points on the two curves; setting the
    // parameters directly is for the other case.
    if (edit->getAutomationRecordManager().isWritingAutomation())
    {
        // The same lock as every other curve writer.
        const std::lock_guard<std::mutex> lock (stateMutex);
        // Read once, so that both points lie at the same time and the two gains still add up to 1
        // there. Both curves get their point before either parameter is made to follow.
        const auto now = transportPosition();
        rack->dryGain->getCurve().addPoint (now, dry, 0.0f);
        rack->wetGain->getCurve().addPoint (now, wet, 0.0f);
        followCurveNow (*rack->dryGain);
        followCurveNow (*rack->wetGain);
        return;
    }
    rack->dryGain->setParameter (dry, juce::sendNotificationSync);
    rack->wetGain->setParameter (wet, juce::sendNotificationSync);
}

void ZorviEngine::setFilterMix (int stemIndex, const char* name, float wet)
{
    ZORVI_TRACE();
    setFilterMix (wet, zorvi::filterPathFor (stemIndex, name).toRawUTF8());
}

//==============================================================================
void ZorviEngine::setPitchValue (const char* trackId, float semitones)
{
    ZORVI_TRACE();
    auto* track = lookupAudioTrack (trackId, "setPitchValue: ");
    if (track == nullptr)
        return;
    if (! zorvi::isFiniteNumber (semitones))
    {
        ZORVI_LOG ("setPitchValue: Invalid value");
        return;
    }
    auto& list = daw::getPluginList (*track);
    daw::Plugin::Ptr shifter = list.findFirstPluginOfType<daw::PitchShiftPlugin>();
    if (shifter == nullptr)
    {
        // Before the fader and meter, like every effect the engine adds.
        const int boundary = list.getInsertionBoundary();
        // A boundary of 2 in a list of four inserts at 2; a boundary at or beyond the list's end
        // is passed as -1 instead.
        shifter = list.insertPlugin (daw::PitchShiftPlugin::create(), boundary < list.size() ? boundary : -1);
    }
    // The cast of a null pointer is null, so this one test covers a refused insertion as well.
    if (dynamic_cast<daw::PitchShiftPlugin*> (shifter.get()) == nullptr)
    {
        ZORVI_LOG ("setPitchValue: Failed to create or find PitchShiftPlugin");
        return;
    }
    auto* param = EngineHelpers::getAutomatableParameterFromName (shifter.get(), juce::translate ("Semitones").toRawUTF8());
    if (param == nullptr)
    {
        ZORVI_LOG ("setPitchValue: \"Semitones\" parameter not found in PitchShiftPlugin");
        return;
    }
    // The Edit is not tested for null here; the method depends on the track lookup above having
    // succeeded.
    if (getEdit()->getAutomationRecordManager().isWritingAutomation())
    {
        const std::lock_guard<std::mutex> lock (stateMutex);
        ZORVI_LOG ("setPitchValue: Writing automation value: " << semitones);
        param->getCurve().addPoint (transportPosition(), semitones, 0.0f);
        followCurveNow (*param);
    }
    else
    {
        ZORVI_LOG ("setPitchValue: Setting value: " << semitones);
        param->setParameter (semitones, juce::sendNotificationSync);
    }
    // Switched on last, so a new or disabled shifter gets its pitch before it starts to act. It
    // stays on for 0 semitones too.
    shifter->setEnabled (true);
}
