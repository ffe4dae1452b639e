#pragma once
// The before/after comparison of an assistant mix, owned by the assistant's
// view model: the plug-ins the mix added, the state each other plug-in on a
// mixed track had before the first switch, and the volumes around the mix.
#include <map>
#include <string>
#include <utility>
#include <vector>

class ZorviEngineBindings;

namespace korimbale
{
class MixerViewModel;

class AutoMixComparison
{
public:
    using PluginKey = std::pair<std::string, std::string>;

    /** A plug-in the mix added; one it changes again is still one plug-in of the mix. */
    void recordPlugin (std::string trackId, std::string pluginId);
    void setVolumes (std::map<std::string, float> before, std::map<std::string, float> after);
    const std::map<std::string, float>& before() const noexcept { return preVolumes; }
    const std::map<std::string, float>& after() const noexcept { return postVolumes; }
    const std::vector<PluginKey>& plugins() const noexcept { return mixPlugins; }

    /** A new run starts its comparison: the volumes of these tracks now are "before". */
    void readBefore (ZorviEngineBindings& engine, const std::vector<std::string>& trackIds);
    /** The volumes a request captured before its mix, unless a comparison has them already. */
    void keepBeforeIfNone (const std::map<std::string, float>& captured);
    /** The mix is done: the volumes of the tracks that have a "before" now are "after". */
    void readAfter (ZorviEngineBindings& engine);

    /** Shows the session after the mix (`enabled`) or before it: the mix's
        plug-ins and the others on their tracks, then the volumes, each as
        the engine answers; the mixer's bypass cache follows. */
    void show (ZorviEngineBindings& engine, bool enabled, MixerViewModel* mixer);

    /** A new conversation has no mix to compare. */
    void forget();

private:
    void switchOtherPlugins (ZorviEngineBindings& engine, bool enabled);

    std::vector<PluginKey> mixPlugins;
    std::map<std::string, float> preVolumes, postVolumes;
    /** The bypass flag each other plug-in on a mixed track had before the
        first switch to "before", so going back restores what the person set. */
    std::map<PluginKey, bool> otherPluginBypassBeforeSwitch;
};
} // namespace korimbale
