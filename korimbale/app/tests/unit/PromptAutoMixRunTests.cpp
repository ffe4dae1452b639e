// The conversation's auto-mix run over the fake bridge in virtual time: its
// passes to the provider, the end when a reply says the mix is done or after
// ten passes, a stop, the solos released and the volumes around the run,
// and the agent's hooks (tool executor, mix snapshot) it installs.
#include "ViewModels/MixerViewModel.h"
#include "ViewModels/PromptViewModel.h"
#include "support/EditViewModelFixture.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <deque>

using namespace korimbale;

namespace
{
/** Answers each pass with the next scripted text (the last one again when
    the script runs out) and records the passes. */
class PassProvider final : public AIProvider
{
public:
    // The service made in SetUp gets this provider and no other, and the primary provider setting
    // there is "claude", so each request a test sends ends up in processPrompt below.
    std::string name() const override { return "Claude"; }
    bool isAvailable() const override { return true; }
    // The prompt is recorded first, then the hook runs, and the reply is picked last. A hook
    // therefore sees its own pass already in passes, while the conversation has no answer to it
    // yet.
    AIResult processPrompt (const std::string& prompt, const ContextSystemPrompt&, const AIOptions&, std::shared_ptr<const CancellationToken>) override
    {
        passes.push_back (prompt);
        if (duringPass)
            duringPass();
        AIResponse r;
        r.message = replies.empty() ? "Still mixing." : replies.front();
        // The last text is kept, not popped. With two replies A and B, pass 1 gets A, pass 2 gets
        // B, and so does any pass after it, so a single reply stands for a model that repeats
        // itself.
        if (replies.size() > 1)
            replies.pop_front();
        r.provider = "claude";
        return r;
    }
    std::deque<std::string> replies;
    std::vector<std::string> passes;
    /** What the agent does while a pass is answered (its tool steps). */
    std::function<void()> duringPass;
};

// Drums (11) and Keys (13) are soloed and Bass (12) is not. The same ids key the volumes and
// soloed members of the fixture, and the three must agree for the solo and volume checks to mean
// anything.
const std::string session = R"({"tracks":[{"track_name":"Drums","track_id":"11","soloed":true,"clips":[]},
    {"track_name":"Bass","track_id":"12","clips":[]},{"track_name":"Keys","track_id":"13","soloed":true,"clips":[]}]})";

// Builds a whole conversation on the fake engine: SetUp wires bridge, mixer, provider and agent,
// and the members below are the knobs a test turns afterwards. The lambdas capture this and read
// those members when called, so a change made in the middle of a run takes effect at once.
struct PromptAutoMixRun : ::testing::Test, test::EditViewModelFixture
{
    std::shared_ptr<PassProvider> provider = std::make_shared<PassProvider>();
    std::unique_ptr<MixerViewModel> mixer;
    std::unique_ptr<PromptViewModel> prompt;
    // Filled by the makeAutoMixService factory in SetUp. This share keeps the agent alive after
    // the conversation is destroyed.
    std::shared_ptr<ZorviAutoMixService> agent;
    // Holds the sign-in state; an empty optional means signed out. The agent asks for it through a
    // lambda, so a test can sign out after SetUp.
    std::optional<std::string> token = std::string ("t");
    std::map<std::string, float> volumes { { "11", 0.5f }, { "12", 0.6f }, { "13", 0.7f } };
    /** Holds each pass until the test lets it answer. */
    std::deque<Task> heldPasses;
    // Looked at when a task is handed over, so setting it after SetUp still holds the very first
    // pass.
    bool holdPasses = false;
    std::set<std::string> soloed { "11", "13" };

