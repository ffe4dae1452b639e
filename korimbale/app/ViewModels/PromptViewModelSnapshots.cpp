// What the view model shows of the session's snapshots, which its request
// pipeline takes: the session context, the music-context build and the wait
// for the engine, and the conversation player's peaks.
#include "PromptViewModel.h"
#include "RequestPipelineRequest.h"

namespace korimbale
{
using assistant::AssistantTask;

std::function<std::vector<float> (const juce::File&, int)> PromptViewModel::waveformPeakReader() const
{
    return pipeline->engine().peakReader();
}

SessionContext PromptViewModel::buildCurrentSessionContext() const
{
    return pipeline->buildCurrentSessionContext();
}

AssistantTask<void> PromptViewModel::buildMusicContext (bool skipExpensiveOperations, bool includePluginInfo)
{
    return pipeline->buildMusicContext (skipExpensiveOperations, includePluginInfo);
}

AssistantTask<void> PromptViewModel::waitForEngineCompletion()
{
    return pipeline->waitForEngineCompletion();
}

} // namespace korimbale
