#include "PromptViewModel.h"

#include "../Assistant/ProviderSetup.h"
#include "../Config/APIConfig.h"
#include "../Engine/ZorviEngineManager.h"
#include "../Services/AuthenticationService.h"
#include "../Platform/Analytics.h"
#include "../Utils/Log.h"
#include "../Utils/Reactive/NotificationCenter.h"
#include "EditViewModel.h"
#include "MixerViewModel.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>
#include <utility>

namespace korimbale
{

namespace
{
const TypeLog log ("PromptViewModel: ");

std::string lower (std::string text)
{
    std::transform (text.begin(), text.end(), text.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
    return text;
}

bool containsLowered (const std::vector<std::string>& list, const std::string& wanted)
{
    return std::any_of (list.begin(), list.end(), [&] (const std::string& s) { return lower (s) == wanted; });
}

std::optional<std::string> modeWordFor (TrackType type)
{
    if (type == TrackType::audio)
        return std::string ("Audio");
    if (type == TrackType::midi)
        return std::string ("MIDI");
    return std::nullopt;
}
} // namespace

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
    s.chatHistory = []() -> std::shared_ptr<ChatHistoryService> {
        if (! AuthenticationService::shared().hasAccountService())
            return nullptr;
        return std::make_shared<ChatHistoryService> (APIConfig::shared().baseURL(), AuthenticationService::shared().currentUser.get(),
                                                     CurlHttpClient::shared());
    };
    return s;
}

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
    activeChatId = juce::Uuid();
    if (edit != nullptr)
        editViewModel = edit->weakReference();
    autoMixService = services.makeAutoMixService ? services.makeAutoMixService() : nullptr;
    if (autoMixService == nullptr)
    {
        ZorviAutoMixService::Services agent;
        agent.mainQueue = &services.scheduler;
        autoMixService = std::make_shared<ZorviAutoMixService> (std::move (agent));
    }
    realtimeService = std::make_unique<RealtimeAudioService>();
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
    loadAvailableProviders();
    applyModeSelection();
    bootstrapInitialChatThreadIfNeeded();
    services.scheduler.post (weakSelf.bind ([] (PromptViewModel& p) { p.generateInitialSuggestions(); }));
    aiService->debugProviderStatus();
}

void PromptViewModel::makeService()
{
    std::unique_ptr<AIService> made = services.makeService ? services.makeService() : nullptr;
    if (made == nullptr)
        made = std::make_unique<AIService> (std::vector<std::shared_ptr<AIProvider>> {}, std::vector<std::shared_ptr<AudioProvider>> {},
                                            services.settings, services.scheduler);
    // The conversation's own auto-mix agent answers "zorvi auto mix": it
    // holds the hooks and the engine.
    made->useProvider (autoMixService);
    // A request that runs keeps the service it called.
    aiService = std::shared_ptr<AIService> (std::move (made));
    serviceCancellables.clear();
    // The service's provider and error as it publishes them (the request's
    // own busy state is this view model's).
    serviceCancellables += aiService->currentProvider.onChange ([this] (const std::string& v) { currentProvider = v; });
    serviceCancellables += aiService->errorMessage.onChange ([this] (const std::optional<std::string>& v) { errorMessage = v; });
}

void PromptViewModel::makeCollaborators()
{
    actionExecutor = std::make_shared<ActionExecutor> (engineManager, mixerViewModel, editViewModel.get(),
                                                       ActionExecutor::Services { services.scheduler, services.analytics, nullptr, services.runOffMessageThread });
    contextBuilder = std::make_unique<MusicContextBuilder> (engineManager, mixerViewModel, editViewModel, sessionName);
}

void PromptViewModel::setDependencies (ZorviEngineManager* engine, MixerViewModel* mixer, EditViewModel* edit, TransportViewModel* transport,
                                       std::optional<std::string> name, SelectionContextManager* manager)
{
    const bool sessionChanged = sessionName.has_value() && name != sessionName;
    engineManager = engine;
    mixerViewModel = mixer;
    editViewModel = edit != nullptr ? edit->weakReference() : WeakRef<EditViewModel>();
    transportViewModel = transport;
    sessionName = std::move (name);

    makeCollaborators();
    makeService();
    configureZorviAutoMixAgentToolExecutor();
    loadAvailableProviders();
    applyModeSelection();
    logLine (juce::String::fromUTF8 ("🎵 PromptViewModel: Dependencies updated - engineManager: ") + (engine != nullptr ? "set" : "nil")
             + ", editViewModel: " + (edit != nullptr ? "set" : "nil"));

    if (manager != nullptr)
        bindSelectionContextManager (*manager);
    if (edit != nullptr)
        bindEditSelection (*edit);
    else
    {
        editSelectionCancellable.clear();
        selectionContextDisplay = std::nullopt;
    }
    suggestions = computeSuggestions (currentSuggestionsContext());
    syncActiveChatStateFromPublished();
    if (sessionChanged)
        resetChatState();
}

