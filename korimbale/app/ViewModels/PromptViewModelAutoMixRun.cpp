// The auto-mix run: passes of ordinary requests while the conversation's own
// auto-mix agent listens to the master output, until a reply says the mix
// is done, ten passes went out, or the person stops it; the agent's hooks
// (tool executor, mix snapshot), the solos released after a run, and the
// agent and voice services' messages mirrored into the conversation.
#include "PromptViewModel.h"

#include "../Assistant/Actions/ActionTable.h"
#include "../Assistant/UnicodeText.h"
#include "../Engine/ZorviEngineManager.h"
#include "../Utils/Log.h"
#include "EditViewModel.h"
#include "MixerViewModel.h"

#include "ZorviEngineBindings.h"

#include <algorithm>

namespace korimbale
{
using assistant::AssistantTask;
using assistant::lowercased;

namespace
{
const TypeLog autoMixLog ("ZorviAutoMixService: ");
const TypeLog log ("PromptViewModel: ");

bool saysTheMixIsDone (const std::string& text)
{
    const auto lower = lowercased (text);
    return lower.find ("auto-mix complete") != std::string::npos || lower.find ("mixing complete") != std::string::npos;
}

/** The run's completion test: the last assistant reply says the mix is
    done, or there is none to say otherwise. */
bool lastReplySaysTheMixIsDone (const std::vector<ConversationMessage>& history)
{
    const auto last = std::find_if (history.rbegin(), history.rend(), [] (const ConversationMessage& m) { return m.role == ConversationMessage::MessageRole::assistant; });
    return last == history.rend() || saysTheMixIsDone (last->content);
}

bool saysItListens (const std::string& text) { return lowercased (text).find ("listening") != std::string::npos; }

std::string passText (int pass) { return "Continue auto-mix pass " + std::to_string (pass) + ". Pick up where you left off."; }
} // namespace

/** One run: its own token, which a stop or a newer run trips. */
struct PromptViewModel::AutoMixRun
{
    assistant::StepContext step;

