// The request pipeline's own parts and one request's life around its
// stages: the bindings, sending and cancelling, the pass's words into the
// conversation, and the one end of every request. The stages before the
// reply are RequestPipelineStages.cpp, the reply's RequestPipelineReply.cpp,
// the snapshots RequestPipelineSnapshots.cpp.
#include "RequestPipelineRequest.h"

#include "../Assistant/AssistantText.h"
#include "../Assistant/UnicodeText.h"
#include "../Platform/Analytics.h"
#include "AgentRun.h"
#include "AutoMixRun.h"
#include "ClipRegeneration.h"
#include "EditViewModel.h"
#include "MixerViewModel.h"

#include <algorithm>

namespace korimbale
{
using assistant::AssistantTask;
using assistant::trimBlanksAndLineBreaks;
using namespace promptrequest;

// The parts are handed the members, not the parameter s, which is already moved from when this
// body runs. Each part also keeps its way back to this pipeline, which owns it.
RequestPipeline::RequestPipeline (Surface& shown, Services s) : surface (shown),
                                                                services (std::move (s))
{
    agentSide = std::make_unique<AgentRun> (*this, surface, services);
    regenerationPart = std::make_unique<ClipRegeneration> (*this, surface, services);
    autoMixPart = std::make_unique<AutoMixRun> (*this, surface, services);
    // An empty binding makes the executor and the context builder at once, so executor() has an
    // object to return before a session is open. The assistant service is not made here: service()
    // may be called only after makeService.
    bind ({});
}

RequestPipeline::~RequestPipeline()
{
    // Closing the window ends the request: its steps find the pipeline gone.
    if (inFlight.request != nullptr)
        inFlight.request->cancel();
    // The context build runs on a step of its own, so cancelling the request above does not end
    // it.
    if (contextBuildTask != nullptr)
        contextBuildTask->step.cancel();
}

void RequestPipeline::bind (Bindings bindings)
{
    // Moved in first, because everything made below reads the bound member; the parameter is spent
    // after this line.
    bound = std::move (bindings);
    engineAccess = RequestEngine (bound.engine);
    actionExecutor = std::make_shared<ActionExecutor> (bound.engine, bound.mixer, bound.edit.get(),
                                                       ActionExecutor::Services { services.scheduler, services.analytics, services.stems, services.runOffMessageThread });
    builder = std::make_unique<MusicContextBuilder> (bound.engine, bound.mixer, bound.edit, bound.sessionName);
}

void RequestPipeline::makeService (std::shared_ptr<AIProvider> autoMix)
{
    // An empty factory and a factory that returns null both lead to a service with no providers,
    // so aiService is never left null by this call.
    std::unique_ptr<AIService> made = services.makeService ? services.makeService() : nullptr;
    if (made == nullptr)
        made = std::make_unique<AIService> (std::vector<std::shared_ptr<AIProvider>> {}, std::vector<std::shared_ptr<AudioProvider>> {},
                                            services.settings, services.scheduler);
    // The conversation's own auto-mix agent answers "zorvi auto mix": it
    // holds the hooks and the engine.
    if (autoMix != nullptr)
        made->useProvider (std::move (autoMix));
    // A request that runs keeps the service it called.
    aiService = std::shared_ptr<AIService> (std::move (made));
}

void RequestPipeline::showMix (bool enabled)
{
    // The engine's levels are switched before anything is read back; the mixer's strips would
    // otherwise take the values of the state being left.
    engineAccess.showMix (comparison, enabled, bound.mixer);
    engineAccess.refreshPlugins();
    if (bound.mixer != nullptr)
    {
        engineAccess.refreshTimeline();
        bound.mixer->syncTrackVolumesWithEngine();
        bound.mixer->syncTrackMuteSoloStateWithEngine();
    }
}

std::shared_ptr<ZorviAgentService> RequestPipeline::agent() const
{
    // The result is null without a service, and also when the provider found under the key is of
    // another type.
    return aiService != nullptr ? std::dynamic_pointer_cast<ZorviAgentService> (aiService->getProvider (ZorviAgentService::registryKey)) : nullptr;
}

std::shared_ptr<RequestPipeline::Request> RequestPipeline::makeRequest() const
{
    // The request is returned without being put in flight; that is the caller's choice. Its own
    // step context means that cancelling it stops no other request.
    auto request = std::make_shared<Request>();
    request->step = assistant::StepContext::on (services.scheduler);
    request->step.runOffMessageThread = services.runOffMessageThread;
    return request;
}

//==============================================================================
void RequestPipeline::start (std::optional<std::string> promptOverride, bool addUserMessage)
{
    // The cancelled request may still come to its end later. By then the new one is in flight, so
    // finishRequest returns early for it and its rollback does not run.
    if (inFlight.request != nullptr)
        inFlight.request->cancel();
    // What a cancelled earlier request recorded belongs to it, not to this one.
    inFlight.stepsCarrierId.reset();
    // beginPass records only what applies to its pass, so old values could survive into this one.
    // If "A" came from the composer and "B" follows as an override, cancelling "B" would put "A"
    // back into the composer.
    inFlight.forgetRollback();
    auto request = makeRequest();
    request->undoStep = actionExecutor->beginRequest();
    // Set before the submission starts, since beginPass and finishRequest compare their request
    // with this one to know whether the panel is still theirs.
    inFlight.request = request;
    runSubmission (weakSelf.ref(), request, std::move (promptOverride), addUserMessage).start();
}

AssistantTask<void> RequestPipeline::submit (std::optional<std::string> promptOverride, bool addUserMessage)
{
    // Joining the request in flight shares its cancellation and its undo step. A request made here
    // is not stored as in flight, so cancel() does not reach it, and finishRequest accepts it as
    // long as no other is in flight.
    auto request = inFlight.request != nullptr ? inFlight.request : makeRequest();
    return runSubmission (weakSelf.ref(), request, std::move (promptOverride), addUserMessage);
}

AssistantTask<void> RequestPipeline::runAsRequest (std::string words)
{
    auto request = makeRequest();
    inFlight.request = request;
    inFlight.stepsCarrierId.reset();
    return runSubmission (weakSelf.ref(), request, std::move (words), false);
}

void RequestPipeline::cancel()
{
    // The slot is emptied before the cancel. When the request then ends, finishRequest finds no
    // newer one in its place and can still roll back.
    if (auto request = std::exchange (inFlight.request, nullptr))
        request->cancel();
}

void RequestPipeline::openRequestUndoStep()
{
    // Only start() gives a request an undo step; for one made by submit or runAsRequest this does
    // nothing.
    if (inFlight.request != nullptr && inFlight.request->undoStep != nullptr)
        ActionExecutor::openUndoStep (*inFlight.request->undoStep);
}

void RequestPipeline::rollBackCancelled()
{
    if (inFlight.originalPromptText && ! inFlight.originalPromptText->empty())
        surface.setComposerText (*inFlight.originalPromptText);
    if (inFlight.originalChatTitle)
        surface.restoreActiveTitle (*inFlight.originalChatTitle);
    if (inFlight.userMessageId)
    {
        auto history = surface.conversation();
        const auto found = std::find_if (history.begin(), history.end(), [&] (const ConversationMessage& m) { return m.id == *inFlight.userMessageId; });
        if (found != history.end())
        {
            // Everything from the person's message onward goes, including what was added after it:
            // with u1, a1, u2, a2 and u2 recorded, u1 and a1 remain. If the message is no longer
            // in this conversation, nothing is erased.
            history.erase (found, history.end());
            surface.showConversation (std::move (history));
            surface.conversationChanged();
        }
    }
}

void RequestPipeline::appendMessage (ConversationMessage message)
{
    auto history = surface.conversation();
    history.push_back (std::move (message));
    surface.showConversation (std::move (history));
}

void RequestPipeline::appendReplyKeepingItsSteps (ConversationMessage reply)
{
    auto history = surface.conversation();
    // Taken and cleared whether or not it matches, so a second reply of the same request is
    // appended as a message of its own.
    const auto carrier = std::exchange (inFlight.stepsCarrierId, std::nullopt);
    // The carrier is filled only while it is still the last message and has no words; otherwise
    // the reply would overwrite text or land out of order.
    if (carrier && ! history.empty() && history.back().id == *carrier && history.back().content.empty())
    {
        auto& carrier = history.back();
        // Identity, time and steps move into the reply before the assignment below replaces the
        // whole carrier; done afterwards, the steps would be lost.
        reply.id = carrier.id;
        reply.timestamp = carrier.timestamp;
        reply.toolCallSteps = std::move (carrier.toolCallSteps);
        carrier = std::move (reply);
        surface.showConversation (std::move (history));
        return;
    }
    appendMessage (std::move (reply));
}

//==============================================================================
AssistantTask<void> RequestPipeline::runSubmission (WeakRef<RequestPipeline> weak, std::shared_ptr<Request> request,
                                                    std::optional<std::string> promptOverride, bool addUserMessage)
{
    // This pointer is used only before the first await. The pipeline may be destroyed while the
    // stages run, so it is asked for again afterwards.
    auto* pipeline = weak.get();
    if (pipeline == nullptr || ! pipeline->beginPass (*request, std::move (promptOverride), addUserMessage))
        co_return;
    auto stages = runStages (weak, request);
    const auto outcome = co_await stages;
    // The request's changes end here as one undo step.
    request->undoStep.reset();
    if (auto* still = weak.get())
        still->finishRequest (*request, outcome);
}

bool RequestPipeline::beginPass (Request& request, std::optional<std::string> promptOverride, bool addUserMessage)
{
    // An override that is present but empty counts as blank words and ends the pass; it does not
    // fall back to the composer.
    const std::string text = promptOverride ? *promptOverride : surface.composerText();
    if (trimBlanksAndLineBreaks (text).empty())
    {
        // A blank request clears the slot only if it holds it, so it cannot push out another
        // request that is running.
        if (inFlight.request.get() == &request)
            inFlight.request = nullptr;
        return false;
    }
    // A request can go through more than one pass, as when submit joins it, so nothing of the
    // previous pass may remain. The text keeps its outer blanks; trimming served only the check
    // above.
    request.pass = {};
    request.pass.text = request.pass.modelPrompt = text;
    request.pass.promptOverride = std::move (promptOverride);

    // The auto-mix agent answers the provider "zorvi auto mix" with the engine of now.
    autoMixPart->bindEngineIfUnset();
    // The composer's text and the thread's title, for a cancel to put back.
    if (! request.pass.promptOverride)
    {
        inFlight.originalPromptText = text;
        // Read before titleActiveFrom below can rename the thread.
        if (auto title = surface.activeTitle())
            inFlight.originalChatTitle = std::move (*title);
        surface.setComposerText (std::string());
    }
    surface.showError (std::nullopt);
    surface.showProcessing (true);
    // Only the request's length leaves the program with the event: its
    // words are the person's own.
    services.analytics.track ("ai_prompt_sent", { { "mode", surface.requestMode() },
                                                  { "prompt_length", (std::int64_t) assistant::characterCount (text) },
                                                  { "has_attachments", false },
                                                  { "is_streaming", surface.realtimeStreaming() } });
    if (addUserMessage)
    {
        // A request the person sends starts its own count of mix passes:
        // the cap holds within one mix, not for the rest of the chat.
        inFlight.mixContinuations = 0;
        auto message = ConversationMessage::make (ConversationMessage::MessageRole::user, text);
        message.selectionContextLabel = surface.selectionLabelForMessage();
        // The id is noted before the message is moved away; rollBackCancelled cuts the
        // conversation at it.
        inFlight.userMessageId = message.id;
        appendMessage (std::move (message));
        surface.conversationChanged();
        surface.titleActiveFrom (text);
    }
    return true;
}

void RequestPipeline::finishRequest (const Request& request, const Outcome& outcome)
{
    // A request that a newer one replaced leaves the panel to it.
    if (inFlight.request != nullptr && inFlight.request.get() != &request)
        return;
    // A request can fail after it was stopped. Such a failure is neither shown nor tracked, and no
    // engine wait follows it.
    const bool stopped = request.step.isCancelled();
    if (outcome.kind == Outcome::Kind::cancelled)
        rollBackCancelled();
    else if (outcome.kind == Outcome::Kind::failed && ! stopped)
    {
        line ("AI Error: " + outcome.description);
        services.analytics.track ("ai_error_occurred", { { "error_type", outcome.errorType },
                                                         { "error_message", outcome.description },
                                                         { "mode", surface.requestMode() },
                                                         { "provider", outcome.provider.value_or (surface.chosenProvider()) } });
        appendMessage (ConversationMessage::make (ConversationMessage::MessageRole::assistant, "Error: " + outcome.description));
        surface.conversationChanged();
    }
    // A request that ended early may have changed the session before it did, so the engine's state
    // is still waited for. A person's stop skips this.
    if ((outcome.kind == Outcome::Kind::cancelled || outcome.kind == Outcome::Kind::failed) && outcome.sessionMayHaveChanged && ! stopped)
        startEngineWait();
    // During realtime streaming the processing state is left as it is.
    if (! surface.realtimeStreaming())
        surface.showProcessing (false);
    inFlight.request = nullptr;
    // Comes last, as rollBackCancelled above reads these values.
    inFlight.forgetRollback();
}

} // namespace korimbale
