#pragma once

#include "../Assistant/AIService.h"
#include "../Assistant/AssistantTask.h"
#include "../Assistant/MusicContext.h"
#include "../Assistant/ZorviAgentService.h"
#include "../Models/ConversationTypes.h"
#include "../Utils/Reactive/WeakSelf.h"
#include "ActionExecutor.h"
#include "../Assistant/AgentTools.h"
#include "AutoMixComparison.h"
#include "GeneratedAudioFiles.h"
#include "MusicContextBuilder.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class ZorviEngineBindings;

namespace korimbale
{
class EditViewModel;
class MixerViewModel;
class TransportViewModel;
class ZorviEngineManager;
class AgentRun;
class AutoMixRun;
class ClipRegeneration;
class ZorviAutoMixService;

namespace promptrequest
{
struct Outcome;
struct Prepared;
} // namespace promptrequest

/** The engine as a request reaches it: the levels and solos read before an
    agent's mix, the timeline read back after a change, the wait for the
    engine's next publication and an undo step held around a replacement.
    Nothing else
    of the request pipeline talks to the engine directly. */
class RequestEngine
{
public:
    explicit RequestEngine (ZorviEngineManager* manager = nullptr) : engineManager (manager) {}

    ZorviEngineManager* manager() const noexcept { return engineManager; }
    /** The engine's bindings while it runs; none without an engine. */
    std::shared_ptr<ZorviEngineBindings> instance() const;
    /** The gain of each track (engine ids), as the engine holds it. */
    std::map<std::string, float> volumes (const std::vector<std::int64_t>& engineTrackIds) const;
    /** Which of the tracks (engine ids) the engine has soloed. */
    std::set<std::int64_t> soloed (const std::vector<std::int64_t>& engineTrackIds) const;
    /** Whether an engine is there and has started. */
    bool running() const;
    /** The mix's volumes and plug-ins shown as before it (`enabled` false) or after it. */
    void showMix (AutoMixComparison& comparison, bool enabled, MixerViewModel* mixer) const;
    /** Asks the engine to publish its plug-ins again. */
    void refreshPlugins() const;
    /** Asks the engine to publish its timeline again (a level or a mute publishes none of its own). */
    void refreshTimeline() const;
    /** Ends on the engine's next timeline publication, or after `timeoutSeconds`. */
    assistant::AssistantTask<void> nextTimeline (Scheduler& queue, double timeoutSeconds) const;
    /** The auto-mix run's mark on the engine manager, which the panel and the capture read. */
    void setAutoMixActive (bool active) const;
    /** The auto-mix agent holds the engine of now, weakly; `onlyWhenUnset` keeps one it still holds. Nothing without an engine. */
    void lendTo (ZorviAutoMixService& agent, bool onlyWhenUnset) const;
    /** The volumes of those tracks (engine ids) as the mix found them. */
    void readMixBefore (AutoMixComparison& comparison, const std::vector<std::string>& engineTrackIds) const;
    /** The volumes as the mix left them. */
    void readMixAfter (AutoMixComparison& comparison) const;
    /** The names of the plug-ins the engine can add, as the facade cached
        them when the engine started; none without an engine. */
    std::vector<std::string> installedPluginNames() const;
    /** The names of the plug-ins on a track (engine id), in chain order; none without an engine. */
    std::vector<std::string> pluginNames (const std::string& engineTrackId) const;
    /** The transport as the engine the auto-mix agent holds has it; none once that engine is gone. */
    static std::optional<agenttools::TransportState> transportOf (const ZorviAutoMixService& agent);
    /** The engine's peaks of a whole file in `points` spans (the reading the
        arrangement's clips are drawn from); callable on any thread, as it holds
        the engine it was made on; empty without an engine. */
    std::function<std::vector<float> (const juce::File&, int points)> peakReader() const;
    /** An undo step held on the engine it began on (its bindings stay while it is held). */
    class HeldUndoStep
    {
    public:
        HeldUndoStep() = default;
        explicit HeldUndoStep (std::shared_ptr<ZorviEngineBindings> on) : bindings (std::move (on)) {}
        bool held() const noexcept { return bindings != nullptr; }
        /** Ends the step; nothing when none is held. */
        void end();

    private:
        std::shared_ptr<ZorviEngineBindings> bindings;
    };
    /** Holds the engine's changes from now on as one undo step; none held without an engine or when it could not. */
    HeldUndoStep beginUndoStep() const;

