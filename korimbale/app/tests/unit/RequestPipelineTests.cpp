// The assistant's request pipeline on its own, over the fake bridge in
// virtual time, with a recording surface in place of the view model: what a
// request shows goes to the surface and nowhere else, what it reads of the
// composer comes from the surface, and a pipeline that goes while its
// provider works shows nothing afterwards.
#include "Utils/FaderLaw.h"
#include "ViewModels/RequestPipeline.h"
#include "support/PromptViewModelFixture.h"
#include "support/ScriptedProvider.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

using namespace korimbale;

namespace
{
using test::ScriptedProvider;

/** The view model's side, as a record of what the request showed and what it read. */
struct RecordingSurface final : RequestPipeline::Surface
{
    std::string composer;
    std::string mode = "chat";
    std::optional<std::string> guidance;
    std::vector<ConversationMessage> messages;
    std::vector<bool> processing;
    // An empty entry records that the pipeline cleared the error, so the list shows clearings as
    // well as failures.
    std::vector<std::optional<std::string>> errors;
    std::vector<std::string> titles;
    std::optional<AIResponse> response;
    std::vector<std::string> suggestions;
    std::optional<MusicContext> music;
    std::optional<SessionContext> session;
    /** Every call the pipeline made, counted. */
    int calls = 0;

    // The const questions leave calls alone; the overrides that show or change something raise it.
    // Comparing two readings therefore tells whether the pipeline acted on the surface, not
    // whether it asked it something. A new non-const override has to count itself as well.
    std::string composerText() const override { return composer; }
    void setComposerText (std::string text) override
    {
        ++calls;
        composer = std::move (text);
    }
    std::string requestMode() const override { return mode; }
    std::string chosenProvider() const override { return "claude"; }
    bool audioModeChosen() const override { return false; }
    bool realtimeStreaming() const override { return false; }
    std::optional<std::string> selectionLabelForMessage() const override { return std::nullopt; }
    bool asksForAudioWithNoSelection (const std::string&) const override { return false; }
    std::optional<std::string> defaultAudioProvider() const override { return std::nullopt; }
    std::optional<std::string> unansweredRequestGuidance() const override { return guidance; }
    std::string agentSystemPrompt (const MusicContext&) const override { return {}; }
    // Hands out the live list, so a caller holding this reference sees what a later
    // showConversation puts there, and references to single messages do not survive that call.
    const std::vector<ConversationMessage>& conversation() const override { return messages; }
    void showConversation (std::vector<ConversationMessage> list) override
    {
        ++calls;
        messages = std::move (list);
    }
    void conversationChanged() override { ++calls; }
    // The titles list doubles as history: its last entry is the active title, and an empty list
    // means there is none.
    std::optional<std::string> activeTitle() const override { return titles.empty() ? std::nullopt : std::optional<std::string> (titles.back()); }
    // Appends instead of removing the newer title, so a restore stays visible as one more entry
    // and tests read titles.back().
    void restoreActiveTitle (const std::string& title) override
    {
        ++calls;
        titles.push_back (title);
    }
    void titleActiveFrom (const std::string& words) override
    {
        ++calls;
        titles.push_back (words);
    }
    void agentConversationContinues (const std::string&) override { ++calls; }
    void showProcessing (bool now) override
    {
        ++calls;
        processing.push_back (now);
    }
    void showError (std::optional<std::string> text) override
    {
        ++calls;
        errors.push_back (std::move (text));
    }
    void showResponse (const AIResponse& r) override
    {
        ++calls;
        response = r;
    }
    void showSuggestions (std::vector<std::string> list) override
    {
        ++calls;
        suggestions = std::move (list);
    }
    void showBuildingContext (bool) override { ++calls; }
    // Fills both contexts together, while showSessionContext below replaces the session and leaves
    // the music as it was.
    void showMusicContext (MusicContext m, SessionContext s) override
    {
        ++calls;
        music = std::move (m);
        session = std::move (s);
    }
    std::optional<MusicContext> shownMusicContext() const override { return music; }
    std::optional<SessionContext> shownSessionContext() const override { return session; }
    void showSessionContext (SessionContext s) override
    {
        ++calls;
        session = std::move (s);
    }
    // Goes into the same list as showError, so a test reading errors cannot tell the two apart.
    void showGenerationFailure (std::string text) override
    {
        ++calls;
        errors.push_back (std::move (text));
    }
    void showAudioProvider (const std::string&) override { ++calls; }
    void chooseProvider (const std::string&) override { ++calls; }
    void chooseRequestMode (const std::string& word) override
    {
        ++calls;
        mode = word;
    }
    void holdModeForSelection() override { ++calls; }
    void showToolCallStep (const std::string&, bool, bool) override { ++calls; }
    bool hasAccountService() const override { return true; }
    void leaveAutoMixMode() override { ++calls; }
    void showStreaming (bool) override { ++calls; }
    // Only counted: it does not call back into the pipeline, so a test that wants a cancel makes
    // it itself.
    void stopRequest() override { ++calls; }
};

// Sets the message alone; whatever else a test expects in the shown response has to come from
// further along the way.
AIResponse reply (std::string message)
{
    AIResponse r;
    r.message = std::move (message);
    return r;
}

// Puts a real pipeline between the scripted provider and the recording surface. The surface is
// declared before the pipeline that refers to it, so it is also destroyed after it.
struct RequestPipelineAlone : ::testing::Test, test::PromptViewModelFixture
{
    std::shared_ptr<ScriptedProvider> provider = std::make_shared<ScriptedProvider>();
    RecordingSurface surface;
    std::unique_ptr<RequestPipeline> pipeline;
    /** The provider's calls, run when the test says (a slow provider) or at once. */
    std::deque<Task> providerCalls;
    // Read each time a provider call is handed over, not when the service is made, so a test can
    // set it after SetUp and still hold its own request.
    bool holdProviderCalls = false;