    /** The end of a run, after its solos were released: the volumes after the
        mix, the panel and the capture free again, the last reply marked done. */
    static void finish (PromptViewModel& vm, const std::shared_ptr<AutoMixRun>& run, int passes)
    {
        if (const auto engine = vm.engineInstance())
            vm.requests().mixComparison().readAfter (*engine);
        if (vm.engineManager != nullptr)
            vm.engineManager->isAutoMixActive = false;
        vm.isRealtimeStreaming = false;
        vm.isProcessing = false;
        auto history = vm.conversationHistory.get();
        const auto last = std::find_if (history.rbegin(), history.rend(), [] (const ConversationMessage& m) { return m.role == MessageRole::assistant; });
        if (last != history.rend() && ! last->isMixingComplete)
        {
            last->isMixingComplete = true;
            last->isListeningMessage = false;
            last->isStreaming = false;
            vm.conversationHistory = std::move (history);
            vm.syncActiveChatStateFromPublished();
        }
        if (vm.zorviAutoMixTask == run)
        {
            // A finished run is no longer one a stop must reach; the capture ends with it.
            vm.zorviAutoMixTask = nullptr;
            vm.autoMixService->stopAudioCapture();
            vm.autoMixService->clearAudioBuffer();
        }
        autoMixLog ("Auto-mix completed after " + juce::String (passes) + " pass(es)");
    }
};

//==============================================================================
bool PromptViewModel::canStartAutoMix() const { return autoMixService != nullptr && autoMixService->isAvailable(); }

void PromptViewModel::startRealtimeStreaming()
{
    if (! canStartAutoMix())
    {
        if (! hasAccountService())
        {
            // No sign-in could ever make it start: the conversation says why,
            // and the button goes back to the mode it was in, unlit.
            if (mode.get() == "auto-mix")
                mode = composer.modeBeforeAutoMix();
            errorMessage = std::string (autoMixNeedsAccountServiceText);
            appendMessage (ConversationMessage::make (MessageRole::assistant, autoMixNeedsAccountServiceText));
            syncActiveChatStateFromPublished();
            autoMixLog ("Not available - this build has no account service");
            return;
        }
        errorMessage = std::string (autoMixSignInText);
        autoMixLog ("Not available - user not authenticated");
        return;
    }
    // Only a run that starts counts as streaming switched on.
    services.analytics.track ("ai_streaming_toggled", { { "enabled", true } });
    if (engineManager != nullptr)
        engineManager->isAutoMixActive = true;
    isRealtimeStreaming = true;
    if (const auto engine = engineInstance())
    {
        autoMixService->engineInstance = engine;
        std::vector<std::string> trackIds;
        if (mixerViewModel != nullptr)
            for (const auto& t : mixerViewModel->tracks.get())
                trackIds.push_back (std::to_string (t.engineTrackId));
        requests().mixComparison().readBefore (*engine, trackIds);
    }
    autoMixService->startAudioCaptureOnly();
    if (zorviAutoMixTask != nullptr)
        zorviAutoMixTask->step.cancel();
    auto run = std::make_shared<AutoMixRun>();
    run->step = assistant::StepContext::on (services.scheduler);
    run->step.runOffMessageThread = services.runOffMessageThread;
    zorviAutoMixTask = run;
    runAutoMix (weakSelf.ref(), run).start();
}

void PromptViewModel::stopRealtimeStreaming()
{
    services.analytics.track ("ai_streaming_toggled", { { "enabled", false } });
    autoMixService->stopAudioCapture();
    autoMixService->clearAudioBuffer();
    autoMixLog ("Audio capture stopped (agent-driven mode)");
    cancelCurrentPrompt();
    services.scheduler.post (weakSelf.bind ([] (PromptViewModel& vm) {
        if (vm.engineManager != nullptr)
            vm.engineManager->isAutoMixActive = false;
        vm.isRealtimeStreaming = false;
    }));
    forgetAutoMixRun();
    autoMixLog ("Streaming stopped");
}

void PromptViewModel::forgetAutoMixRun()
{
    if (auto run = std::exchange (zorviAutoMixTask, nullptr))
        run->step.cancel();
}

void PromptViewModel::endAutoMixRunOnCancel()
{
    // The tick in flight goes at once (its connection closes as going away).
    autoMixService->cancelCurrentRequest();
    if (! isRealtimeStreaming.get())
        return;
    autoMixService->stopAudioCapture();
    autoMixService->clearAudioBuffer();
    autoMixLog ("Audio capture stopped (agent-driven mode)");
    forgetAutoMixRun();
    if (engineManager != nullptr)
        engineManager->isAutoMixActive = false;
    isRealtimeStreaming = false;
    log ("Auto-mix stopped via cancel");
    unsoloAllTracksAfterAutoMix().start();
}

AssistantTask<void> PromptViewModel::runAutoMixPass (WeakRef<PromptViewModel> weak, std::string text)
{
    auto* vm = weak.get();
    if (vm == nullptr)
        co_return;
    // The pass is the request in flight, so the composer's stop reaches it
    // (a request the person sends meanwhile is a stop: the run holds the panel).
    auto pass = vm->requests().runAsRequest (std::move (text));
    co_await pass;
}

AssistantTask<void> PromptViewModel::runAutoMix (WeakRef<PromptViewModel> weak, std::shared_ptr<AutoMixRun> run)
{
    auto* vm = weak.get();
    if (vm == nullptr)
        co_return;
    if (! vm->musicContext.get())
    {
        auto build = vm->buildMusicContext (true, true);
        co_await build;
        vm = weak.get();
        if (vm == nullptr)
            co_return;
    }
    if (run->step.isCancelled())
        co_return;

    int passes = 1;
    {
        auto first = runAutoMixPass (weak, autoMixFirstPrompt);
        co_await first;
    }
    // Every pass, the last one too, is tested for its reply saying the mix
    // is done: a run the limit ended is told apart from one that finished.
    while ((vm = weak.get()) != nullptr && ! run->step.isCancelled())
    {
        if (lastReplySaysTheMixIsDone (vm->conversationHistory.get()) || ! vm->isRealtimeStreaming.get())
            break;
        if (passes == maxAutoMixPasses)
        {
            autoMixLog ("Pass " + juce::String (passes) + " did not complete either; the " + juce::String (maxAutoMixPasses)
                        + "-pass limit ends the run");
            break;
        }
        autoMixLog ("Pass " + juce::String (passes) + " did not complete, sending continuation (pass " + juce::String (passes + 1) + "/"
                    + juce::String (maxAutoMixPasses) + ")");
        auto next = runAutoMixPass (weak, passText (passes + 1));
        co_await next;
        ++passes;
    }
    vm = weak.get();
    if (vm == nullptr)
        co_return;

    // The end of the run, also of a stopped one that sent a pass.
    {
        auto unsolo = vm->unsoloAllTracksAfterAutoMix();
        co_await unsolo;
    }
    if (auto* still = weak.get())
        AutoMixRun::finish (*still, run, passes);
}

AssistantTask<void> PromptViewModel::unsoloAllTracksAfterAutoMix (std::set<std::int64_t> keep)
{
    return requests().releaseSolos (std::move (keep));
}

//==============================================================================
void PromptViewModel::configureZorviAutoMixAgentToolExecutor()
{
    const auto weak = weakSelf.ref();
    // The auto-mix agent's tools run as the backend agent's do; a call its
    // time stopped before any change says so.
    autoMixService->agentToolExecutor = [weak] (const std::string& tool, const std::string& arguments, std::shared_ptr<const CancellationToken> stop,
                                                std::function<void (std::optional<AgentToolResult>)> answer) {
        auto* vm = weak.get();
        if (vm == nullptr)
        {
            answer (AgentToolResult { false, json::write (json::OrderedJson { { "error", "Tool executor unavailable" } }) });
            return;
        }
        vm->executeAgentToolCall (tool, arguments, std::move (stop))
            .start (
                [answer] (AgentToolAnswer a) {
                    if (a.stoppedBeforeChange)
                        answer (std::nullopt);
                    else
                        answer (AgentToolResult { a.success, std::move (a.resultJSON) });
                },
                [answer] (std::exception_ptr) { answer (AgentToolResult { false, json::write (json::OrderedJson { { "error", "Tool execution failed" } }) }); });
    };
    autoMixService->autoMixContextProvider = [weak] (std::function<void (std::optional<ZorviAutoMixService::AutoMixSnapshot>)> answer) {
        auto* vm = weak.get();
        answer (vm != nullptr ? vm->buildAutoMixSnapshot() : std::nullopt);
    };
    // Either agent's listen is the conversation's own auto-mix agent's.
    setDirectAgentTool ("listen", [weak] (const std::string& arguments, std::function<void (AgentToolAnswer)> deliver) {
        auto* vm = weak.get();
        if (vm == nullptr)
        {
            deliver ({ false, json::write (json::OrderedJson { { "error", "Tool executor unavailable" } }) });
            return;
        }
        vm->bindAutoMixEngineIfUnset();
        auto listen = vm->autoMixService->executeListen (arguments, assistant::StepContext::on (vm->services.scheduler));
        std::move (listen).start ([deliver] (AgentToolResult r) { deliver ({ r.success, std::move (r.resultJSON) }); });
    });
    bindAutoMixEngineIfUnset();
}

void PromptViewModel::bindAutoMixEngineIfUnset()
{
    // The reference is weak: a session that closed leaves it empty until the
    // next one's engine is there.
    if (autoMixService->engineInstance.expired())
        if (const auto engine = engineInstance())
            autoMixService->engineInstance = engine;
}

std::optional<ZorviAutoMixService::AutoMixSnapshot> PromptViewModel::buildAutoMixSnapshot() const
{
    if (mixerViewModel == nullptr)
        return std::nullopt;
    const auto meters = mixerViewModel->meterStore.getSnapshot();
    const auto engine = engineInstance();
    ZorviAutoMixService::AutoMixSnapshot s;
    for (const auto& t : mixerViewModel->tracksWithStripState())
    {
        ZorviAutoMixService::AutoMixTrackSnapshot ts;
        ts.engineTrackId = std::to_string (t.engineTrackId);
        ts.name = t.name;
        ts.type = std::string (toText (t.type));
        ts.volume = t.volume;
        ts.pan = t.pan;
        ts.isMuted = t.isMuted;
        ts.isSoloed = t.isSoloed;
        ts.channelCount = t.channelCount;
        ts.meterLeft = MeterSnapshot::entry (meters.left, ts.engineTrackId);
        ts.meterRight = MeterSnapshot::entry (meters.right, ts.engineTrackId);
        ts.peakHoldLeft = MeterSnapshot::entry (meters.leftPeakHold, ts.engineTrackId);
        ts.peakHoldRight = MeterSnapshot::entry (meters.rightPeakHold, ts.engineTrackId);
        if (engine != nullptr)
            if (const auto list = engine->pluginsForTrack (ts.engineTrackId))
                if (const auto parsed = json::parse (*list, 16); parsed && parsed->is_array())
                    for (const auto& p : *parsed)
                        if (p.is_object() && p.contains ("name") && p["name"].is_string())
                            ts.plugins.push_back (p["name"].get<std::string>());
        s.tracks.push_back (std::move (ts));
    }
    s.masterLeft = meters.masterLeft;
    s.masterRight = meters.masterRight;
    s.masterPeakHoldLeft = meters.masterLeftPeakHold;
    s.masterPeakHoldRight = meters.masterRightPeakHold;
    if (const auto* edit = editViewModel.get())
        s.bpm = (double) edit->bpm.get();
    return s;
}

//==============================================================================
/** What the two services publish becomes the conversation's; neither
    publishes today, so these are the rules a future sender meets. */
struct PromptViewModel::RealtimeBindingSteps
{
    /** A reply saying the mix is complete; its id is kept when it is a real one. */
    static bool noteMixingComplete (PromptViewModel& vm, const ConversationItemText& item, bool fromVoice)
    {
        const bool done = lowercased (item.text).find ("mixing complete") != std::string::npos;
        if (! done)
            return false;
        const juce::Uuid id (juce::String (item.id));
        // Only a real id: juce::Uuid reads any other text as some id of its own.
        if (! id.isNull() && id.toDashedString().equalsIgnoreCase (utf8 (item.id)))
        {
            vm.autoMixMessageId = id;
            if (fromVoice)
                log (juce::String::fromUTF8 ("\xF0\x9F\x93\x9D Tracked 'Mixing complete' message ID: ") + id.toDashedString());
        }
        return true;
    }