    /** The engine's reader of takes, for work off the message thread (every
        call may run on any thread); without an engine, each refuses. The
        engine is held only while a call runs, never by the work waiting to
        run it: a program that ends meanwhile ends its engine. */
    class Takes
    {
    public:
        explicit Takes (const std::shared_ptr<ZorviEngineBindings>& on) : bindings (on) {}
        /** A provider's answer written into the temporary folder, checked and cut to `wantedSeconds`. */
        generatedAudio::WrittenAudio write (const std::string& bytes, const std::shared_ptr<FetchedAudioFile>& fetched, std::string_view prompt,
                                            std::optional<double> wantedSeconds, const juce::File& temporaryFolder) const;
        /** The take cut to `seconds` (itself when it is no longer). */
        generatedAudio::TrimResult trim (const juce::File& source, double seconds, const juce::File& temporaryFolder) const;
        /** Why the engine's readers do not open the file as sound; none when they do. */
        std::optional<std::string> refusalOf (const juce::File& file) const;

    private:
        std::weak_ptr<ZorviEngineBindings> bindings;
    };
    Takes takes() const { return Takes (instance()); }

private:
    ZorviEngineManager* engineManager = nullptr;
};

/** One assistant request from the composer's words to the reply in the
    conversation, as a part of its own: the executor, the assistant service,
    the music-context builder and the engine access it owns, the request in
    flight and what a cancel puts back, and the stages (prepare, snapshot,
    constrain, ask, apply, report, the mix continuation, and the audio
    generation a request for music takes instead). The view model owns
    it and is its `Surface`: what the views show goes back through that, and
    nothing else of the view model is reached.

    Everything runs on the message thread. A request's steps hold the
    pipeline weakly: once it is gone (its view model closed), a reply adds
    nothing. */
class RequestPipeline
{
public:
    /** What the request needs of the program. */
    struct Services
    {
        Scheduler& scheduler;
        Analytics& analytics;
        EnvUserDefaults& settings;
        /** Makes the assistant service for each binding (empty: one with no providers). */
        std::function<std::unique_ptr<AIService>()> makeService;
        /** Where a request's blocking work runs (empty: the process's workers). */
        std::function<void (Task)> runOffMessageThread;
        StemSplitService* stems = nullptr;
        /** Where generated takes wait before their copies enter the session. */
        juce::File temporaryFolder;
    };

    /** The session's objects a request reads and changes. */
    struct Bindings
    {
        ZorviEngineManager* engine = nullptr;
        MixerViewModel* mixer = nullptr;
        WeakRef<EditViewModel> edit;
        TransportViewModel* transport = nullptr;
        std::optional<std::string> sessionName;
    };

    /** The options of one build of the music context. */
    struct MusicContextBuildConfig
    {
        bool skipExpensiveOperations = false;
        bool includePluginInfo = false;
        bool operator== (const MusicContextBuildConfig&) const = default;
        /** Whether a running build with this config serves a request for `wanted`. */
        bool serves (const MusicContextBuildConfig& wanted) const noexcept
        {
            return (! skipExpensiveOperations || wanted.skipExpensiveOperations) && (includePluginInfo || ! wanted.includePluginInfo);
        }
    };

    struct Request;
    struct ContextBuild;
    using Outcome = promptrequest::Outcome;

    /** What the views show of a request and what the request reads of the
        composer: the view model implements it. Called on the message thread
        while the pipeline lives, never from its destructor. */
    class Surface
    {
    public:
        virtual ~Surface() = default;

        // The composer.
        virtual std::string composerText() const = 0;
        virtual void setComposerText (std::string text) = 0;
        /** "chat", "midi" or "audio", in any letter case. */
        virtual std::string requestMode() const = 0;
        virtual std::string chosenProvider() const = 0;
        virtual bool audioModeChosen() const = 0;
        virtual bool realtimeStreaming() const = 0;
        /** The chip's words for the message the person sends. */
        virtual std::optional<std::string> selectionLabelForMessage() const = 0;
        /** Words that ask for audio of their own while nothing is selected. */
        virtual bool asksForAudioWithNoSelection (const std::string& words) const = 0;
        virtual std::optional<std::string> defaultAudioProvider() const = 0;
        /** What a request no provider can answer is told instead; none while one can. */
        virtual std::optional<std::string> unansweredRequestGuidance() const = 0;
        virtual std::string agentSystemPrompt (const MusicContext& context) const = 0;