    void SetUp() override
    {
        // An id that is not in the map reads as 0 and is added to it by operator[].
        fake->on.getVolume = [this] (auto id) { return volumes[std::string (*id)]; };
        fake->on.beginUndoStep = zorvi::bridge::testing::returns (true);
        fake->on.endUndoStep = zorvi::bridge::testing::returns (true);
        fake->on.isSoloed = [this] (auto id) { return soloed.count (std::string (*id)) > 0; };
        // Only a release is modelled: soloing a track leaves the set as it was.
        fake->on.soloTrack = [this] (auto id, bool on) {
            if (! on)
                soloed.erase (std::string (*id));
        };
        fake->on.pluginsForTrack = [] (auto id) {
            return std::optional<std::string> (std::string (*id) == "11" ? R"([{"id":"p","name":"EQ"},{"id":"q","name":"Comp"}])" : "[]");
        };
        bound (session);
        MixerViewModel::Services ms { queue, centre, analytics, queue };
        ms.meterTimer = nullptr;
        mixer = std::make_unique<MixerViewModel> (nullptr, ms);
        mixer->setEngineManager (*manager);
        queue.runPending();

        PromptViewModel::Services s { queue, analytics, settings, [this]() -> std::unique_ptr<AIService> {
                                         return std::make_unique<AIService> (std::vector<std::shared_ptr<AIProvider>> { provider },
                                                                             std::vector<std::shared_ptr<AudioProvider>> {}, settings, queue, [this] (Task t) {
                                                                                 // A held pass has not reached the provider yet, so
                                                                                 // it is missing from passes until the test runs it.
                                                                                 // Otherwise the pass runs right here, inside the
                                                                                 // caller.
                                                                                 if (holdPasses)
                                                                                     heldPasses.push_back (std::move (t));
                                                                                 else
                                                                                     t();
                                                                             });
                                     } };
        // Work meant for another thread runs in place, which keeps the test on one thread and its
        // order fixed.
        s.runOffMessageThread = [] (Task t) { t(); };
        s.makeAutoMixService = [this] {
            ZorviAutoMixService::Services a;
            a.accessToken = [this] { return token; };
            a.agentWebSocketURL = "wss://agent.example/korimbale/agent/ws";
            a.mainQueue = &queue;
            agent = std::make_shared<ZorviAutoMixService> (a);
            return agent;
        };
        // Written before the conversation is built, so the choice of provider is there from its
        // first read.
        settings.set (AIService::primaryProviderSetting, SettingValue (std::string ("claude")));
        prompt = std::make_unique<PromptViewModel> (s, nullptr, nullptr, std::nullopt, nullptr);
        prompt->setDependencies (manager.get(), mixer.get(), vm.get(), nullptr, std::string ("Song"), nullptr);
        settle();
    }

    void TearDown() override
    {
        // The conversation holds raw pointers to the mixer, so it goes first. Both go here and not
        // with the members, because soloed, volumes and heldPasses are declared after them and
        // would be destroyed earlier, while the lambdas still refer to them.
        prompt.reset();
        mixer.reset();
    }

    // Seconds of virtual time, not real waiting. Three are enough for a short run; the runs of ten
    // passes ask for ten.
    void settle (double seconds = 3.0) { EditViewModelFixture::settle (seconds); }

    // The fallback is the opposite of the wanted value, so an event without an "enabled" property
    // counts neither as on nor as off.
    int events (const std::string& name, bool enabled) const
    {
        return (int) std::count_if (analytics.events.begin(), analytics.events.end(),
                                    [&] (const auto& e) { return e.name == name && e.properties.value ("enabled", ! enabled) == enabled; });
    }

    // Counts the releases sent to the bridge, not the tracks: a track released twice would count
    // twice. The fake records its arguments as text, hence the comparison with "false".
    int unsolos() const
    {
        int n = 0;
        for (const auto& c : fake->calls())
            n += c.method == "soloTrack" && c.args.size() == 2 && c.args[1] == "false" ? 1 : 0;
        return n;
    }
};

// The first pass has its own wording and the numbering starts at 2, so a count of 3 gives the
// opening prompt, "pass 2" and "pass 3".
std::vector<std::string> expectedPasses (int count)
{
    std::vector<std::string> out { "Begin auto-mix." };
    for (int n = 2; n <= count; ++n)
        out.push_back ("Continue auto-mix pass " + std::to_string (n) + ". Pick up where you left off.");
    return out;
}
} // namespace

TEST_F (PromptAutoMixRun, SignedOutItSaysWhyAndStartsNothing)
{
    token.reset();
    prompt->startRealtimeStreaming();
    settle();
    EXPECT_EQ (prompt->errorMessage.get(), std::optional<std::string> ("Zorvi Auto Mix requires authentication. Please sign in to your Zorvi account."));
    EXPECT_EQ (events ("ai_streaming_toggled", true), 0) << "a refused start switched nothing on";
    EXPECT_FALSE (prompt->isRealtimeStreaming.get());
    EXPECT_FALSE (prompt->isAutoMixRunActive());
    EXPECT_TRUE (provider->passes.empty());
    EXPECT_FALSE (agent->isCapturing());
}

