// What a server says when it refuses reaches the person, the agent and the
// log cut short: every client that turns an error body into text, against a
// server of the test's own on 127.0.0.1 that answers with a detail of a
// megabyte.
#include "Assistant/AgentProtocol.h"
#include "Assistant/ClaudeService.h"
#include "Assistant/ElevenLabsAudioService.h"
#include "Assistant/GeminiService.h"
#include "Assistant/OpenAIService.h"
#include "Assistant/StabilityAudioService.h"
#include "Assistant/ZorviChatService.h"
#include "Assistant/ZorviGenerateAudioService.h"
#include "Services/AuthenticationService.h"
#include "Services/StemSplitService.h"
#include "Utils/Reactive/ManualScheduler.h"
#include "Utils/ServerText.h"
#include "Utils/Utf8.h"
#include "support/FakeHttpServer.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>

using namespace korimbale;

namespace
{
/** A megabyte of text a server might send as an error's detail: a marker,
    then characters of two bytes each, so that a cut at a byte count would
    split one. */
const std::string marker = "Refused-because ";
std::string hugeDetail()
{
    std::string text = marker;
    while (text.size() < (std::size_t (1) << 20))
        text += "\xC3\xA9"; // é
    return text;
}

std::string quoted (const std::string& text)
{
    return json::write (json::Json (text));
}

std::string failureText (const AudioResult& result)
{
    const auto* failed = std::get_if<AudioGenerationError> (&result);
    return failed != nullptr ? failed->description() : std::string ("(no failure)");
}

std::string failureText (const AIResult& result)
{
    const auto* failed = std::get_if<AIError> (&result);
    return failed != nullptr ? failed->description() : std::string ("(no failure)");
}

/** The client's text of the refusal, and how much of the detail it kept. */
void expectCut (const std::string& text, const std::string& fullText)
{
    EXPECT_NE (text.find (marker), std::string::npos) << "the detail's start is kept";
    EXPECT_NE (text.find ("\xE2\x80\xA6 (cut from "), std::string::npos) << "and it says it was cut";
    EXPECT_TRUE (isWellFormedUtf8 (text)) << "cut between characters, never inside one";
    EXPECT_LT (text.size(), 1500u);
    EXPECT_LT (text.size(), fullText.size());
}
} // namespace