        // The conversation.
        virtual const std::vector<ConversationMessage>& conversation() const = 0;
        virtual void showConversation (std::vector<ConversationMessage> messages) = 0;
        /** The active tab takes the conversation as it is now. */
        virtual void conversationChanged() = 0;
        virtual std::optional<std::string> activeTitle() const = 0;
        virtual void restoreActiveTitle (const std::string& title) = 0;
        virtual void titleActiveFrom (const std::string& words) = 0;
        /** The backend agent's conversation id, for this tab and after a restart. */
        virtual void agentConversationContinues (const std::string& id) = 0;

        // The request's state as the views show it.
        virtual void showProcessing (bool processing) = 0;
        virtual void showError (std::optional<std::string> text) = 0;
        virtual void showResponse (const AIResponse& response) = 0;
        virtual void showSuggestions (std::vector<std::string> suggestions) = 0;
        virtual void showBuildingContext (bool building) = 0;
        virtual void showMusicContext (MusicContext music, SessionContext session) = 0;
        virtual std::optional<MusicContext> shownMusicContext() const = 0;
        virtual std::optional<SessionContext> shownSessionContext() const = 0;
        virtual void showSessionContext (SessionContext session) = 0;
        /** A failure of a run started outside the composer (a regenerate command). */
        virtual void showGenerationFailure (std::string text) = 0;

        // The composer's choices a run outside the composer makes.
        /** The provider shown as the composer's, in audio mode. */
        virtual void showAudioProvider (const std::string& name) = 0;
        /** The composer's provider, as the person would choose it. */
        virtual void chooseProvider (const std::string& name) = 0;
        virtual void chooseRequestMode (const std::string& mode) = 0;
        /** The mode set now holds over the selection as it is now. */
        virtual void holdModeForSelection() = 0;

        /** A step of an agent's tool call begun or ended, under the request it belongs to. */
        virtual void showToolCallStep (const std::string& label, bool isComplete, bool success) = 0;

        // The auto-mix run.
        /** Whether this build has an account service (without one no sign-in lets a run start). */
        virtual bool hasAccountService() const = 0;
        /** The composer's mode goes back to the one before auto-mix, when auto-mix is chosen. */
        virtual void leaveAutoMixMode() = 0;
        virtual void showStreaming (bool streaming) = 0;
        /** The composer's stop: the request in flight, the agents' requests and the run end. */
        virtual void stopRequest() = 0;
    };

    static constexpr int maxMixContinuations = 8;
    static constexpr double engineCompletionTimeoutSeconds = 2.0;
    static constexpr const char* continuationMarker = "[CONTINUE_MIX]";
    static constexpr const char* continuationPrompt = "Continue mixing where you left off. Do not repeat what you already did — pick up "
                                                      "with the next phase. End your response with [CONTINUE_MIX] if there are still tracks to process.";

    RequestPipeline (Surface& surface, Services services);
    /** Cancels the request in flight and the context build: their steps find the pipeline gone. */
    ~RequestPipeline();

    RequestPipeline (const RequestPipeline&) = delete;
    RequestPipeline& operator= (const RequestPipeline&) = delete;

    /** A new executor, music-context builder and engine access for the session's objects. */
    void bind (Bindings bindings);
    /** A new assistant service; `autoMix` answers as the conversation's own auto-mix agent. */
    void makeService (std::shared_ptr<AIProvider> autoMix);

    //==============================================================================
    // Requests

    /** A request of its own for the words (none: the composer's); a running one is cancelled first. */
    void start (std::optional<std::string> promptOverride, bool addUserMessage);
    /** One request to await: the one in flight, else one of its own. */
    assistant::AssistantTask<void> submit (std::optional<std::string> promptOverride, bool addUserMessage);
    /** A pass of a run of the view model's, as the request in flight (a stop reaches it). */
    assistant::AssistantTask<void> runAsRequest (std::string words);
    /** Ends the request in flight (its later reply adds nothing). */
    void cancel();
    /** What the cancelled request put back: the composer's text, the tab's title, its messages gone. */
    void rollBackCancelled();
    bool hasRequestInFlight() const noexcept { return inFlight.request != nullptr; }
    /** The request in flight's one undo step opened for a change made outside the executor. */
    void openRequestUndoStep();