void PromptViewModel::loadAvailableProviders()
{
    availableProviders = aiService->getAvailableProviders();
    availableAudioProviders = aiService->getAvailableAudioProviders();
    currentProvider = services.settings.string (AIService::primaryProviderSetting).value_or (AIService::defaultProvider);
}

void PromptViewModel::setProvider (const std::string& name)
{
    const auto& audio = availableAudioProviders.get();
    if (std::find (audio.begin(), audio.end(), name) != audio.end())
        isAudioMode = true;
    else
    {
        isAudioMode = false;
        if (const auto error = aiService->setPrimaryProvider (name))
        {
            errorMessage = "Failed to set provider: " + error->description();
            return;
        }
    }
    currentProvider = name;
}

void PromptViewModel::applyModeSelection()
{
    if (lower (mode.get()) == "audio")
    {
        isAudioMode = true;
        const auto& audio = availableAudioProviders.get();
        if (containsLowered (audio, "zorvigenerate"))
            setProvider ("zorvigenerate");
        else if (! audio.empty())
            setProvider (audio.front());
        return;
    }
    isAudioMode = false;
    const auto current = lower (juce::String (currentProvider.get()).trim().toStdString());
    const bool agentOffered = containsLowered (availableProviders.get(), "zorvi agent");
    const bool currentIsAudio = containsLowered (availableAudioProviders.get(), current);
    // A language-model provider the user chose stays.
    if (agentOffered && (current.empty() || current == "zorvi chat" || currentIsAudio))
    {
        setProvider ("zorvi agent");
        for (const auto& m : zorviModels.get())
            if (lower (m.id) == "openai/gpt-5.1")
            {
                setZorviModel ("openai/gpt-5.1");
                break;
            }
    }
}

void PromptViewModel::modeChanged (const std::string& now)
{
    const auto before = std::exchange (previousMode, now);
    if (before != now)
        services.analytics.track ("ai_mode_changed", { { "from_mode", before }, { "to_mode", now } });
    applyModeSelection();
    updateSelectionContextDisplay();
}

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
        services.scheduler.post (weakSelf.bind ([target] (PromptViewModel& p) { p.handleSelectionTarget (target); }));
    });
}

bool PromptViewModel::hasActiveRange() const
{
    const auto* edit = editViewModel.get();
    return edit != nullptr && edit->hasActiveSelection.get() && edit->selectionEndTime.get() > edit->selectionStartTime.get();
}

void PromptViewModel::handleSelectionTarget (const SelectionContextManager::SelectionTarget& target)
{
    const auto* edit = editViewModel.get();
    if (edit == nullptr)
        return;
    const auto current = lower (mode.get());
    if (const auto* picked = std::get_if<SelectionContextManager::Tracks> (&target))
    {
        if (hasActiveRange() || picked->tracks.empty())
            return;
        const auto first = std::min_element (picked->tracks.begin(), picked->tracks.end(),
                                             [] (const auto& a, const auto& b) { return a.index < b.index; });
        if (const auto word = modeWordFor (first->type); word && current != lower (*word))
            setModeLater (*word);
        return;
    }
    if (const auto* empty = std::get_if<SelectionContextManager::EmptyTrack> (&target))
    {
        if (! hasActiveRange())
            return;
        if (selectionRangeContainsClips (*edit))
        {
            if (current != "chat")
                setModeLater ("chat");
            return;
        }
        if (const auto word = modeWordFor (empty->type); word && current != lower (*word))
            setModeLater (*word);
        return;
    }
    if (edit->selectedTrackIndices->empty() && current != "chat")
        setModeLater ("chat");
}

