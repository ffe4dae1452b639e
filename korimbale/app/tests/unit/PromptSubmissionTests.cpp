// A request through the assistant pane's view model over the fake bridge in
// virtual time: a recording provider answers, the real executor applies the
// reply's actions, and the conversation shows what the engine did. Cancels at
// each await roll back; a later reply adds nothing.
#include "Utils/FaderLaw.h"
#include "ViewModels/MixerViewModel.h"
#include "ViewModels/PromptViewModel.h"
#include "support/PromptViewModelFixture.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <deque>

using namespace korimbale;

namespace
{
/** Answers scripted replies and records what it was asked. */
class RecordingProvider final : public AIProvider
{
public:
    explicit RecordingProvider (std::string n) : providerName (std::move (n)) {}
    std::string name() const override { return providerName; }
    bool isAvailable() const override { return true; }
    AIResult processPrompt (const std::string& prompt, const ContextSystemPrompt& context, const AIOptions& options,
                            std::shared_ptr<const CancellationToken> cancellation) override
    {
        prompts.push_back (prompt);
        systemPrompts.push_back (options.systemPrompt ? *options.systemPrompt : "(context) " + context());
        temperatures.push_back (options.temperature);
        tokens.push_back (cancellation);
        if (replies.empty())
            return AIError::invalidResponse ("nothing scripted");
        auto r = replies.front();
        replies.pop_front();
        if (auto* reply = std::get_if<AIResponse> (&r))
            reply->provider = juce::String (providerName).toLowerCase().toStdString();
        return r;
    }

    std::string providerName;
    std::deque<AIResult> replies;
    std::vector<std::string> prompts, systemPrompts;
    std::vector<double> temperatures;
    std::vector<std::shared_ptr<const CancellationToken>> tokens;
};

AIResponse reply (std::string message)
{
    AIResponse r;
    r.message = std::move (message);
    return r;
}

struct PromptSubmission : ::testing::Test, test::PromptViewModelFixture
{
    std::shared_ptr<RecordingProvider> provider = std::make_shared<RecordingProvider> ("Claude");
    /** The provider's calls, run when the test says (a slow provider) or at once. */
    std::deque<Task> providerCalls;
    bool holdProviderCalls = false;

    void SetUp() override
    {
        bindTwoTracksAndMixer();

        PromptViewModel::Services services { queue, analytics, settings, [this]() -> std::unique_ptr<AIService> {
                                                return std::make_unique<AIService> (std::vector<std::shared_ptr<AIProvider>> { provider },
                                                                                    std::vector<std::shared_ptr<AudioProvider>> {}, settings, queue,
                                                                                    [this] (Task t) {
                                                                                        if (holdProviderCalls)
                                                                                            providerCalls.push_back (std::move (t));
                                                                                        else
                                                                                            t();
                                                                                    });
                                            } };
        services.runOffMessageThread = [] (Task t) { t(); };
        settings.set (AIService::primaryProviderSetting, SettingValue (std::string ("claude")));
        makePrompt (std::move (services));
    }

    void TearDown() override { releasePrompt(); }

    void send (const std::string& text)
    {
        prompt->promptText = text;
        prompt->sendOrStopPrompt();
    }

    std::vector<std::string> contents() const
    {
        std::vector<std::string> out;
        for (const auto& m : prompt->conversationHistory.get())
            out.push_back ((m.role == ConversationMessage::MessageRole::user ? "user: " : "assistant: ") + m.content);
        return out;
    }

    int events (const std::string& name) const
    {
        return (int) std::count_if (analytics.events.begin(), analytics.events.end(), [&] (const auto& e) { return e.name == name; });
    }

    float db (const std::string& id) { return levelDbForFaderPosition (volumes[id]); }
};
} // namespace

