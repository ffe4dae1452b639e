// Where a request goes, for every state the panel can be in: the build with
// or without an account service, someone signed in or not, the chosen
// provider with or without its key, chat or audio mode. The program's own
// provider setup makes the registry (the backend's providers only where an
// account service is), the agent talks through a scripted socket and the
// chat-completions provider to a recording server on 127.0.0.1. The sign-in
// gate shows only where someone could sign in.
#include "Assistant/ProviderSetup.h"
#include "Assistant/StabilityAudioService.h"
#include "Assistant/UnicodeText.h"
#include "Layout/Assistant/AssistantPanelRules.h"
#include "ViewModels/PromptViewModel.h"
#include "support/FakeHttpServer.h"
#include "support/PromptViewModelFixture.h"
#include "support/ScriptedAgentConnection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace korimbale;
using namespace std::chrono_literals;
using AssistantPanelRules::PanelContent;

namespace
{
const std::string openAIKey = "sk-test-0123456789abcdefSECRET";

const char* const completion = R"({"id":"c1","object":"chat.completion","created":1,"model":"m",
    "choices":[{"index":0,"message":{"role":"assistant","content":"From the provider."}}],
    "usage":{"prompt_tokens":1,"completion_tokens":1,"total_tokens":2}})";

enum class Route
{
    agent,
    provider,
    audioGeneration,
    guidance
};

const char* nameOf (Route r)
{
    switch (r)
    {
        case Route::agent:
            return "agent";
        case Route::provider:
            return "provider";
        case Route::audioGeneration:
            return "audio generation";
        case Route::guidance:
            return "guidance";
    }
    return "?";
}

struct PromptRouting : ::testing::Test, test::PromptViewModelFixture
{
    test::FakeHttpServer server;
    test::ScriptedAgentConnections sockets;
    MapEnvironment environment;
    InMemorySecretStore keychain;
    APIKeys keys { environment, keychain, settings };
    std::optional<std::string> token;
    bool accountService = true;

    void SetUp() override
    {
        bindTwoTracksAndMixer();
        server.reply ("POST", "/v1/chat/completions", { 200, completion });
        sockets.script = [] (const std::string& sent, test::ScriptedAgentConnection& c) {
            if (json::parse (sent).value_or (json::Json())["type"] == "agent_request")
                c.push (json::write (json::Json { { "type", "final" }, { "data", { { "output", "From the agent." } } } }));
        };
        // The person's own server, set as the chat-completions provider's host in Settings.
        settings.set ("openai_api_host", SettingValue (server.baseURL()));
    }

    void TearDown() override { releasePrompt(); }

    PromptViewModel::Services services()
    {
        PromptViewModel::Services s { queue, analytics, settings, [this] {
                                         BackendAccess backend { server.baseURL(), [this] { return token; }, &settings, &queue, sockets.connector() };
                                         backend.offered = accountService;
                                         return makeAssistantService (
                                             keys, ProviderHosts::configured (AppProperties(), settings), CurlHttpClient::shared(),
                                             settings, [this] { return token.has_value(); }, queue, {}, std::move (backend));
                                     } };
        s.hasAccountService = [this] { return accountService; };
        s.runOffMessageThread = [] (Task t) { std::thread (std::move (t)).detach(); };
        return s;
    }

    void finish() { finishRequest(); }

    std::string lastReply() const
    {
        const auto& history = prompt->conversationHistory.get();
        return history.empty() ? std::string() : history.back().content;
    }
};
} // namespace