TEST_F (PromptAutoMixRun, AReplyThatSaysItIsDoneEndsTheRunAfterOnePass)
{
    provider->replies = { "Levels set. Auto-mix complete." };
    prompt->startRealtimeStreaming();
    // Checked before any virtual time passes: the start call itself must switch the state on,
    // report it and begin the capture.
    EXPECT_EQ (events ("ai_streaming_toggled", true), 1);
    EXPECT_TRUE (prompt->isRealtimeStreaming.get());
    EXPECT_TRUE (manager->isAutoMixActive.get());
    EXPECT_TRUE (agent->isCapturing()) << "the run listens to the master output";
    EXPECT_EQ (fake->count ("setMasterAudioOutputCallback"), 1);
    // Changed after the start but before the run goes on. The volumes before the mix must still
    // hold 0.5 for Drums, which shows they are read during the start call, and those after it must
    // hold 0.55.
    volumes["11"] = 0.55f;
    settle();

    EXPECT_EQ (provider->passes, expectedPasses (1));
    EXPECT_FALSE (prompt->isRealtimeStreaming.get());
    EXPECT_FALSE (prompt->isProcessing.get());
    EXPECT_FALSE (manager->isAutoMixActive.get());
    EXPECT_FALSE (prompt->isAutoMixRunActive());
    EXPECT_FALSE (agent->isCapturing()) << "the capture ends with the run";
    ASSERT_FALSE (prompt->conversationHistory->empty());
    EXPECT_TRUE (prompt->conversationHistory->back().isMixingComplete);
    EXPECT_EQ (prompt->preMixVolumes(), (std::map<std::string, float> { { "11", 0.5f }, { "12", 0.6f }, { "13", 0.7f } }));
    EXPECT_EQ (prompt->postMixVolumes().at ("11"), 0.55f);
    // Drums and Keys give one release each. Bass was not soloed and must not be touched, or the
    // count would be 3.
    EXPECT_EQ (unsolos(), 2) << "each soloed track released, one action each";
    EXPECT_TRUE (soloed.empty());
}

TEST_F (PromptAutoMixRun, AModelThatNeverFinishesGetsTenPasses)
{
    provider->replies = { "Working on the drums." };
    prompt->startRealtimeStreaming();
    settle (10.0);
    EXPECT_EQ (provider->passes, expectedPasses (10));
    EXPECT_FALSE (prompt->isRealtimeStreaming.get());
}

TEST_F (PromptAutoMixRun, TheTenthPassIsTestedForCompletionToo)
{
    struct Case
    {
        const char* name;
        std::deque<std::string> replies;
        bool reachesTheLimit;
    };
    // Nine replies that go on and a tenth that finishes, so the completion text arrives on exactly
    // the last pass allowed.
    std::deque<std::string> doneOnTheTenth (9, "Working on the drums.");
    doneOnTheTenth.push_back ("Vocals sit now. Auto-mix complete.");
    // Both cases run in the same conversation, one after the other. The passes and replies are
    // therefore set anew each time, and the log capture lives for one case, so lines of the first
    // run cannot satisfy the second.
    for (const auto& c : { Case { "never done", { "Working on the drums." }, true }, Case { "done on the tenth pass", doneOnTheTenth, false } })
    {
        SCOPED_TRACE (c.name);
        test::LogCapture log;
        provider->passes.clear();
        provider->replies = c.replies;
        prompt->startRealtimeStreaming();
        settle (10.0);
        EXPECT_EQ (provider->passes, expectedPasses (10));
        // Both cases send the same ten prompts, so this log line is what tells the limit from a
        // real completion.
        EXPECT_EQ (log.contains ("ZorviAutoMixService: Pass 10 did not complete either; the 10-pass limit ends the run"), c.reachesTheLimit);
        EXPECT_FALSE (log.contains ("sending continuation (pass 11/10)"));
        EXPECT_TRUE (log.contains ("ZorviAutoMixService: Auto-mix completed after 10 pass(es)"));
        EXPECT_FALSE (prompt->isRealtimeStreaming.get());
    }
}

TEST_F (PromptAutoMixRun, MixingCompleteInAnyLettersEndsItToo)
{
    // The phrase is in capitals and lacks "Auto-mix", and it comes in the second reply, so the run
    // must stop at two passes.
    provider->replies = { "EQ on the bass.", "Compression done. MIXING COMPLETE" };
    prompt->startRealtimeStreaming();
    settle();
    EXPECT_EQ (provider->passes, expectedPasses (2));
}

