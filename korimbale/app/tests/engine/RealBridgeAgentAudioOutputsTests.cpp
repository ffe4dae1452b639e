// The audio the backend agent made on its own side, listed in its final
// reply, on the real engine's null device with its storage faked on
// 127.0.0.1: every take that is not placed is named in the conversation with
// the reason (a page, a redirect, another scheme or host, text named as
// sound, a length no take has); a reply places at most as many takes as a
// split has stems and says how many it left out; a length no take can have
// is refused before anything is fetched.
#include "Assistant/AgentTools.h"
#include "ViewModels/EditViewModel.h"
#include "Platform/WebSocketClient.h"
#include "support/EncodedAudio.h"
#include "support/FakeAgentServer.h"
#include "support/RealBridgePromptFixture.h"

#include <gtest/gtest.h>

using namespace korimbale;

namespace
{
// Gives the prompt a list of tool outputs as the agent's final reply would carry them, and
// compares the notes that come back with the clips placed and the requests the server saw.
struct RealBridgeAgentAudioOutputs : test::RealBridgePromptFixture
{
    // The bytes of a real mp3 file, served as the body wherever a take is meant to be placed.
    std::string mp3;
    // The prompt's folder for temporary files. It lies inside the test's own folder, so a test can
    // check that nothing stays in it.
    juce::File temporary;

    void SetUp() override
    {
        temporary = folder.child ("tmp");
        ASSERT_TRUE (temporary.createDirectory());
        temporaryFolder = temporary;
        startPrompt();
        ASSERT_TRUE (manager->newAudioTrack());
        ASSERT_TRUE (test::pumpMessagesUntil ([this] { return vm->tracks->size() == 1; }));
        connectPrompt();
        // Written beside the temporary folder and not into it, or the check for leftovers would
        // find this file.
        const auto encoded = folder.child ("answer.mp3");
        ASSERT_EQ (test::encodeSine (encoded, "mp3", "libmp3lame", 44100, 1, 1.0), "");
        juce::MemoryBlock bytes;
        ASSERT_TRUE (encoded.loadFileAsData (bytes));
        // The size is passed along because encoded audio may contain zero bytes, at which a plain
        // C string would end.
        mp3 = std::string ((const char*) bytes.getData(), bytes.getSize());
    }

    // Builds a successful generate_audio result. Fields in extra are added to it, and one with the
    // same name replaces the value set here.
    static AIToolOutput output (const std::string& url, json::Json extra = json::Json::object())
    {
        json::Json result = { { "success", true }, { "audio_url", url } };
        for (auto it = extra.begin(); it != extra.end(); ++it)
            result[it.key()] = it.value();
        return AIToolOutput { "generate_audio", result };
    }

    // Runs the outputs through the prompt and returns its notes, one for each thing to say. An
    // empty list means that there was nothing to report.
    std::vector<std::string> handle (std::vector<AIToolOutput> outputs)
    {
        // The optional tells an answer that has not come from an answer without notes. After a
        // timeout a placeholder is returned, so a test that expects no notes fails instead of
        // passing.
        std::optional<std::vector<std::string>> notes;
        prompt->handleAgentToolOutputs (std::move (outputs), "bright synth stab").start ([&] (std::vector<std::string> said) { notes = std::move (said); });
        EXPECT_TRUE (test::pumpMessagesUntil ([&] { return notes.has_value(); }, 60000));
        settle();
        return notes.value_or (std::vector<std::string> { "(no answer)" });
    }

    // Counts by path without the query, so /store/take?n=0 and /store/take?n=1 both count for
    // /store/take.
    int requestsFor (const std::string& path) const
    {
        int n = 0;
        for (const auto& r : server.requests())
            n += r.path == path ? 1 : 0;
        return n;
    }
};

// Wraps the data in the envelope of type and data that the fake agent sends over the socket.
std::string agentFrame (const std::string& type, const json::Json& data) { return json::write (json::Json { { "type", type }, { "data", data } }); }
} // namespace

