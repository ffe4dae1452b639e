// What the view model shows of the session's snapshots, which its request
// pipeline takes: the session context, the music-context build and the wait
// for the engine, and the conversation player's peaks.
#include "PromptViewModel.h"
#include "RequestPipelineRequest.h"

#include "../Engine/ZorviEngineManager.h"

#include "ZorviEngineBindings.h"

namespace korimbale
{
using assistant::AssistantTask;

std::shared_ptr<ZorviEngineBindings> PromptViewModel::engineInstance() const
{
    return pipeline->engine().instance();
}

std::function<std::vector<float> (const juce::File&, int)> PromptViewModel::waveformPeakReader() const
{
    auto engine = engineInstance();
    if (engine == nullptr)
        return {};
    // The engine's own peak reading, the one the arrangement's clips are drawn from.
    return [engine] (const juce::File& file, int points) { return engine->getAudioFilePeaks (file.getFullPathName().toStdString(), points); };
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
