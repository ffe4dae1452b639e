// The assistant pane's requests through the real bridge and engine on the
// null device, with the messages provider talking to a loopback fake: the
// reply's action lines run through the executor on the real session, the
// answer shown is rebuilt from what the engine holds, and a cancel during the
// provider call changes neither the engine nor the conversation.
#include "Assistant/ClaudeService.h"
#include "Utils/FaderLaw.h"
#include "ViewModels/MixerViewModel.h"
#include "ViewModels/PromptViewModel.h"
#include "support/FakeHttpServer.h"
#include "support/LogCapture.h"
#include "support/RealBridgePromptFixture.h"

#include <gtest/gtest.h>

using namespace korimbale;
using namespace std::chrono_literals;

namespace
{
using test::RealBridgePromptFixture;

struct RealBridgePrompt : RealBridgePromptFixture
{
    void SetUp() override
    {
        startPrompt();

        ASSERT_TRUE (manager->newAudioTrack());
        ASSERT_TRUE (manager->newAudioTrack());
        ASSERT_TRUE (test::pumpMessagesUntil ([this] { return vm->tracks->size() == 2 && mixer->tracks->size() == 2; }, 5000));
        engine->setTrackName (id (0), "Drums");
        engine->setTrackName (id (1), "Bass");
        manager->refreshTimeline();
        ASSERT_TRUE (test::pumpMessagesUntil ([this] { return vm->tracks->size() == 2 && vm->tracks.get()[0].name == "Drums" && mixer->tracks->size() == 2; },
                                              5000));
        connectPrompt();
    }

    float levelDb (std::size_t position) const { return levelDbForFaderPosition (engine->getVolume (id (position))); }

    void ask (const std::string& text)
    {
        prompt->promptText = text;
        prompt->sendOrStopPrompt();
        ASSERT_TRUE (test::pumpMessagesUntil ([this] { return ! prompt->isProcessing.get(); }, 20000));
    }
};
} // namespace

TEST_F (RealBridgePrompt, TurningUpTheDrumsMakesThemThreeDecibelsLouder)
{
    server.reply ("POST", "/v1/messages", { 200, messagesReply ("Turning the drums up.\nACTION: mixing_operation|adjust_volume|1|increase|3") });
    const float drums = levelDb (0), bass = levelDb (1);
    test::LogCapture log;
    ask ("turn up the drums by 3 dB");

    EXPECT_NEAR (levelDb (0), drums + 3.0f, 0.05f);
    EXPECT_NEAR (levelDb (1), bass, 0.001f);
    const auto shown = contents();
    ASSERT_EQ (shown.size(), 2u);
    EXPECT_EQ (shown[0], "turn up the drums by 3 dB");
    EXPECT_EQ (shown[1].find ("ACTION"), std::string::npos) << shown[1];
    EXPECT_NE (shown[1].find ("Drums"), std::string::npos) << shown[1];
    EXPECT_EQ (shown[1].find ("Turning the drums up."), std::string::npos) << "the text is what the engine did, not what the model wrote";

    // The real session's action system prompt went with the request.
    const auto requests = server.requests();
    ASSERT_EQ (requests.size(), 1u);
    const auto body = json::Json::parse (requests[0].body);
    const auto system = body.value ("system", std::string());
    EXPECT_EQ (system.rfind ("You are an AI assistant for Korimbale, a professional music production DAW.", 0), 0u);
    EXPECT_NE (system.find ("- 1. Drums (audio)"), std::string::npos) << system;
    EXPECT_NE (system.find ("- 2. Bass (audio)"), std::string::npos);

    // The engine wait ends on the facade's next timeline, not on its time-out.
    manager->refreshTimeline();
    EXPECT_TRUE (test::pumpMessagesUntil ([&log] { return log.contains ("Timeline updated, engine operations complete"); }, 1500));
    EXPECT_FALSE (log.contains ("Engine completion wait timed out"));
}

TEST_F (RealBridgePrompt, AFailingActionSaysWhatCouldNotBeDone)
{
    server.reply ("POST", "/v1/messages", { 200, messagesReply ("ACTION: mixing_operation|set_volume|Vocals|-6") });
    const float drums = levelDb (0);
    ask ("set the vocals to -6 dB");
    const auto shown = contents();
    ASSERT_EQ (shown.size(), 2u);
    EXPECT_EQ (shown[1].rfind ("I couldn't complete that request. ", 0), 0u) << shown[1];
    EXPECT_NEAR (levelDb (0), drums, 0.001f);
}

TEST_F (RealBridgePrompt, ACancelDuringTheProviderCallLeavesEngineAndConversationUnchanged)
{
    server.reply ("POST", "/v1/messages", { 200, messagesReply ("ACTION: mixing_operation|set_volume|1|-20"), "application/json", 1500ms });
    const float drums = levelDb (0);
    prompt->promptText = "set the drums to -20 dB";
    prompt->sendOrStopPrompt();
    ASSERT_TRUE (test::pumpMessagesUntil ([this] { return server.requests().size() == 1; }, 5000));
    prompt->cancelCurrentPrompt();
    EXPECT_FALSE (prompt->isProcessing.get());
    test::pumpMessagesFor (2500);
    EXPECT_TRUE (contents().empty());
    EXPECT_EQ (prompt->promptText.get(), "set the drums to -20 dB");
    EXPECT_NEAR (levelDb (0), drums, 0.001f);
    EXPECT_FALSE (prompt->hasRequestInFlight());
}
