// The backend agent as the views reach it: the agent's conversation id kept
// with the active tab, its models, and the commands that go to the request
// pipeline's agent run (its tool calls, direct tools and own audio).
#include "PromptViewModel.h"
#include "RequestPipelineRequest.h"

#include "../Assistant/UnicodeText.h"

namespace korimbale
{
using assistant::AssistantTask;
using assistant::lowercased;
using namespace promptrequest;

std::shared_ptr<ZorviAgentService> PromptViewModel::agentService() const
{
    return pipeline->agent();
}

// The id is read from the active thread at the moment of the call, so a later change of tab needs
// another call. Without an agent nothing happens.
void PromptViewModel::syncAgentSessionId()
{
    const auto agent = agentService();
    if (agent == nullptr)
        return;
    agent->setAgentSessionId (threads.activeAgentSessionId());
}

void PromptViewModel::setDirectAgentTool (const std::string& normalisedName, DirectAgentTool tool)
{
    pipeline->agentRun().setDirectTool (normalisedName, std::move (tool));
}

AssistantTask<PromptViewModel::AgentToolAnswer> PromptViewModel::executeAgentToolCall (std::string toolName, std::string argumentsJSON,
                                                                                       std::shared_ptr<const CancellationToken> stop)
{
    return pipeline->agentRun().toolCall (std::move (toolName), std::move (argumentsJSON), std::move (stop));
}

PromptViewModel::AgentToolAnswer PromptViewModel::executeGetSessionContext()
{
    return pipeline->agentRun().sessionContext();
}

AssistantTask<std::vector<std::string>> PromptViewModel::handleAgentToolOutputs (std::vector<AIToolOutput> outputs, std::string originalUserPrompt)
{
    // The null token means that a run started from here has no stop to watch.
    return pipeline->agentRun().placeOutputs (std::move (outputs), std::move (originalUserPrompt), nullptr);
}

//==============================================================================
void PromptViewModel::setZorviModel (const std::string& id)
{
    // The choice is kept even when there is no agent to hand it to.
    selectedZorviModelId = id;
    if (const auto agent = agentService())
        agent->setSelectedModel (id);
    line ("PromptViewModel: Selected Zorvi model: " + id);
}

void PromptViewModel::onPromptPanelShown()
{
    const auto& offered = availableProviders.get();
    // The offered name is lowercased before the comparison, so its case does not matter; without
    // the agent among the providers no load is started.
    if (std::none_of (offered.begin(), offered.end(), [] (const std::string& p) { return lowercased (p) == ZorviAgentService::registryKey; }))
        return;
    // An empty list counts as not loaded, so a load that failed is tried again the next time the
    // panel is shown.
    if (zorviModels->empty())
        loadZorviModels();
}

void PromptViewModel::loadZorviModels()
{
    if (isLoadingZorviModels.get())
        return;
    const auto agent = agentService();
    if (agent == nullptr)
        return;
    // Set after the agent check, because the coroutine below is what clears it: set any earlier,
    // the return for a missing agent would leave it on and block later loads.
    isLoadingZorviModels = true;
    auto step = assistant::StepContext::on (services.scheduler);
    step.runOffMessageThread = services.runOffMessageThread;
    // The lambda captures nothing and takes what it needs as parameters. A coroutine keeps its
    // parameters in its frame, while captures would die with this temporary lambda at the end of
    // the statement.
    [] (WeakRef<PromptViewModel> weak, std::shared_ptr<ZorviAgentService> agent, assistant::StepContext step) -> AssistantTask<void> {
        auto fetch = assistant::onWorker (step, [agent] { return agent->fetchAvailableModels(); });
        const auto fetched = co_await fetch;
        auto* vm = weak.get();
        if (vm == nullptr)
            co_return;
        // Cleared before the result is looked at, so success and failure both allow another load.
        // A failure leaves the earlier model list as it was.
        vm->isLoadingZorviModels = false;
        if (const auto* error = std::get_if<AIError> (&fetched))
        {
            line ("PromptViewModel: Failed to load Zorvi models: " + error->description());
            co_return;
        }
        const auto& models = std::get<std::vector<ZorviModel>> (fetched);
        vm->zorviModels = models;
        line ("PromptViewModel: Loaded " + std::to_string (models.size()) + " Zorvi models");
        for (const auto& m : models)
            line ("  - " + m.id + ": " + m.displayName());
    }(weakSelf.ref(), agent, std::move (step))
                                                                                                                     .start();
}

} // namespace korimbale
