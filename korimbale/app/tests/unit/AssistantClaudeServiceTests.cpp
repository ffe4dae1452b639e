#include "Assistant/ClaudeService.h"
#include "support/FakeHttpServer.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace korimbale;
using namespace std::chrono_literals;

namespace
{
const std::string key = "sk-ant-test-0123456789SECRET";

const char* const okBody = R"({"id":"m1","type":"message","role":"assistant","content":[{"type":"text","text":"First"},{"type":"text","text":"Second"}],
    "model":"claude-reply-model","stop_reason":null,"usage":{"input_tokens":3,"output_tokens":5}})";

struct Fixture
{
    test::FakeHttpServer server;
    std::string configured = key;
    ClaudeService service { [this] { return configured; }, server.baseURL() + ClaudeService::path, CurlHttpClient::shared(), 2s };

    AIResult ask (const AIOptions& options = {}, const std::string& prompt = "Make it louder ")
    {
        return service.processPrompt (
            prompt, [] { return std::string ("CONTEXT PROMPT"); }, options);
    }
};

void expectNoKeyIn (const test::LogCapture& log)
{
    for (const auto& line : log.lines())
    {
        EXPECT_EQ (line.find ("SECRET"), std::string::npos) << line;
        EXPECT_EQ (line.find ("sk-ant-"), std::string::npos) << line;
    }
}
} // namespace

TEST (AssistantClaudeService, SendsOneUserTurnWithTheKeyInItsHeader)
{
    Fixture f;
    f.server.reply ("POST", "/v1/messages", { 200, okBody });
    test::LogCapture log;

    const auto result = f.ask();
    ASSERT_TRUE (std::holds_alternative<AIResponse> (result));
    const auto& reply = std::get<AIResponse> (result);
    EXPECT_EQ (reply.message, "First");
    EXPECT_EQ (reply.provider, "claude");
    EXPECT_EQ (reply.model, "claude-reply-model");
    EXPECT_EQ (reply.confidence, 1.0);
    EXPECT_TRUE (reply.actions.empty());
    EXPECT_GE (reply.processingTime, 0.0);

    const auto requests = f.server.requests();
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].method, "POST");
    EXPECT_EQ (requests[0].target, "/v1/messages");
    EXPECT_EQ (requests[0].header ("x-api-key"), key);
    EXPECT_EQ (requests[0].header ("anthropic-version"), "2023-06-01");
    EXPECT_EQ (requests[0].header ("Content-Type"), "application/json");
    const auto body = json::Json::parse (requests[0].body);
    EXPECT_EQ (body, json::Json::parse (R"({"model":"claude-3-haiku-20240307","max_tokens":4096,"system":"CONTEXT PROMPT",
        "messages":[{"role":"user","content":"CONTEXT PROMPT\n\nUser request: Make it louder "}]})"));

    expectNoKeyIn (log);
    EXPECT_TRUE (log.contains ("Claude Request Headers: "));
    EXPECT_TRUE (log.contains ("x-api-key: <redacted>"));
    EXPECT_FALSE (log.contains ("Make it louder"));
}

TEST (AssistantClaudeService, OptionsOverrideModelTokensAndSystemPrompt)
{
    Fixture f;
    f.server.reply ("POST", "/v1/messages", { 200, okBody });
    AIOptions options;
    options.model = "claude-other";
    options.maxTokens = 100;
    options.systemPrompt = "OWN";
    options.temperature = 0.3;
    bool contextBuilt = false;
    (void) f.service.processPrompt (
        "p", [&] { contextBuilt = true; return std::string ("CONTEXT"); }, options);

    EXPECT_FALSE (contextBuilt);
    const auto body = json::Json::parse (f.server.requests().at (0).body);
    EXPECT_EQ (body, json::Json::parse (R"({"model":"claude-other","max_tokens":100,"system":"OWN","messages":[{"role":"user","content":"OWN\n\nUser request: p"}]})"));
}

