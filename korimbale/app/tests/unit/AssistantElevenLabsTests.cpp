#include "Assistant/ElevenLabsAudioService.h"
#include "Utils/Json.h"
#include "support/FakeHttpServer.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace korimbale;
using Kind = AudioGenerationError::Kind;

namespace
{
const std::string key = "el-SECRET-key";
const std::string endpoint = "/v1/music/compose";

struct Fixture
{
    test::FakeHttpServer server;
    std::string configured = key;
    ElevenLabsAudioService service { [this] { return configured; }, server.baseURL() + ElevenLabsAudioService::path, CurlHttpClient::shared(), std::chrono::seconds (2) };

    json::Json lastBody() const { return json::Json::parse (server.requests().back().body); }
};
} // namespace

TEST (AssistantElevenLabs, PromptBodiesAndTheLengthClamp)
{
    const std::pair<std::optional<int>, std::int64_t> lengths[] = {
        { std::nullopt, 15000 },
        { 3, 3000 },
        { -5, 3000 },
        { 4, 4000 },
        { 120, 120000 },
        { 500, 120000 },
    };
    for (const auto& [seconds, ms] : lengths)
    {
        Fixture f;
        const std::string audio ("\x00\xFFID3\x01", 6);
        f.server.reply ("POST", endpoint, { 200, audio, "audio/mpeg" });
        test::LogCapture log;
        const auto result = f.service.generateAudio (" soft piano ", seconds);
        ASSERT_TRUE (std::holds_alternative<AudioGenerationResult> (result));
        const auto& generated = std::get<AudioGenerationResult> (result);
        EXPECT_EQ (generated.audioData, audio);
        EXPECT_EQ (generated.format, "mp3");
        EXPECT_EQ (generated.prompt, " soft piano ");
        EXPECT_EQ (generated.provider, "elevenlabs");
        EXPECT_DOUBLE_EQ (generated.duration, (double) ms / 1000.0);
        EXPECT_EQ (f.lastBody(), (json::Json { { "prompt", " soft piano " }, { "music_length_ms", ms } }));
        const auto request = f.server.requests().back();
        EXPECT_EQ (request.header ("xi-api-key"), key);
        EXPECT_EQ (request.header ("Content-Type"), "application/json");
        for (const auto& line : log.lines())
        {
            EXPECT_EQ (line.find ("SECRET"), std::string::npos) << line;
            EXPECT_EQ (line.find ("soft piano"), std::string::npos) << line;
        }
    }
}

TEST (AssistantElevenLabs, CompositionPlans)
{
    Fixture f;
    f.server.reply ("POST", endpoint, { 200, "" });
    ASSERT_TRUE (std::holds_alternative<AudioGenerationResult> (f.service.generateSoloInstrument ("cello", { "warm" }, { "drums" }, 20)));
    EXPECT_EQ (f.lastBody(), json::Json::parse (R"({"composition_plan":{"positive_global_styles":["warm"],"negative_global_styles":["drums"],
        "sections":[{"section_name":"Main","positive_local_styles":[],"negative_local_styles":[],"duration_ms":20000,"lines":[]}]}})"));

    struct Row
    {
        std::size_t lines;
        int seconds;
        std::int64_t sectionMs;
        double duration;
    };
    const Row rows[] = { { 1, 30, 30000, 30.0 }, { 3, 30, 10000, 30.0 }, { 3, 10, 3333, 10.0 }, { 5, 10, 3000, 10.0 }, { 50, 300, 3000, 120.0 } };
    for (const auto& row : rows)
    {
        std::vector<std::string> lyrics;
        for (std::size_t i = 0; i < row.lines; ++i)
            lyrics.push_back ("line " + std::to_string (i + 1));
        const auto result = f.service.generateMusicWithLyrics ("folk", lyrics, row.seconds);
        ASSERT_TRUE (std::holds_alternative<AudioGenerationResult> (result));
        EXPECT_DOUBLE_EQ (std::get<AudioGenerationResult> (result).duration, row.duration);
        const auto plan = f.lastBody()["composition_plan"];
        EXPECT_FALSE (f.lastBody().contains ("prompt"));
        EXPECT_EQ (plan["positive_global_styles"], json::Json::array ({ "folk" }));
        ASSERT_EQ (plan["sections"].size(), row.lines);
        for (std::size_t i = 0; i < row.lines; ++i)
        {
            EXPECT_EQ (plan["sections"][i]["section_name"], "Verse " + std::to_string (i + 1));
            EXPECT_EQ (plan["sections"][i]["duration_ms"], row.sectionMs);
            EXPECT_EQ (plan["sections"][i]["lines"], json::Json::array ({ lyrics[i] }));
        }
    }
    const auto recorded = f.service.generateMusicWithLyrics ("folk", { "a", "b" }, 10);
    EXPECT_EQ (std::get<AudioGenerationResult> (recorded).prompt, "folk with lyrics: a b");
}

TEST (AssistantElevenLabs, ChecksAndStatuses)
{
    {
        Fixture f;
        f.configured = ElevenLabsAudioService::placeholderKey;
        EXPECT_FALSE (f.service.isAvailable());
        EXPECT_EQ (std::get<AudioGenerationError> (f.service.generateAudio ("  ", 10)), AudioGenerationError (Kind::providerUnavailable, "ElevenLabs"));
        f.configured = key;
        EXPECT_EQ (std::get<AudioGenerationError> (f.service.generateAudio (" \n ", 10)).description(), "Invalid audio generation prompt: Empty prompt");
        EXPECT_TRUE (f.server.requests().empty());
    }
    const std::pair<int, std::string> rows[] = {
        { 400, R"({"detail":{"errors":["too long","other"]}})" },
        { 400, R"({"detail":{"errors":[]}})" },
        { 400, R"({"detail":"text"})" },
        { 400, "not json" },
        { 401, "" },
        { 429, "not json" },
        { 500, "" },
        { 201, "" },
    };
    const char* const expected[] = {
        "Audio generation failed: too long",
        "Audio generation failed: Bad request",
        "Audio generation failed: Bad request",
        "Audio generation failed: Bad request",
        "Invalid API key. Please check your configuration.",
        "Rate limit exceeded. Please try again later.",
        "Network error: HTTP 500",
        "Network error: HTTP 201",
    };
    for (std::size_t i = 0; i < std::size (rows); ++i)
    {
        Fixture f;
        f.server.reply ("POST", endpoint, { rows[i].first, rows[i].second });
        const auto result = f.service.generateAudio ("beat", 10);
        ASSERT_TRUE (std::holds_alternative<AudioGenerationError> (result)) << i;
        EXPECT_EQ (std::get<AudioGenerationError> (result).description(), expected[i]) << i;
    }
}