    /** The message made to carry the steps of the request in flight. */
    const std::optional<juce::Uuid>& stepsCarrier() const noexcept { return inFlight.stepsCarrierId; }
    void setStepsCarrier (juce::Uuid id) { inFlight.stepsCarrierId = id; }

    int mixContinuations() const noexcept { return inFlight.mixContinuations; }
    void resetMixContinuations() noexcept { inFlight.mixContinuations = 0; }

    //==============================================================================
    // Snapshots

    SessionContext buildCurrentSessionContext() const;
    /** Starts, joins or replaces the running build; ends when that build has. */
    assistant::AssistantTask<void> buildMusicContext (bool skipExpensiveOperations, bool includePluginInfo);
    /** Ends on the engine's next timeline publication, or after 2 s. */
    assistant::AssistantTask<void> waitForEngineCompletion();

    //==============================================================================
    // The parts it owns

    AIService& service() noexcept { return *aiService; }
    const std::shared_ptr<AIService>& serviceHandle() const noexcept { return aiService; }
    ActionExecutor& executor() noexcept { return *actionExecutor; }
    const std::shared_ptr<ActionExecutor>& executorHandle() const noexcept { return actionExecutor; }
    MusicContextBuilder* contextBuilder() const noexcept { return builder.get(); }
    const RequestEngine& engine() const noexcept { return engineAccess; }
    /** The mix's volumes before and after and the plug-ins it added. */
    AutoMixComparison& mixComparison() noexcept { return comparison; }
    const AutoMixComparison& mixComparison() const noexcept { return comparison; }
    /** The registry's agent, when it has one. */
    std::shared_ptr<ZorviAgentService> agent() const;
    /** Whether the mix can be shown before or after: an engine runs. */
    bool canShowMix() const { return engineAccess.running(); }
    /** The mix as it was before it (false) or after (true), on the engine and in the mixer's strips. */
    void showMix (bool enabled);
    /** The agent's side of a request: its hooks, tool calls and own audio. */
    AgentRun& agentRun() noexcept { return *agentSide; }
    /** Generated clips made again from their records. */
    ClipRegeneration& regeneration() noexcept { return *regenerationPart; }
    /** The passes of the conversation's own auto-mix agent. */
    AutoMixRun& autoMix() noexcept { return *autoMixPart; }
    const AutoMixRun& autoMix() const noexcept { return *autoMixPart; }
    MixerViewModel* mixer() const noexcept { return bound.mixer; }
    /** The open session's edit view model; none without one. */
    EditViewModel* edit() const noexcept { return bound.edit.get(); }
    const WeakRef<EditViewModel>& editHandle() const noexcept { return bound.edit; }

    /** Releases every solo but those of the tracks in `keep` (engine ids),
        one action of the executor each, failures skipped: what an agent's mix
        soloed does not outlast it. */
    assistant::AssistantTask<void> releaseSolos (std::set<std::int64_t> keep = {});

    /** Runs the ACTION lines of a voice reply as one batch of the executor
        (one undo step) on the session as it is now; every outcome is logged,
        and the plug-ins the batch added join the mix's before/after list. */
    assistant::AssistantTask<void> runVoiceActions (std::string reply);

private:
    using StageEnd = std::optional<promptrequest::Outcome>;