TEST_F (RealBridgeAgentAudioOutputs, EveryTakeThatIsNotPlacedIsNamedWithItsReason)
{
    server.reply ("GET", "/store/page.mp3", { 200, "<html>sign in first</html>", "text/html" });
    // The redirect is labelled as audio, so the status and not the content type has to be the
    // reason given.
    server.reply ("GET", "/store/moved.mp3", { 302, "", "audio/mpeg" });
    // The label claims audio here too, so this take gets past the check of the type and fails when
    // the file is opened.
    server.reply ("GET", "/store/text.wav", { 200, "this is text, named as sound", "audio/wav" });
    server.reply ("GET", "/store/take.mp3", { 200, mp3, "audio/mpeg" });
    server.reply ("GET", "/store/long.mp3", { 200, mp3, "audio/mpeg" });
    const auto at = [this] (const char* path) { return server.baseURL() + path; };
    const auto clipsBefore = vm->clips->size();

    // Takes are numbered by their place in the list: the first six are refused and the seventh is
    // placed. The last two are passed over without a note, one because it comes from another tool
    // and one because it reports no success. The 1e308 is a finite number, so a test for infinity
    // alone would let it through.
    const auto notes = handle ({ output (at ("/store/page.mp3")), output (at ("/store/moved.mp3")), output ("file:///etc/hostname"),
                                 output ("http://example.invalid/a.mp3"), output (at ("/store/text.wav")),
                                 output (at ("/store/long.mp3"), { { "duration_seconds", 1e308 } }), output (at ("/store/take.mp3")),
                                 // Not the agent's audio: nothing to say of it.
                                 AIToolOutput { "listen", { { "success", true }, { "audio_url", at ("/store/page.mp3") } } },
                                 AIToolOutput { "generate_audio", { { "success", false }, { "audio_url", at ("/store/page.mp3") } } } });
    // The notes come in the order of the list, one for each refused take, with nothing about the
    // good one.
    const std::vector<std::string> expected {
        "The agent's audio take 1 was not placed: The server sent text/html, not audio.",
        "The agent's audio take 2 was not placed: the server answered HTTP 302.",
        "The agent's audio take 3 was not placed: the address is neither https nor this machine.",
        "The agent's audio take 4 was not placed: the address is neither https nor this machine.",
        "The agent's audio take 5 was not placed: the file does not open as sound: The downloaded file is no audio file that opens.",
        "The agent's audio take 6 was not placed: its duration_seconds (1e+308) is no length a take can have (at most 43200 s).",
    };
    EXPECT_EQ (notes, expected);
    EXPECT_EQ (vm->clips->size(), clipsBefore + 1) << "the one good take is placed";
    EXPECT_EQ (requestsFor ("/store/long.mp3"), 0) << "a take refused for its length is not fetched";
    // The search goes into subfolders and counts folders too, so an empty directory left by a take
    // would also fail it.
    EXPECT_TRUE (temporary.findChildFiles (juce::File::findFilesAndDirectories, true, "*").isEmpty()) << "nothing of any take is left";

    // A refused take was left free: once it is sound, it is placed.
    server.reply ("GET", "/store/page.mp3", { 200, mp3, "audio/mpeg" });
    // The same address as take 1 above, now with sound behind it. A refusal must not mark the
    // address as done, or this second reply would place nothing.
    EXPECT_TRUE (handle ({ output (at ("/store/page.mp3")) }).empty());
    EXPECT_EQ (vm->clips->size(), clipsBefore + 2);
}

