// One assistant request, from the composer to the provider's reply: sending
// and cancelling, the routing, the constraints and options, the provider
// call, and the one failure path of every await and the clean-up. The reply
// itself is PromptViewModelReply.cpp, the snapshots PromptViewModelSnapshots.cpp.
#include "PromptViewModelRequest.h"

#include "../Assistant/AssistantText.h"
#include "../Assistant/PublicationAwait.h"
#include "../Assistant/UnicodeText.h"
#include "../Engine/ZorviEngineManager.h"
#include "../Utils/FaderLaw.h"
#include "../Utils/Log.h"
#include "EditViewModel.h"
#include "MixerViewModel.h"

#include "ZorviEngineBindings.h"

#include <algorithm>

namespace korimbale
{
using assistant::AssistantTask;
using assistant::lowercased;
using assistant::trimBlanksAndLineBreaks;

using namespace promptrequest;

PromptViewModel::~PromptViewModel()
{
    // Closing the window ends the request: its steps find the view model gone.
    if (inFlight.request != nullptr)
        inFlight.request->cancel();
    if (contextBuildTask != nullptr)
        contextBuildTask->step.cancel();
    cancelStemSeparations();
}

std::shared_ptr<PromptViewModel::Request> PromptViewModel::makeRequest() const
{
    auto request = std::make_shared<Request>();
    request->step = assistant::StepContext::on (services.scheduler);
    request->step.runOffMessageThread = services.runOffMessageThread;
    return request;
}

//==============================================================================
void PromptViewModel::sendOrStopPrompt()
{
    if (isProcessing.get())
    {
        cancelCurrentPrompt();
        return;
    }
    startSubmission (std::nullopt, true);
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
    startSubmission (trimmed, addUserMessage);
}

void PromptViewModel::startSubmission (std::optional<std::string> promptOverride, bool addUserMessage)
{
    if (inFlight.request != nullptr)
        inFlight.request->cancel();
    // What a cancelled earlier request recorded belongs to it, not to this one.
    inFlight.stepsCarrierId.reset();
    inFlight.forgetRollback();
    auto request = makeRequest();
    request->undoStep = actionExecutor->beginRequest();
    inFlight.request = request;
    runSubmission (weakSelf.ref(), request, std::move (promptOverride), addUserMessage).start();
}

AssistantTask<void> PromptViewModel::submitPrompt (std::optional<std::string> promptOverride, bool addUserMessage)
{
    auto request = inFlight.request != nullptr ? inFlight.request : makeRequest();
    return runSubmission (weakSelf.ref(), request, std::move (promptOverride), addUserMessage);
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
    if (auto request = std::exchange (inFlight.request, nullptr))
        request->cancel();
    // Stop ends the assistant's long work too: a separation still uploading
    // or splitting adds nothing.
    cancelStemSeparations();
    // The agent's socket closes at once (1001), whichever provider is current.
    if (const auto agent = agentService())
        agent->cancelCurrentRequest();
    endAutoMixRunOnCancel();
    rollbackCancelledPromptUI();
    isProcessing = false;
}

void PromptViewModel::rollbackCancelledPromptUI()
{
    if (inFlight.originalPromptText && ! inFlight.originalPromptText->empty())
        promptText = *inFlight.originalPromptText;
    if (inFlight.originalChatTitle)
        threads.restoreActiveTitle (*inFlight.originalChatTitle);
    if (inFlight.userMessageId)
    {
        auto history = conversationHistory.get();
        const auto found = std::find_if (history.begin(), history.end(), [&] (const ConversationMessage& m) { return m.id == *inFlight.userMessageId; });
        if (found != history.end())
        {
            history.erase (found, history.end());
            conversationHistory = std::move (history);
            syncActiveChatStateFromPublished();
        }
    }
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

void PromptViewModel::appendReplyKeepingItsSteps (ConversationMessage reply)
{
    auto history = conversationHistory.get();
    const auto carrier = std::exchange (inFlight.stepsCarrierId, std::nullopt);
    if (carrier && ! history.empty() && history.back().id == *carrier && history.back().content.empty())
    {
        auto& carrier = history.back();
        reply.id = carrier.id;
        reply.timestamp = carrier.timestamp;
        reply.toolCallSteps = std::move (carrier.toolCallSteps);
        carrier = std::move (reply);
        conversationHistory = std::move (history);
        return;
    }
    appendMessage (std::move (reply));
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
    const bool firstOfRequest = hasRequestInFlight() && ! inFlight.stepsCarrierId;
    if (last == history.rend() || ((afterRequest || firstOfRequest) && ! isComplete))
    {
        auto m = ConversationMessage::make (MessageRole::assistant, "");
        m.toolCallSteps.push_back ({ juce::Uuid(), label, isComplete, success });
        // Made for the request in flight: its reply fills it.
        if (hasRequestInFlight())
            inFlight.stepsCarrierId = m.id;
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

AssistantTask<void> PromptViewModel::runSubmission (WeakRef<PromptViewModel> weak, std::shared_ptr<Request> request,
                                                    std::optional<std::string> promptOverride, bool addUserMessage)
{
    auto* vm = weak.get();
    if (vm == nullptr || ! vm->beginPass (*request, std::move (promptOverride), addUserMessage))
        co_return;
    auto stages = runStages (weak, request);
    const auto outcome = co_await stages;
    // The request's changes end here as one undo step.
    request->undoStep.reset();
    if (auto* still = weak.get())
        still->finishRequest (*request, outcome);
}

bool PromptViewModel::beginPass (Request& request, std::optional<std::string> promptOverride, bool addUserMessage)
{
    const std::string text = promptOverride ? *promptOverride : promptText.get();
    if (trimBlanksAndLineBreaks (text).empty())
    {
        if (inFlight.request.get() == &request)
            inFlight.request = nullptr;
        return false;
    }
    request.pass = {};
    request.pass.text = request.pass.modelPrompt = text;
    request.pass.promptOverride = std::move (promptOverride);

    // The auto-mix agent answers the provider "zorvi auto mix" with the engine of now.
    bindAutoMixEngineIfUnset();
    // The composer's text and the thread's title, for a cancel to put back.
    if (! request.pass.promptOverride)
    {
        inFlight.originalPromptText = text;
        if (auto title = threads.activeTitle())
            inFlight.originalChatTitle = std::move (*title);
        promptText = std::string();
    }
    errorMessage = std::nullopt;
    isProcessing = true;
    // Only the request's length leaves the program with the event: its
    // words are the person's own.
    services.analytics.track ("ai_prompt_sent", { { "mode", mode.get() },
                                                  { "prompt_length", (std::int64_t) assistant::characterCount (text) },
                                                  { "has_attachments", false },
                                                  { "is_streaming", isRealtimeStreaming.get() } });
    if (addUserMessage)
    {
        // A request the person sends starts its own count of mix passes:
        // the cap holds within one mix, not for the rest of the chat.
        inFlight.mixContinuations = 0;
        auto message = ConversationMessage::make (MessageRole::user, text);
        message.selectionContextLabel = composer.selectionLabelForMessage();
        inFlight.userMessageId = message.id;
        appendMessage (std::move (message));
        syncActiveChatStateFromPublished();
        threads.titleActiveFrom (text);
    }
    return true;
}

void PromptViewModel::finishRequest (const Request& request, const Outcome& outcome)
{
    // A request that a newer one replaced leaves the panel to it.
    if (inFlight.request != nullptr && inFlight.request.get() != &request)
        return;
    const bool stopped = request.step.isCancelled();
    if (outcome.kind == Outcome::Kind::cancelled)
        rollbackCancelledPromptUI();
    else if (outcome.kind == Outcome::Kind::failed && ! stopped)
    {
        line ("AI Error: " + outcome.description);
        services.analytics.track ("ai_error_occurred", { { "error_type", outcome.errorType },
                                                         { "error_message", outcome.description },
                                                         { "mode", mode.get() },
                                                         { "provider", outcome.provider.value_or (currentProvider.get()) } });
        appendMessage (ConversationMessage::make (MessageRole::assistant, "Error: " + outcome.description));
        syncActiveChatStateFromPublished();
    }
    if ((outcome.kind == Outcome::Kind::cancelled || outcome.kind == Outcome::Kind::failed) && outcome.sessionMayHaveChanged && ! stopped)
        startEngineWait();
    if (! isRealtimeStreaming.get())
        isProcessing = false;
    inFlight.request = nullptr;
    inFlight.forgetRollback();
}

} // namespace korimbale