    void SetUp() override
    {
        bindTwoTracksAndMixer();
        settings.set (AIService::primaryProviderSetting, SettingValue (std::string ("claude")));
        // Each service made here shares the same provider object, so the tests can queue replies
        // on it and read its prompts without reaching into the service.
        auto makeService = [this]() -> std::unique_ptr<AIService> {
            return std::make_unique<AIService> (std::vector<std::shared_ptr<AIProvider>> { provider }, std::vector<std::shared_ptr<AudioProvider>> {},
                                                settings, queue, [this] (Task t) {
                                                    if (holdProviderCalls)
                                                        providerCalls.push_back (std::move (t));
                                                    else
                                                        t();
                                                });
        };
        // The inline runner finishes its task before returning, so the provider call is the one
        // step a test can hold back.
        RequestPipeline::Services services { queue, analytics, settings, makeService, [] (Task t) { t(); }, nullptr,
                                             juce::File::getSpecialLocation (juce::File::tempDirectory) };
        pipeline = std::make_unique<RequestPipeline> (surface, std::move (services));
        pipeline->bind ({ manager.get(), mixer.get(), vm->weakReference(), nullptr, std::string ("Song") });
        pipeline->makeService (nullptr);
        // Lets the work queued by binding and making the service finish, so that a test's first
        // counts and readings belong to its own request.
        settle();
    }

    void TearDown() override
    {
        // The pipeline was bound to plain pointers from manager and mixer, so it goes before the
        // fixture lets go of its side. A test that has already reset it loses nothing, as a second
        // reset does nothing.
        pipeline.reset();
        releasePrompt();
    }

    // The mixer's volumes are fader positions, whose steps are not even in decibels, so they are
    // converted before a change of 3 dB can be checked.
    float db (const std::string& id) { return levelDbForFaderPosition (volumes[id]); }
};
} // namespace

TEST_F (RequestPipelineAlone, ARequestReadsTheComposerFromItsSurfaceAndShowsEverythingThere)
{
    // The action names track 1, the number the prompt lists Drums under, and the test follows it
    // to the fader with id "11".
    provider->replies.push_back (reply ("Sure, turning the drums up.\nACTION: mixing_operation|adjust_volume|1|increase|3"));
    const float before = db ("11");
    surface.composer = "turn up the drums by 3 dB";
    pipeline->start (std::nullopt, true);
    // Checked before settle, so these hold as soon as start returns: processing is shown, the
    // composer is empty and the request counts as in flight.
    EXPECT_EQ (surface.processing, std::vector<bool> { true });
    EXPECT_EQ (surface.composer, "") << "the words leave the composer as the request starts";
    EXPECT_TRUE (pipeline->hasRequestInFlight());
    settle();

    // The engine holds the change, and the reply the surface shows says so.
    EXPECT_NEAR (db ("11"), before + 3.0f, 0.05f);
    ASSERT_EQ (surface.messages.size(), 2u);
    EXPECT_EQ (surface.messages[0].role, ConversationMessage::MessageRole::user);
    EXPECT_EQ (surface.messages[0].content, "turn up the drums by 3 dB");
    EXPECT_EQ (surface.messages[1].content.find ("ACTION:"), std::string::npos) << surface.messages[1].content;
    // The search is case sensitive and the scripted reply says only "drums", so a capital "Drums"
    // must come from what was added to the reply once the action had run.
    EXPECT_NE (surface.messages[1].content.find ("Drums"), std::string::npos) << surface.messages[1].content;
    EXPECT_EQ (surface.processing, (std::vector<bool> { true, false }));
    EXPECT_EQ (surface.titles, std::vector<std::string> { "turn up the drums by 3 dB" });
    ASSERT_TRUE (surface.response.has_value());
    EXPECT_EQ (surface.response->provider, "claude");
    EXPECT_FALSE (surface.suggestions.empty());
    EXPECT_EQ (std::count_if (analytics.events.begin(), analytics.events.end(), [] (const auto& e) { return e.name == "ai_prompt_sent"; }), 1)
        << "one pass started";
    EXPECT_FALSE (pipeline->hasRequestInFlight());
    // The session it was asked about is the one it snapshotted itself.
    ASSERT_EQ (provider->systemPrompts.size(), 1u);
    // No session was given to the surface, so the track list in the prompt comes from the bound
    // tracks.
    EXPECT_NE (provider->systemPrompts[0].find ("- 1. Drums (audio)"), std::string::npos);
}

