// The before/after switch of an assistant mix: the plug-ins the mix added,
// the other plug-ins on the tracks it touched, and the volumes around it,
// each change read back from the engine.
#include "AutoMixComparison.h"

#include "../Utils/FaderLaw.h"
#include "../Utils/Json.h"
#include "../Utils/Log.h"
#include "MixerViewModel.h"

#include "ZorviEngineBindings.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace korimbale
{
namespace
{
// The texts carry emoji as UTF-8 bytes, so they go through fromUTF8; a juce::String built straight
// from the char pointer expects plain ASCII and would garble them.
void line (const std::string& text)
{
    logLine (juce::String::fromUTF8 (text.c_str()));
}

// Volumes are kept as fader positions, and this turns one into dB with one decimal for the log
// only. The value sent to the engine never passes through this text, so its rounding cannot shift
// a fader.
std::string levelText (float faderPosition)
{
    char buffer[32];
    std::snprintf (buffer, sizeof (buffer), "%.1f dB", (double) levelDbForFaderPosition (faderPosition));
    return buffer;
}
} // namespace

void AutoMixComparison::recordPlugin (std::string trackId, std::string pluginId)
{
    // The pair of track and plug-in is the identity: the same plug-in id on two tracks makes two
    // entries, while a repeated pair returns before the log line and leaves the list as it was.
    PluginKey pair { std::move (trackId), std::move (pluginId) };
    if (std::find (mixPlugins.begin(), mixPlugins.end(), pair) != mixPlugins.end())
        return;
    line ("PromptViewModel: \xF0\x9F\x93\x9D Tracked plugin for mix toggle: trackId=" + pair.first + ", pluginId=" + pair.second);
    mixPlugins.push_back (std::move (pair));
}

void AutoMixComparison::setVolumes (std::map<std::string, float> before, std::map<std::string, float> after)
{
    preVolumes = std::move (before);
    postVolumes = std::move (after);
}

void AutoMixComparison::readBefore (ZorviEngineBindings& engine, const std::vector<std::string>& trackIds)
{
    // Only the volumes start over here. The recorded plug-ins and the remembered bypass flags stay
    // until forget.
    preVolumes.clear();
    postVolumes.clear();
    for (const auto& id : trackIds)
        preVolumes[id] = engine.getVolume (id);
}

void AutoMixComparison::keepBeforeIfNone (const std::map<std::string, float>& captured)
{
    // An empty capture is ignored, and a "before" that exists is kept, so a follow-up request
    // cannot replace the levels from before the first one with levels already mixed.
    if (preVolumes.empty() && ! captured.empty())
        preVolumes = captured;
}

void AutoMixComparison::readAfter (ZorviEngineBindings& engine)
{
    postVolumes.clear();
    // Walking the keys of "before" gives both maps the same tracks, so a switch either way sets
    // the same faders. With no "before", "after" ends up empty too.
    for (const auto& [id, before] : preVolumes)
        postVolumes[id] = engine.getVolume (id);
}

void AutoMixComparison::forget()
{
    mixPlugins.clear();
    preVolumes.clear();
    postVolumes.clear();
    otherPluginBypassBeforeSwitch.clear();
}

void AutoMixComparison::show (ZorviEngineBindings& engine, bool enabled, MixerViewModel* mixer)
{
    line ("\xF0\x9F\x8E\x9B\xEF\xB8\x8F toggleAutoMix: " + std::to_string (mixPlugins.size()) + " tracked plugins, " + std::to_string (preVolumes.size())
          + " pre-volumes, " + std::to_string (postVolumes.size()) + " post-volumes");
    for (std::size_t i = 0; i < mixPlugins.size(); ++i)
        line ("\xF0\x9F\x8E\x9B\xEF\xB8\x8F   plugin[" + std::to_string (i) + "]: trackId=" + mixPlugins[i].first + ", pluginId=" + mixPlugins[i].second);

    for (const auto& [trackId, pluginId] : mixPlugins)
    {
        // The call's own answer is kept apart from the flag read back on the next line, because
        // the two are logged separately: a refused call and a wrong state each get their own
        // warning.
        const bool answered = enabled ? engine.enablePlugin (trackId, pluginId) : engine.bypassPlugin (trackId, pluginId);
        const bool bypassed = engine.isBypassed (trackId, pluginId);
        // The flags are opposites when all went well: after enabling, enabled is true and bypassed
        // must read false, so unequal values mean success and equal ones a mismatch.
        if (bypassed != enabled)
            line ("\xE2\x9C\x85 Plugin " + pluginId + " on track " + trackId + ": " + (enabled ? "enabled" : "bypassed") + " (verified)");
        else
            line ("\xE2\x9A\xA0\xEF\xB8\x8F Plugin " + pluginId + " on track " + trackId + ": bypass state mismatch! expected=" + (enabled ? "false" : "true")
                  + ", actual=" + (bypassed ? "true" : "false"));
        if (! answered)
            line ("\xE2\x9A\xA0\xEF\xB8\x8F Failed to " + std::string (enabled ? "enable" : "bypass") + " plugin " + pluginId + " on track " + trackId);
    }

    switchOtherPlugins (engine, enabled);

    // The mixer's cache is keyed by track and plug-in joined with a colon, so plug-in 12 on track
    // 3 is "3:12". It holds the bypass flag, hence the negation of enabled.
    if (! mixPlugins.empty() && mixer != nullptr)
        for (const auto& [trackId, pluginId] : mixPlugins)
            mixer->cachedPluginBypassStates[trackId + ":" + pluginId] = ! enabled;

    // The bridge's own values go back unchanged; the log speaks dB.
    const auto& volumes = enabled ? postVolumes : preVolumes;
    for (const auto& [trackId, volume] : volumes)
    {
        engine.setVolume (trackId, volume);
        line ("\xF0\x9F\x8E\x9B\xEF\xB8\x8F   track " + trackId + ": " + levelText (volume));
    }
    if (! volumes.empty())
        line ("\xF0\x9F\x8E\x9B\xEF\xB8\x8F Restored " + std::string (enabled ? "post" : "pre") + "-automix volumes for " + std::to_string (volumes.size()) + " tracks");
}

void AutoMixComparison::switchOtherPlugins (ZorviEngineBindings& engine, bool enabled)
{
    // The other plug-ins of the mixed tracks go with them; back to "mixed",
    // each gets the state it had before the first switch (a plug-in the
    // person had bypassed stays bypassed).
    std::set<std::string> tracks;
    // The tracked set keeps the mix's own plug-ins out of the loop below, as show has already
    // switched them. The track set makes a track with several mix plug-ins be visited once.
    std::set<std::pair<std::string, std::string>> tracked (mixPlugins.begin(), mixPlugins.end());
    for (const auto& p : mixPlugins)
        tracks.insert (p.first);
    for (const auto& trackId : tracks)
    {
        // The master has its own query, chosen by the id "master". A track whose answer is missing
        // or is not a JSON array is skipped, and the remaining tracks are still switched.
        const auto answer = trackId == "master" ? engine.pluginsForMaster() : engine.pluginsForTrack (trackId);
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
            // Ids may come as numbers or as text. Both become text here, so 12 and "12" give the
            // same key and match the ids recorded for the mix; an entry with any other kind of id
            // is passed over.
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
                // The flag is read before the bypass below and only the first time. On a second
                // switch to "before" in a row the engine would report true because of this very
                // bypass, and the plug-in would then stay off in "mixed".
                if (otherPluginBypassBeforeSwitch.count (key) == 0)
                    otherPluginBypassBeforeSwitch[key] = engine.isBypassed (trackId, id);
                engine.bypassPlugin (trackId, id);
                line ("\xF0\x9F\x8E\x9B\xEF\xB8\x8F Also bypassed untracked plugin " + id + " on track " + trackId);
                continue;
            }
            // A plug-in with no remembered flag counts as not bypassed and is enabled. One
            // remembered as true is bypassed again, and one remembered as false is enabled.
            const auto before = otherPluginBypassBeforeSwitch.find (key);
            if (before != otherPluginBypassBeforeSwitch.end() && before->second)
            {
                engine.bypassPlugin (trackId, id);
                line ("\xF0\x9F\x8E\x9B\xEF\xB8\x8F Kept bypassed untracked plugin " + id + " on track " + trackId);
            }
            else
            {
                engine.enablePlugin (trackId, id);
                line ("\xF0\x9F\x8E\x9B\xEF\xB8\x8F Also enabled untracked plugin " + id + " on track " + trackId);
            }
        }
    }
}

} // namespace korimbale
