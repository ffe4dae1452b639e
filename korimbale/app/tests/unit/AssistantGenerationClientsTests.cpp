// The backend's music generation and the public text-to-audio client,
// against a server of the test's own on 127.0.0.1.
#include "Assistant/ProviderSetup.h"
#include "Assistant/StabilityAudioService.h"
#include "Assistant/ZorviGenerateAudioService.h"
#include "Utils/Json.h"
#include "support/FakeHttpServer.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace korimbale;
using Kind = AudioGenerationError::Kind;

namespace
{
const std::string token = "token-SECRET-0123";
const std::string generatePath = "/korimbale/generate/audio";
const std::string stabilityKey = "sk-SECRET-stability-0123456789";

struct Backend
{
    test::FakeHttpServer server;
    std::optional<std::string> signedIn = token;
    // Where an answer's address is fetched to: the test sees every file left there.
    juce::File downloads = [] {
        auto folder = juce::File::createTempFile ("backend-downloads");
        folder.createDirectory();
        return folder;
    }();
    ZorviGenerateAudioService service { server.baseURL() + generatePath, [this] { return signedIn; }, CurlHttpClient::shared(),
                                        std::chrono::seconds (5), downloads };

    ~Backend() { downloads.deleteRecursively(); }
    /** Hidden partial files too. */
    std::ptrdiff_t filesLeft() const
    {
        const std::filesystem::path folder (downloads.getFullPathName().toStdString());
        return std::distance (std::filesystem::directory_iterator (folder), std::filesystem::directory_iterator());
    }

    json::Json lastBody() const { return json::Json::parse (server.requests().back().body); }
};

AudioGenerationResult generated (const AudioResult& result)
{
    if (const auto* failed = std::get_if<AudioGenerationError> (&result))
    {
        ADD_FAILURE() << failed->description();
        return {};
    }
    return std::get<AudioGenerationResult> (result);
}

std::string failure (const AudioResult& result)
{
    if (! std::holds_alternative<AudioGenerationError> (result))
        return "(no failure)";
    return std::get<AudioGenerationError> (result).description();
}

void expectNoSecretIn (const test::LogCapture& log)
{
    for (const auto& line : log.lines())
        EXPECT_EQ (line.find ("SECRET"), std::string::npos) << line;
}

std::string base64Of (const std::string& bytes)
{
    return juce::Base64::toBase64 (bytes.data(), bytes.size()).toStdString();
}
} // namespace

TEST (AssistantBackendGeneration, PlainBodiesClampTheLengthAndSendThePromptAsTyped)
{
    const struct
    {
        std::optional<int> seconds;
        std::int64_t ms;
    } rows[] = { { std::nullopt, 15000 }, { 1, 3000 }, { 600, 120000 }, { 42, 42000 } };
    for (const auto& row : rows)
    {
        Backend b;
        const std::string audio ("ID3\x00\x01\xFF", 6);
        b.server.reply ("POST", generatePath, { 200, audio, "audio/mpeg" });
        test::LogCapture log;
        const auto result = generated (b.service.generateAudio ("  lo-fi beat", row.seconds));
        EXPECT_EQ (result.audioData, audio);
        EXPECT_EQ (result.format, "mp3");
        EXPECT_EQ (result.prompt, "  lo-fi beat");
        EXPECT_EQ (result.provider, "zorvigenerate");
        EXPECT_FALSE (result.seed.has_value());
        EXPECT_DOUBLE_EQ (result.duration, (double) row.ms / 1000.0);

        const auto request = b.server.requests().back();
        EXPECT_EQ (request.header ("Authorization"), "Bearer " + token);
        EXPECT_EQ (request.header ("Content-Type"), "application/json");
        // The members in their order, none of them null.
        const auto ordered = json::OrderedJson::parse (request.body);
        std::vector<std::string> keys;
        for (auto it = ordered.begin(); it != ordered.end(); ++it)
            keys.push_back (it.key());
        EXPECT_EQ (keys, (std::vector<std::string> { "prompt", "duration_sec", "music_length_ms" }));
        EXPECT_EQ (ordered["prompt"], "  lo-fi beat");
        EXPECT_EQ (ordered["music_length_ms"], row.ms);
        EXPECT_DOUBLE_EQ (ordered["duration_sec"].get<double>(), (double) row.ms / 1000.0);

        EXPECT_TRUE (log.contains ("ZorviGenerate Request Headers: Authorization: Bearer <redacted>"));
        EXPECT_TRUE (log.contains ("ZorviGenerate HTTP Status: 200"));
        EXPECT_TRUE (log.contains ("ZorviGenerate Response Size: 6 bytes"));
        expectNoSecretIn (log);
        for (const auto& line : log.lines())
            EXPECT_EQ (line.find ("lo-fi"), std::string::npos) << "the prompt is logged by size: " << line;
    }
}