TEST (ServerErrorTexts, EveryClientCutsWhatTheServerSaysBeforeItReachesThePersonTheAgentOrTheLog)
{
    const auto detail = hugeDetail();
    test::FakeHttpServer server;
    ManualScheduler queue;
    const auto key = [] (std::string k) { return [k] { return k; }; };
    const auto signedIn = [] { return std::optional<std::string> ("token-0123"); };

    struct Row
    {
        const char* client;
        const char* method;
        std::string path;
        int status;
        std::string body;
        std::string contentType;
        /** Runs the client once; the text it ends with. */
        std::function<std::string()> run;
    };
    const std::vector<Row> rows {
        { "text to audio, a 400's detail", "POST", "/stability", 400, R"({"detail":)" + quoted (detail) + "}", "application/json", [&] {
             StabilityAudioService s (key ("sk-0123"), server.baseURL() + "/stability", CurlHttpClient::shared());
             return failureText (s.generateAudio ("drums", 5));
         } },
        { "backend generation, a 400's plain body", "POST", "/generate", 400, detail, "text/plain", [&] {
             ZorviGenerateAudioService s (server.baseURL() + "/generate", signedIn, CurlHttpClient::shared());
             return failureText (s.generateAudio ("drums", 5));
         } },
        { "backend generation, a 400's error list", "POST", "/generate", 400, R"({"detail":{"errors":[)" + quoted (detail) + "]}}", "application/json", [&] {
             ZorviGenerateAudioService s (server.baseURL() + "/generate", signedIn, CurlHttpClient::shared());
             return failureText (s.generateAudio ("drums", 5));
         } },
        { "backend generation, a 500's error list", "POST", "/generate", 500, R"({"detail":{"errors":["first",)" + quoted (detail) + "]}}", "application/json", [&] {
             ZorviGenerateAudioService s (server.baseURL() + "/generate", signedIn, CurlHttpClient::shared());
             return failureText (s.generateAudio ("drums", 5));
         } },
        { "backend generation, a 502's plain body", "POST", "/generate", 502, detail, "text/html", [&] {
             ZorviGenerateAudioService s (server.baseURL() + "/generate", signedIn, CurlHttpClient::shared());
             return failureText (s.generateSoloInstrument ("drums", { "dry" }, {}, 5));
         } },
        { "music compose, a 400's error list", "POST", "/compose", 400, R"({"detail":{"errors":[)" + quoted (detail) + "]}}", "application/json", [&] {
             ElevenLabsAudioService s (key ("el-0123"), server.baseURL() + "/compose", CurlHttpClient::shared());
             return failureText (s.generateAudio ("drums", 5));
         } },
        { "chat completions, a 400's message", "POST", "/openai", 400, R"({"error":{"message":)" + quoted (detail) + R"(,"type":"invalid_request_error"}})", "application/json", [&] {
             OpenAIService s (key ("sk-0123"), server.baseURL() + "/openai", CurlHttpClient::shared());
             return failureText (s.processPrompt ("hello", {}, {}));
         } },
        { "messages, a 400's message", "POST", "/claude", 400, R"({"type":"error","error":{"type":"invalid_request_error","message":)" + quoted (detail) + "}}", "application/json", [&] {
             ClaudeService s (key ("sk-ant-0123"), server.baseURL() + "/claude", CurlHttpClient::shared());
             return failureText (s.processPrompt ("hello", {}, {}));
         } },
        { "generate content, a 400's message", "POST", "/gemini", 400, R"({"error":{"code":400,"message":)" + quoted (detail) + "}}", "application/json", [&] {
             GeminiService s (key ("AIza0123"), server.baseURL() + "/gemini", CurlHttpClient::shared());
             return failureText (s.processPrompt ("hello", {}, {}));
         } },
        { "generate content, a 503's message", "POST", "/gemini", 503, R"({"error":{"code":503,"message":)" + quoted (detail) + "}}", "application/json", [&] {
             GeminiService s (key ("AIza0123"), server.baseURL() + "/gemini", CurlHttpClient::shared());
             return failureText (s.processPrompt ("hello", {}, {}));
         } },
        { "backend chat, a 400's error", "POST", "/chat", 400, R"({"error":)" + quoted (detail) + "}", "application/json", [&] {
             ZorviChatService s (server.baseURL() + "/chat", signedIn, CurlHttpClient::shared());
             return failureText (s.processPrompt ("hello", {}, {}));
         } },
        { "stem split, the upload's refusal", "POST", "/upload/audio/", 500, detail, "text/plain", [&] {
             StemSplitService s (
                 { server.baseURL() + "/upload/audio/", server.baseURL() + "/stem-split" },
                 [] { return std::optional<StemSplitService::Credentials> ({ "token-0123", "user-1" }); }, CurlHttpClient::shared(), queue);
             const auto song = juce::File::createTempFile (".wav");
             EXPECT_TRUE (song.replaceWithText ("RIFF"));
             const auto result = s.splitStems (song, std::nullopt, s.currentCredentials());
             song.deleteFile();
             const auto* failed = std::get_if<StemSplitError> (&result);
             return failed != nullptr ? failed->description() : std::string ("(no failure)");
         } },
        // The agent's socket: its error frame, as the conversation shows it.
        { "the agent, an error frame", "", "", 0, {}, {}, [&] {
             const auto frame = agent::parseServerFrame ({ R"({"type":"error","data":{"code":"BAD","message":)" + quoted (detail) + "}}" });
             EXPECT_TRUE (frame.has_value() && std::holds_alternative<agent::ErrorFrame> (*frame));
             return frame && std::holds_alternative<agent::ErrorFrame> (*frame) ? agent::errorForErrorFrame (std::get<agent::ErrorFrame> (*frame)).description()
                                                                                : std::string ("(no frame)");
         } },
        // The identity provider's words come back in the sign-in's redirect.
        { "sign-in, the identity provider's error description", "", "", 0, {}, {}, [&] {
             AppProperties properties { json::Json { { "Auth0Domain", "login.example.org" }, { "Auth0ClientId", "client-123" } } };
             OAuthCredentials credentials { properties };
             InMemorySecretStore keychain;
             AuthenticationService auth (credentials, AuthenticationService::Endpoints::forTenant (server.baseURL()), CurlHttpClient::shared(), keychain, "s",
                                         queue, [] (Task task) { task(); });
             const auto url = auth.getAuthorizationURL().url.value_or ("");
             const auto from = url.find ("state=") + 6;
             const auto state = url.substr (from, url.find ('&', from) - from);
             std::optional<juce::Result> outcome;
             auth.handleCallback ("korimbale://oauth/callback?state=" + state + "&error=access_denied&error_description="
                                      + percentEncode (detail),
                                  [&] (juce::Result r) { outcome = r; });
             queue.runPending();
             queue.runPending();
             EXPECT_EQ (auth.errorMessage.get().value_or (""), outcome ? outcome->getErrorMessage().toStdString() : "");
             return outcome ? outcome->getErrorMessage().toStdString() : std::string ("(no outcome)");
         } },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.client);
        if (row.status != 0)
            server.reply (row.method, row.path, { row.status, row.body, row.contentType });
        test::LogCapture log;
        const auto text = row.run();
        expectCut (text, row.body.empty() ? detail : row.body);
        for (const auto& line : log.lines())
        {
            EXPECT_LT (line.size(), 2000u) << line.substr (0, 200);
            EXPECT_TRUE (isWellFormedUtf8 (line)) << line.substr (0, 200);
        }
    }
}