TEST_F (PromptRouting, EachRequestGoesWhereTheAccountServiceTheSignInTheKeyAndTheModeSay)
{
    const struct
    {
        bool accountService, signedIn, hasKey;
        const char* mode;
        PanelContent panel;
        Route route;
    } rows[] = {
        // An account service, someone signed in: every request to its agent, whatever the key or mode.
        { true, true, true, "chat", PanelContent::emptyState, Route::agent },
        { true, true, false, "chat", PanelContent::emptyState, Route::agent },
        { true, true, true, "audio", PanelContent::emptyState, Route::agent },
        { true, true, false, "audio", PanelContent::emptyState, Route::agent },
        // An account service, nobody signed in: the gate; behind it, the provider route.
        { true, false, true, "chat", PanelContent::signInGate, Route::provider },
        { true, false, false, "chat", PanelContent::signInGate, Route::guidance },
        { true, false, true, "audio", PanelContent::signInGate, Route::audioGeneration },
        { true, false, false, "audio", PanelContent::signInGate, Route::audioGeneration },
        // No account service: no gate, and a user left in the keyring changes nothing.
        { false, true, true, "chat", PanelContent::emptyState, Route::provider },
        { false, true, false, "chat", PanelContent::emptyState, Route::guidance },
        { false, true, true, "audio", PanelContent::emptyState, Route::audioGeneration },
        { false, true, false, "audio", PanelContent::emptyState, Route::audioGeneration },
        { false, false, true, "chat", PanelContent::emptyState, Route::provider },
        { false, false, false, "chat", PanelContent::emptyState, Route::guidance },
        { false, false, true, "audio", PanelContent::emptyState, Route::audioGeneration },
        { false, false, false, "audio", PanelContent::emptyState, Route::audioGeneration },
    };
    for (const auto& row : rows)
    {
        const auto what = ::testing::Message() << "account service " << row.accountService << ", signed in " << row.signedIn << ", key " << row.hasKey
                                               << ", " << row.mode;
        SCOPED_TRACE (what);
        accountService = row.accountService;
        token = row.signedIn ? std::optional<std::string> ("TOKEN") : std::nullopt;
        if (row.hasKey)
            ASSERT_TRUE (keys.storeKey (ProviderKey::openAI, openAIKey));
        else
            ASSERT_TRUE (keys.removeStoredKey (ProviderKey::openAI));
        makePrompt (services());
        prompt->mode = row.mode;
        settle();

        EXPECT_EQ (AssistantPanelRules::panelContent (prompt->hasAccountService(), row.signedIn, false), row.panel);

        const auto providerCallsBefore = server.requests().size();
        const auto socketsBefore = sockets.made.size();
        prompt->promptText = "make the drums louder";
        prompt->sendOrStopPrompt();
        finish();

        Route went = Route::guidance;
        if (sockets.made.size() > socketsBefore)
            went = Route::agent;
        else if (server.requests().size() > providerCallsBefore)
            went = Route::provider;
        else if (lastReply().rfind ("Error: Audio provider '", 0) == 0 && lastReply().find ("' not available") != std::string::npos)
            // No audio provider is offered here: the generation flow names the one it looked for.
            went = Route::audioGeneration;
        EXPECT_EQ (nameOf (went), std::string (nameOf (row.route))) << lastReply();
        if (row.route == Route::guidance)
        {
            EXPECT_EQ (lastReply().rfind ("Nothing was sent: ", 0), 0u) << lastReply();
        }
        if (row.route == Route::provider)
        {
            EXPECT_EQ (lastReply(), "From the provider.");
            EXPECT_EQ (server.requests().back().header ("Authorization"), "Bearer " + openAIKey);
        }
        if (row.route == Route::agent)
        {
            EXPECT_EQ (lastReply(), "From the agent.");
        }
        EXPECT_FALSE (prompt->isProcessing.get());
        releasePrompt();
        bindTwoTracksAndMixer();
    }
}