TEST (AssistantBackendGeneration, SoloAndLyricsPlans)
{
    Backend b;
    b.server.reply ("POST", generatePath, { 200, "RIFF", "audio/wav" });
    const auto solo = generated (b.service.generateSoloInstrument ("cello line", { "solo cello" }, { "drums", "bass" }, 10));
    EXPECT_EQ (solo.format, "wav");
    EXPECT_DOUBLE_EQ (solo.duration, 10.0);
    EXPECT_EQ (b.lastBody(), json::Json::parse (R"({"prompt":"cello line","duration_sec":10.0,"composition_plan":{
        "positive_global_styles":["solo cello"],"negative_global_styles":["drums","bass"],
        "sections":[{"section_name":"Main","positive_local_styles":[],"negative_local_styles":[],"duration_ms":10000,"lines":[]}]}})"));

    const struct
    {
        std::size_t lines;
        int seconds;
        std::int64_t sectionMs;
        double durationSec;
    } rows[] = { { 3, 30, 10000, 30.0 }, { 4, 10, 3000, 10.0 }, { 1, 1, 3000, 3.0 }, { 0, 20, 20000, 20.0 } };
    for (const auto& row : rows)
    {
        std::vector<std::string> lyrics;
        std::string joined;
        for (std::size_t i = 0; i < row.lines; ++i)
        {
            lyrics.push_back ("line " + std::to_string (i + 1));
            joined += (i == 0 ? "" : " ") + lyrics.back();
        }
        test::LogCapture log;
        const auto result = generated (b.service.generateMusicWithLyrics ("folk song", lyrics, row.seconds));
        EXPECT_EQ (result.prompt, "folk song with lyrics: " + joined);
        EXPECT_DOUBLE_EQ (result.duration, row.durationSec);
        const auto body = b.lastBody();
        EXPECT_FALSE (body.contains ("music_length_ms"));
        EXPECT_EQ (body["prompt"], "folk song");
        EXPECT_DOUBLE_EQ (body["duration_sec"].get<double>(), row.durationSec);
        const auto& plan = body["composition_plan"];
        EXPECT_EQ (plan["positive_global_styles"], json::Json::array ({ "folk song" }));
        EXPECT_EQ (plan["negative_global_styles"], json::Json::array());
        ASSERT_EQ (plan["sections"].size(), row.lines);
        for (std::size_t i = 0; i < row.lines; ++i)
        {
            EXPECT_EQ (plan["sections"][i]["section_name"], "Verse " + std::to_string (i + 1));
            EXPECT_EQ (plan["sections"][i]["duration_ms"], row.sectionMs);
            EXPECT_EQ (plan["sections"][i]["lines"], json::Json::array ({ lyrics[i] }));
        }
        EXPECT_TRUE (log.contains ("🎵 Creating " + std::to_string (std::max<std::size_t> (1, row.lines)) + " sections with " + std::to_string (row.sectionMs) + "ms each"));
    }
}