    std::shared_ptr<Request> makeRequest() const;
    static assistant::AssistantTask<void> runSubmission (WeakRef<RequestPipeline> self, std::shared_ptr<Request> request,
                                                         std::optional<std::string> promptOverride, bool addUserMessage);
    /** The pass's words into the conversation; false for blank words (nothing happens). */
    bool beginPass (Request& request, std::optional<std::string> promptOverride, bool addUserMessage);
    // One request's pass through its stages. Each stage ends the request with
    // an outcome, or hands the pass on (none); between two stages one guard
    // stops a request whose pipeline went or that was cancelled, so nothing
    // after a cancel changes the session or the conversation.
    static assistant::AssistantTask<promptrequest::Outcome> runStages (WeakRef<RequestPipeline> self, std::shared_ptr<Request> request);
    /** Classification, the routes that need no provider, the snapshots. */
    static assistant::AssistantTask<StageEnd> prepareStage (WeakRef<RequestPipeline> self, std::shared_ptr<Request> request);
    /** The music snapshot, which the session snapshot may still have to be built into. */
    static assistant::AssistantTask<StageEnd> musicSnapshot (WeakRef<RequestPipeline> self, std::shared_ptr<Request> request);
    /** The constraint blocks after the words, the system prompt and temperature. */
    static assistant::AssistantTask<StageEnd> constrainStage (WeakRef<RequestPipeline> self, std::shared_ptr<Request> request);
    /** The provider through the service, or the agent, off the message thread. */
    static assistant::AssistantTask<StageEnd> askStage (WeakRef<RequestPipeline> self, std::shared_ptr<Request> request);
    /** The answer as this conversation records it: the agent's conversation id, the last response, analytics. */
    void recordAnswer (const Request& request);
    /** The reply's actions through the executor, as the request's one undo step. */
    static assistant::AssistantTask<StageEnd> applyStage (WeakRef<RequestPipeline> self, std::shared_ptr<Request> request);
    /** What happened into the conversation, then the mix continuation or the finish. */
    static assistant::AssistantTask<promptrequest::Outcome> reportStage (WeakRef<RequestPipeline> self, std::shared_ptr<Request> request);
    /** The agent's mix: its continuation marker honoured, its volumes before and after; true when it continues. */
    bool settleMixPass (const promptrequest::Prepared& pass, std::string& display, bool& mixingComplete);
    static assistant::AssistantTask<promptrequest::Outcome> continueMix (WeakRef<RequestPipeline> self, std::shared_ptr<Request> request);
    /** The notes a reply generated and the clip's length (the selection's in MIDI mode). */
    std::pair<std::optional<std::vector<MidiNote>>, std::optional<double>> generatedNotes (const promptrequest::Prepared& pass);
    /** The pass that ends the request: suggestions, the composer, the engine's read-back. */
    void finishPass (const Request& request);
    /** The end of a request that is still the panel's: rollback or error, and the clean-up. */
    void finishRequest (const Request& request, const promptrequest::Outcome& outcome);
    /** The reply fills the message made to carry this request's tool-call steps, else is appended. */
    void appendReplyKeepingItsSteps (ConversationMessage reply);
    void appendMessage (ConversationMessage message);
    void startEngineWait();
    bool isGenerationRequest (const std::string& words) const;
    /** A request for music rather than an edit: an audio provider's answer
        placed in the session, or the reason it was not. */
    static assistant::AssistantTask<promptrequest::Outcome> handleAudioGeneration (WeakRef<RequestPipeline> self, std::shared_ptr<Request> request,
                                                                                   std::string originalUserPrompt,
                                                                                   std::optional<std::string> providerNameOverride,
                                                                                   bool forceInsertOnNewTrackWhenNoSelection);
    // The named steps of a generation, defined in its own file.
    struct AudioGenerationSteps;

    static assistant::AssistantTask<void> runContextBuild (WeakRef<RequestPipeline> self, std::shared_ptr<ContextBuild> build);
    static assistant::AssistantTask<void> awaitContextBuild (WeakRef<RequestPipeline> self, std::shared_ptr<Request> request,
                                                             MusicContextBuildConfig config);

    Surface& surface;
    Services services;
    Bindings bound;
    std::shared_ptr<AIService> aiService;
    std::unique_ptr<MusicContextBuilder> builder;
    std::shared_ptr<ActionExecutor> actionExecutor;
    RequestEngine engineAccess;
    AutoMixComparison comparison;
    std::unique_ptr<AgentRun> agentSide;
    std::unique_ptr<ClipRegeneration> regenerationPart;
    std::unique_ptr<AutoMixRun> autoMixPart;

    /** The running request and what its cancellation puts back. */
    struct InFlight
    {
        std::shared_ptr<Request> request;
        std::optional<std::string> originalPromptText;
        std::optional<juce::Uuid> userMessageId;
        std::optional<std::string> originalChatTitle;
        /** The message made to carry the steps of the request in flight. */
        std::optional<juce::Uuid> stepsCarrierId;
        /** The agent's mix passes within the person's request. */
        int mixContinuations = 0;

        /** What a cancel would put back belongs to the request it was recorded for. */
        void forgetRollback()
        {
            originalPromptText.reset();
            userMessageId.reset();
            originalChatTitle.reset();
        }
    };
    InFlight inFlight;

    // The music-context build that runs (one at a time).
    std::shared_ptr<ContextBuild> contextBuildTask;
    std::optional<MusicContextBuildConfig> inFlightContextBuildConfig;
    bool buildingContext = false;

    WeakSelf<RequestPipeline> weakSelf { *this };
};

} // namespace korimbale
