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
juce::String filterPathFor (int stemIndex, const char* filterName)
{
    static const char* const rows[] = { "mix", "vocals", "music", "drums", "bass" };
    const int row = stemIndex < 0 ? 0 : std::min (stemIndex + 1, 4);
    return juce::String (rows[row]) + "/" + textOf (filterName);
}

ordered_json getAutomationPoints (daw::Edit& edit, daw::AutomatableParameter& param)
{
    daw::AutomatableParameter::Ptr hold (&param);
    ordered_json points = ordered_json::array();
    const double length = edit.getLength().inSeconds();
    if (! (length > 0.0))
        return points;
    auto& curve = param.getCurve();
    for (int index : curve.getPointsInRegion (daw::TimeRange (daw::TimePosition(), daw::TimePosition::fromSeconds (length))))
    {
        const auto p = curve.getPoint (index);
        points.push_back ({ p.time.inSeconds() / length, (double) p.value });
    }
    return points;
}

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
    if (edit == nullptr || (stemIndex != -1 && track == nullptr))
        return filters;
    auto& list = stemIndex == -1 ? daw::getMasterPluginList (*edit) : daw::getPluginList (*track);
    for (auto* rack : list.getPluginsOfType<daw::RackInstance>())
    {
        ordered_json wetDry;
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
    daw::Plugin::Ptr rack (dynamic_cast<daw::RackInstance*> (GetPluginFromPath (path)));
    if (rack == nullptr)
        return;
    rack->removeFromParent();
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
    if (track == nullptr)
        return;
    auto& list = track == edit->getMasterTrack() ? daw::getMasterPluginList (*edit) : daw::getPluginList (*track);
    if (! list.canInsertPlugin())
    {
        ZORVI_LOG ((track == edit->getMasterTrack() ? "can't insert filter on master" : "can't insert filter on track"));
        return;
    }
    list.insertPlugin (rack, list.size(), nullptr);
}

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
        const bool isJson = nlohmann::json::accept (text.toStdString());
        ZORVI_LOG ((isJson ? "json is not supported yet" : "Invalid preset data"));
        return {};
    }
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
    instanceState.setProperty ("rackType", type->rackID.toString(), nullptr);
    daw::Plugin::Ptr plugin = cache.createNewPlugin (instanceState);
    auto* rack = dynamic_cast<daw::RackInstance*> (plugin.get());
    if (rack == nullptr)
        return {};
    type->setName (filterName);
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
    auto* semitones = EngineHelpers::getAutomatableParameterFromName (shifter, juce::translate ("Semitones").toRawUTF8());
    return semitones != nullptr ? semitones->getCurrentValue() : 0.0f;
}