void PromptViewModel::bindEditSelection (EditViewModel& edit)
{
    editSelectionCancellable.clear();
    // Any of the five changing brings the mode, the chip and the suggestions
    // in line, two turns later: after the change and whatever it set off.
    const auto later = [this] {
        services.scheduler.post (weakSelf.bind ([] (PromptViewModel& p) {
            p.services.scheduler.post (p.weakSelf.bind ([] (PromptViewModel& q) {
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
    later();
    updateModeFromSelection();
    updateSelectionContextDisplay();
    recomputeSuggestions();
}

bool PromptViewModel::updateModeFromSelection()
{
    const auto* edit = editViewModel.get();
    if (edit == nullptr)
        return false;
    const auto& selected = edit->selectedTrackIndices.get();
    const auto chatRule = [this] {
        if (lower (mode.get()) == "chat")
            return false;
        mode = "chat";
        return true;
    };
    if (! hasActiveRange())
    {
        if (selected.empty())
            return chatRule();
    }
    else if (selectionRangeContainsClips (*edit))
        return chatRule();
    else if (selected.empty())
        return false;

    std::set<TrackType> types;
    for (const auto index : selected)
        for (const auto& t : edit->tracks.get())
            if (t.id == index)
                types.insert (t.type);
    if (types.size() != 1)
        return false;
    const auto word = modeWordFor (*types.begin());
    if (! word || lower (mode.get()) == lower (*word))
        return false;
    mode = *word;
    return true;
}

void PromptViewModel::updateSelectionContextDisplay()
{
    const auto* edit = editViewModel.get();
    const auto current = lower (mode.get());
    if (edit == nullptr || (current != "audio" && current != "midi") || edit->selectedTrackIndices->empty())
    {
        selectionContextDisplay = std::nullopt;
        return;
    }
    SelectionContextDisplay chip;
    chip.mode = mode.get();
    chip.trackIndices.assign (edit->selectedTrackIndices->begin(), edit->selectedTrackIndices->end());
    const float beatsPerSecond = edit->bpm.get() >= 1.0f ? edit->bpm.get() / 60.0f : 1.0f / 60.0f;
    // A bar is four beats here, whatever the time signature: the chip names
    // bars the way the assistant's requests count them.
    if (hasActiveRange())
    {
        chip.startBar = (std::int64_t) std::floor (std::max (edit->selectionStartTime.get(), 0.0f) * beatsPerSecond / 4.0f) + 1;
        const float endBeats = std::max (edit->selectionEndTime.get(), 0.0f) * beatsPerSecond;
        auto endBar = (std::int64_t) std::floor (endBeats / 4.0f);
        if (std::abs (std::fmod (endBeats, 4.0f)) >= 0.0001f)
            ++endBar;
        chip.endBar = std::max (chip.startBar, endBar);
        chip.hasRange = true;
    }
    else
    {
        chip.startBar = chip.endBar = (std::int64_t) std::floor (std::max (edit->cursorTime.get(), 0.0f) * beatsPerSecond / 4.0f) + 1;
        chip.hasRange = false;
    }
    selectionContextDisplay = chip;
}

//==============================================================================
PromptViewModel::SuggestionsContext PromptViewModel::currentSuggestionsContext() const
{
    const auto* edit = editViewModel.get();
    if (edit == nullptr || edit->selectedTrackIndices->empty())
        return {};
    const auto index = *edit->selectedTrackIndices->begin();
    const auto& tracks = edit->tracks.get();
    if (index < 0 || index >= (std::int64_t) tracks.size())
        return {};
    const auto& track = tracks[(std::size_t) index];
    if (track.type == TrackType::audio || track.type == TrackType::stem)
    {
        const auto& clips = edit->clips.get();
        const bool hasClips = std::any_of (clips.begin(), clips.end(), [&] (const AudioClip& c) { return c.trackId == index; });
        return { SuggestionsContext::Kind::audioTrack, index, track.name, hasClips };
    }
    if (track.type == TrackType::midi)
        return { SuggestionsContext::Kind::midiTrack, index, track.name, false };
    return {};
}

bool PromptViewModel::selectionRangeContainsClips (const EditViewModel& edit)
{
    const float start = edit.selectionStartTime.get(), end = edit.selectionEndTime.get();
    if (! edit.hasActiveSelection.get() || ! (start < end))
        return false;
    const auto& selected = edit.selectedTrackIndices.get();
    for (const auto& clip : edit.clips.get())
    {
        if (! selected.empty() && selected.count (clip.trackId) == 0)
            continue;
        if (clip.startTime + clip.duration - start > 0.0001f && end - clip.startTime > 0.0001f)
            return true;
    }
    return false;
}

void PromptViewModel::generateInitialSuggestions()
{
    recomputeSuggestions();
}

void PromptViewModel::recomputeSuggestions()
{
    suggestions = computeSuggestions (currentSuggestionsContext());
    syncActiveChatStateFromPublished();
}

//==============================================================================
void PromptViewModel::syncActiveChatStateFromPublished()
{
    auto threads = chatThreads.get();
    for (auto& t : threads)
        if (t.id == activeChatId.get())
        {
            if (t.conversationHistory == conversationHistory.get() && t.suggestions == suggestions.get())
                return;
            t.conversationHistory = conversationHistory.get();
            t.suggestions = suggestions.get();
            chatThreads = std::move (threads);
            return;
        }
}

void PromptViewModel::bootstrapInitialChatThreadIfNeeded()
{
    if (! chatThreads->empty())
        return;
    chatThreads = std::vector<ChatThread> { ChatThread { activeChatId.get(), "New Chat", juce::Time::getCurrentTime(), "",
                                                         conversationHistory.get(), suggestions.get() } };
}

void PromptViewModel::resetChatState()
{
    if (isProcessing.get())
        cancelCurrentPrompt();
    chatThreads = std::vector<ChatThread> {};
    conversationHistory = std::vector<ConversationMessage> {};
    suggestions = std::vector<std::string> {};
    lastResponse = std::nullopt;
    promptText = std::string();
    trackedRealtimeItemIds.clear();
    autoMixComparison.forget();
    inFlight.mixContinuations = 0;
    autoMixMessageId = std::nullopt;
    cachedAgentSessionContext.reset();
    syncAgentSessionId();
    isAutoMixEnabled = true;
    activeChatId = juce::Uuid();
    bootstrapInitialChatThreadIfNeeded();
    services.scheduler.post (weakSelf.bind ([] (PromptViewModel& p) { p.generateInitialSuggestions(); }));
    log ("A new session: the conversation starts afresh");
}

} // namespace korimbale