TEST_F (PromptRouting, WithNoKeyAnywhereSendingSaysWhichProvidersThereAreAndWhereTheKeyGoes)
{
    accountService = false;
    makePrompt (services());
    prompt->promptText = "turn up the drums";
    prompt->sendOrStopPrompt();
    finish();

    const auto& history = prompt->conversationHistory.get();
    ASSERT_EQ (history.size(), 2u) << "the request stays, and an answer follows it";
    EXPECT_EQ (history[0].content, "turn up the drums");
    EXPECT_EQ (history[1].content,
               "Nothing was sent: no provider has a key yet. The assistant answers through OpenAI (or a server of your own that speaks its "
               "chat-completions protocol), Claude or Gemini with a key of your own: add one under Settings \xE2\x80\xBA Account \xE2\x80\xBA "
               "Provider Keys, or set OPENAI_API_KEY, CLAUDE_API_KEY or GEMINI_API_KEY before starting Korimbale. For a server on this machine, set "
               "OpenAI's host there to its address (http://127.0.0.1 and its port) beside the key.");
    EXPECT_FALSE (prompt->isProcessing.get()) << "no spinner is left";
    EXPECT_TRUE (server.requests().empty());
    EXPECT_TRUE (prompt->promptText.get().empty());

    // A key for one provider only, and no choice made: that provider is chosen.
    ASSERT_TRUE (keys.storeKey (ProviderKey::claude, "sk-ant-test-0123456789SECRET"));
    prompt->refreshProviders();
    EXPECT_EQ (prompt->currentProvider.get(), "claude");
    EXPECT_EQ (prompt->unansweredRequestGuidance(), std::nullopt);
    // A choice the person made of another stays: the answer names the one that has a key.
    prompt->setProvider ("openai");
    EXPECT_EQ (prompt->currentProvider.get(), "openai");
    prompt->refreshProviders();
    EXPECT_EQ (prompt->currentProvider.get(), "openai") << "the person's choice is kept";
    prompt->promptText = "turn up the drums";
    prompt->sendOrStopPrompt();
    finish();
    EXPECT_EQ (prompt->conversationHistory.get().back().content,
               "Nothing was sent: OpenAI has no key. Choose Claude in the provider menu under the request field, or add OpenAI's key under Settings "
               "\xE2\x80\xBA Account \xE2\x80\xBA Provider Keys.");

    // The agent chosen in an earlier run of a build that had an account service.
    settings.set (AIService::primaryProviderSetting, SettingValue (std::string ("zorvi agent")));
    prompt->promptText = "mix it";
    prompt->sendOrStopPrompt();
    finish();
    EXPECT_EQ (prompt->conversationHistory.get().back().content,
               "Nothing was sent: Zorvi Agent needs an account service, which this build does not have. Choose Claude in the provider menu under the "
               "request field.")
        << "no agent is registered without an account service";
}

TEST_F (PromptRouting, ThePickerOffersWhatCanAnswerAndTheChoiceOutlivesTheWindow)
{
    accountService = false;
    ASSERT_TRUE (keys.storeKey (ProviderKey::claude, "sk-ant-test-0123456789SECRET"));
    makePrompt (services());
    using Choice = PromptViewModel::ProviderChoice;
    EXPECT_EQ (prompt->providerChoices(), (std::vector<Choice> { { "openai", "OpenAI", false }, { "claude", "Claude", true }, { "gemini", "Gemini", false } }))
        << "without an account service no backend provider is offered";
    EXPECT_EQ (prompt->currentProvider.get(), "claude") << "no choice made: the one provider with a key, not the default without one";

    // A key saved in Settings counts at once, through the notification every window hears.
    ASSERT_TRUE (keys.storeKey (ProviderKey::openAI, openAIKey));
    NotificationCenter::shared().post (notifications::providerSettingsChanged);
    EXPECT_EQ (prompt->availableProviders.get(), (std::vector<std::string> { "openai", "claude" }));
    EXPECT_EQ (prompt->currentProvider.get(), "openai") << "still no choice made: the default, which has a key now";

    prompt->setProvider ("claude");
    EXPECT_EQ (settings.string (AIService::primaryProviderSetting), "claude");
    releasePrompt();
    bindTwoTracksAndMixer();
    makePrompt (services());
    EXPECT_EQ (prompt->currentProvider.get(), "claude") << "the next start keeps the choice";

    // Signed in to an account service, its agent is offered beside the keyed ones.
    accountService = true;
    token = "TOKEN";
    releasePrompt();
    bindTwoTracksAndMixer();
    makePrompt (services());
    const auto choices = prompt->providerChoices();
    ASSERT_EQ (choices.size(), 5u);
    EXPECT_EQ (choices[3], (Choice { "zorvi chat", "Zorvi Chat", true }));
    EXPECT_EQ (choices[4], (Choice { "zorvi agent", "Zorvi Agent", true }));
}

