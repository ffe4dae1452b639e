/*
 * Stores the music context handed to the voice service and logs how many plug-ins and parameter
 * sets it holds.
 */
#include "RealtimeAudioService.h"

#include "../Utils/Log.h"

namespace korimbale
{
namespace
{
const TypeLog log ("RealtimeAudioService: ");
}

void RealtimeAudioService::setMusicContext (std::optional<MusicContext> context)
{
    musicContext = std::move (context);
    // Counted from the member, since the argument has been moved from.
    const auto plugins = musicContext ? musicContext->availablePlugins.size() : 0;
    const auto parameterSets = musicContext ? musicContext->pluginParameters.size() : 0;
    log ("Set music context with " + juce::String ((juce::int64) plugins) + " plugins and " + juce::String ((juce::int64) parameterSets)
         + " plugin parameter sets");
    // Zero also stands for no context, so the dereference below is reached only when one is held.
    if (parameterSets == 0)
        return;
    std::string names;
    for (const auto& [name, parameters] : musicContext->pluginParameters)
        names += (names.empty() ? "" : ", ") + name;
    log ("Plugin parameters available for: " + utf8 (names));
}

} // namespace korimbale