TEST (AssistantBackendGeneration, EveryFormOfTheAnswer)
{
    const std::string audio ("\xFF\xFB\x90\x00 mp3 frames", 14);
    const std::string wave ("RIFF\x10\x00\x00\x00WAVE", 12);
    const auto encoded = base64Of (audio);
    const struct
    {
        const char* name;
        std::string contentType;
        std::string body;
        std::string bytes;
        std::string format;
    } rows[] = {
        { "wav by its type", "audio/wav", wave, wave, "wav" },
        { "mpeg by its type", "audio/mpeg", audio, audio, "mp3" },
        { "any other audio type", "audio/flac", audio, audio, "mp3" },
        { "base64 with a format", "application/json", R"({"audio":")" + encoded + R"(","format":"wav"})", audio, "wav" },
        { "base64 without one", "application/json", R"({"audio":")" + encoded + R"("})", audio, "mp3" },
        { "the first key that decodes", "application/json", R"({"audio":"not base64!","audio_base64":")" + encoded + R"("})", audio, "mp3" },
        { "line breaks do not decode", "application/json", R"({"audio_data":"QUJD\nREVG","buffer":")" + encoded + R"("})", audio, "mp3" },
        { "a number is skipped", "application/json", R"({"audio":12,"audioBytes":")" + encoded + R"("})", audio, "mp3" },
        { "one level of data", "application/json", R"({"status":"ok","data":{"audioBase64":")" + encoded + R"(","format":"mp3"}})", audio, "mp3" },
    };
    for (const auto& row : rows)
    {
        Backend b;
        b.server.reply ("POST", generatePath, { 200, row.body, row.contentType });
        const auto result = generated (b.service.generateAudio ("beat", 10));
        EXPECT_EQ (result.audioData, row.bytes) << row.name;
        EXPECT_EQ (result.format, row.format) << row.name;
    }

    for (const auto* body : { R"({"nothing":"here"})", "[1,2]", "plain words", R"({"data":{"data":{"audio":")" })
    {
        Backend b;
        b.server.reply ("POST", generatePath, { 200, body, "application/json" });
        EXPECT_EQ (failure (b.service.generateAudio ("beat", 10)), "Audio generation failed: Unexpected audio response format") << body;
    }
}

TEST (AssistantBackendGeneration, AnAnswerDeeperOrLargerThanAnAnswerMayBeIsRefusedAsItIsRead)
{
    const auto encoded = base64Of (std::string ("\xFF\xFB\x90\x00 mp3 frames", 14));
    const auto nested = [] (int levels) { return std::string ((std::size_t) levels, '[') + std::string ((std::size_t) levels, ']'); };
    const auto zeros = [] (int count) {
        std::string list = "[";
        for (int i = 0; i < count; ++i)
            list += i > 0 ? ",0" : "0";
        return list + "]";
    };
    const struct
    {
        const char* name;
        std::string beside;
        bool taken;
    } rows[] = {
        { "nothing beside the audio", "0", true },
        { "arrays 60 deep beside it", nested (60), true },
        { "arrays 70 deep", nested (70), false },
        { "arrays 100,000 deep", nested (100000), false },
        { "60,000 numbers beside it", zeros (60000), true },
        { "70,000 numbers", zeros (70000), false },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        Backend b;
        b.server.reply ("POST", generatePath, { 200, R"({"audio":")" + encoded + R"(","extra":)" + row.beside + "}", "application/json" });
        test::LogCapture log;
        const auto result = b.service.generateAudio ("beat", 10);
        if (row.taken)
        {
            EXPECT_EQ (generated (result).format, "mp3");
            continue;
        }
        EXPECT_EQ (failure (result), "Audio generation failed: Unexpected audio response format");
        EXPECT_TRUE (log.contains ("no JSON object of at most 64 levels and 65536 values with audio in it"));
    }
}

TEST (AssistantBackendGeneration, AnAddressInTheAnswerIsDownloadedWithoutTheToken)
{
    const std::string audio ("RIFF....WAVEfmt ", 16);
    const struct
    {
        const char* name;
        std::string body;
        std::string downloadType;
        std::string format;
    } rows[] = {
        { "audio_url inside data", R"({"data":{"audio_url":"URL"}})", "audio/wav", "wav" },
        { "a number under audio_url, text under url", R"({"audio_url":5,"url":"URL"})", "audio/mpeg", "mp3" },
        { "the answer's format when the type tells none", R"({"s3_url":"URL","format":"flac"})", "application/octet-stream", "flac" },
    };
    for (const auto& row : rows)
    {
        Backend b;
        auto body = row.body;
        body.replace (body.find ("URL"), 3, b.server.baseURL() + "/files/take%201.wav?sig=SECRET");
        b.server.reply ("POST", generatePath, { 200, body, "application/json" });
        b.server.reply ("GET", "/files/take 1.wav", { 200, audio, row.downloadType });
        test::LogCapture log;
        auto result = generated (b.service.generateAudio ("beat", 10));
        // Fetched into a file of the download folder, not into memory.
        EXPECT_TRUE (result.audioData.empty()) << row.name;
        ASSERT_NE (result.audioFile, nullptr) << row.name;
        EXPECT_EQ (result.audioFile->file().getParentDirectory(), b.downloads) << row.name;
        EXPECT_EQ (result.audioFile->file().loadFileAsString().toStdString(), audio) << row.name;
        EXPECT_EQ (b.filesLeft(), 1) << row.name << ": the file and no partial one";
        EXPECT_EQ (result.format, row.format) << row.name;
        // A flow that drops the answer without taking the file leaves nothing.
        result.audioFile.reset();
        EXPECT_EQ (b.filesLeft(), 0) << row.name;
        const auto requests = b.server.requests();
        ASSERT_EQ (requests.size(), 2u) << row.name;
        EXPECT_EQ (requests[1].method, "GET");
        EXPECT_EQ (requests[1].header ("Authorization"), "") << "the token stays with the backend";
        // The signed query of a storage address is as secret as a token.
        expectNoSecretIn (log);
    }
}

TEST (AssistantBackendGeneration, RefusedDownloadsNameTheCheckThatFailedAndLeaveNoFile)
{
    const std::string refused = "Audio generation failed: the audio download was refused: ";
    const struct
    {
        const char* name;
        std::string address; // "LOCAL" is the test server
        test::FakeHttpServer::Reply download;
        std::string failure;
        std::size_t requests;
    } rows[] = {
        { "404 with a body", "LOCAL/a.mp3", { 404, "<html>gone</html>", "text/html" }, refused + "the server answered HTTP 404", 2 },
        { "an error page as audio", "LOCAL/a.mp3", { 200, "<html>sign in</html>", "text/html" }, refused + "The server sent text/html, not audio", 2 },
        { "JSON as audio", "LOCAL/a.mp3", { 200, R"({"error":"expired"})", "application/json" }, refused + "The server sent application/json, not audio", 2 },
        { "an empty body", "LOCAL/a.mp3", { 200, "", "audio/mpeg" }, refused + "the answer is empty", 2 },
        { "a file address", "file:///etc/passwd", {}, refused + "the address is neither https nor this machine", 1 },
        { "plain http elsewhere", "http://example.com/a.mp3", {}, refused + "the address is neither https nor this machine", 1 },
    };
    for (const auto& row : rows)
    {
        Backend b;
        auto address = row.address;
        if (address.rfind ("LOCAL", 0) == 0)
            address.replace (0, 5, b.server.baseURL());
        b.server.reply ("POST", generatePath, { 200, json::write (json::Json { { "audio_url", address } }), "application/json" });
        b.server.reply ("GET", "/a.mp3", row.download);
        EXPECT_EQ (failure (b.service.generateAudio ("beat", 10)), row.failure) << row.name;
        EXPECT_EQ (b.server.requests().size(), row.requests) << row.name;
        EXPECT_EQ (b.filesLeft(), 0) << row.name;
    }
}

TEST (AssistantBackendGeneration, StatusesAndRefusalsBeforeSending)
{
    const std::string twoErrors = R"({"detail":{"errors":["prompt too long","second"]}})";
    const struct
    {
        int status;
        std::string body;
        std::string failure;
    } rows[] = {
        { 400, "", "Audio generation failed: Bad request (HTTP 400)" },
        { 403, "  quota used up \n", "Audio generation failed: quota used up" },
        { 402, R"({"detail":{"errors":[]}})", "Audio generation failed: Bad request" },
        { 400, twoErrors, "Audio generation failed: prompt too long" },
        { 500, twoErrors, "Audio generation failed: prompt too long\nsecond" },
        { 500, "", "Audio generation failed: HTTP 500" },
        { 503, "busy", "Audio generation failed: HTTP 503: busy" },
        { 502, std::string ("\xC3\x28", 2), "Audio generation failed: HTTP 502" },
        { 401, twoErrors, "Invalid API key. Please check your configuration." },
        { 429, twoErrors, "Rate limit exceeded. Please try again later." },
    };
    for (const auto& row : rows)
    {
        Backend b;
        b.server.reply ("POST", generatePath, { row.status, row.body, "text/plain" });
        EXPECT_EQ (failure (b.service.generateAudio ("beat", 10)), row.failure) << row.status << " " << row.body;
    }

    Backend b;
    b.signedIn.reset();
    EXPECT_FALSE (b.service.isAvailable());
    EXPECT_EQ (failure (b.service.generateAudio ("beat", 10)), "Audio provider ZorviGenerate is not available");
    b.signedIn = token;
    EXPECT_EQ (failure (b.service.generateSoloInstrument (" \n\t ", {}, {}, 10)), "Invalid audio generation prompt: Empty prompt");
    EXPECT_TRUE (b.server.requests().empty());

    // The token never goes to plain http elsewhere.
    ZorviGenerateAudioService elsewhere (
        "http://example.com" + generatePath, [] { return std::optional (token); }, CurlHttpClient::shared());
    EXPECT_EQ (failure (elsewhere.generateAudio ("beat", 10)), "Network error: Invalid URL");
}

TEST (AssistantBackendGeneration, StrictBase64)
{
    const std::pair<const char*, std::optional<std::string>> rows[] = {
        { "", std::string() },
        { "QQ==", std::string ("A") },
        { "QUI=", std::string ("AB") },
        { "QUJD", std::string ("ABC") },
        { "QUJDRA==", std::string ("ABCD") },
        { "QUJ", std::nullopt },
        { "QU=D", std::nullopt },
        { "QQ==QUJD", std::nullopt },
        { "QU JD", std::nullopt },
        { "QUJD\n", std::nullopt },
        { "QUJ-", std::nullopt },
    };
    for (const auto& [text, decoded] : rows)
        EXPECT_EQ (ZorviGenerateAudioService::decodeStrictBase64 (text), decoded) << text;
}

namespace
{
const std::string stabilityPath = StabilityAudioService::path;

/** The requests exactly as the client hands them to the transport (the
    server reads a form into its parts). */
struct RecordingHttpClient final : HttpClient
{
    HttpResult send (const HttpRequest& request) override
    {
        sent.push_back (request);
        return CurlHttpClient::shared()->send (request);
    }
    std::vector<HttpRequest> sent;
};

struct TextToAudio
{
    test::FakeHttpServer server;
    std::string key = stabilityKey;
    std::shared_ptr<RecordingHttpClient> http = std::make_shared<RecordingHttpClient>();
    StabilityAudioService service { [this] { return key; }, server.baseURL() + stabilityPath, http, std::chrono::seconds (5) };
};

std::string headerOf (const HttpRequest& request, const std::string& name)
{
    for (const auto& [n, v] : request.headers)
        if (n == name)
            return v;
    return {};
}

std::string boundaryOf (const HttpRequest& request)
{
    const auto type = headerOf (request, "Content-Type");
    const std::string marker = "multipart/form-data; boundary=";
    EXPECT_EQ (type.rfind (marker, 0), 0u) << type;
    return type.substr (marker.size());
}
} // namespace

TEST (AssistantTextToAudio, TheFormByteForByteWithAndWithoutASeed)
{
    TextToAudio t;
    t.server.reply ("POST", stabilityPath, { 200, "mp3 bytes", "audio/mpeg" });
    test::LogCapture log;
    const auto plain = generated (t.service.generateAudio (" rain on a tin roof ", 12));
    EXPECT_EQ (plain.audioData, "mp3 bytes");
    EXPECT_EQ (plain.provider, "stability");
    EXPECT_FALSE (plain.seed.has_value());
    ASSERT_EQ (t.server.requests().size(), 1u);
    EXPECT_EQ (t.server.requests().back().header ("Authorization"), "Bearer " + stabilityKey);
    EXPECT_EQ (t.server.requests().back().header ("Accept"), "audio/*");
    auto request = t.http->sent.back();
    auto boundary = boundaryOf (request);
    EXPECT_EQ (boundary.rfind ("Boundary-", 0), 0u);
    EXPECT_EQ (boundary.size(), std::string ("Boundary-").size() + 36);
    EXPECT_EQ (boundary, juce::String (boundary).toUpperCase().replace ("BOUNDARY-", "Boundary-").toStdString()) << "an upper-case UUID";
    EXPECT_EQ (request.body, "--" + boundary + "\r\nContent-Disposition: form-data; name=\"prompt\"\r\n\r\n rain on a tin roof \r\n"
                                               "--"
                                 + boundary + "\r\nContent-Disposition: form-data; name=\"duration\"\r\n\r\n12\r\n"
                                              "--"
                                 + boundary + "\r\nContent-Disposition: form-data; name=\"output_format\"\r\n\r\nmp3\r\n"
                                              "--"
                                 + boundary + "--\r\n");
    EXPECT_TRUE (log.contains ("Stability Request Headers: Authorization: Bearer <redacted>"));
    EXPECT_TRUE (log.contains ("Stability AI HTTP Status: 200"));
    expectNoSecretIn (log);

    const auto seeded = generated (t.service.generateAudio ("rain", 12, 4711, std::string ("WAV")));
    EXPECT_EQ (seeded.seed, 4711);
    EXPECT_EQ (seeded.format, "WAV") << "the format as passed";
    request = t.http->sent.back();
    const auto second = boundaryOf (request);
    EXPECT_NE (second, boundary) << "a boundary for each request";
    EXPECT_EQ (request.body, "--" + second + "\r\nContent-Disposition: form-data; name=\"prompt\"\r\n\r\nrain\r\n"
                                             "--"
                                 + second + "\r\nContent-Disposition: form-data; name=\"duration\"\r\n\r\n12\r\n"
                                            "--"
                                 + second + "\r\nContent-Disposition: form-data; name=\"output_format\"\r\n\r\nwav\r\n"
                                            "--"
                                 + second + "\r\nContent-Disposition: form-data; name=\"seed\"\r\n\r\n4711\r\n"
                                            "--"
                                 + second + "--\r\n");
}

TEST (AssistantTextToAudio, DurationClampFormatAndPromptLimit)
{
    const struct
    {
        std::optional<int> seconds;
        int sent;
        std::string replyType;
        std::string format;
    } rows[] = {
        { std::nullopt, 5, "audio/wav", "wav" },
        { 0, 1, "audio/mpeg", "mp3" },
        { 45, 30, "audio/x-wav", "wav" },
        { 30, 30, "application/octet-stream", "mp3" },
    };
    for (const auto& row : rows)
    {
        TextToAudio t;
        t.server.reply ("POST", stabilityPath, { 200, "audio", row.replyType });
        const auto result = generated (t.service.generateAudio ("waves", row.seconds));
        EXPECT_DOUBLE_EQ (result.duration, row.sent);
        EXPECT_EQ (result.format, row.format) << row.replyType;
        EXPECT_NE (t.http->sent.back().body.find ("name=\"duration\"\r\n\r\n" + std::to_string (row.sent) + "\r\n"), std::string::npos);
    }

    // Characters as a person counts them: "é" written as e and a combining accent is one.
    std::string accented;
    for (int i = 0; i < 500; ++i)
        accented += "e\xCC\x81";
    TextToAudio t;
    t.server.reply ("POST", stabilityPath, { 200, "audio", "audio/mpeg" });
    EXPECT_TRUE (std::holds_alternative<AudioGenerationResult> (t.service.generateAudio (accented, 5)));
    EXPECT_EQ (failure (t.service.generateAudio (accented + "e", 5)), "Invalid audio generation prompt: Prompt exceeds 500 characters");
    EXPECT_EQ (failure (t.service.generateAudio ("\n \n", 5)), "Invalid audio generation prompt: Empty prompt");
    EXPECT_EQ (t.server.requests().size(), 1u);
}

TEST (AssistantTextToAudio, KeysAndStatuses)
{
    const std::pair<std::string, bool> keys[] = { { stabilityKey, true }, { "STABILITY-SECRET-1", true }, { "", false }, { "pk-SECRET", false }, { "stability-x", false } };
    for (const auto& [key, available] : keys)
    {
        TextToAudio t;
        t.key = key;
        EXPECT_EQ (t.service.isAvailable(), available) << key;
        if (! available)
            EXPECT_EQ (failure (t.service.generateAudio ("waves", 5)), "Audio provider Stability AI is not available");
        EXPECT_TRUE (t.server.requests().empty());
    }

    const struct
    {
        int status;
        std::string body;
        std::string failure;
    } rows[] = {
        { 400, R"({"detail":"prompt flagged"})", "Audio generation failed: prompt flagged" },
        { 400, R"({"detail":["x"]})", "Audio generation failed: Bad request" },
        { 400, "nope", "Audio generation failed: Bad request" },
        { 401, "", "Invalid API key. Please check your configuration." },
        { 429, R"({"detail":"slow down"})", "Rate limit exceeded. Please try again later." },
        { 500, "", "Network error: HTTP 500" },
    };
    for (const auto& row : rows)
    {
        TextToAudio t;
        t.server.reply ("POST", stabilityPath, { row.status, row.body });
        EXPECT_EQ (failure (t.service.generateAudio ("waves", 5)), row.failure) << row.status << " " << row.body;
    }
}

TEST (AssistantAudioProviders, TheRegistryHoldsTheBackendTheTextToAudioAndTheComposeProviders)
{
    MapEnvironment environment;
    environment.set ("STABILITY_API_KEY", stabilityKey);
    InMemorySecretStore keychain;
    InMemorySettingsStore store;
    EnvUserDefaults settings { store, "api.example.org" };
    APIKeys keys { environment, keychain, settings };
    test::FakeHttpServer server;
    server.reply ("POST", generatePath, { 200, "audio", "audio/mpeg" });
    server.reply ("POST", stabilityPath, { 200, "audio", "audio/mpeg" });
    ProviderHosts hosts;
    hosts.set (ProviderKey::stability, server.baseURL());

    std::optional<std::string> signedIn;
    BackendAccess backend;
    backend.baseURL = server.baseURL();
    backend.accessToken = [&signedIn] { return signedIn; };
    const auto made = makeAssistantProviders (keys, hosts, CurlHttpClient::shared(), backend);
    std::vector<std::string> names;
    for (const auto& provider : made.audio)
        names.push_back (provider->name());
    EXPECT_EQ (names, (std::vector<std::string> { "ZorviGenerate", "Stability AI", "ElevenLabs" }));
    EXPECT_FALSE (made.audio[0]->isAvailable()) << "nobody signed in";
    EXPECT_TRUE (made.audio[1]->isAvailable());
    signedIn = token;
    EXPECT_TRUE (made.audio[0]->isAvailable()) << "availability is asked at each read";
    EXPECT_TRUE (std::holds_alternative<AudioGenerationResult> (made.audio[0]->generateAudio ("beat", {})));
    EXPECT_TRUE (std::holds_alternative<AudioGenerationResult> (made.audio[1]->generateAudio ("beat", {})));
    const auto requests = server.requests();
    ASSERT_EQ (requests.size(), 2u);
    EXPECT_EQ (requests[0].path, generatePath);
    EXPECT_EQ (requests[1].path, stabilityPath);

    backend.offered = false;
    EXPECT_EQ (makeAssistantProviders (keys, hosts, CurlHttpClient::shared(), backend).audio.size(), 2u) << "no backend, no backend generation";
}
