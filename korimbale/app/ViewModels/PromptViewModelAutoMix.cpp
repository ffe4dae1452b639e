// The before/after switch of an assistant mix, through the request pipeline's
// comparison (the engine's state checked first, the mixer refreshed after),
// and the voice service's actions handed to the pipeline.
#include "PromptViewModel.h"

#include "../Utils/Log.h"

namespace korimbale
{
void PromptViewModel::recordAutoMixPlugin (std::string trackId, std::string pluginId)
{
    requests().mixComparison().recordPlugin (std::move (trackId), std::move (pluginId));
}

void PromptViewModel::setMixVolumes (std::map<std::string, float> before, std::map<std::string, float> after)
{
    requests().mixComparison().setVolumes (std::move (before), std::move (after));
}

assistant::AssistantTask<void> PromptViewModel::parseAndExecuteActions (std::string reply)
{
    return requests().runVoiceActions (std::move (reply));
}

void PromptViewModel::toggleAutoMix()
{
    if (! requests().canShowMix())
    {
        logLine ("\xE2\x9D\x8C Engine not available for toggling auto-mix");
        return;
    }
    isAutoMixEnabled = ! isAutoMixEnabled.get();
    const bool enabled = isAutoMixEnabled.get();
    requests().showMix (enabled);
    const std::string done = "\xF0\x9F\x8E\x9B\xEF\xB8\x8F Auto-mix " + std::string (enabled ? "enabled" : "disabled") + " for "
                             + std::to_string (requests().mixComparison().plugins().size()) + " plugins";
    logLine (juce::String::fromUTF8 (done.c_str()));
}

} // namespace korimbale