TEST_F (PromptSubmission, AReplysActionRunsAndTheAnswerSaysWhatTheEngineHolds)
{
    provider->replies.push_back (reply ("Sure, turning the drums up.\nACTION: mixing_operation|adjust_volume|1|increase|3"));
    const float before = db ("11");
    send ("turn up the drums by 3 dB");
    EXPECT_TRUE (prompt->isProcessing.get());
    EXPECT_EQ (prompt->promptText.get(), "");
    settle();

    EXPECT_NEAR (db ("11"), before + 3.0f, 0.05f);
    const auto shown = contents();
    ASSERT_EQ (shown.size(), 2u);
    EXPECT_EQ (shown[0], "user: turn up the drums by 3 dB");
    EXPECT_EQ (shown[1].rfind ("assistant: ", 0), 0u);
    EXPECT_EQ (shown[1].find ("ACTION:"), std::string::npos) << shown[1];
    EXPECT_NE (shown[1].find ("Drums"), std::string::npos) << "rebuilt from the result: " << shown[1];
    EXPECT_FALSE (prompt->isProcessing.get());
    EXPECT_FALSE (prompt->hasRequestInFlight());

    // The action system prompt of this session went with it, at 0.3.
    ASSERT_EQ (provider->systemPrompts.size(), 1u);
    EXPECT_EQ (provider->systemPrompts[0].rfind ("You are an AI assistant for Korimbale, a professional music production DAW.", 0), 0u);
    EXPECT_NE (provider->systemPrompts[0].find ("- 1. Drums (audio)"), std::string::npos);
    EXPECT_EQ (provider->temperatures[0], 0.3);
    EXPECT_EQ (prompt->chatThreads.get()[0].title, "turn up the drums by 3 dB");
    EXPECT_EQ (prompt->chatThreads.get()[0].conversationHistory, prompt->conversationHistory.get());

    // Only the request's length leaves the program.
    const auto sent = std::find_if (analytics.events.begin(), analytics.events.end(), [] (const auto& e) { return e.name == "ai_prompt_sent"; });
    ASSERT_NE (sent, analytics.events.end());
    EXPECT_FALSE (sent->properties.contains ("prompt_text"));
    EXPECT_EQ (sent->properties["prompt_length"], 25);
    EXPECT_EQ (events ("ai_response_received"), 1);
    EXPECT_EQ (prompt->suggestions->back(), "Change tempo to 130 BPM");
}