TEST_F (PromptRouting, WithoutAnAccountServiceAutoMixSaysWhyItCannotStart)
{
    accountService = false;
    makePrompt (services());
    // The button's press: the mode, then the run.
    const auto press = [this] {
        prompt->mode = std::string ("auto-mix");
        prompt->startRealtimeStreaming();
        settle();
    };
    press();
    EXPECT_FALSE (prompt->isRealtimeStreaming.get());
    ASSERT_EQ (prompt->conversationHistory.get().size(), 1u);
    EXPECT_EQ (prompt->conversationHistory.get().back().content, PromptViewModel::autoMixNeedsAccountServiceText);
    EXPECT_EQ (prompt->errorMessage.get(), std::optional<std::string> (PromptViewModel::autoMixNeedsAccountServiceText));
    // Refused for good, the button is not left lit: the mode is the one before.
    EXPECT_EQ (prompt->mode.get(), "chat");
    EXPECT_EQ (AssistantPanelRules::autoMixTint (prompt->mode.get(), false, false), AssistantPanelRules::Tint::none);
    prompt->mode = std::string ("midi");
    press();
    EXPECT_EQ (prompt->mode.get(), "midi");

    // With one, signed out: the signed-out text stands, and the button shows
    // (orange) that signing in would start it.
    accountService = true;
    releasePrompt();
    bindTwoTracksAndMixer();
    makePrompt (services());
    press();
    EXPECT_EQ (prompt->errorMessage.get(), std::optional<std::string> (PromptViewModel::autoMixSignInText));
    EXPECT_TRUE (prompt->conversationHistory.get().empty());
    EXPECT_EQ (prompt->mode.get(), "auto-mix");
    EXPECT_EQ (AssistantPanelRules::autoMixTint (prompt->mode.get(), false, false), AssistantPanelRules::Tint::orange);
}

TEST_F (PromptRouting, ASectionOfTwoHundredTracksIsCutToTheWholeBoundAndTheRequestIsSent)
{
    accountService = false;
    ASSERT_TRUE (keys.storeKey (ProviderKey::stability, "sk-stability-test-0123456789SECRET"));
    settings.set ("stability_api_host", SettingValue (server.baseURL()));
    server.reply ("POST", StabilityAudioService::path, { 200, "not really audio", "audio/mpeg" });
    makePrompt (services());
    // An empty range on the guitar beside 199 tracks that sound in it.
    json::Json tracks = json::Json::array();
    for (int i = 0; i < 200; ++i)
    {
        json::Json clips = json::Json::array();
        if (i > 0)
            clips.push_back ({ { "clip_id", "c" + std::to_string (i) }, { "file_name", "Take" }, { "start_time", 0.0 }, { "end_time", 16.0 } });
        tracks.push_back ({ { "track_name", i == 0 ? std::string ("Guitar") : "Rhythm Guitar Double-Tracked Left Take " + std::to_string (i + 1) },
                            { "track_id", std::to_string (11 + i) },
                            { "clips", clips } });
    }
    publish (json::Json { { "tracks", tracks } }.dump());
    settle();
    ASSERT_EQ (vm->tracks->size(), 200u);
    vm->selectedTrackIndices = std::set<std::int64_t> { 0 };
    vm->selectionStartTime = 4.0f;
    vm->selectionEndTime = 8.0f;
    vm->hasActiveSelection = true;
    settle();
    ASSERT_TRUE (prompt->isAudioMode.get());
    ASSERT_EQ (prompt->currentProvider.get(), "stability ai");

    const std::string words = "warm guitar chords under the chorus";
    prompt->promptText = words;
    prompt->sendOrStopPrompt();
    finish();
    std::vector<std::string> sent;
    for (const auto& r : server.requests())
        if (r.path == StabilityAudioService::path)
        {
            const auto part = r.form.find ("prompt");
            sent.push_back (part == r.form.end() ? std::string() : part->second);
        }
    ASSERT_EQ (sent.size(), 1u) << lastReply();
    EXPECT_EQ (lastReply().find ("Prompt exceeds"), std::string::npos) << lastReply();
    EXPECT_LE (assistant::characterCount (sent[0]), StabilityAudioService::maximumSentPromptCharacters);
    EXPECT_NE (sent[0].find (words), std::string::npos) << "the person's words, whole";
    EXPECT_NE (sent[0].find ("Track 1: empty, Track 2: Rhythm Guitar Double-Tracked Left Take 2"), std::string::npos) << sent[0].substr (0, 400);
    EXPECT_EQ (sent[0].find ("Track 200:"), std::string::npos);
    EXPECT_NE (sent[0].find (" more tracks left out)"), std::string::npos);
    EXPECT_NE (sent[0].find ("The music must be exactly 2 bars long (exactly 4.00 seconds)"), std::string::npos) << sent[0].substr (sent[0].size() - 300);
}

