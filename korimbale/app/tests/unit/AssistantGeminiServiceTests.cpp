#include "Assistant/GeminiService.h"
#include "support/FakeHttpServer.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace korimbale;
using namespace std::chrono_literals;

namespace
{
const std::string key = "AIzaTest&key#with=SECRET";
const std::string endpoint = "/v1beta/models/gemini-2.5-flash:generateContent";

struct Fixture
{
    test::FakeHttpServer server;
    std::string configured = key;
    GeminiService service { [this] { return configured; }, server.baseURL() + GeminiService::path, CurlHttpClient::shared(), 2s };

    AIResult ask (const AIOptions& options = {})
    {
        return service.processPrompt (
            "Add reverb", [] { return std::string ("SYS"); }, options);
    }
};
} // namespace

TEST (AssistantGeminiService, TheKeyTravelsInItsHeaderAndNeverInTheURLOrALog)
{
    Fixture f;
    f.server.reply ("POST", endpoint, { 200, R"({"candidates":[{"content":{"parts":[{"text":"One"},{"text":"Two"}]}},{"content":{"parts":[{"text":"Other"}]}}]})" });
    test::LogCapture log;
    AIOptions options;
    options.temperature = 0.3;
    options.model = "gemini-pro";
    const auto result = f.ask (options);

    ASSERT_TRUE (std::holds_alternative<AIResponse> (result));
    const auto& reply = std::get<AIResponse> (result);
    EXPECT_EQ (reply.message, "One");
    EXPECT_EQ (reply.provider, "gemini");
    EXPECT_EQ (reply.model, "gemini-2.5-flash");
    EXPECT_EQ (reply.confidence, 1.0);

    const auto requests = f.server.requests();
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].target, endpoint);
    EXPECT_TRUE (requests[0].query.empty());
    EXPECT_EQ (requests[0].header ("x-goog-api-key"), key);
    EXPECT_EQ (json::Json::parse (requests[0].body),
               json::Json::parse (R"({"contents":[{"parts":[{"text":"SYS\n\nUser request: Add reverb"}]}],"generationConfig":{"temperature":0.3,"maxOutputTokens":4096}})"));
    for (const auto& line : log.lines())
        EXPECT_EQ (line.find ("SECRET"), std::string::npos) << line;
    EXPECT_FALSE (log.contains ("Add reverb"));
}

TEST (AssistantGeminiService, RepliesAndStatusesMapToTheAssistantsErrors)
{
    const std::string errorObject = R"({"error":{"code":7,"message":"M"}})";
    struct Row
    {
        int status;
        std::string body;
        std::string expected; // a reply's message, or "!" + the error text
    };
    const Row rows[] = {
        { 200, R"({"candidates":[]})", "No response generated" },
        { 200, R"({"candidates":[{"content":{"parts":[]}}]})", "No response generated" },
        { 200, R"({})", "!Network error: The data couldn't be read because it is missing or has the wrong format (GeminiResponse.candidates)." },
        { 200, R"({"candidates":[{}]})", "!Network error: The data couldn't be read because it is missing or has the wrong format (candidate.content)." },
        { 200, R"({"candidates":[{"content":{"parts":[{"x":1}]}}]})", "!Network error: The data couldn't be read because it is missing or has the wrong format (part.text)." },
        { 400, errorObject, "!Invalid response from AI: M" },
        { 400, R"({"error":{"message":"M"}})", "!Invalid response from AI: Bad request" },
        { 401, errorObject, "!Gemini at {host} did not accept the key (HTTP 401): check the Gemini key in Settings \xE2\x80\xBA Account." },
        { 429, "", "!Rate limit exceeded. Please try again later." },
        { 503, errorObject, "!Gemini at {host} answered with a server error (HTTP 503, \xE2\x80\x9CM\xE2\x80\x9D): try again in a moment; if it goes on, check the Gemini host in Settings \xE2\x80\xBA Account." },
        { 503, "busy", "!Gemini at {host} answered with a server error (HTTP 503): try again in a moment; if it goes on, check the Gemini host in Settings \xE2\x80\xBA Account." },
        { 502, errorObject, "!Gemini at {host} answered with a server error (HTTP 502, \xE2\x80\x9CM\xE2\x80\x9D): try again in a moment; if it goes on, check the Gemini host in Settings \xE2\x80\xBA Account." },
        { 500, "", "!Gemini at {host} answered with a server error (HTTP 500): try again in a moment; if it goes on, check the Gemini host in Settings \xE2\x80\xBA Account." },
        { 404, errorObject, "!Gemini at {host} has no " + std::string (endpoint) + " (HTTP 404): check the Gemini host in Settings \xE2\x80\xBA Account; it takes the server's address alone, without a path." },
        { 404, "<html>", "!Gemini at {host} has no " + std::string (endpoint) + " (HTTP 404): check the Gemini host in Settings \xE2\x80\xBA Account; it takes the server's address alone, without a path." },
        { 403, errorObject, "!Gemini at {host} refused the request (HTTP 403): check that the Gemini key in Settings \xE2\x80\xBA Account may use this service." },
    };
    for (const auto& row : rows)
    {
        Fixture f;
        f.server.reply ("POST", endpoint, { row.status, row.body });
        test::LogCapture log;
        const auto result = f.ask();
        if (row.expected.front() != '!')
        {
            ASSERT_TRUE (std::holds_alternative<AIResponse> (result)) << row.body;
            EXPECT_EQ (std::get<AIResponse> (result).message, row.expected);
            continue;
        }
        ASSERT_TRUE (std::holds_alternative<AIError> (result)) << row.status << " " << row.body;
        EXPECT_EQ (std::get<AIError> (result).description(), juce::String (row.expected.substr (1)).replace ("{host}", f.server.baseURL()).toStdString());
        const bool statusLogged = log.contains ("Gemini HTTP Status: " + std::to_string (row.status));
        EXPECT_EQ (statusLogged, row.status != 200);
    }
}

TEST (AssistantGeminiService, AKeyWithoutThePrefixSendsNothing)
{
    for (const auto* configured : { "", "sk-ant-x", " AIza" })
    {
        Fixture f;
        f.configured = configured;
        EXPECT_FALSE (f.service.isAvailable());
        EXPECT_EQ (std::get<AIError> (f.ask()), AIError::providerUnavailable ("Gemini"));
        EXPECT_TRUE (f.server.requests().empty());
    }
}