    static void placeAssistant (PromptViewModel& vm, const ConversationItemText& item, bool fromVoice)
    {
        if (fromVoice)
            log ("Received assistant message: " + utf8 (item.text) + " (id: " + utf8 (item.id) + ")");
        else
            log ("Received assistant message from Zorvi Auto Mix: " + utf8 (item.text).substring (0, 100) + "...");
        const bool done = noteMixingComplete (vm, item, fromVoice);
        // The voice service's replies carry their actions.
        if (fromVoice)
            vm.parseAndExecuteActions (item.text).start();
        auto history = vm.conversationHistory.get();
        auto message = ConversationMessage::make (MessageRole::assistant, ConversationTextRules::filterResponseForDisplay (item.text));
        message.isMixingComplete = done;
        message.isListeningMessage = saysItListens (item.text);
        if (vm.trackedRealtimeItemIds.insert (item.id).second)
        {
            if (fromVoice)
                log ("Adding assistant message to conversation (total: " + juce::String ((int) history.size() + 1) + ")");
            history.push_back (std::move (message));
        }
        else
        {
            if (fromVoice)
                log ("Updating existing assistant message: " + utf8 (item.id));
            const auto last = std::find_if (history.rbegin(), history.rend(), [] (const ConversationMessage& m) { return m.role == MessageRole::assistant; });
            if (last == history.rend() || (fromVoice && last->content == message.content))
                return;
            message.timestamp = last->timestamp;
            *last = std::move (message);
            if (fromVoice)
                log ("Updated assistant message at index " + juce::String ((int) (history.rend() - last) - 1));
        }
        vm.conversationHistory = std::move (history);
        vm.syncActiveChatStateFromPublished();
    }