TEST_F (PromptSubmission, FailuresBecomeErrorMessagesAndNothingIsLost)
{
    struct Case
    {
        const char* what;
        AIResult answer;
        std::string prompt;
        std::string shown;
    };
    const Case cases[] = {
        { "a provider failure", AIError::invalidAPIKey(), "turn up the drums", "assistant: Error: " + AIError::invalidAPIKey().description() },
        { "an action that fails", reply ("ACTION: mixing_operation|set_volume|Vox|-6"), "set the vox to -6",
          "assistant: I couldn't complete that request. " },
        { "a change claimed with no action", reply ("I've muted the bass."), "mute the bass",
          "assistant: I couldn't understand that request. Please try rephrasing it, for example: 'turn up track 1 by 3dB' or 'turn down track 2 by 6dB'." },
        { "a refusal in the reply's own words", reply ("I can't do that."), "mute the bass", "assistant: I can't do that." },
        { "a plain answer", reply ("It is in C."), "what key is this?", "assistant: It is in C." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto before = contents();
        provider->replies.push_back (c.answer);
        send (c.prompt);
        settle();
        const auto after = contents();
        ASSERT_EQ (after.size(), before.size() + 2);
        EXPECT_TRUE (std::equal (before.begin(), before.end(), after.begin())) << "the earlier conversation stays";
        EXPECT_EQ (after[before.size()], "user: " + c.prompt);
        EXPECT_EQ (after.back().rfind (c.shown, 0), 0u) << after.back();
        EXPECT_FALSE (prompt->isProcessing.get());
    }
    EXPECT_EQ (events ("ai_error_occurred"), 1);
}

TEST_F (PromptSubmission, ACancelAtAnyAwaitRollsBackAndALaterReplyAddsNothing)
{
    // During the provider call: the reply arrives after the cancel.
    holdProviderCalls = true;
    provider->replies.push_back (reply ("ACTION: mixing_operation|set_volume|1|-12"));
    const float before = volumes["11"];
    send ("set the drums to -12 dB");
    settle (0.5);
    ASSERT_EQ (providerCalls.size(), 1u);
    EXPECT_TRUE (prompt->isProcessing.get());
    prompt->sendOrStopPrompt(); // the send control stops a running request
    EXPECT_FALSE (prompt->isProcessing.get());
    EXPECT_TRUE (contents().empty());
    EXPECT_EQ (prompt->promptText.get(), "set the drums to -12 dB");
    EXPECT_EQ (prompt->chatThreads.get()[0].title, "New Chat");
    providerCalls.front()();
    providerCalls.clear();
    ASSERT_TRUE (provider->tokens[0] != nullptr && provider->tokens[0]->isCancelled()) << "the transfer was told to stop";
    settle();
    EXPECT_TRUE (contents().empty());
    EXPECT_EQ (volumes["11"], before) << "a cancelled request's actions never run";
    EXPECT_EQ (events ("ai_error_occurred"), 0);
    EXPECT_EQ (prompt->promptText.get(), "set the drums to -12 dB");

    // During the context build (a question about the session waits for the
    // engine's analyses): cancelled before the provider is asked.
    holdProviderCalls = false;
    prompt->promptText = "what key is this song in?";
    prompt->sendOrStopPrompt();
    EXPECT_TRUE (prompt->isProcessing.get());
    EXPECT_TRUE (prompt->isBuildingContext.get());
    prompt->cancelCurrentPrompt();
    EXPECT_TRUE (contents().empty());
    settle();
    EXPECT_EQ (provider->prompts.size(), 1u) << "no second call";
    EXPECT_TRUE (contents().empty());
    EXPECT_FALSE (prompt->isBuildingContext.get()) << "the build itself ends";

    // Closing the window mid-request ends it quietly.
    holdProviderCalls = true;
    send ("turn up the bass");
    settle (0.5);
    prompt.reset();
    for (auto& call : providerCalls)
        call();
    settle();
    EXPECT_EQ (volumes["12"], 0.5f);
}

TEST_F (PromptSubmission, ACancelWhileTheActionsRunStopsBeforeTheNextActionAndTheReply)
{
    provider->replies.push_back (reply ("ACTION: mixing_operation|set_volume|1|-12\nACTION: mixing_operation|set_volume|2|-12"));
    const auto suggestionsBefore = prompt->suggestions.get();
    int levelsSet = 0;
    fake->on.setVolume = [this, &levelsSet] (auto id, auto v) {
        volumes[id ? std::string (*id) : std::string()] = v;
        if (++levelsSet == 1)
            prompt->cancelCurrentPrompt();
    };
    send ("set the drums and the bass to -12 dB");
    settle();

    EXPECT_NEAR (db ("11"), -12.0f, 0.05f) << "what the engine did before the cancel stays, in the request's undo step";
    EXPECT_EQ (levelsSet, 1) << "the next action never runs";
    EXPECT_EQ (volumes["12"], 0.5f);
    EXPECT_TRUE (contents().empty()) << "no reply, and the request's own message went with the cancel";
    EXPECT_EQ (prompt->suggestions.get(), suggestionsBefore);
    EXPECT_EQ (prompt->promptText.get(), "set the drums and the bass to -12 dB");
    EXPECT_EQ (events ("ai_error_occurred"), 0);
    EXPECT_FALSE (prompt->isProcessing.get());
    EXPECT_FALSE (prompt->hasRequestInFlight());
}

TEST_F (PromptSubmission, ANewRequestReplacesTheRunningOneAndABlankOneDoesNothing)
{
    send ("  \n ");
    EXPECT_FALSE (prompt->isProcessing.get());
    EXPECT_EQ (events ("ai_prompt_sent"), 0);
    prompt->sendPrompt (" \n", true);
    EXPECT_FALSE (prompt->hasRequestInFlight());

    // A plug-in choice records the option and sends its own text, without a user message.
    auto m = ConversationMessage::make (ConversationMessage::MessageRole::assistant, "Which Reverb?");
    const PluginOption option { juce::Uuid(), "Reverb A", "Reverb A", "2", "Reverb" };
    m.pluginOptions = std::vector<PluginOption> { option };
    prompt->conversationHistory = std::vector<ConversationMessage> { m };
    provider->replies.push_back (reply ("Added."));
    prompt->markPluginOptionSelected (m.id, option.id);
    prompt->sendPrompt ("Add " + option.name + " to track " + option.trackIdentifier, false);
    settle();
    EXPECT_EQ (prompt->conversationHistory.get()[0].selectedPluginOptionId, option.id);
    ASSERT_EQ (provider->prompts.size(), 1u);
    EXPECT_EQ (provider->prompts[0], "Add Reverb A to track 2");
    EXPECT_EQ (contents(), (std::vector<std::string> { "assistant: Which Reverb?", "assistant: Added." }));
}

TEST_F (PromptSubmission, TheSnapshotUsesTheSessionsTempoAndTheEngineWaitEndsOnTheNextTimeline)
{
    vm->bpm = 90.0f;
    const auto snapshot = prompt->buildCurrentSessionContext();
    EXPECT_EQ (snapshot.tempo, 90.0);
    EXPECT_EQ (snapshot.tracks.size(), 2u);
    EXPECT_EQ (ConversationTextRules::generateSuggestions (snapshot).back(), "Change tempo to 100 BPM");

    bool ended = false;
    auto wait = prompt->waitForEngineCompletion();
    std::move (wait).start ([&ended] { ended = true; });
    queue.advance (0.5);
    EXPECT_FALSE (ended) << "the timeline current at the call does not end it";
    manager->timeline = manager->timeline.get();
    queue.runPending();
    EXPECT_TRUE (ended);

    ended = false;
    auto silent = prompt->waitForEngineCompletion();
    std::move (silent).start ([&ended] { ended = true; });
    queue.advance (1.9);
    EXPECT_FALSE (ended);
    queue.advance (0.2);
    EXPECT_TRUE (ended);
}

TEST_F (PromptSubmission, AContextBuildJoinsASufficientOneAndReplacesAnInsufficientOne)
{
    using Config = PromptViewModel::MusicContextBuildConfig;
    struct Case
    {
        Config running, wanted;
        bool serves;
    };
    const Case cases[] = {
        { { true, false }, { false, false }, false },
        { { false, false }, { true, false }, true },
        { { true, false }, { true, true }, false },
        { { true, true }, { true, false }, true },
        { { false, true }, { true, true }, true },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.running.serves (c.wanted), c.serves);

    // A full build waits for the engine's analyses; a cheaper request joins it.
    test::LogCapture log;
    int finished = 0;
    auto first = prompt->buildMusicContext (false, false);
    std::move (first).start ([&finished] { ++finished; });
    EXPECT_TRUE (prompt->isBuildingContext.get());
    auto joined = prompt->buildMusicContext (true, false);
    std::move (joined).start ([&finished] { ++finished; });
    EXPECT_TRUE (log.contains ("Context build already in progress (sufficient), awaiting..."));
    settle();
    EXPECT_EQ (finished, 2);
    EXPECT_FALSE (prompt->isBuildingContext.get());
    ASSERT_TRUE (prompt->musicContext->has_value());
    EXPECT_EQ (prompt->musicContext->value().tracks.size(), 2u);

    // One that needs the plug-ins replaces a build without them.
    auto full = prompt->buildMusicContext (false, false);
    std::move (full).start ([&finished] { ++finished; });
    auto plugins = prompt->buildMusicContext (false, true);
    std::move (plugins).start ([&finished] { ++finished; });
    EXPECT_TRUE (log.contains ("Context build in progress (insufficient), cancelling + rebuilding..."));
    settle();
    EXPECT_EQ (finished, 4);
    EXPECT_TRUE (log.contains ("Context build was cancelled"));
    EXPECT_TRUE (prompt->currentContext->has_value());
}

TEST_F (PromptSubmission, TheMixSwitchBypassesAndRestoresWhatItFoundAndTheVolumes)
{
    std::map<std::string, bool> bypassed { { "p1", false }, { "p2", true }, { "p3", false } };
    fake->on.enablePlugin = [&] (auto, auto plugin) { return bypassed.count (std::string (*plugin)) ? (bypassed[std::string (*plugin)] = false, true) : false; };
    fake->on.bypassPlugin = [&] (auto, auto plugin) { return bypassed.count (std::string (*plugin)) ? (bypassed[std::string (*plugin)] = true, true) : false; };
    fake->on.isBypassed = [&] (auto, auto plugin) { return bypassed[std::string (*plugin)]; };
    fake->on.pluginsForTrack = [] (auto) {
        return std::optional<std::string> (R"([{"id":"p1","name":"Equaliser"},{"id":"p2","name":"Reverb"},{"id":"p3","name":"Delay"},{"name":"no id"}])");
    };
    prompt->recordAutoMixPlugin ("11", "p1");
    // Bridge values exactly as read, so a round trip changes nothing.
    prompt->setMixVolumes ({ { "11", 0.3125f } }, { { "11", 0.6171875f } });
    test::LogCapture log;

    prompt->toggleAutoMix();
    EXPECT_FALSE (prompt->isAutoMixEnabled.get());
    EXPECT_EQ (bypassed, (std::map<std::string, bool> { { "p1", true }, { "p2", true }, { "p3", true } }));
    EXPECT_EQ (volumes["11"], 0.3125f);
    EXPECT_EQ (mixer->cachedPluginBypassStates["11:p1"], true);
    EXPECT_TRUE (log.contains ("Plugin p1 on track 11: bypassed (verified)"));
    EXPECT_TRUE (log.contains (" dB")) << "levels in the log are in dB";

    prompt->toggleAutoMix();
    EXPECT_TRUE (prompt->isAutoMixEnabled.get());
    EXPECT_EQ (bypassed, (std::map<std::string, bool> { { "p1", false }, { "p2", true }, { "p3", false } })) << "the reverb the person had bypassed stays so";
    EXPECT_EQ (volumes["11"], 0.6171875f);
    EXPECT_EQ (mixer->cachedPluginBypassStates["11:p1"], false);

    // Without an initialised engine nothing moves, the switch included.
    manager->isInitialized = false;
    prompt->toggleAutoMix();
    EXPECT_TRUE (prompt->isAutoMixEnabled.get());
    EXPECT_TRUE (log.contains ("Engine not available for toggling auto-mix"));
    manager->isInitialized = true;

    // A new conversation forgets the mix: the switch still flips, touching nothing.
    prompt->startNewChat();
    bypassed["p3"] = true;
    prompt->toggleAutoMix();
    EXPECT_FALSE (prompt->isAutoMixEnabled.get());
    EXPECT_EQ (bypassed["p1"], false);
    EXPECT_EQ (volumes["11"], 0.6171875f);
}

namespace
{
/** The same view model with the provider choice on the agent (nobody signed in). */
struct AgentFlowSubmission : PromptSubmission
{
    void SetUp() override
    {
        provider = std::make_shared<RecordingProvider> ("Zorvi Agent");
        PromptSubmission::SetUp();
        prompt->setProvider ("zorvi agent");
        ASSERT_EQ (prompt->currentProvider.get(), "zorvi agent");
    }
};
} // namespace

TEST_F (AgentFlowSubmission, AgentRepliesContinueTheMixUpToTheCapAndTheirActionLinesRun)
{
    provider->replies.push_back (reply ("Balanced the drums.\nACTION: mixing_operation|set_volume|1|-30\n[CONTINUE_MIX]"));
    provider->replies.push_back (reply ("Bass done. See https://example.com/x [CONTINUE_MIX]"));
    provider->replies.push_back (reply ("All tracks processed."));
    send ("mix this song");
    settle();
    const auto said = contents();
    ASSERT_EQ (said.size(), 4u);
    EXPECT_EQ (said[0], "user: mix this song");
    EXPECT_NE (said[1].find ("-30.0 dB"), std::string::npos) << "the pass says what its action line did: " << said[1];
    EXPECT_EQ (said[1].find ("ACTION"), std::string::npos) << said[1];
    EXPECT_EQ (said[2], "assistant: Bass done. See");
    EXPECT_EQ (said[3], "assistant: All tracks processed.");
    EXPECT_NEAR (db ("11"), -30.0f, 0.05f) << "an action line in an agent reply runs as any provider's does";
    ASSERT_EQ (provider->prompts.size(), 3u);
    EXPECT_EQ (provider->prompts[1], PromptViewModel::continuationPrompt);
    EXPECT_NE (provider->systemPrompts[0].find ("## Tool calling (CRITICAL: agent provider)"), std::string::npos);
    EXPECT_NE (provider->systemPrompts[0].find ("\n## Tool use (agent provider)"), std::string::npos);
    EXPECT_EQ (prompt->mixContinuations(), 2);
    EXPECT_FALSE (prompt->isProcessing.get());

    // Eight passes at most; the marker is always removed.
    for (int i = 0; i < 12; ++i)
        provider->replies.push_back (reply ("Pass " + std::to_string (i) + " [CONTINUE_MIX]"));
    send ("mix it again");
    settle (20.0);
    EXPECT_EQ (prompt->mixContinuations(), 8);
    EXPECT_EQ (provider->prompts.size(), 3u + 9u) << "the request and its eight continuations";
    EXPECT_EQ (contents().back(), "assistant: Pass 8");

    // The next mix of the same chat gets its own passes.
    provider->replies.clear();
    provider->replies.push_back (reply ("Again [CONTINUE_MIX]"));
    provider->replies.push_back (reply ("Finished."));
    send ("one more mix");
    settle();
    EXPECT_EQ (prompt->mixContinuations(), 1);
    EXPECT_EQ (contents().back(), "assistant: Finished.");

    // A cancel in the pause before the next pass rolls the whole mix back.
    provider->replies.push_back (reply ("First pass [CONTINUE_MIX]"));
    const auto before = contents();
    send ("mix once more");
    queue.advance (0.05);
    queue.runPending();
    ASSERT_EQ (contents().size(), before.size() + 2) << "the first pass is shown";
    prompt->cancelCurrentPrompt();
    settle();
    EXPECT_EQ (contents(), before);
    EXPECT_EQ (prompt->promptText.get(), "mix once more");
}

TEST_F (PromptSubmission, AGenerationRequestCarriesTheRangeAndKeyBlocksAndItsNotesAreClampedToTheSelection)
{
    prompt->mode = "midi";
    vm->selectionStartTime = 0.0f;
    vm->selectionEndTime = 8.0f;
    vm->hasActiveSelection = true;
    vm->selectedTrackIndices = std::set<std::int64_t> { 1 };
    settle (0.5);
    prompt->mode = "midi";
    provider->replies.push_back (reply (R"(Here it is.
MIDI_NOTES: {"notes":[{"pitch":45,"startTime":0,"duration":1},{"pitch":47,"startTime":7.5,"duration":2},{"pitch":48,"startTime":8,"duration":1}],"clipLength":12})"));
    send ("create a bassline in the key of A minor");
    settle();

    ASSERT_EQ (provider->prompts.size(), 1u);
    const auto& sent = provider->prompts[0];
    EXPECT_EQ (sent.rfind ("create a bassline in the key of A minor\nConstraints (MIDI RANGE - STRICT):\n", 0), 0u) << sent;
    EXPECT_NE (sent.find ("\n- The user has selected a time range in the DAW: Bar 1 Beat 1 \xE2\x86\x92 Bar 5 Beat 1 (duration: 8.00s \xE2\x89\x88 4.00 bars at 120 BPM).\n"),
               std::string::npos)
        << sent;
    EXPECT_NE (sent.find ("- In your MIDI_NOTES JSON, you MUST set \"clipLength\" to EXACTLY 8.00 (seconds)."), std::string::npos);
    EXPECT_NE (sent.find ("\nConstraints (KEY/SCALE OVERRIDE - STRICT):\n- The user explicitly requested: A minor.\n"), std::string::npos) << sent;
    EXPECT_LT (sent.find ("MIDI RANGE"), sent.find ("KEY/SCALE"));
    EXPECT_EQ (provider->temperatures[0], 0.7);
    EXPECT_EQ (provider->systemPrompts[0].rfind ("(context) ", 0), 0u) << "a generation request uses the snapshot's own prompt";

    const auto& last = prompt->conversationHistory->back();
    EXPECT_EQ (prompt->conversationHistory->front().selectionContextLabel, std::optional<std::string> ("Midi 2  Bars 1\xE2\x80\x93"
                                                                                                       "4"));
    ASSERT_TRUE (last.midiNotes.has_value());
    ASSERT_EQ (last.midiNotes->size(), 2u) << "the note at the selection's end is dropped";
    EXPECT_DOUBLE_EQ (last.midiNotes->at (1).duration, 0.5);
    EXPECT_EQ (last.midiClipLength, 8.0);
    EXPECT_EQ (last.content.find ("MIDI_NOTES"), std::string::npos);
    EXPECT_EQ (events ("ai_midi_generated"), 1);
}

TEST_F (AgentFlowSubmission, WithTheAgentChosenTheRangeBlockNamesTheSelectedTrack)
{
    prompt->mode = "midi";
    vm->selectionStartTime = 0.0f;
    vm->selectionEndTime = 8.0f;
    vm->hasActiveSelection = true;
    vm->selectedTrackIndices = std::set<std::int64_t> { 1 };
    settle (0.5);
    prompt->mode = "midi";
    prompt->setProvider ("zorvi agent");
    provider->replies.push_back (reply ("Done."));
    send ("create a bassline");
    settle();
    ASSERT_EQ (provider->prompts.size(), 1u);
    EXPECT_NE (provider->prompts[0].find ("\nConstraints (SELECTION RANGE - STRICT):\n- The user has selected a time range in the DAW: Bar 1 Beat 1 \xE2\x86\x92 Bar 5 "
                                          "Beat 1 (duration: 8.00s \xE2\x89\x88 4.00 bars at 120 BPM).\n- The selection is on Track 2 (Bass, audio).\n- You MUST "
                                          "generate AUDIO"),
               std::string::npos)
        << provider->prompts[0];
    EXPECT_EQ (provider->temperatures[0], 0.3);
}

TEST_F (PromptSubmission, ToolCallStepsFollowTheirLabels)
{
    prompt->handleToolCallStep ("Listening", false, true);
    ASSERT_EQ (prompt->conversationHistory->size(), 1u) << "a message is made to carry the first step";
    EXPECT_EQ (prompt->conversationHistory->front().content, "");
    prompt->handleToolCallStep ("Listening", false, true);
    prompt->handleToolCallStep ("Listening", true, false);
    prompt->handleToolCallStep ("Adding EQ", true, true);
    const auto& steps = prompt->conversationHistory->back().toolCallSteps;
    ASSERT_EQ (steps.size(), 3u);
    EXPECT_FALSE (steps[0].isComplete) << "the later of two running steps is completed";
    EXPECT_TRUE (steps[1].isComplete);
    EXPECT_FALSE (steps[1].success);
    EXPECT_EQ (steps[2].label, "Adding EQ") << "a completion with no running step of its label is appended finished";
    EXPECT_TRUE (steps[2].isComplete && steps[2].success);
    EXPECT_EQ (prompt->chatThreads.get()[0].conversationHistory, prompt->conversationHistory.get());
}