TEST_F (PromptAutoMixRun, EachPassKeepsItsOwnToolStepsUnderItsOwnReply)
{
    // A pass adds no bubble of its own, so the reply before it is the newest
    // assistant message while its tools run: their steps must not go there.
    provider->replies = { "EQ on the bass.", "Compression done. Auto-mix complete." };
    int pass = 0;
    provider->duringPass = [&] {
        const std::string label = ++pass == 1 ? "Listen" : "Adjusting volume";
        // The first call opens the step and the second, with the same label, closes it. One step
        // per reply is expected below, so the second call must update the first step instead of
        // adding another.
        prompt->handleToolCallStep (label, false, true);
        prompt->handleToolCallStep (label, true, pass == 1);
    };
    prompt->startRealtimeStreaming();
    settle();
    ASSERT_EQ (provider->passes, expectedPasses (2));
    std::vector<std::pair<std::string, std::vector<ToolCallStep>>> replies;
    for (const auto& m : prompt->conversationHistory.get())
        if (m.role == ConversationMessage::MessageRole::assistant)
            replies.push_back ({ m.content, m.toolCallSteps });
    ASSERT_EQ (replies.size(), 2u);
    EXPECT_EQ (replies[0].first, "EQ on the bass.");
    EXPECT_EQ (replies[1].first, "Compression done. Auto-mix complete.");
    for (std::size_t i = 0; i < replies.size(); ++i)
    {
        SCOPED_TRACE (i);
        ASSERT_EQ (replies[i].second.size(), 1u);
        EXPECT_EQ (replies[i].second[0].label, i == 0 ? "Listen" : "Adjusting volume");
        EXPECT_TRUE (replies[i].second[0].isComplete);
        EXPECT_EQ (replies[i].second[0].success, i == 0);
    }
}

TEST_F (PromptAutoMixRun, ARequestGivesTheAgentTheEngineWhenItHasNone)
{
    const auto bound = agent->engineInstance.lock();
    ASSERT_NE (bound, nullptr) << "bound with the conversation's dependencies";
    // The agent holds the engine weakly, so this clears its reference and nothing else; the share
    // taken above allows the comparison by identity after the request.
    agent->engineInstance.reset();
    provider->replies = { "Done." };
    prompt->sendPrompt ("make it warmer", true);
    settle();
    EXPECT_EQ (provider->passes, (std::vector<std::string> { "make it warmer" }));
    EXPECT_EQ (agent->engineInstance.lock(), bound);
}

TEST_F (PromptAutoMixRun, AStopDuringAPassSendsNoMore)
{
    provider->replies = { "Still going." };
    holdPasses = true;
    prompt->startRealtimeStreaming();
    for (int pass = 1; pass <= 2; ++pass)
    {
        settle (0.5);
        ASSERT_EQ (heldPasses.size(), 1u);
        // Taken out of the queue before it runs, because its reply leads to the next pass being
        // held, and the size check of the next round expects that one alone.
        auto t = std::move (heldPasses.front());
        heldPasses.pop_front();
        t();
    }
    settle (0.5);
    ASSERT_EQ (heldPasses.size(), 1u) << "pass 3 is being answered";
    prompt->stopRealtimeStreaming();
    EXPECT_FALSE (prompt->isRealtimeStreaming.get());
    EXPECT_FALSE (manager->isAutoMixActive.get());
    EXPECT_FALSE (agent->isCapturing());
    EXPECT_EQ (events ("ai_streaming_toggled", false), 1);
    // Pass 3 was already handed over when the stop came, so it still reaches the provider and is
    // counted. Its reply must not lead to a fourth.
    heldPasses.front()();
    heldPasses.clear();
    settle();
    EXPECT_EQ (provider->passes.size(), 3u);
    EXPECT_TRUE (heldPasses.empty()) << "no fourth pass";
    EXPECT_FALSE (prompt->isProcessing.get());
    EXPECT_FALSE (prompt->isAutoMixRunActive());
}