    static void placeUser (PromptViewModel& vm, const ConversationItemText& item, bool fromVoice)
    {
        log ((fromVoice ? "Received user message: " : "Received user message from Zorvi Auto Mix: ") + utf8 (item.text) + " (id: " + utf8 (item.id) + ")");
        if (! vm.trackedRealtimeItemIds.insert (item.id).second)
        {
            if (fromVoice)
                log ("Skipping duplicate user message: " + utf8 (item.id));
            return;
        }
        auto history = vm.conversationHistory.get();
        if (fromVoice && ! history.empty() && history.back().role == MessageRole::user && history.back().content == item.text)
        {
            log ("Skipping duplicate content user message");
            return;
        }
        if (fromVoice)
            log ("Adding user message to conversation (total: " + juce::String ((int) history.size() + 1) + ")");
        history.push_back (ConversationMessage::make (MessageRole::user, item.text));
        vm.conversationHistory = std::move (history);
        vm.syncActiveChatStateFromPublished();
    }

    static void extendReply (PromptViewModel& vm, const ConversationItemText& item)
    {
        auto history = vm.conversationHistory.get();
        if (! history.empty() && history.back().role == MessageRole::assistant)
        {
            // A fragment grows the reply it belongs to: the same message (its
            // id, time and tool-call steps stay), so the panel keeps its row
            // and the steps already shown under it.
            auto& extended = history.back();
            extended.content += item.text;
            extended.isListeningMessage = saysItListens (extended.content);
        }
        else
        {
            auto m = ConversationMessage::make (MessageRole::assistant, item.text);
            m.isListeningMessage = saysItListens (item.text);
            history.push_back (std::move (m));
        }
        vm.conversationHistory = std::move (history);
        vm.syncActiveChatStateFromPublished();
    }

