#pragma once

#include "../Assistant/AIService.h"
#include "../Assistant/ChatHistoryService.h"
#include "../Assistant/AssistantTask.h"
#include "../Assistant/MusicContext.h"
#include "../Assistant/RealtimeAudioService.h"
#include "../Assistant/ZorviAgentService.h"
#include "../Assistant/ZorviAutoMixService.h"
#include "ActionExecutor.h"
#include "AgentRun.h"
#include "AutoMixComparison.h"
#include "AutoMixRun.h"
#include "ChatThreads.h"
#include "ComposerChoices.h"
#include "ConversationTextRules.h"
#include "../Models/ConversationTypes.h"
#include "../Utils/Reactive/NotificationCenter.h"
#include "MusicContextBuilder.h"
#include "RequestPipeline.h"
#include "SelectionContextManager.h"
#include "TransportViewModel.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace korimbale
{
/** The view model behind the assistant pane of one session window: the
    conversation (messages, chat threads, suggestions), the request mode and
    the selection chip that follow what is selected in the arrangement, the
    provider lists and choice, and the request being processed: its session
    snapshot, the provider call, the reply's actions through the executor and
    the answer appended to the conversation, which its `RequestPipeline` part
    runs with the view model as its surface. The window creates it with
    nothing bound and binds the session's objects with `setDependencies` once
    it is shown, and again when the session changes (a new session name
    starts a new conversation).

    Everything runs on the message thread. A request is one assistant step
    (AssistantTask.h) holding its pipeline weakly, with one cancellation
    token: cancelling it (the stop control, a new request, closing the
    window) rolls the conversation back and a later reply adds nothing. */
class PromptViewModel : private RequestPipeline::Surface
{
public:
    /** Makes the assistant service (its providers) each time the view model
        is re-bound. */
    using ServiceFactory = std::function<std::unique_ptr<AIService>()>;

    struct Services
    {
        Services() {}
        Services (Scheduler& queue, Analytics& events, EnvUserDefaults& userSettings, ServiceFactory factory = {})
            : scheduler (queue),
              analytics (events),
              settings (userSettings),
              makeService (std::move (factory))
        {
        }

        Scheduler& scheduler = Scheduler::shared();
        Analytics& analytics = Analytics::shared();
        EnvUserDefaults& settings = EnvUserDefaults::shared();
        /** Empty: a service with no providers. */
        ServiceFactory makeService;
        /** Where a request's blocking work runs (empty: a thread of its own). */
        std::function<void (Task)> runOffMessageThread;
        /** The stem separation's client (none: the program's). */
        StemSplitService* stems = nullptr;
        /** The backend's stored conversations, made on the message thread
            for each restore with who is signed in then (none: every restore
            finds nothing). */
        std::function<std::shared_ptr<ChatHistoryService>()> chatHistory;
        /** Makes the conversation's own auto-mix agent (none: one that is
            never available, its tools on `scheduler`). */
        std::function<std::shared_ptr<ZorviAutoMixService>()> makeAutoMixService;
        /** Whether this build has an account service to sign in to (none:
            it has). Without one the backend's agent, auto-mix and stored
            chats are not there, and say so instead of asking for a sign-in. */
        std::function<bool()> hasAccountService;
        /** Where the clips' regenerate commands are posted. */
        NotificationCenter* notificationCentre = &NotificationCenter::shared();
        /** Where generated takes and the agent's downloads wait before
            their copies enter the session (it must be there: none is made). */
        juce::File temporaryFolder = juce::File::getSpecialLocation (juce::File::tempDirectory);
    };

    static constexpr const char* chatSessionIdsKeyPrefix = ChatThreads::sessionIdsKeyPrefix;

    /** The program's: the configured providers with their keys, the
        signed-in user's chat history. */
    static Services programServices();

    using ConversationMessage = korimbale::ConversationMessage;
    using MessageRole = ConversationMessage::MessageRole;

    using ChatThread = korimbale::ChatThread;

    using SelectionContextDisplay = ConversationTextRules::SelectionContextDisplay;
    using SuggestionsContext = ConversationTextRules::SuggestionsContext;

    using MusicContextBuildConfig = RequestPipeline::MusicContextBuildConfig;

    static constexpr const char* continuationPrompt = RequestPipeline::continuationPrompt;

    PromptViewModel (EditViewModel* editViewModel = nullptr, TransportViewModel* transportViewModel = nullptr,
                     std::optional<std::string> sessionName = std::nullopt, ZorviEngineManager* engineManager = nullptr);
    PromptViewModel (Services services, EditViewModel* editViewModel, TransportViewModel* transportViewModel,
                     std::optional<std::string> sessionName, ZorviEngineManager* engineManager);
    /** Cancels a running request (closing the window ends it). */
    ~PromptViewModel() override;

    PromptViewModel (const PromptViewModel&) = delete;
    PromptViewModel& operator= (const PromptViewModel&) = delete;

    Signal<> changed;

private:
    // The conversation's tabs and the composer's choices own their values;
    // the names below publish them.
    ChatThreads threads { changed };
    ComposerChoices composer { changed };

public:
    Published<std::string> promptText { {}, changed };
    Published<bool> isProcessing { false, changed };
    Published<std::vector<ConversationMessage>>& conversationHistory = threads.history;
    Published<std::vector<std::string>>& suggestions = composer.suggestions;
    Published<std::optional<SessionContext>> currentContext { std::nullopt, changed };
    Published<std::optional<std::string>> errorMessage { std::nullopt, changed };
    Published<std::optional<AIResponse>> lastResponse { std::nullopt, changed };
    Published<std::vector<std::string>>& availableProviders = composer.availableProviders;
    Published<std::vector<std::string>>& availableAudioProviders = composer.availableAudioProviders;
    Published<std::string>& currentProvider = composer.currentProvider;
    Published<bool>& isAudioMode = composer.isAudioMode;
    /** "chat", "midi" or "audio", in any letter case (a selection writes
        "Audio" and "MIDI"). */
    Published<std::string>& mode = composer.mode;
    Published<std::optional<SelectionContextDisplay>>& selectionContextDisplay = composer.selectionContextDisplay;
    Published<std::vector<ChatThread>>& chatThreads = threads.tabs;
    Published<juce::Uuid>& activeChatId = threads.activeId;
    Published<std::string> selectedZorviModelId { "googleai/gemini-2.0-flash", changed };
    Published<bool> isLoadingZorviModels { false, changed };
    /** The backend agent's models, in its order; empty until loaded. */
    Published<std::vector<ZorviModel>> zorviModels { {}, changed };
    Published<bool> isRealtimeStreaming { false, changed };
    Published<bool> isBuildingContext { false, changed };
    Published<std::optional<MusicContext>> musicContext { std::nullopt, changed };
    Published<bool> isAutoMixEnabled { true, changed };
    Published<std::optional<juce::Uuid>> autoMixMessageId { std::nullopt, changed };
    Published<std::set<juce::Uuid>> typewriterFinishedMessageIds { {}, changed };
    /** Read and filled by the message view without publishing. */
    std::set<juce::Uuid> typewriterAnimatedMessageIds;

    /** Stores what the assistant works on and re-wires it: a new executor,
        music-context builder and assistant service, the provider lists, the
        mode, the selection bindings (no edit view model: no chip) and the
        suggestions. A session name other than the one bound before (binding
        the first is none) starts the conversation afresh. */
    void setDependencies (ZorviEngineManager* engineManager, MixerViewModel* mixerViewModel, EditViewModel* editViewModel,
                          TransportViewModel* transportViewModel, std::optional<std::string> sessionName,
                          SelectionContextManager* selectionManager);

    //==============================================================================
    // Sending, stopping and cancelling

    /** The send control and Return: stops a running request, else sends the composer's text. */
    void sendOrStopPrompt();
    /** Sends the text (trimmed) as its own request; stops a running one instead. */
    void sendPrompt (const std::string& text, bool addUserMessage);
    void markPluginOptionSelected (const juce::Uuid& messageId, const juce::Uuid& optionId);
    /** Abandons the running request: its messages go, the composer gets its
        text back, the thread its title. */
    void cancelCurrentPrompt();

    /** One request, from the guard to the reply in the conversation. A mix
        continuation runs a further one nested in it. */
    assistant::AssistantTask<void> submitPrompt (std::optional<std::string> promptOverride, bool addUserMessage);

    //==============================================================================
    // Chat threads and restored conversations

    void startNewChat();
    void switchToChat (const juce::Uuid& threadId);
    void closeChat (const juce::Uuid& threadId);
    void clearConversation();

    /** The agent conversation ids open in the tabs. */
    std::set<std::string> openSessionIds() const;
    /** The ids saved for the open music session; none without a session name. */
    std::optional<std::set<std::string>> savedSessionIdsForCurrentProject() const;
    /** Opens a stored conversation as a new active tab and loads its messages. */
    void restoreSession (const ChatSession& session);

    //==============================================================================
    // Snapshots

    SessionContext buildCurrentSessionContext() const;
    /** Starts, joins or replaces the running build; ends when that build has.
        The result is in `musicContext` and `currentContext`. */
    assistant::AssistantTask<void> buildMusicContext (bool skipExpensiveOperations, bool includePluginInfo);
    /** Ends on the facade's next timeline publication, or after 2 s. */
    assistant::AssistantTask<void> waitForEngineCompletion();
    void generateInitialSuggestions();

    //==============================================================================
    // Selection

    /** Follows the window's selection target, each value on a later turn of
        the queue; binding the manager already bound does nothing. */
    void bindSelectionContextManager (SelectionContextManager& manager);
    void handleSelectionTarget (const SelectionContextManager::SelectionTarget& target);
    /** Follows the edit view model's time range, selected tracks and tempo. */
    void bindEditSelection (EditViewModel& editViewModel);
    /** True when it assigned `mode`. */
    bool updateModeFromSelection();
    void updateSelectionContextDisplay();
    /** The mode stays as it is while the selection stays as it is now: a run
        that aims the selection itself (a MIDI regeneration at its clip) keeps
        the mode it set; the person's next selection is read as usual. */
    void holdModeForCurrentSelection();
    /** The engine's peaks of a whole file in `points` spans, for the
        conversation's player; callable on any thread; empty without an engine. */
    std::function<std::vector<float> (const juce::File&, int points)> waveformPeakReader() const;

    /** An audio provider selects audio mode; a language-model provider is
        made the service's primary one ("Failed to set provider: ..." when it
        cannot be). */
    void setProvider (const std::string& name);

    /** One entry of the panel's provider picker. */
    struct ProviderChoice
    {
        /** The registry's key ("openai"), what `setProvider` takes. */
        std::string key;
        /** As the person reads it ("OpenAI"). */
        std::string name;
        /** It can answer now (its key, or the sign-in it needs). */
        bool usable = false;
        bool operator== (const ProviderChoice&) const = default;
    };
    /** The keyed providers (usable while they have a key), then every other
        language-model provider that can answer now; the conversation's own
        auto-mix agent is no choice. */
    std::vector<ProviderChoice> providerChoices() const;
    /** Reads which providers can answer again (a key or a host saved in
        Settings counts from now on). */
    void refreshProviders();
    bool hasAccountService() const override;
    /** What a request that found no provider to answer it is told instead,
        in the conversation: which providers there are and where their keys
        go; none while the chosen provider can answer. */
    std::optional<std::string> unansweredRequestGuidance() const;
    /** A provider's name as it gives it ("Stability AI" for "stability ai"),
        a language model's or an audio provider's; empty when none answers to the key. */
    std::string providerDisplayName (const std::string& key) const;

    static constexpr const char* autoMixNeedsAccountServiceText = AutoMixRun::needsAccountServiceText;

    //==============================================================================
    // Request classification

    bool isGenerationRequest (const std::string& userPrompt) const;
    bool shouldDefaultToAudioGenerationWhenNoSelection (const std::string& userPrompt) const;
    std::optional<std::string> resolveDefaultAudioProviderName() const;
    /** A request that may place notes or set up or change an instrument:
        its prompt holds the plug-ins and the instrument's presets. */
    bool mayChangeInstrument (const std::string& userPrompt) const;

    //==============================================================================
    // Texts

    SuggestionsContext currentSuggestionsContext() const;

    /** The action prompt, then the agent's tools, its mix workflow (with the
        auto-mix block while a run streams) and the continuation reminder. */
    std::string buildAgentSystemPrompt (const MusicContext& context) const;

    //==============================================================================
    // The mix's before/after switch and the agent's model

    /** Switches between the session before the assistant's mix and after it:
        the plug-ins it added and the others on their tracks, and the volumes. */
    void toggleAutoMix();
    /** What the mix added and the volumes around it, as the agent tools record them. */
    void recordAutoMixPlugin (std::string trackId, std::string pluginId);
    const std::map<std::string, float>& preMixVolumes() const noexcept { return pipeline->mixComparison().before(); }
    const std::map<std::string, float>& postMixVolumes() const noexcept { return pipeline->mixComparison().after(); }
    void setMixVolumes (std::map<std::string, float> before, std::map<std::string, float> after);

    /** Publishes the agent's model and makes it the agent's choice (kept in its setting). */
    void setZorviModel (const std::string& id);
    /** Loads the agent's models once while the list is empty (the panel calls it each time it shows). */
    void onPromptPanelShown();
    /** One load at a time, off the message thread; a failure leaves the list as it was. */
    void loadZorviModels();

    /** The tool-call step rules on the last assistant message. */
    void handleToolCallStep (const std::string& label, bool isComplete, bool success);
    /** Runs the ACTION lines of a voice reply as one batch of the executor
        (one undo step) on the session as it is now; every outcome is logged,
        and the plug-ins the batch added join the auto-mix's A/B list. */
    assistant::AssistantTask<void> parseAndExecuteActions (std::string reply);
    /** The plug-ins assistant actions added during auto-mixes: (track, plug-in). */
    const std::vector<std::pair<std::string, std::string>>& autoMixAddedPlugins() const noexcept { return pipeline->mixComparison().plugins(); }

    //==============================================================================
    // The auto-mix run

    static constexpr const char* autoMixSignInText = AutoMixRun::signInText;

    /** Starts a run of passes that ends when a reply says the mix is
        complete, after ten passes, or at a stop; signed out it says why. */
    void startRealtimeStreaming();
    /** Ends the run at once: the capture, the pass in flight and the run. */
    void stopRealtimeStreaming();
    /** Installs the auto-mix agent's tool executor and mix snapshot (again
        after each re-binding), both holding the pipeline's run weakly. */
    void configureZorviAutoMixAgentToolExecutor();
    bool isAutoMixRunActive() const noexcept { return pipeline->autoMix().active(); }
    ZorviAutoMixService& autoMixAgent() noexcept { return *autoMixService; }
    RealtimeAudioService& realtimeVoice() noexcept { return *realtimeService; }

    //==============================================================================
    // The backend agent's tools

    /** The registry's agent, when it has one. */
    std::shared_ptr<ZorviAgentService> agentService() const;

    using AgentToolAnswer = AgentRun::Answer;
    /** One agent tool call on the open session: the tools run directly, a
        stem separation started in the background, every other tool as one
        action of the executor after its arguments were checked. `stop` (the
        call's time is up, or the request ended) is looked at before any
        change; a call it stopped says so. Never fails. */
    assistant::AssistantTask<AgentToolAnswer> executeAgentToolCall (std::string toolName, std::string argumentsJSON,
                                                                    std::shared_ptr<const CancellationToken> stop = {});

    /** A tool the agent calls by name that is no action (transport, listening,
        the music and session context, audio generation); `deliver` takes the
        answer once, on the message thread. */
    using DirectAgentTool = AgentRun::DirectTool;
    void setDirectAgentTool (const std::string& normalisedName, DirectAgentTool tool);

    /** The "get_session_context" tool: the transport, the conversation's
        music context and the arrangement's clips and markers, as JSON. */
    AgentToolAnswer executeGetSessionContext();

    /** The agent reply's own tool outputs handled (what a reply of the
        backend agent runs before its text is shown): what the conversation
        says of the takes that were not placed or were left out. */
    assistant::AssistantTask<std::vector<std::string>> handleAgentToolOutputs (std::vector<AIToolOutput> outputs, std::string originalUserPrompt);

    AIService& service() noexcept { return pipeline->service(); }
    ActionExecutor& executor() noexcept { return pipeline->executor(); }
    /** The request pipeline the view model owns. */
    RequestPipeline& requests() noexcept { return *pipeline; }
    const RequestPipeline& requests() const noexcept { return *pipeline; }
    EditViewModel* boundEditViewModel() const noexcept { return editViewModel.get(); }
    TransportViewModel* boundTransportViewModel() const noexcept { return transportViewModel; }
    MixerViewModel* boundMixerViewModel() const noexcept { return mixerViewModel; }
    const std::optional<std::string>& boundSessionName() const noexcept { return sessionName; }
    int mixContinuations() const noexcept { return pipeline->mixContinuations(); }
    bool hasRequestInFlight() const noexcept { return pipeline->hasRequestInFlight(); }

private:
    // The named steps of the mirrored messages, defined in their own file.
    struct RealtimeBindingSteps;

    void setupRealtimeBindings();
    /** Answers the regenerate commands of generated audio and MIDI clips. */
    void setupRegenerationListener();

    void makeService();
    void makeCollaborators();
    void applyModeSelection();
    void modeChanged (const std::string& now);
    void setModeLater (std::string word);
    void recomputeSuggestions();
    void syncActiveChatStateFromPublished();
    void bootstrapInitialChatThreadIfNeeded();
    void resetChatState();
    void saveChatSessionId (const std::string& id);
    /** Forgets what belongs to the conversation that leaves the screen. */
    void resetConversationBookkeeping (bool keepContinuationCount = false);
    void publishThread (const ChatThread& thread);
    /** The agent continues the conversation of the active tab (none: a new one). */
    void syncAgentSessionId();
    static assistant::AssistantTask<void> loadRestoredSession (WeakRef<PromptViewModel> self, std::shared_ptr<ChatHistoryService> history,
                                                               std::string sessionId, juce::Uuid threadId, assistant::StepContext step);
    void appendMessage (ConversationMessage message);
    /** A failure of a run the panel started outside the composer (a
        regenerate command): in the conversation as the composer's own
        failures are, and as the error message. */
    void showGenerationFailure (std::string text) override;

    // What the views show of a request, for its pipeline.
    std::string composerText() const override;
    void setComposerText (std::string text) override;
    std::string requestMode() const override;
    std::string chosenProvider() const override;
    bool audioModeChosen() const override;
    bool realtimeStreaming() const override;
    std::optional<std::string> selectionLabelForMessage() const override;
    bool asksForAudioWithNoSelection (const std::string& words) const override;
    std::optional<std::string> defaultAudioProvider() const override;
    std::string agentSystemPrompt (const MusicContext& context) const override;
    const std::vector<ConversationMessage>& conversation() const override;
    void showConversation (std::vector<ConversationMessage> messages) override;
    void conversationChanged() override;
    std::optional<std::string> activeTitle() const override;
    void restoreActiveTitle (const std::string& title) override;
    void titleActiveFrom (const std::string& words) override;
    void agentConversationContinues (const std::string& id) override;
    void showProcessing (bool processing) override;
    void showError (std::optional<std::string> text) override;
    void showResponse (const AIResponse& response) override;
    void showSuggestions (std::vector<std::string> list) override;
    void showBuildingContext (bool building) override;
    void showMusicContext (MusicContext music, SessionContext session) override;
    std::optional<MusicContext> shownMusicContext() const override;
    std::optional<SessionContext> shownSessionContext() const override;
    void showSessionContext (SessionContext session) override;
    void showAudioProvider (const std::string& name) override;
    void chooseProvider (const std::string& name) override;
    void chooseRequestMode (const std::string& word) override;
    void holdModeForSelection() override;
    void showToolCallStep (const std::string& label, bool isComplete, bool success) override;
    void leaveAutoMixMode() override;
    void showStreaming (bool streaming) override;
    void stopRequest() override;
    Services services;
    /** The request pipeline: the executor, the service, the context builder,
        the engine access and the request in flight. Made before and gone
        after everything that listens to its service. */
    std::unique_ptr<RequestPipeline> pipeline;
    WeakRef<EditViewModel> editViewModel;
    TransportViewModel* transportViewModel = nullptr;
    ZorviEngineManager* engineManager = nullptr;
    MixerViewModel* mixerViewModel = nullptr;
    std::optional<std::string> sessionName;
    SelectionContextManager* selectionManager = nullptr;
    Connection selectionManagerCancellable;
    ConnectionBag editSelectionCancellable;
    ConnectionBag cancellables;
    ConnectionBag serviceCancellables;
    struct HeldSelection
    {
        bool active = false;
        float start = 0.0f, end = 0.0f;
        std::set<std::int64_t> tracks;
        bool operator== (const HeldSelection&) const = default;
    };
    std::optional<HeldSelection> modeHeldFor;
    /** True while the hold applies; a selection that moved on ends it. */
    bool modeIsHeld();

    std::set<std::string> trackedRealtimeItemIds;

    std::shared_ptr<ZorviAutoMixService> autoMixService;
    std::unique_ptr<RealtimeAudioService> realtimeService;
    ConnectionBag realtimeCancellables;

    WeakSelf<PromptViewModel> weakSelf { *this };
};

} // namespace korimbale