TEST (ServerErrorTexts, ATextIsCutBetweenCharactersAndSaysSo)
{
    const struct
    {
        const char* what;
        std::string text;
        std::size_t most;
        std::string expected;
    } rows[] = {
        { "short enough", "Bad prompt", 300, "Bad prompt" },
        { "exactly the limit", "abc", 3, "abc" },
        { "one past it", "abcd", 3, "abc\xE2\x80\xA6 (cut from 4 bytes)" },
        { "two-byte characters", "\xC3\xA9\xC3\xA9\xC3\xA9", 2, "\xC3\xA9\xC3\xA9\xE2\x80\xA6 (cut from 6 bytes)" },
        { "a four-byte character at the cut", "a\xF0\x9F\x8E\xB9z", 2, "a\xF0\x9F\x8E\xB9\xE2\x80\xA6 (cut from 6 bytes)" },
        { "bytes that are no UTF-8", "a\xFF\xC3", 300, "a\xEF\xBF\xBD\xEF\xBF\xBD" },
        { "a sequence cut short by the end", "ab\xE2\x80", 300, "ab\xEF\xBF\xBD\xEF\xBF\xBD" },
        { "empty", "", 300, "" },
    };
    for (const auto& row : rows)
    {
        EXPECT_EQ (boundedServerText (row.text, row.most), row.expected) << row.what;
        EXPECT_TRUE (isWellFormedUtf8 (boundedServerText (row.text, row.most))) << row.what;
    }
    EXPECT_EQ (boundedServerText (std::string (5000, 'x')).size(), maximumServerTextCharacters + std::string ("\xE2\x80\xA6 (cut from 5000 bytes)").size());
}

TEST (ServerErrorTexts, AnErrorBodyTooDeepOrTooLargeIsReadAsNoErrorObject)
{
    EXPECT_TRUE (errorBodyDocument (R"({"detail":{"errors":["a","b"]}})").has_value());
    EXPECT_FALSE (errorBodyDocument (std::string (10000, '[') + std::string (10000, ']')).has_value());
    std::string flat = "[";
    for (int i = 0; i < 5000; ++i)
        flat += (i > 0 ? ",0" : "0");
    EXPECT_FALSE (errorBodyDocument (flat + "]").has_value());
    // The body's text is what the person is told then, cut short.
    const auto error = ZorviGenerateAudioService::errorForStatus (400, std::string (20000, '[') + std::string (20000, ']'));
    EXPECT_EQ (error.description().rfind ("Audio generation failed: [[[[", 0), 0u) << error.description().substr (0, 80);
    EXPECT_LT (error.description().size(), 400u);
}