    template <typename Source>
    static void bind (PromptViewModel& vm, Source& source, bool fromVoice)
    {
        auto* self = &vm;
        vm.realtimeCancellables += source.errorMessage.onChange ([self] (const std::optional<std::string>& e) {
            if (e)
                self->errorMessage = *e;
        });
        vm.realtimeCancellables += source.newUserMessage.onChange ([self, fromVoice] (const std::optional<ConversationItemText>& m) {
            if (m)
                placeUser (*self, *m, fromVoice);
        });
        vm.realtimeCancellables += source.newAssistantMessage.onChange ([self, fromVoice] (const std::optional<ConversationItemText>& m) {
            if (m)
                placeAssistant (*self, *m, fromVoice);
        });
        vm.realtimeCancellables += source.updatedAssistantMessage.onChange ([self] (const std::optional<ConversationItemText>& m) {
            if (m)
                extendReply (*self, *m);
        });
    }
};

void PromptViewModel::setupRealtimeBindings()
{
    RealtimeBindingSteps::bind (*this, *autoMixService, false);
    RealtimeBindingSteps::bind (*this, *realtimeService, true);
    // Each context the conversation builds reaches the voice service.
    realtimeCancellables += musicContext.onChange ([this] (const std::optional<MusicContext>& c) {
        if (c)
            realtimeService->setMusicContext (c);
    });
}

} // namespace korimbale