TEST (AssistantClaudeService, RepliesAndStatusesMapToTheAssistantsErrors)
{
    struct Row
    {
        int status;
        std::string body;
        std::optional<std::string> message; // a reply with this text
        std::optional<std::string> error;   // else this error text
    };
    const Row rows[] = {
        { 200, R"({"id":"m","type":"message","role":"assistant","content":[],"model":"x","usage":{"input_tokens":1,"output_tokens":0}})", "No response generated", {} },
        { 200, R"({"id":"m","type":"message","role":"assistant","content":[{"type":"text"}],"model":"x","usage":{"input_tokens":1,"output_tokens":0}})", {}, "Network error: " },
        { 200, R"({"id":"m","type":"message","role":"assistant","content":[{"type":"text","text":"a"}],"model":"x"})", {}, "Network error: " },
        { 200, R"({"id":"m","type":"message","role":"assistant","content":[{"type":"text","text":"a"}],"usage":{"input_tokens":1,"output_tokens":0}})", {}, "Network error: " },
        { 200, "<html>", {}, "Network error: " },
        { 400, R"({"type":"error","error":{"type":"invalid_request_error","message":"max_tokens too large"}})", {}, "Invalid response from AI: max_tokens too large" },
        { 400, "<html>Bad</html>", {}, "Invalid response from AI: Bad request" },
        { 400, "", {}, "Invalid response from AI: Bad request" },
        { 401, R"({"error":{"type":"x","message":"whatever"}})", {}, "Claude at {host} did not accept the key (HTTP 401): check the Claude key in Settings \xE2\x80\xBA Account." },
        { 429, "{}", {}, "Rate limit exceeded. Please try again later." },
        { 500, "{}", {}, "Claude at {host} answered with a server error (HTTP 500): try again in a moment; if it goes on, check the Claude host in Settings \xE2\x80\xBA Account." },
        { 201, okBody, {}, "Network error: HTTP 201" },
    };
    for (const auto& row : rows)
    {
        Fixture f;
        f.server.reply ("POST", "/v1/messages", { row.status, row.body });
        const auto result = f.ask();
        if (row.message)
        {
            ASSERT_TRUE (std::holds_alternative<AIResponse> (result)) << row.body;
            EXPECT_EQ (std::get<AIResponse> (result).message, *row.message);
        }
        else
        {
            ASSERT_TRUE (std::holds_alternative<AIError> (result)) << row.status << " " << row.body;
            const auto text = std::get<AIError> (result).description();
            EXPECT_EQ (text.rfind (juce::String (*row.error).replace ("{host}", f.server.baseURL()).toStdString(), 0), 0u) << text;
            EXPECT_EQ (text.find ("SECRET"), std::string::npos);
        }
    }
}

TEST (AssistantClaudeService, AKeyWithoutThePrefixSendsNothingAndTransferFailuresAreNetworkErrors)
{
    for (const auto* configured : { "", "AIzaSomeOtherProvidersKey", "sk-proj-x" })
    {
        Fixture f;
        f.configured = configured;
        EXPECT_FALSE (f.service.isAvailable());
        const auto result = f.ask();
        ASSERT_TRUE (std::holds_alternative<AIError> (result));
        EXPECT_EQ (std::get<AIError> (result), AIError::providerUnavailable ("Claude"));
        EXPECT_TRUE (f.server.requests().empty());
    }

    Fixture slow;
    slow.server.reply ("POST", "/v1/messages", { 200, okBody, "application/json", 1500ms });
    ClaudeService impatient ([] { return key; }, slow.server.baseURL() + ClaudeService::path, CurlHttpClient::shared(), 50ms);
    test::LogCapture log;
    const auto timedOut = impatient.processPrompt ("p", {}, {});
    ASSERT_TRUE (std::holds_alternative<AIError> (timedOut));
    EXPECT_EQ (std::get<AIError> (timedOut).kind(), AIError::Kind::networkError);
    expectNoKeyIn (log);

    ClaudeService nowhere ([] { return key; }, "no url at all", CurlHttpClient::shared());
    EXPECT_EQ (std::get<AIError> (nowhere.processPrompt ("p", {}, {})).description(), "Network error: Invalid URL");
}
