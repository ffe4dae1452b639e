/*
 * Holds the part of the assistant pane's view model that builds it, re-binds it to a session, and
 * keeps the mode, the selection chip and the suggestions in line with the arrangement. The request
 * itself runs in `pipeline`, while `composer` and `threads` own the published choices and tabs;
 * the methods here pass values between them. Selection changes arrive as notifications and are
 * answered on later turns of the scheduler, through callbacks bound to `weakSelf`. Binding has a
 * fixed order: store the session's objects, hand them to the pipeline, make the service, install
 * the auto-mix tools, then load the providers and apply the mode.
 */
#include "PromptViewModel.h"

#include "../Assistant/ProviderSetup.h"
#include "../Assistant/UnicodeText.h"
#include "../Config/APIConfig.h"
#include "../Engine/ZorviEngineManager.h"
#include "../Services/AuthenticationService.h"
#include "../Platform/Analytics.h"
#include "../Utils/Log.h"
#include "../Utils/Reactive/NotificationCenter.h"
#include "EditViewModel.h"
#include "MixerViewModel.h"

#include <utility>

namespace korimbale
{

namespace
{
const TypeLog log ("PromptViewModel: ");
} // namespace

// Fills the factories with lambdas that look up the shared objects when they are called, not here.
// A service made after a sign-in or a changed setting therefore works with the values of that
// moment, which is why re-binding makes a new service.
PromptViewModel::Services PromptViewModel::programServices()
{
    Services s;
    s.hasAccountService = [] { return AuthenticationService::shared().hasAccountService(); };
    s.makeService = [] {
        // Without an account service there is no backend to send anything
        // to: only the providers that work with the person's own key.
        BackendAccess backend { APIConfig::shared().baseURL(), AuthenticationService::shared().accessTokenSource(), &EnvUserDefaults::shared(), &Scheduler::shared(), {} };
        backend.offered = AuthenticationService::shared().hasAccountService();
        return makeAssistantService (
            APIKeys::shared(), ProviderHosts::configured (AppProperties::shared(), EnvUserDefaults::shared()), CurlHttpClient::shared(),
            EnvUserDefaults::shared(), [] { return AuthenticationService::shared().isAuthenticated.get(); }, Scheduler::shared(), {},
            std::move (backend));
    };
    s.makeAutoMixService = [] {
        ZorviAutoMixService::Services agent;
        agent.accessToken = AuthenticationService::shared().accessTokenSource();
        agent.agentWebSocketURL = APIConfig::shared().agentWebSocketURL();
        agent.mainQueue = &Scheduler::shared();
        return std::make_shared<ZorviAutoMixService> (std::move (agent));
    };
    // The null return is a normal result: without an account service there are no stored
    // conversations to ask for, and a restore finds nothing.
    s.chatHistory = []() -> std::shared_ptr<ChatHistoryService> {
        if (! AuthenticationService::shared().hasAccountService())
            return nullptr;
        return std::make_shared<ChatHistoryService> (APIConfig::shared().baseURL(), AuthenticationService::shared().currentUser.get(),
                                                     CurlHttpClient::shared());
    };
    return s;
}

// Starts from default `Services`, whose factories are all empty, so this view model has no
// providers and its auto-mix agent is the fallback made in the constructor below. The program's
// own set has to be passed in explicitly.
PromptViewModel::PromptViewModel (EditViewModel* edit, TransportViewModel* transport, std::optional<std::string> name, ZorviEngineManager* engine)
    : PromptViewModel (Services {}, edit, transport, std::move (name), engine)
{
}

PromptViewModel::PromptViewModel (Services s, EditViewModel* edit, TransportViewModel* transport, std::optional<std::string> name,
                                  ZorviEngineManager* engine)
    : services (std::move (s)),
      transportViewModel (transport),
      engineManager (engine),
      sessionName (std::move (name))
{
    if (edit != nullptr)
        editViewModel = edit->weakReference();
    // The cast is written out because `Surface` is a private base: the conversion is allowed
    // inside this class but not inside `make_unique`. The pipeline has to exist before the lines
    // below, which reach the auto-mix run, the executor and the service through it.
    pipeline = std::make_unique<RequestPipeline> (static_cast<RequestPipeline::Surface&> (*this), RequestPipeline::Services { services.scheduler, services.analytics, services.settings,
                                                                                                                              services.makeService, services.runOffMessageThread, services.stems,
                                                                                                                              services.temporaryFolder });
    autoMixService = services.makeAutoMixService ? services.makeAutoMixService() : nullptr;
    // Covers both an empty factory and one that returned null. From here on `autoMixService` is
    // never null, which `autoMixAgent()` relies on when it dereferences it without a check.
    if (autoMixService == nullptr)
    {
        ZorviAutoMixService::Services agent;
        agent.mainQueue = &services.scheduler;
        autoMixService = std::make_shared<ZorviAutoMixService> (std::move (agent));
    }
    pipeline->autoMix().useAgent (autoMixService);
    realtimeService = std::make_unique<RealtimeAudioService>();
    // Same order as in `setDependencies`: the pipeline is bound before its service is made. The
    // mixer is still null at this point, since no constructor takes one.
    makeCollaborators();
    makeService();
    configureZorviAutoMixAgentToolExecutor();
    setupRealtimeBindings();
    setupRegenerationListener();
    cancellables += mode.onChange ([this] (const std::string& now) { modeChanged (now); });
    cancellables += conversationHistory.onChange ([this] (const auto&) { syncActiveChatStateFromPublished(); });
    cancellables += suggestions.onChange ([this] (const auto&) { syncActiveChatStateFromPublished(); });
    // A key or host saved in Settings counts at once, in every window.
    cancellables += NotificationCenter::shared().addObserver (notifications::providerSettingsChanged, [this] (const Notification&) { refreshProviders(); });
    composer.loadProviders (pipeline->service());
    applyModeSelection();
    bootstrapInitialChatThreadIfNeeded();
    // Posted, so that the first suggestions are computed after construction has finished; the weak
    // binding drops the call if the view model is gone by then.
    services.scheduler.post (weakSelf.bind ([] (PromptViewModel& p) { p.generateInitialSuggestions(); }));
    pipeline->service().debugProviderStatus();
}

// Replaces the pipeline's service and moves the subscriptions to the new one. Anything that
// listens to the service has to be connected here, or it would stay with the replaced service
// after the next re-binding.
void PromptViewModel::makeService()
{
    pipeline->makeService (autoMixService);
    serviceCancellables.clear();
    // The service's provider and error as it publishes them (the request's
    // own busy state is this view model's).
    auto& service = pipeline->service();
    serviceCancellables += service.currentProvider.onChange ([this] (const std::string& v) { currentProvider = v; });
    serviceCancellables += service.errorMessage.onChange ([this] (const std::optional<std::string>& v) { errorMessage = v; });
}

void PromptViewModel::makeCollaborators()
{
    // The five values go in by position, so their order has to match the pipeline's binding type.
    // They are read from the members, so callers assign those first.
    pipeline->bind ({ engineManager, mixerViewModel, editViewModel, transportViewModel, sessionName });
}

void PromptViewModel::setDependencies (ZorviEngineManager* engine, MixerViewModel* mixer, EditViewModel* edit, TransportViewModel* transport,
                                       std::optional<std::string> name, SelectionContextManager* manager)
{
    // Compared before `sessionName` is overwritten below. Nothing to "A" is no change, "A" to "A"
    // is none either, but "A" to "B" and "A" to no name both count and start a new conversation.
    const bool sessionChanged = sessionName.has_value() && name != sessionName;
    // The separations belong to the executor that gives way here.
    pipeline->agentRun().cancelStemSeparations();
    engineManager = engine;
    mixerViewModel = mixer;
    editViewModel = edit != nullptr ? edit->weakReference() : WeakRef<EditViewModel>();
    transportViewModel = transport;
    sessionName = std::move (name);

    makeCollaborators();
    makeService();
    configureZorviAutoMixAgentToolExecutor();
    composer.loadProviders (pipeline->service());
    applyModeSelection();
    logLine (juce::String::fromUTF8 ("🎵 PromptViewModel: Dependencies updated - engineManager: ") + (engine != nullptr ? "set" : "nil")
             + ", editViewModel: " + (edit != nullptr ? "set" : "nil"));

    // A null manager leaves the earlier binding in place, unlike a null edit view model, which
    // ends its bindings and removes the chip.
    if (manager != nullptr)
        bindSelectionContextManager (*manager);
    if (edit != nullptr)
        bindEditSelection (*edit);
    else
    {
        editSelectionCancellable.clear();
        selectionContextDisplay = std::nullopt;
    }
    suggestions = ConversationTextRules::computeSuggestions (currentSuggestionsContext());
    syncActiveChatStateFromPublished();
    // Comes last, so the new conversation opens with the new session's objects already bound.
    if (sessionChanged)
        resetChatState();
}

// Writes `errorMessage` only on failure; a success does not clear an older message here.
void PromptViewModel::setProvider (const std::string& name)
{
    if (auto error = composer.setProvider (name, pipeline->service()))
        errorMessage = std::move (*error);
}

void PromptViewModel::applyModeSelection()
{
    auto made = composer.applyModeSelection (pipeline->service());
    if (made.error)
        errorMessage = std::move (*made.error);
    // The list is empty until the agent's models have loaded, and then the current model stays.
    // The match ignores letter case, but the id passed on is the lowercase one: an entry
    // "OpenAI/GPT-5.1" leads to "openai/gpt-5.1".
    if (made.agentChosen)
        for (const auto& m : zorviModels.get())
            if (assistant::lowercased (m.id) == "openai/gpt-5.1")
            {
                setZorviModel ("openai/gpt-5.1");
                break;
            }
}

void PromptViewModel::modeChanged (const std::string& now)
{
    composer.noteModeChange (now, services.analytics);
    applyModeSelection();
    updateSelectionContextDisplay();
}

// Assigns on a later turn, so the listeners of `mode` do not run inside the handling of the
// selection that asked for it. The word is captured by value because the caller's string is gone
// by then.
void PromptViewModel::setModeLater (std::string word)
{
    services.scheduler.post (weakSelf.bind ([word = std::move (word)] (PromptViewModel& p) { p.mode = word; }));
}

//==============================================================================
void PromptViewModel::bindSelectionContextManager (SelectionContextManager& manager)
{
    if (selectionManager == &manager)
        return;
    selectionManager = &manager;
    selectionManagerCancellable = manager.selectionTarget.subscribe ([this] (const SelectionContextManager::SelectionTarget& target) {
        // The target is copied into the task, since the reference is only good for the length of
        // this notification.
        services.scheduler.post (weakSelf.bind ([target] (PromptViewModel& p) { p.handleSelectionTarget (target); }));
    });
}

// Takes a snapshot of the four selection values for `modeIsHeld` to compare with. Without an edit
// view model an earlier snapshot stays.
void PromptViewModel::holdModeForCurrentSelection()
{
    if (const auto* edit = editViewModel.get())
        modeHeldFor = HeldSelection { edit->hasActiveSelection.get(), edit->selectionStartTime.get(), edit->selectionEndTime.get(),
                                      edit->selectedTrackIndices.get() };
}

bool PromptViewModel::modeIsHeld()
{
    const auto* edit = editViewModel.get();
    if (! modeHeldFor || edit == nullptr)
        return false;
    // The comparison is exact. With a hold on 4.0 to 8.0 and track 3, moving the end to 9.0 drops
    // the snapshot and returns false; going back to 8.0 does not bring the hold back. This side
    // effect is why the method is not const.
    if (*modeHeldFor == HeldSelection { edit->hasActiveSelection.get(), edit->selectionStartTime.get(), edit->selectionEndTime.get(), edit->selectedTrackIndices.get() })
        return true;
    modeHeldFor.reset();
    return false;
}

void PromptViewModel::handleSelectionTarget (const SelectionContextManager::SelectionTarget& target)
{
    if (modeIsHeld())
        return;
    if (const auto* edit = editViewModel.get())
        if (auto word = composer.modeForTarget (target, *edit))
            setModeLater (std::move (*word));
}

void PromptViewModel::bindEditSelection (EditViewModel& edit)
{
    editSelectionCancellable.clear();
    // Any of the five changing, or the session's time signatures (the bars
    // the chip names), brings the mode, the chip and the suggestions in
    // line, two turns later: after the change and whatever it set off.
    const auto later = [this] {
        // Each of the two posts binds weakly on its own, because the view model may go away
        // between the turns. Changes are not merged: a new start and a new end queue two passes.
        services.scheduler.post (weakSelf.bind ([] (PromptViewModel& p) {
            p.services.scheduler.post (p.weakSelf.bind ([] (PromptViewModel& q) {
                // When a mode was assigned, its listener `modeChanged` refreshes the chip, so the
                // direct call is needed only in the other case, which includes a held mode.
                if (! q.updateModeFromSelection())
                    q.updateSelectionContextDisplay();
                q.recomputeSuggestions();
            }));
        }));
    };
    editSelectionCancellable += edit.selectionStartTime.onChange ([later] (const float&) { later(); });
    editSelectionCancellable += edit.selectionEndTime.onChange ([later] (const float&) { later(); });
    editSelectionCancellable += edit.hasActiveSelection.onChange ([later] (const bool&) { later(); });
    editSelectionCancellable += edit.selectedTrackIndices.onChange ([later] (const auto&) { later(); });
    editSelectionCancellable += edit.bpm.onChange ([later] (const float&) { later(); });
    editSelectionCancellable += edit.musicalTime.onChange ([later] (const MusicalTimeMap&) { later(); });
    // The queued pass picks up what binding sets off; the direct calls after it bring the pane up
    // to date at once.
    later();
    updateModeFromSelection();
    updateSelectionContextDisplay();
    recomputeSuggestions();
}

bool PromptViewModel::updateModeFromSelection()
{
    if (modeIsHeld())
        return false;
    return composer.updateModeFromSelection (editViewModel.get());
}

void PromptViewModel::updateSelectionContextDisplay()
{
    composer.updateChip (editViewModel.get());
}

bool PromptViewModel::isGenerationRequest (const std::string& userPrompt) const
{
    return ConversationTextRules::isGenerationRequest (userPrompt, mode.get(), isAudioMode.get());
}

bool PromptViewModel::shouldDefaultToAudioGenerationWhenNoSelection (const std::string& userPrompt) const
{
    // Only with nothing selected (no range, no tracks) and a provider of audio.
    const auto* edit = editViewModel.get();
    // The null test has to come first, as the track test dereferences `edit`. No edit view model
    // gives false: an unknown selection does not count as an empty one.
    if (edit == nullptr || ComposerChoices::hasActiveRange (edit) || ! edit->selectedTrackIndices->empty() || ! resolveDefaultAudioProviderName())
        return false;
    return ConversationTextRules::asksForAudioOfItsOwn (userPrompt);
}

// Prefers "zorvigenerate" in any letter case, else the first entry. From "Stability AI",
// "ZorviGenerate" it returns "ZorviGenerate", spelled as in the list; from "Stability AI" alone it
// returns that; from an empty list, nothing.
std::optional<std::string> PromptViewModel::resolveDefaultAudioProviderName() const
{
    const auto& list = availableAudioProviders.get();
    for (const auto& name : list)
        if (assistant::lowercased (name) == "zorvigenerate")
            return name;
    if (! list.empty())
        return list.front();
    return std::nullopt;
}

bool PromptViewModel::mayChangeInstrument (const std::string& userPrompt) const
{
    return ConversationTextRules::mayChangeInstrument (userPrompt, isGenerationRequest (userPrompt));
}

PromptViewModel::SuggestionsContext PromptViewModel::currentSuggestionsContext() const
{
    return ComposerChoices::suggestionsContext (editViewModel.get());
}

void PromptViewModel::generateInitialSuggestions()
{
    recomputeSuggestions();
}

void PromptViewModel::recomputeSuggestions()
{
    composer.recomputeSuggestions (editViewModel.get());
    syncActiveChatStateFromPublished();
}

//==============================================================================
void PromptViewModel::syncActiveChatStateFromPublished()
{
    threads.keepActiveInStep (suggestions.get());
}

void PromptViewModel::bootstrapInitialChatThreadIfNeeded()
{
    threads.openFirstIfNone (suggestions.get());
}

void PromptViewModel::resetChatState()
{
    // Has to precede the clearing: cancelling rolls messages back and returns the request's text
    // to the composer, which would otherwise reappear in the new conversation.
    if (isProcessing.get())
        cancelCurrentPrompt();
    threads.clear();
    suggestions = std::vector<std::string> {};
    lastResponse = std::nullopt;
    promptText = std::string();
    trackedRealtimeItemIds.clear();
    pipeline->mixComparison().forget();
    pipeline->resetMixContinuations();
    autoMixMessageId = std::nullopt;
    pipeline->agentRun().forgetSessionSnapshot();
    // Runs while no tab is open, so the agent lets go of the old conversation's id before the
    // first new tab is made below.
    syncAgentSessionId();
    isAutoMixEnabled = true;
    bootstrapInitialChatThreadIfNeeded();
    services.scheduler.post (weakSelf.bind ([] (PromptViewModel& p) { p.generateInitialSuggestions(); }));
    log ("A new session: the conversation starts afresh");
}

} // namespace korimbale
