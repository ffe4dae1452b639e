// The agent's direct tools on the real engine's null device, the backend's
// generation and its storage faked on 127.0.0.1: the session context, the
// transport and a level read back from the engine; generated audio placed on
// the selected track; a call given up on mid-generation placing nothing; the
// agent's own audio downloaded and placed once, and a refused download
// leaving no file and the address free.
#include "Assistant/ZorviGenerateAudioService.h"
#include "Utils/FaderLaw.h"
#include "ViewModels/EditViewModel.h"
#include "support/EncodedAudio.h"
#include "support/RealBridgePromptFixture.h"

#include <gtest/gtest.h>

using namespace korimbale;
using namespace std::chrono_literals;

namespace
{
constexpr const char* generatePath = "/korimbale/generate/audio";

json::Json parsed (const std::string& text) { return json::parse (text).value_or (json::Json()); }

struct RealBridgeAgentTools : test::RealBridgePromptFixture
{
    std::string mp3;

    void SetUp() override
    {
        audioProviders = { std::make_shared<ZorviGenerateAudioService> (server.baseURL() + generatePath,
                                                                        [] { return std::optional<std::string> ("TOKEN"); }, CurlHttpClient::shared(),
                                                                        std::chrono::seconds (20)) };
        startPrompt();
        ASSERT_TRUE (manager->newAudioTrack());
        ASSERT_TRUE (manager->newMidiTrack());
        ASSERT_TRUE (test::pumpMessagesUntil ([this] { return vm->tracks->size() == 2; }, 5000));
        engine->setTrackName (id (0), "Guitar");
        engine->setTrackName (id (1), "Keys");
        manager->refreshTimeline();
        ASSERT_TRUE (test::pumpMessagesUntil ([this] { return vm->tracks->size() == 2 && vm->tracks.get()[0].name == "Guitar"; }, 5000));
        connectPrompt();

        const auto encoded = folder.child ("answer.mp3");
        ASSERT_EQ (test::encodeSine (encoded, "mp3", "libmp3lame", 44100, 1, 4.0), "");
        juce::MemoryBlock bytes;
        ASSERT_TRUE (encoded.loadFileAsData (bytes));
        mp3 = std::string ((const char*) bytes.getData(), bytes.getSize());
    }

    ZorviAgentService::ToolRun call (const std::string& tool, const std::string& arguments, std::shared_ptr<const CancellationToken> stop = {})
    {
        std::optional<ZorviAgentService::ToolRun> answer;
        prompt->executeAgentToolCall (tool, arguments, std::move (stop)).start ([&] (auto a) { answer = a; });
        EXPECT_TRUE (test::pumpMessagesUntil ([&] { return answer.has_value(); }, 30000)) << tool;
        settle();
        return answer.value_or (ZorviAgentService::ToolRun {});
    }

    std::vector<AudioClip> clipsOn (std::int64_t trackPosition) const
    {
        std::vector<AudioClip> out;
        for (const auto& c : vm->clips.get())
            if (c.trackId == vm->tracks.get()[(std::size_t) trackPosition].id)
                out.push_back (c);
        return out;
    }

    void selectGuitar (float start, float end)
    {
        vm->selectedTrackIndices = std::set<std::int64_t> { 0 };
        vm->hasActiveSelection = true;
        vm->selectionStartTime = start;
        vm->selectionEndTime = end;
        test::pumpMessagesFor (50);
    }
};
} // namespace

TEST_F (RealBridgeAgentTools, TheSessionTheTransportAndALevelAreReadBackFromTheEngine)
{
    const auto context = call ("Get_Session_Context\n", "{}");
    ASSERT_TRUE (context.success) << context.resultJSON;
    const auto document = parsed (context.resultJSON);
    ASSERT_TRUE (document.contains ("transport")) << context.resultJSON;
    EXPECT_EQ (document["transport"]["isPlaying"], false);

    const auto play = call (" Transport_Control", R"({"operation":"play"})");
    ASSERT_TRUE (play.success) << play.resultJSON;
    EXPECT_EQ (parsed (play.resultJSON)["isPlaying"], engine->isPlaying());
    EXPECT_TRUE (engine->isPlaying());
    EXPECT_EQ (parsed (call ("get_session_context", "{}").resultJSON)["transport"]["isPlaying"], true);
    const auto stop = call ("transport_control", R"({"operation":"stop"})");
    ASSERT_TRUE (stop.success) << stop.resultJSON;
    EXPECT_FALSE (engine->isPlaying());
    EXPECT_EQ (parsed (stop.resultJSON)["isPlaying"], false);

    const auto level = call ("mixing_operation", R"({"operation":"set_volume","trackIdentifier":"Guitar","volumeValue":-12})");
    ASSERT_TRUE (level.success) << level.resultJSON;
    EXPECT_NEAR (levelDbForFaderPosition (engine->getVolume (id (0))), -12.0f, 0.05f);

    const auto music = call ("get_music_context", "{}");
    ASSERT_TRUE (music.success) << music.resultJSON;
    const auto tracks = parsed (music.resultJSON)["tracks"];
    ASSERT_GE (tracks.size(), 1u) << music.resultJSON;
    EXPECT_NEAR (tracks[0]["volume"].get<double>(), -12.0, 0.1) << "levels in dB as the engine holds them";
}