TEST_F (PromptRouting, WithAnAudioRangeOnlyThePersonsWordsCountAgainstTheLimitAndThePickerFollowsWhereARequestGoes)
{
    accountService = false;
    ASSERT_TRUE (keys.storeKey (ProviderKey::openAI, openAIKey));
    ASSERT_TRUE (keys.storeKey (ProviderKey::stability, "sk-stability-test-0123456789SECRET"));
    settings.set ("stability_api_host", SettingValue (server.baseURL()));
    server.reply ("POST", StabilityAudioService::path, { 200, "not really audio", "audio/mpeg" });
    makePrompt (services());
    // A session of forty tracks: the tracks beside the range go into the
    // generation's prompt after the person's words.
    json::Json tracks = json::Json::array();
    for (int i = 0; i < 40; ++i)
        tracks.push_back ({ { "track_name", i == 0 ? "Drums" : "Track " + std::to_string (i + 1) }, { "track_id", std::to_string (11 + i) }, { "clips", json::Json::array() } });
    publish (json::Json { { "tracks", tracks } }.dump());
    settle();
    ASSERT_EQ (vm->tracks->size(), 40u);

    // An empty range on the drums: audio mode, on the one audio provider.
    vm->selectedTrackIndices = std::set<std::int64_t> { 0 };
    vm->selectionStartTime = 4.0f;
    vm->selectionEndTime = 8.0f;
    vm->hasActiveSelection = true;
    settle();
    ASSERT_EQ (assistant::lowercased (prompt->mode.get()), "audio");
    ASSERT_TRUE (prompt->isAudioMode.get());
    EXPECT_EQ (prompt->currentProvider.get(), "stability ai");

    const auto sentToStability = [this] {
        std::vector<std::string> prompts;
        for (const auto& r : server.requests())
            if (r.path == StabilityAudioService::path)
            {
                const auto part = r.form.find ("prompt");
                prompts.push_back (part == r.form.end() ? std::string() : part->second);
            }
        return prompts;
    };

    // 19 characters of the person's, and more than 500 with the session's context: sent.
    prompt->promptText = "turn the drums down";
    prompt->sendOrStopPrompt();
    finish();
    auto sent = sentToStability();
    ASSERT_EQ (sent.size(), 1u) << lastReply();
    EXPECT_GT (assistant::characterCount (sent[0]), StabilityAudioService::maximumPromptCharacters) << sent[0];
    EXPECT_NE (sent[0].find ("the drums down"), std::string::npos) << sent[0];
    EXPECT_NE (sent[0].find ("Track 40: empty"), std::string::npos) << sent[0];
    EXPECT_EQ (lastReply().find ("Invalid audio generation prompt"), std::string::npos) << lastReply();

    // What the person typed is still held to the limit: nothing is sent.
    std::string long_ (StabilityAudioService::maximumPromptCharacters, 'a');
    long_.replace (0, 10, "drum fill ");
    prompt->promptText = long_ + "!";
    prompt->sendOrStopPrompt();
    finish();
    EXPECT_EQ (lastReply(), "Error: Invalid audio generation prompt: Prompt exceeds 500 characters");
    EXPECT_EQ (sentToStability().size(), 1u);

    // The selection cleared: chat again, and the picker names the provider a request goes to.
    vm->selectedTrackIndices = std::set<std::int64_t> {};
    vm->hasActiveSelection = false;
    settle();
    ASSERT_EQ (prompt->mode.get(), "chat");
    EXPECT_FALSE (prompt->isAudioMode.get());
    EXPECT_EQ (prompt->currentProvider.get(), "openai");
    const auto chatCalls = server.requests().size();
    prompt->promptText = "make the drums louder";
    prompt->sendOrStopPrompt();
    finish();
    ASSERT_EQ (server.requests().size(), chatCalls + 1);
    EXPECT_EQ (server.requests().back().path, "/v1/chat/completions");
    EXPECT_EQ (lastReply(), "From the provider.");
    EXPECT_EQ (prompt->currentProvider.get(), "openai");
}