TEST_F (RealBridgeAgentAudioOutputs, AReplyPlacesAtMostSixteenTakesAndSaysHowManyItLeftOut)
{
    // One path answers for all twenty takes. The query gives each its own address, so none is a
    // repeat of another.
    server.reply ("GET", "/store/take", { 200, mp3, "audio/mpeg" });
    std::vector<AIToolOutput> outputs;
    for (int i = 0; i < 20; ++i)
        outputs.push_back (output (server.baseURL() + "/store/take?n=" + std::to_string (i)));
    const auto tracksBefore = vm->tracks->size();
    const auto notes = handle (std::move (outputs));
    // 20 listed less 16 placed leaves 4, told in one note and not four. The text spells out the
    // 16, so a change of the constant has to be made here as well, and the list must stay longer
    // than the limit.
    EXPECT_EQ (notes, (std::vector<std::string> { "4 more audio takes the agent listed were left out (a reply places at most 16)." }));
    EXPECT_EQ (requestsFor ("/store/take"), (int) agenttools::maximumAudioOutputsPerReply) << "what is left out is not fetched";
    EXPECT_EQ (vm->clips->size(), agenttools::maximumAudioOutputsPerReply);
    // Each placed take brings a track of its own along with its clip, so both counts rise by the
    // same number.
    EXPECT_EQ (vm->tracks->size(), tracksBefore + agenttools::maximumAudioOutputsPerReply);
}

// Over the socket, as a person meets it: the agent's reply names a take it
// made that is a page, and the conversation says so under the agent's words.
TEST_F (RealBridgeAgentAudioOutputs, TheConversationSaysWhichTakeWasNotPlacedAndWhy)
{
    server.reply ("GET", "/store/page.mp3", { 200, "<html>expired</html>", "text/html" });
    const auto pageURL = server.baseURL() + "/store/page.mp3";
    // The fake agent waits for the prompt's message and answers with a single final frame. The
    // second receive holds the session open until the client sends something more or goes away.
    test::FakeAgentServer agentServer ([&] (test::FakeAgentServer::Session& s) {
        if (! s.receive())
            return;
        s.send (agentFrame ("final", { { "session_id", "agent-1" },
                                       { "output", "Here is a pad." },
                                       { "tool_outputs", json::Json::array ({ { { "tool_name", "generate_audio" },
                                                                                { "result", { { "success", true }, { "audio_url", pageURL } } } } }) } }));
        s.receive();
    });
    // The fixture's prompt is released before another is built with services of its own.
    prompt.reset();
    // The last entry is a factory for the AI service. It offers the agent as the one provider and
    // no audio providers, so the answer can come from nowhere but the fake server.
    PromptViewModel::Services services { Scheduler::shared(), analytics, settings, [&]() -> std::unique_ptr<AIService> {
                                            ZorviAgentService::Setup setup;
                                            setup.baseURL = agentServer.baseURL();
                                            setup.accessToken = [] { return std::optional<std::string> ("TOKEN"); };
                                            setup.http = CurlHttpClient::shared();
                                            setup.connect = beastWebSocketConnector();
                                            setup.settings = &settings;
                                            setup.mainQueue = &Scheduler::shared();
                                            auto agent = std::make_shared<ZorviAgentService> (setup);
                                            return std::make_unique<AIService> (std::vector<std::shared_ptr<AIProvider>> { agent },
                                                                                std::vector<std::shared_ptr<AudioProvider>> {}, settings);
                                        } };
    services.temporaryFolder = temporary;
    prompt = std::make_unique<PromptViewModel> (services, nullptr, nullptr, std::nullopt, nullptr);
    // The prompt is a new object, so it has to be connected again as in SetUp.
    connectPrompt();

    prompt->promptText = std::string ("add a pad");
    prompt->sendOrStopPrompt();
    // Sending returns before the answer is in, so the test waits until the prompt is no longer
    // processing.
    ASSERT_TRUE (test::pumpMessagesUntil ([this] { return ! prompt->isProcessing.get(); }, 60000));
    settle();
    const auto& said = prompt->conversationHistory.get().back().content;
    // The agent's words stay as they were, and the note follows after a blank line in the same
    // message.
    EXPECT_EQ (said, "Here is a pad.\n\nThe agent's audio take 1 was not placed: The server sent text/html, not audio.");
    EXPECT_TRUE (vm->clips->empty());
}
