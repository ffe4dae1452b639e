// The composer's commands to the request pipeline: sending, stopping and
// cancelling, and the conversation's tool-call steps of the request in
// flight. The request itself runs in RequestPipeline.
#include "PromptViewModel.h"
#include "RequestPipelineRequest.h"

#include "../Assistant/AssistantText.h"
#include "../Assistant/UnicodeText.h"

#include <algorithm>

namespace korimbale
{
using assistant::AssistantTask;
using assistant::trimBlanksAndLineBreaks;

PromptViewModel::~PromptViewModel()
{
    // Closing the window ends the request: its steps find the pipeline gone.
    // Nothing listens to its service once it is.
    serviceCancellables.clear();
    // The separations the agent started end with it.
    pipeline.reset();
}

//==============================================================================
void PromptViewModel::sendOrStopPrompt()
{
    if (isProcessing.get())
    {
        cancelCurrentPrompt();
        return;
    }
    pipeline->start (std::nullopt, true);
}

void PromptViewModel::sendPrompt (const std::string& text, bool addUserMessage)
{
    if (isProcessing.get())
    {
        cancelCurrentPrompt();
        return;
    }
    const auto trimmed = trimBlanksAndLineBreaks (text);
    if (trimmed.empty())
        return;
    pipeline->start (trimmed, addUserMessage);
}

AssistantTask<void> PromptViewModel::submitPrompt (std::optional<std::string> promptOverride, bool addUserMessage)
{
    return pipeline->submit (std::move (promptOverride), addUserMessage);
}

void PromptViewModel::markPluginOptionSelected (const juce::Uuid& messageId, const juce::Uuid& optionId)
{
    auto history = conversationHistory.get();
    for (auto& m : history)
        if (m.id == messageId)
        {
            m.selectedPluginOptionId = optionId;
            conversationHistory = std::move (history);
            syncActiveChatStateFromPublished();
            return;
        }
}

void PromptViewModel::cancelCurrentPrompt()
{
    pipeline->cancel();
    // Stop ends the assistant's long work too: a separation still uploading
    // or splitting adds nothing.
    pipeline->agentRun().cancelStemSeparations();
    // The agent's socket closes at once (1001), whichever provider is current.
    if (const auto agent = agentService())
        agent->cancelCurrentRequest();
    pipeline->autoMix().endOnCancel();
    pipeline->rollBackCancelled();
    isProcessing = false;
}

void PromptViewModel::appendMessage (ConversationMessage message)
{
    auto history = conversationHistory.get();
    history.push_back (std::move (message));
    conversationHistory = std::move (history);
}

void PromptViewModel::showGenerationFailure (std::string text)
{
    errorMessage = text;
    appendMessage (ConversationMessage::make (MessageRole::assistant, "Error: " + text));
    syncActiveChatStateFromPublished();
}

void PromptViewModel::handleToolCallStep (const std::string& label, bool isComplete, bool success)
{
    auto history = conversationHistory.get();
    const auto isAssistant = [] (const ConversationMessage& m) { return m.role == MessageRole::assistant; };
    const auto last = std::find_if (history.rbegin(), history.rend(), isAssistant);
    // The first step of a request goes under that request, not under the
    // reply to the one before it: also of a request that added no bubble of
    // its own (an auto-mix pass, a plug-in choice).
    const bool afterRequest = ! history.empty() && history.back().role == MessageRole::user;
    const bool firstOfRequest = hasRequestInFlight() && ! pipeline->stepsCarrier();
    if (last == history.rend() || ((afterRequest || firstOfRequest) && ! isComplete))
    {
        auto m = ConversationMessage::make (MessageRole::assistant, "");
        m.toolCallSteps.push_back ({ juce::Uuid(), label, isComplete, success });
        // Made for the request in flight: its reply fills it.
        if (hasRequestInFlight())
            pipeline->setStepsCarrier (m.id);
        history.push_back (std::move (m));
    }
    else if (! isComplete)
        last->toolCallSteps.push_back ({ juce::Uuid(), label, false, true });
    else
    {
        bool completed = false;
        for (auto m = history.rbegin(); m != history.rend() && ! completed; ++m)
        {
            if (! isAssistant (*m))
                continue;
            for (auto s = m->toolCallSteps.rbegin(); s != m->toolCallSteps.rend(); ++s)
                if (s->label == label && ! s->isComplete)
                {
                    s->isComplete = true;
                    s->success = success;
                    completed = true;
                    break;
                }
        }
        if (! completed)
            last->toolCallSteps.push_back ({ juce::Uuid(), label, true, success });
    }
    conversationHistory = std::move (history);
    syncActiveChatStateFromPublished();
}

} // namespace korimbale