TEST_F (PromptAutoMixRun, TheAgentsHooksAnswerFromTheConversation)
{
    // The executor: an action of the conversation's executor, through the engine.
    std::optional<AgentToolResult> other;
    // The track is given by name and must arrive at the bridge as id 12, the id Bass has in the
    // session.
    agent->agentToolExecutor ("mixing_operation", R"({"operation":"mute_track","trackIdentifier":"Bass"})", std::make_shared<CancellationToken>(),
                              [&] (std::optional<AgentToolResult> r) { other = r; });
    settle (1.0);
    ASSERT_TRUE (other.has_value());
    EXPECT_EQ (fake->lastCall ("muteTrack")->args, (std::vector<std::string> { "12", "true" }));

    // A call whose time was up before it ran changes nothing and says so.
    auto late = std::make_shared<CancellationToken>();
    late->cancel();
    // Two levels: the outer optional says the callback came, the inner one whether it brought a
    // result. A single optional could not tell a cancelled call from one that was never answered.
    std::optional<std::optional<AgentToolResult>> stopped;
    agent->agentToolExecutor ("mixing_operation", R"({"operation":"mute_track","trackIdentifier":"Drums"})", late,
                              [&] (std::optional<AgentToolResult> r) { stopped = r; });
    settle (1.0);
    ASSERT_TRUE (stopped.has_value());
    EXPECT_FALSE (stopped->has_value()) << "stopped before any change";
    // Still the one mute of Bass from above; a mute of Drums would make it 2.
    EXPECT_EQ (fake->count ("muteTrack"), 1);

    std::optional<AgentToolResult> heard;
    agent->agentToolExecutor ("listen", "{}", std::make_shared<CancellationToken>(), [&] (std::optional<AgentToolResult> r) { heard = r; });
    EXPECT_TRUE (agent->isCapturing()) << "the listen starts its own capture";
    settle (5.0);
    ASSERT_TRUE (heard.has_value());
    EXPECT_EQ (json::Json::parse (heard->resultJSON)["error"], "no_audio_available") << "nothing played";
    EXPECT_FALSE (agent->isCapturing());

    // The snapshot: the mixer's tracks with their plug-ins and the tempo.
    std::optional<ZorviAutoMixService::AutoMixSnapshot> snapshot;
    agent->autoMixContextProvider ([&] (auto s) { snapshot = s; });
    ASSERT_TRUE (snapshot.has_value());
    ASSERT_EQ (snapshot->tracks.size(), 3u);
    EXPECT_EQ (snapshot->tracks[0].engineTrackId, "11");
    EXPECT_EQ (snapshot->tracks[0].name, "Drums");
    EXPECT_EQ (snapshot->tracks[0].type, "audio");
    EXPECT_TRUE (snapshot->tracks[0].isSoloed);
    EXPECT_EQ (snapshot->tracks[0].plugins, (std::vector<std::string> { "EQ", "Comp" }));
    EXPECT_TRUE (snapshot->tracks[1].plugins.empty());
    EXPECT_TRUE (snapshot->bpm.has_value());

    // The conversation gone: the hooks answer without it.
    auto executor = agent->agentToolExecutor;
    auto provider = agent->autoMixContextProvider;
    prompt.reset();
    std::optional<AgentToolResult> orphan;
    executor ("mixing_operation", "{}", std::make_shared<CancellationToken>(), [&] (std::optional<AgentToolResult> r) { orphan = r; });
    ASSERT_TRUE (orphan.has_value());
    EXPECT_EQ (orphan->resultJSON, R"({"error":"Tool executor unavailable"})");
    // The expected snapshot is empty, so a flag is needed to show that the callback ran at all. It
    // must run inside the call, as no time is allowed to pass.
    bool answered = false;
    provider ([&] (auto s) {
        answered = true;
        EXPECT_FALSE (s.has_value());
    });
    EXPECT_TRUE (answered);
}

TEST_F (PromptAutoMixRun, TheVoiceServiceHearsEachContextAndTheAgentAnswersAsAProvider)
{
    EXPECT_EQ (prompt->realtimeVoice().connectionStatus.get(), "Disconnected");
    EXPECT_FALSE (prompt->realtimeVoice().isConnected.get());
    EXPECT_FALSE (prompt->realtimeVoice().isStreaming.get());
    prompt->buildMusicContext (true, false).start();
    settle();
    ASSERT_TRUE (prompt->musicContext->has_value());
    EXPECT_TRUE (prompt->realtimeVoice().currentMusicContext().has_value());

    // The registry's "zorvi auto mix" is the conversation's own agent, with its hooks.
    EXPECT_EQ (prompt->service().getProvider ("zorvi auto mix"), agent);
}
