// The auto-mix run: its passes as requests of the pipeline, its start and
// its ends, and the auto-mix agent's hooks into the open session.
#include "AutoMixRun.h"

#include "../Assistant/UnicodeText.h"
#include "../Platform/Analytics.h"
#include "../Utils/Log.h"
#include "AgentRun.h"
#include "EditViewModel.h"
#include "MixerViewModel.h"

#include <algorithm>

namespace korimbale
{
using assistant::AssistantTask;
using assistant::lowercased;
using MessageRole = ConversationMessage::MessageRole;

namespace
{
const TypeLog autoMixLog ("ZorviAutoMixService: ");
const TypeLog log ("PromptViewModel: ");

// Matches either phrase anywhere in the reply and in any case, so "Auto-Mix Complete!" ends a run.
// The wording is a contract with the agent: "auto mix complete", without the hyphen, does not
// match.
bool saysTheMixIsDone (const std::string& text)
{
    const auto lower = lowercased (text);
    return lower.find ("auto-mix complete") != std::string::npos || lower.find ("mixing complete") != std::string::npos;
}

/** The run's completion test: the last assistant reply says the mix is
    done, or there is none to say otherwise. */
bool lastReplySaysTheMixIsDone (const std::vector<ConversationMessage>& history)
{
    // Searching from the back finds the newest assistant message even when messages of other roles
    // follow it.
    const auto last = std::find_if (history.rbegin(), history.rend(), [] (const ConversationMessage& m) { return m.role == MessageRole::assistant; });
    return last == history.rend() || saysTheMixIsDone (last->content);
}

// Takes the number of the pass about to be sent, not of the one that ended: after the first pass
// the text says pass 2.
std::string passText (int pass) { return "Continue auto-mix pass " + std::to_string (pass) + ". Pick up where you left off."; }

ZorviAgentService::ToolRun unavailable() { return { false, json::write (json::OrderedJson { { "error", "Tool executor unavailable" } }) }; }
} // namespace

AutoMixRun::AutoMixRun (RequestPipeline& owner, RequestPipeline::Surface& shown, const RequestPipeline::Services& s)
    : pipeline (owner),
      surface (shown),
      services (s)
{
}

// The agent must be set and must call itself available. start turns to this first, so past that
// check it uses the agent without a null test.
bool AutoMixRun::canStart() const { return autoMixAgent != nullptr && autoMixAgent->isAvailable(); }

void AutoMixRun::start()
{
    if (! canStart())
    {
        // Two refusals are told apart. Without an account service the mode is left and the reason
        // also goes into the conversation; otherwise only the sign-in error shows and the mode
        // stays.
        if (! surface.hasAccountService())
        {
            // No sign-in could ever make it start: the conversation says why,
            // and the button goes back to the mode it was in, unlit.
            surface.leaveAutoMixMode();
            surface.showError (std::string (needsAccountServiceText));
            auto history = surface.conversation();
            history.push_back (ConversationMessage::make (MessageRole::assistant, needsAccountServiceText));
            surface.showConversation (std::move (history));
            surface.conversationChanged();
            autoMixLog ("Not available - this build has no account service");
            return;
        }
        surface.showError (std::string (signInText));
        autoMixLog ("Not available - user not authenticated");
        return;
    }
    // Only a run that starts counts as streaming switched on.
    services.analytics.track ("ai_streaming_toggled", { { "enabled", true } });
    const auto& engine = pipeline.engine();
    engine.setAutoMixActive (true);
    surface.showStreaming (true);
    // Without an engine the run still starts, but no volumes are read as its "before".
    if (engine.instance() != nullptr)
    {
        engine.lendTo (*autoMixAgent, false);
        std::vector<std::string> trackIds;
        if (const auto* mixer = pipeline.mixer())
            for (const auto& t : mixer->tracks.get())
                trackIds.push_back (std::to_string (t.engineTrackId));
        engine.readMixBefore (pipeline.mixComparison(), trackIds);
    }
    autoMixAgent->startAudioCaptureOnly();
    // A run still in progress is cancelled through its own token before the new one takes its
    // place. The old coroutine keeps its own share of its Run, so it sees that cancellation and
    // not the new run's token.
    if (current != nullptr)
        current->step.cancel();
    auto run = std::make_shared<Run>();
    run->step = assistant::StepContext::on (services.scheduler);
    run->step.runOffMessageThread = services.runOffMessageThread;
    current = run;
    // The coroutine gets a weak reference to this object and a shared one to the run, so it can
    // outlast either this object or the run's time as the current one.
    runPasses (weakSelf.ref(), run).start();
}

// Ends the capture, then the request in flight, and trips the run's token before returning. The
// active flag and the streaming display change in a posted step, bound weakly so that it does
// nothing once this object is gone. A missing agent skips only the capture.
void AutoMixRun::stop()
{
    services.analytics.track ("ai_streaming_toggled", { { "enabled", false } });
    if (autoMixAgent != nullptr)
        stopCapture();
    autoMixLog ("Audio capture stopped (agent-driven mode)");
    surface.stopRequest();
    services.scheduler.post (weakSelf.bind ([] (AutoMixRun& r) {
        r.pipeline.engine().setAutoMixActive (false);
        r.surface.showStreaming (false);
    }));
    forget();
    autoMixLog ("Streaming stopped");
}

void AutoMixRun::forget()
{
    // The pointer is emptied before the cancel, so active() already says false while the
    // cancellation runs. With no run in progress nothing happens.
    if (auto run = std::exchange (current, nullptr))
        run->step.cancel();
}

void AutoMixRun::stopCapture()
{
    // There is no null test here: stop and endOnCancel test the agent first, and finish comes here
    // only for a current run, which start refuses without an agent. A new caller must keep to
    // that.
    autoMixAgent->stopAudioCapture();
    autoMixAgent->clearAudioBuffer();
}

void AutoMixRun::endOnCancel()
{
    if (autoMixAgent == nullptr)
        return;
    // The tick in flight goes at once (its connection closes as going away).
    autoMixAgent->cancelCurrentRequest();
    // The agent's request is cancelled whether or not a run is streaming; everything below is for
    // a streaming run only. Unlike stop, this changes the display at once and releases the solos
    // itself.
    if (! surface.realtimeStreaming())
        return;
    stopCapture();
    autoMixLog ("Audio capture stopped (agent-driven mode)");
    forget();
    pipeline.engine().setAutoMixActive (false);
    surface.showStreaming (false);
    log ("Auto-mix stopped via cancel");
    pipeline.releaseSolos().start();
}

void AutoMixRun::finish (const std::shared_ptr<Run>& run, int passes)
{
    const auto& engine = pipeline.engine();
    // The volumes are read as "after" first, before any state of the run is reset or shown.
    engine.readMixAfter (pipeline.mixComparison());
    engine.setAutoMixActive (false);
    surface.showStreaming (false);
    surface.showProcessing (false);
    auto history = surface.conversation();
    const auto last = std::find_if (history.rbegin(), history.rend(), [] (const ConversationMessage& m) { return m.role == MessageRole::assistant; });
    // The newest assistant message is marked in a local copy, which is then handed back whole. One
    // already marked is left alone, so the conversation is not published again for nothing. The
    // iterator points into that copy and must not be used after the move.
    if (last != history.rend() && ! last->isMixingComplete)
    {
        last->isMixingComplete = true;
        last->isListeningMessage = false;
        last->isStreaming = false;
        surface.showConversation (std::move (history));
        surface.conversationChanged();
    }
    // A stop has already emptied current, and a newer run has replaced it. In both cases this
    // older run must not stop the capture, which in the second case belongs to the newer run.
    if (current == run)
    {
        // A finished run is no longer one a stop must reach; the capture ends with it.
        current = nullptr;
        stopCapture();
    }
    autoMixLog ("Auto-mix completed after " + juce::String (passes) + " pass(es)");
}

// A static coroutine with its arguments by value: they live in its frame, and no raw this is kept
// across the wait. After the wait self is not touched, since the object may have gone meanwhile.
AssistantTask<void> AutoMixRun::runPass (WeakRef<AutoMixRun> weak, std::string words)
{
    auto* self = weak.get();
    if (self == nullptr)
        co_return;
    // The pass is the request in flight, so the composer's stop reaches it
    // (a request the person sends meanwhile is a stop: the run holds the panel).
    auto pass = self->pipeline.runAsRequest (std::move (words));
    co_await pass;
}

AssistantTask<void> AutoMixRun::runPasses (WeakRef<AutoMixRun> weak, std::shared_ptr<Run> run)
{
    auto* self = weak.get();
    if (self == nullptr)
        co_return;
    // The music context is built only when none is shown yet. Each wait in this coroutine can
    // outlast the object, so self is fetched again from the weak reference before its next use.
    if (! self->surface.shownMusicContext())
    {
        auto build = self->pipeline.buildMusicContext (true, true);
        co_await build;
        self = weak.get();
        if (self == nullptr)
            co_return;
    }
    // A run stopped while the context was being built leaves without finish, which would otherwise
    // mark an earlier reply as a completed mix.
    if (run->step.isCancelled())
        co_return;

    // Counts the passes sent. With maxPasses at 10, the first prompt is pass 1 and at most nine
    // continuations follow, numbered 2 to 10; after the tenth the reply is tested once more and
    // then the limit ends the run.
    int passes = 1;
    {
        auto first = runPass (weak, firstPrompt);
        co_await first;
    }
    // Every pass, the last one too, is tested for its reply saying the mix
    // is done: a run the limit ended is told apart from one that finished.
    while ((self = weak.get()) != nullptr && ! run->step.isCancelled())
    {
        // Streaming switched off ends the loop just as a finished reply does, even when the run's
        // token was not tripped.
        if (lastReplySaysTheMixIsDone (self->surface.conversation()) || ! self->surface.realtimeStreaming())
            break;
        if (passes == maxPasses)
        {
            autoMixLog ("Pass " + juce::String (passes) + " did not complete either; the " + juce::String (maxPasses) + "-pass limit ends the run");
            break;
        }
        autoMixLog ("Pass " + juce::String (passes) + " did not complete, sending continuation (pass " + juce::String (passes + 1) + "/"
                    + juce::String (maxPasses) + ")");
        auto next = runPass (weak, passText (passes + 1));
        co_await next;
        ++passes;
    }
    self = weak.get();
    if (self == nullptr)
        co_return;

    // The end of the run, also of a stopped one that sent a pass.
    {
        // The solos go before finish, which reads the volumes and resets the display, so the run
        // counts as ended only once they are released.
        auto unsolo = self->pipeline.releaseSolos();
        co_await unsolo;
    }
    if (auto* still = weak.get())
        still->finish (run, passes);
}

//==============================================================================
void AutoMixRun::installAgentHooks()
{
    if (autoMixAgent == nullptr)
        return;
    // The hooks capture this weak reference, not the object, because the agent is shared and may
    // still call them after this object has gone.
    const auto weak = weakSelf.ref();
    // The auto-mix agent's tools run as the backend agent's do; a call its
    // time stopped before any change says so.
    autoMixAgent->agentToolExecutor = [weak] (const std::string& tool, const std::string& arguments, std::shared_ptr<const CancellationToken> stop,
                                              std::function<void (std::optional<AgentToolResult>)> answer) {
        auto* self = weak.get();
        if (self == nullptr)
        {
            // Each way out of this hook gives an answer: object gone, call finished or call
            // thrown. The agent's caller is therefore not left waiting.
            answer (AgentToolResult { false, json::write (json::OrderedJson { { "error", "Tool executor unavailable" } }) });
            return;
        }
        self->pipeline.agentRun()
            .toolCall (tool, arguments, std::move (stop))
            .start (
                [answer] (AgentRun::Answer a) {
                    // An empty answer is kept for a call stopped before it changed anything; a
                    // failure is a result with success false. Merging the two would hide from the
                    // agent that the session is untouched.
                    if (a.stoppedBeforeChange)
                        answer (std::nullopt);
                    else
                        answer (AgentToolResult { a.success, std::move (a.resultJSON) });
                },
                [answer] (std::exception_ptr) { answer (AgentToolResult { false, json::write (json::OrderedJson { { "error", "Tool execution failed" } }) }); });
    };
    autoMixAgent->autoMixContextProvider = [weak] (std::function<void (std::optional<ZorviAutoMixService::AutoMixSnapshot>)> answer) {
        auto* self = weak.get();
        // The answer is empty when this object has gone and also when there is no mixer, so the
        // agent has to handle a missing picture.
        answer (self != nullptr ? self->snapshot() : std::nullopt);
    };
    // Either agent's listen is the conversation's own auto-mix agent's.
    pipeline.agentRun().setDirectTool ("listen", [weak] (const std::string& arguments, std::function<void (AgentRun::Answer)> deliver) {
        auto* self = weak.get();
        if (self == nullptr)
        {
            deliver (unavailable());
            return;
        }
        // The binding is renewed just before listening, since the session may have changed after
        // the hooks were installed.
        self->bindEngineIfUnset();
        auto listen = self->autoMixAgent->executeListen (arguments, assistant::StepContext::on (self->services.scheduler));
        std::move (listen).start ([deliver] (AgentToolResult r) { deliver ({ r.success, std::move (r.resultJSON) }); });
    });
    bindEngineIfUnset();
}

void AutoMixRun::bindEngineIfUnset()
{
    // The reference is weak: a session that closed leaves it empty until the
    // next one's engine is there.
    if (autoMixAgent != nullptr)
        pipeline.engine().lendTo (*autoMixAgent, true);
}

std::optional<ZorviAutoMixService::AutoMixSnapshot> AutoMixRun::snapshot() const
{
    const auto* mixer = pipeline.mixer();
    if (mixer == nullptr)
        return std::nullopt;
    // The meters are taken once for the whole picture, so the levels of all tracks and of the
    // master come from the same reading.
    const auto meters = mixer->meterStore.getSnapshot();
    ZorviAutoMixService::AutoMixSnapshot s;
    for (const auto& t : mixer->tracksWithStripState())
    {
        ZorviAutoMixService::AutoMixTrackSnapshot ts;
        // The engine's track id as text is the key for the four meter lookups and for the plug-in
        // names below, so it has to be set before them.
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
        ts.plugins = pipeline.engine().pluginNames (ts.engineTrackId);
        s.tracks.push_back (std::move (ts));
    }
    s.masterLeft = meters.masterLeft;
    s.masterRight = meters.masterRight;
    s.masterPeakHoldLeft = meters.masterLeftPeakHold;
    s.masterPeakHoldRight = meters.masterRightPeakHold;
    // Without an edit view model the tempo keeps the snapshot's default; the rest of the picture
    // is still given.
    if (const auto* edit = pipeline.edit())
        s.bpm = (double) edit->bpm.get();
    return s;
}

//==============================================================================
ZorviAgentService::ToolRun AutoMixRun::transportControl (const std::string& argumentsJSON)
{
    if (autoMixAgent == nullptr)
        return unavailable();
    // Binding comes first because the agent carries out the call on the engine it holds, which is
    // empty after a session closed.
    bindEngineIfUnset();
    auto r = autoMixAgent->handleTransportControlToolCall (argumentsJSON);
    return { r.success, std::move (r.resultJSON) };
}

ZorviAgentService::ToolRun AutoMixRun::musicContext()
{
    if (autoMixAgent == nullptr)
        return unavailable();
    bindEngineIfUnset();
    // The snapshot is passed on even when it is empty, so the agent decides what to answer without
    // a mixer. Only a missing agent is refused here.
    auto r = autoMixAgent->musicContextResult (snapshot());
    return { r.success, std::move (r.resultJSON) };
}

std::optional<agenttools::TransportState> AutoMixRun::transport()
{
    // The caller wants a state and not a tool result, so a missing agent gives an empty optional
    // instead of the error JSON the two tools above return.
    if (autoMixAgent == nullptr)
        return std::nullopt;
    bindEngineIfUnset();
    return RequestEngine::transportOf (*autoMixAgent);
}

} // namespace korimbale
