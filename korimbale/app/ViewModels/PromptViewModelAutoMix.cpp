// The before/after switch of an assistant mix: the plug-ins the mix added,
// the other plug-ins on the tracks it touched, and the volumes around it,
// each change read back from the engine.
#include "PromptViewModel.h"

#include "../Engine/ZorviEngineManager.h"
#include "../Utils/FaderLaw.h"
#include "../Utils/Log.h"
#include "MixerViewModel.h"

#include "ZorviEngineBindings.h"

#include <set>

namespace korimbale
{
namespace
{
void line (const std::string& text)
{
    logLine (juce::String::fromUTF8 (text.c_str()));
}

std::string levelText (float faderPosition)
{
    char buffer[32];
    std::snprintf (buffer, sizeof (buffer), "%.1f dB", (double) levelDbForFaderPosition (faderPosition));
    return buffer;
}
} // namespace

void PromptViewModel::recordAutoMixPlugin (std::string trackId, std::string pluginId)
{
    const std::pair<std::string, std::string> pair { std::move (trackId), std::move (pluginId) };
    // A plug-in the agent changes again is still one plug-in of the mix.
    if (std::find (autoMixPlugins.begin(), autoMixPlugins.end(), pair) != autoMixPlugins.end())
        return;
    autoMixPlugins.push_back (pair);
    line ("PromptViewModel: \xF0\x9F\x93\x9D Tracked plugin for mix toggle: trackId=" + pair.first + ", pluginId=" + pair.second);
}

void PromptViewModel::setMixVolumes (std::map<std::string, float> before, std::map<std::string, float> after)
{
    autoMixPreVolumes = std::move (before);
    autoMixPostVolumes = std::move (after);
}

void PromptViewModel::toggleAutoMix()
{
    const auto engine = engineInstance();
    if (engineManager == nullptr || engine == nullptr || ! engineManager->isInitialized.get())
    {
        line ("\xE2\x9D\x8C Engine not available for toggling auto-mix");
        return;
    }
    isAutoMixEnabled = ! isAutoMixEnabled.get();
    const bool enabled = isAutoMixEnabled.get();
    line ("\xF0\x9F\x8E\x9B\xEF\xB8\x8F toggleAutoMix: " + std::to_string (autoMixPlugins.size()) + " tracked plugins, " + std::to_string (autoMixPreVolumes.size())
          + " pre-volumes, " + std::to_string (autoMixPostVolumes.size()) + " post-volumes");
    for (std::size_t i = 0; i < autoMixPlugins.size(); ++i)
        line ("\xF0\x9F\x8E\x9B\xEF\xB8\x8F   plugin[" + std::to_string (i) + "]: trackId=" + autoMixPlugins[i].first + ", pluginId=" + autoMixPlugins[i].second);

    for (const auto& [trackId, pluginId] : autoMixPlugins)
    {
        const bool answered = enabled ? engine->enablePlugin (trackId, pluginId) : engine->bypassPlugin (trackId, pluginId);
        const bool bypassed = engine->isBypassed (trackId, pluginId);
        if (bypassed != enabled)
            line ("\xE2\x9C\x85 Plugin " + pluginId + " on track " + trackId + ": " + (enabled ? "enabled" : "bypassed") + " (verified)");
        else
            line ("\xE2\x9A\xA0\xEF\xB8\x8F Plugin " + pluginId + " on track " + trackId + ": bypass state mismatch! expected=" + (enabled ? "false" : "true")
                  + ", actual=" + (bypassed ? "true" : "false"));
        if (! answered)
            line ("\xE2\x9A\xA0\xEF\xB8\x8F Failed to " + std::string (enabled ? "enable" : "bypass") + " plugin " + pluginId + " on track " + trackId);
    }

    // The other plug-ins of the mixed tracks go with them; back to "mixed",
    // each gets the state it had before the first switch (a plug-in the
    // person had bypassed stays bypassed).
    std::set<std::string> tracks;
    std::set<std::pair<std::string, std::string>> tracked (autoMixPlugins.begin(), autoMixPlugins.end());
    for (const auto& p : autoMixPlugins)
        tracks.insert (p.first);
    for (const auto& trackId : tracks)
    {
        const auto answer = trackId == "master" ? engine->pluginsForMaster() : engine->pluginsForTrack (trackId);
        if (! answer)
            continue;
        const auto list = json::parse (*answer, 16);
        if (! list || ! list->is_array())
            continue;
        for (const auto& plugin : *list)
        {
            if (! plugin.is_object() || ! plugin.contains ("id"))
                continue;
            const auto& idValue = plugin["id"];
            std::string id;
            if (idValue.is_number_integer())
                id = std::to_string (idValue.get<std::int64_t>());
            else if (idValue.is_number())
                id = json::write (idValue);
            else if (idValue.is_string())
                id = idValue.get<std::string>();
            else
                continue;
            const auto key = std::make_pair (trackId, id);
            if (tracked.count (key) > 0)
                continue;
            if (! enabled)
            {
                if (untrackedPluginBypassBeforeSwitch.count (key) == 0)
                    untrackedPluginBypassBeforeSwitch[key] = engine->isBypassed (trackId, id);
                engine->bypassPlugin (trackId, id);
                line ("\xF0\x9F\x8E\x9B\xEF\xB8\x8F Also bypassed untracked plugin " + id + " on track " + trackId);
                continue;
            }
            const auto before = untrackedPluginBypassBeforeSwitch.find (key);
            if (before != untrackedPluginBypassBeforeSwitch.end() && before->second)
            {
                engine->bypassPlugin (trackId, id);
                line ("\xF0\x9F\x8E\x9B\xEF\xB8\x8F Kept bypassed untracked plugin " + id + " on track " + trackId);
            }
            else
            {
                engine->enablePlugin (trackId, id);
                line ("\xF0\x9F\x8E\x9B\xEF\xB8\x8F Also enabled untracked plugin " + id + " on track " + trackId);
            }
        }
    }

    if (! autoMixPlugins.empty() && mixerViewModel != nullptr)
        for (const auto& [trackId, pluginId] : autoMixPlugins)
            mixerViewModel->cachedPluginBypassStates[trackId + ":" + pluginId] = ! enabled;

    // The bridge's own values go back unchanged; the log speaks dB.
    const auto& volumes = enabled ? autoMixPostVolumes : autoMixPreVolumes;
    for (const auto& [trackId, volume] : volumes)
    {
        engine->setVolume (trackId, volume);
        line ("\xF0\x9F\x8E\x9B\xEF\xB8\x8F   track " + trackId + ": " + levelText (volume));
    }
    if (! volumes.empty())
        line ("\xF0\x9F\x8E\x9B\xEF\xB8\x8F Restored " + std::string (enabled ? "post" : "pre") + "-automix volumes for " + std::to_string (volumes.size()) + " tracks");

    engineManager->triggerPluginRefresh();
    if (mixerViewModel != nullptr)
    {
        engineManager->refreshTimeline();
        mixerViewModel->syncTrackVolumesWithEngine();
        mixerViewModel->syncTrackMuteSoloStateWithEngine();
    }
    line ("\xF0\x9F\x8E\x9B\xEF\xB8\x8F Auto-mix " + std::string (enabled ? "enabled" : "disabled") + " for " + std::to_string (autoMixPlugins.size()) + " plugins");
}

} // namespace korimbale