TEST_F (RequestPipelineAlone, TheSurfacesGuidanceAnswersARequestNoProviderCanTakeAndNothingIsAsked)
{
    // With guidance present the request ends without a provider: the conversation still gets the
    // user's words and the guidance as the answer, and processing still goes back to false.
    surface.guidance = "No provider can answer: add a key in Settings.";
    surface.composer = "make the bass louder";
    pipeline->start (std::nullopt, true);
    settle();

    EXPECT_TRUE (provider->prompts.empty());
    ASSERT_EQ (surface.messages.size(), 2u);
    EXPECT_EQ (surface.messages[1].content, *surface.guidance);
    EXPECT_EQ (surface.processing, (std::vector<bool> { true, false }));
    EXPECT_NEAR (db ("12"), levelDbForFaderPosition (0.5f), 0.01f) << "nothing changed";
}

TEST_F (RequestPipelineAlone, ACancelPutsBackWhatTheRequestTookFromTheSurfaceAndItsLateReplyChangesNothing)
{
    holdProviderCalls = true;
    provider->replies.push_back (reply ("Done.\nACTION: mixing_operation|adjust_volume|1|increase|3"));
    // Gives the conversation a title before the request, so the rollback has an earlier one to put
    // back.
    surface.titles = { "New Chat" };
    surface.composer = "turn up the drums by 3 dB";
    const float before = db ("11");
    pipeline->start (std::nullopt, true);
    // Runs everything up to the provider call, which stays in providerCalls; the cancel below
    // therefore lands in the middle of the request.
    settle();
    ASSERT_EQ (providerCalls.size(), 1u) << "the provider is being asked";

    pipeline->cancel();
    // A separate step after cancel: this test needs both before it expects the words, the empty
    // conversation and the old title back.
    pipeline->rollBackCancelled();
    EXPECT_EQ (surface.composer, "turn up the drums by 3 dB");
    EXPECT_TRUE (surface.messages.empty());
    EXPECT_EQ (surface.titles.back(), "New Chat");

    // std::exchange empties the queue before the first call runs, so a call that adds another
    // cannot disturb the loop.
    for (auto& call : std::exchange (providerCalls, {}))
        call();
    // The late reply may have queued further work; without this turn the checks below would pass
    // before that work had a chance to do harm.
    settle();
    EXPECT_TRUE (surface.messages.empty());
    EXPECT_NEAR (db ("11"), before, 0.01f);
    EXPECT_FALSE (pipeline->hasRequestInFlight());
}

TEST_F (RequestPipelineAlone, APipelineThatGoesWhileItsProviderWorksShowsNothingAfterwards)
{
    holdProviderCalls = true;
    provider->replies.push_back (reply ("Done.\nACTION: mixing_operation|adjust_volume|1|increase|3"));
    surface.composer = "turn up the drums by 3 dB";
    const float before = db ("11");
    pipeline->start (std::nullopt, true);
    settle();
    ASSERT_EQ (providerCalls.size(), 1u);

    // Destroyed without a cancel, while the held call still exists in providerCalls and can be run
    // afterwards.
    pipeline.reset();
    // Read after the reset, so anything shown during destruction is already in the number and only
    // later calls could change it.
    const int callsWhenGone = surface.calls;
    // A copy, not a reference, since comparing the surface's list with itself would always
    // succeed.
    const auto shownWhenGone = surface.messages;
    for (auto& call : std::exchange (providerCalls, {}))
        call();
    settle();

    EXPECT_EQ (surface.calls, callsWhenGone) << "no step of the request reached the surface once the pipeline was gone";
    EXPECT_EQ (surface.messages, shownWhenGone);
    EXPECT_NEAR (db ("11"), before, 0.01f) << "and the reply's action never ran";
}