TEST_F (RealBridgeAgentTools, GeneratedAudioLandsOnTheSelectedTrackAndAStoppedCallPlacesNothing)
{
    server.reply ("POST", generatePath, { 200, mp3, "audio/mpeg" });
    selectGuitar (2.0f, 4.0f);
    const auto generated = call ("generate_audio", R"({"prompt":"warm guitar chords","duration_seconds":2})");
    ASSERT_TRUE (generated.success) << generated.resultJSON;
    const auto details = parsed (generated.resultJSON)["details"];
    EXPECT_EQ (details["provider"], "zorvigenerate");
    EXPECT_EQ (details["inserted_on_new_track"], false);
    EXPECT_EQ (details["insert_track_index"], 0);
    EXPECT_EQ (details["insert_time"], 2.0);
    const auto fileName = details["audio_file_path"].get<std::string>();
    EXPECT_EQ (fileName.find ('/'), std::string::npos) << "the file's name, not the person's folders: " << fileName;
    auto placed = clipsOn (0);
    ASSERT_EQ (placed.size(), 1u);
    EXPECT_NEAR (placed[0].startTime, 2.0f, 0.01f);
    EXPECT_NEAR (placed[0].duration, 2.0f, 0.05f) << "cut to the selection";

    // The agent gives up while the backend still works: the request is
    // stopped and nothing lands after the answer went out.
    server.reply ("POST", generatePath, { 200, mp3, "audio/mpeg", 2000ms });
    const auto requestsBefore = server.requests().size();
    const auto stop = std::make_shared<CancellationToken>();
    std::optional<ZorviAgentService::ToolRun> late;
    prompt->executeAgentToolCall ("generate_audio", R"({"prompt":"another guitar"})", stop).start ([&] (auto a) { late = a; });
    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return server.requests().size() > requestsBefore; }, 10000));
    stop->cancel();
    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return late.has_value(); }, 10000));
    EXPECT_TRUE (late->stoppedBeforeChange) << late->resultJSON;
    test::pumpMessagesFor (2500);
    settle();
    EXPECT_EQ (clipsOn (0).size(), 1u);
    EXPECT_EQ (vm->tracks->size(), 2u);
}

TEST_F (RealBridgeAgentTools, TheAgentsOwnAudioIsDownloadedAndPlacedOnceAndARefusedOneLeavesNothing)
{
    server.reply ("GET", "/store/take", { 200, mp3, "audio/mpeg" });
    server.reply ("GET", "/store/missing.mp3", { 404, "<html>no</html>", "text/html" });
    const auto output = [this] (const std::string& url) {
        return AIToolOutput { " Generate_Audio ", { { "success", true }, { "audio_url", url } } };
    };
    const auto handle = [this] (std::vector<AIToolOutput> outputs) {
        bool done = false;
        prompt->handleAgentToolOutputs (std::move (outputs), "bright synth stab").start ([&] { done = true; });
        EXPECT_TRUE (test::pumpMessagesUntil ([&] { return done; }, 20000));
        settle();
    };

    // Refused: another scheme, plain http to another machine, an error page.
    const auto tracksBefore = vm->tracks->size();
    handle ({ output ("file:///etc/hostname"), output ("http://example.invalid/a.mp3"), output (server.baseURL() + "/store/missing.mp3") });
    EXPECT_EQ (vm->tracks->size(), tracksBefore);
    EXPECT_EQ (vm->clips->size(), 0u);

    // The same address twice in one reply, then again in a later one: one clip.
    const auto url = server.baseURL() + "/store/take";
    handle ({ output (url), output (url), AIToolOutput { "listen", { { "success", true }, { "audio_url", url } } } });
    EXPECT_EQ (vm->tracks->size(), tracksBefore + 1);
    ASSERT_EQ (vm->clips->size(), 1u);
    handle ({ output (url) });
    EXPECT_EQ (vm->clips->size(), 1u);

    // A refused address was left free: once it answers, it is placed.
    server.reply ("GET", "/store/missing.mp3", { 200, mp3, "audio/mpeg" });
    handle ({ output (server.baseURL() + "/store/missing.mp3") });
    EXPECT_EQ (vm->clips->size(), 2u);
}
