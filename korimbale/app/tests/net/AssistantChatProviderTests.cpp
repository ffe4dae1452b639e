#include "Assistant/OpenAIService.h"
#include "Assistant/ProviderSetup.h"
#include "Assistant/ZorviChatService.h"
#include "Utils/Reactive/ManualScheduler.h"
#include "support/FakeHttpServer.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace korimbale;
using namespace std::chrono_literals;

namespace
{
const std::string openAIKey = "sk-test-0123456789abcdefSECRET";
const std::string bearer = "backend-access-TOKEN-SECRET";

const char* const completionBody = R"({"id":"c1","object":"chat.completion","created":1700000000,"model":"gpt-reply-model",
    "choices":[{"index":0,"message":{"role":"assistant","content":"First"},"finish_reason":"stop"},
               {"index":1,"message":{"role":"assistant","content":"Second"},"finish_reason":null}],
    "usage":{"prompt_tokens":3,"completion_tokens":5,"total_tokens":8}})";

void expectNoSecretIn (const test::LogCapture& log)
{
    for (const auto& line : log.lines())
    {
        EXPECT_EQ (line.find ("SECRET"), std::string::npos) << line;
        EXPECT_EQ (line.find ("sk-test"), std::string::npos) << line;
    }
}

struct Completions
{
    test::FakeHttpServer server;
    std::string configured = openAIKey;
    OpenAIService service { [this] { return configured; }, server.baseURL() + OpenAIService::path, CurlHttpClient::shared(), 2s };

    AIResult ask (const AIOptions& options = {}, const std::string& prompt = "Make the drums punchier")
    {
        return service.processPrompt (
            prompt, [] { return std::string ("CONTEXT PROMPT"); }, options);
    }
};

struct BackendChat
{
    test::FakeHttpServer server;
    std::optional<std::string> token = bearer;
    ZorviChatService service { server.baseURL() + "/korimbale/chat", [this] { return token; }, CurlHttpClient::shared(), 2s };

    AIResult ask (const AIOptions& options = {}, const std::string& prompt = "Add a bass line")
    {
        return service.processPrompt (
            prompt, [] { return std::string ("CONTEXT PROMPT"); }, options);
    }
};
} // namespace

TEST (AssistantOpenAIService, SendsTheSystemMessageAndThePromptWithTheKeyAsBearer)
{
    Completions f;
    f.server.reply ("POST", "/v1/chat/completions", { 200, completionBody });
    test::LogCapture log;

    const auto result = f.ask();
    ASSERT_TRUE (std::holds_alternative<AIResponse> (result));
    const auto& reply = std::get<AIResponse> (result);
    EXPECT_EQ (reply.message, "First");
    EXPECT_EQ (reply.provider, "openai");
    EXPECT_EQ (reply.model, "gpt-reply-model");
    EXPECT_EQ (reply.confidence, 1.0);
    EXPECT_TRUE (reply.actions.empty());
    EXPECT_TRUE (reply.toolOutputs.empty());
    EXPECT_GE (reply.processingTime, 0.0);

    const auto requests = f.server.requests();
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].method, "POST");
    EXPECT_EQ (requests[0].target, "/v1/chat/completions");
    EXPECT_EQ (requests[0].header ("Authorization"), "Bearer " + openAIKey);
    EXPECT_EQ (requests[0].header ("Content-Type"), "application/json");
    EXPECT_EQ (json::Json::parse (requests[0].body), json::Json::parse (R"({"model":"gpt-4o-mini","temperature":0.7,
        "messages":[{"role":"system","content":"CONTEXT PROMPT"},{"role":"user","content":"Make the drums punchier"}]})"));

    EXPECT_TRUE (log.contains ("OpenAI Request URL: " + f.server.baseURL() + "/v1/chat/completions"));
    EXPECT_TRUE (log.contains ("Authorization: Bearer <redacted>"));
    EXPECT_FALSE (log.contains ("drums punchier")) << "the body is logged by its size only";
    expectNoSecretIn (log);
}

TEST (AssistantOpenAIService, OptionsGiveModelTokensTemperatureAndSystemPrompt)
{
    Completions f;
    f.server.reply ("POST", "/v1/chat/completions", { 200, completionBody });
    AIOptions options;
    options.model = "gpt-other";
    options.maxTokens = 1024;
    options.systemPrompt = "OWN";
    options.temperature = 0.3;
    bool contextBuilt = false;
    (void) f.service.processPrompt (
        "p", [&] { contextBuilt = true; return std::string ("CONTEXT"); }, options);

    EXPECT_FALSE (contextBuilt) << "an own system prompt means the session's is never built";
    const auto body = json::Json::parse (f.server.requests().at (0).body);
    EXPECT_EQ (body, json::Json::parse (R"({"model":"gpt-other","temperature":0.3,"max_tokens":1024,
        "messages":[{"role":"system","content":"OWN"},{"role":"user","content":"p"}]})"));
    EXPECT_EQ (body["messages"].size(), 2u);
    EXPECT_EQ (body["messages"][0]["role"], "system");
    EXPECT_FALSE (json::Json::parse (json::write (OpenAIService::requestBody ("p", "s", {}))).contains ("max_tokens"));
}

TEST (AssistantOpenAIService, RepliesAndStatusesMapToTheAssistantsErrors)
{
    const std::string usage = R"("usage":{"prompt_tokens":1,"completion_tokens":0,"total_tokens":1})";
    const std::string head = R"("id":"c","object":"chat.completion","created":1,"model":"m")";
    struct Row
    {
        int status;
        std::string body;
        std::optional<std::string> message; // a reply with this text
        std::optional<std::string> error;   // else this error text (its start)
    };
    const Row rows[] = {
        { 200, "{" + head + R"(,"choices":[],)" + usage + "}", "No response generated", {} },
        { 200, "{" + head + R"(,"choices":[{"index":0,"message":{"role":"assistant","content":"ok"}}],)" + usage + "}", "ok", {} },
        { 200, "{" + head + R"(,"choices":[{"index":0,"message":{"role":"assistant","content":"ok"},"finish_reason":null}],)" + usage + "}", "ok", {} },
        { 200, "{" + head + R"(,"choices":[{"index":0,"message":{"role":"assistant","content":null}}],)" + usage + "}", {}, "Network error: " },
        { 200, "{" + head + R"(,"choices":[]})", {}, "Network error: " },
        { 200, R"({"object":"chat.completion","created":1,"model":"m","choices":[],)" + usage + "}", {}, "Network error: " },
        { 200, "<html>", {}, "Network error: " },
        { 400, R"({"error":{"message":"max_tokens too large","type":"invalid_request_error","code":null}})", {}, "Invalid response from AI: max_tokens too large" },
        { 400, R"({"error":{"message":"no type here"}})", {}, "Invalid response from AI: Bad request" },
        { 400, "", {}, "Invalid response from AI: Bad request" },
        { 401, R"({"error":{"message":"Incorrect API key provided: sk-test...CRET","type":"x"}})", {}, "OpenAI at {host} did not accept the key (HTTP 401): check the OpenAI key in Settings \xE2\x80\xBA Account." },
        { 429, "Too many requests, not JSON", {}, "Rate limit exceeded. Please try again later." },
        { 403, "{}", {}, "OpenAI at {host} refused the request (HTTP 403): check that the OpenAI key in Settings \xE2\x80\xBA Account may use this service." },
        { 404, "{}", {}, "OpenAI at {host} has no /v1/chat/completions (HTTP 404): check the OpenAI host in Settings \xE2\x80\xBA Account; it takes the server's address alone, without a path." },
        { 500, "{}", {}, "OpenAI at {host} answered with a server error (HTTP 500): try again in a moment; if it goes on, check the OpenAI host in Settings \xE2\x80\xBA Account." },
    };
    for (const auto& row : rows)
    {
        Completions f;
        f.server.reply ("POST", "/v1/chat/completions", { row.status, row.body });
        test::LogCapture log;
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
        }
        if (row.status != 200)
        {
            EXPECT_TRUE (log.contains ("OpenAI HTTP Status: " + std::to_string (row.status)));
            EXPECT_TRUE (log.contains ("OpenAI Error Response: " + std::to_string (row.body.size()) + " bytes"));
            EXPECT_FALSE (log.contains ("Response Headers")) << "the reply's headers are not logged";
            if (! row.body.empty())
            {
                EXPECT_FALSE (log.contains (row.body)) << "an error body is logged by its size only";
            }
        }
        expectNoSecretIn (log);
    }
}

TEST (AssistantOpenAIService, AKeyWithoutThePrefixSendsNothingAndTransferFailuresAreNetworkErrors)
{
    for (const auto* configured : { "", "AIzaSomeOtherProvidersKey", "pk-nothing" })
    {
        Completions f;
        f.configured = configured;
        EXPECT_FALSE (f.service.isAvailable());
        const auto result = f.ask();
        ASSERT_TRUE (std::holds_alternative<AIError> (result));
        EXPECT_EQ (std::get<AIError> (result), AIError::providerUnavailable ("OpenAI"));
        EXPECT_TRUE (f.server.requests().empty());
    }

    Completions slow;
    slow.server.reply ("POST", "/v1/chat/completions", { 200, completionBody, "application/json", 1500ms });
    OpenAIService impatient ([] { return openAIKey; }, slow.server.baseURL() + OpenAIService::path, CurlHttpClient::shared(), 50ms);
    test::LogCapture log;
    const auto timedOut = impatient.processPrompt ("p", {}, {});
    ASSERT_TRUE (std::holds_alternative<AIError> (timedOut));
    EXPECT_EQ (std::get<AIError> (timedOut).kind(), AIError::Kind::networkError);
    expectNoSecretIn (log);

    Completions cancelled;
    cancelled.server.reply ("POST", "/v1/chat/completions", { 200, completionBody, "application/json", 1500ms });
    auto token = std::make_shared<CancellationToken>();
    token->cancel();
    const auto stopped = cancelled.service.processPrompt ("p", {}, {}, token);
    ASSERT_TRUE (std::holds_alternative<AIError> (stopped));
    EXPECT_EQ (std::get<AIError> (stopped).kind(), AIError::Kind::networkError);

    OpenAIService nowhere ([] { return openAIKey; }, "no url at all", CurlHttpClient::shared());
    EXPECT_EQ (std::get<AIError> (nowhere.processPrompt ("p", {}, {})).description(), "Network error: Invalid URL");
}

TEST (AssistantZorviChatService, SendsThePromptModelAndSystemTextWithTheUsersToken)
{
    BackendChat f;
    f.server.reply ("POST", "/korimbale/chat", { 200, R"({"message":"Here is a bass line","model":"reply-model"})" });
    test::LogCapture log;

    EXPECT_TRUE (f.service.isAvailable());
    const auto result = f.ask();
    ASSERT_TRUE (std::holds_alternative<AIResponse> (result));
    const auto& reply = std::get<AIResponse> (result);
    EXPECT_EQ (reply.message, "Here is a bass line");
    EXPECT_EQ (reply.model, "reply-model");
    EXPECT_EQ (reply.provider, "zorvi chat");
    EXPECT_EQ (reply.confidence, 1.0);
    EXPECT_TRUE (reply.actions.empty());

    const auto requests = f.server.requests();
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].method, "POST");
    EXPECT_EQ (requests[0].header ("Authorization"), "Bearer " + bearer);
    EXPECT_EQ (requests[0].header ("Content-Type"), "application/json");
    EXPECT_EQ (json::Json::parse (requests[0].body),
               json::Json::parse (R"({"text":"Add a bass line","modelId":"openai/gpt-5.1","system_prompt":"CONTEXT PROMPT"})"));
    EXPECT_TRUE (log.contains ("Zorvi Chat Model: openai/gpt-5.1"));
    EXPECT_FALSE (log.contains ("bass line")) << "bodies are logged by their size only";
    expectNoSecretIn (log);

    AIOptions options;
    options.model = "anthropic/other";
    options.systemPrompt = "OWN";
    options.temperature = 0.1;
    options.maxTokens = 10;
    f.server.reply ("POST", "/korimbale/chat", { 200, "plain words" });
    const auto second = f.ask (options);
    ASSERT_TRUE (std::holds_alternative<AIResponse> (second));
    EXPECT_EQ (std::get<AIResponse> (second).model, "anthropic/other") << "a reply naming no model names the one asked for";
    EXPECT_EQ (json::Json::parse (f.server.requests().at (1).body),
               json::Json::parse (R"({"text":"Add a bass line","modelId":"anthropic/other","system_prompt":"OWN"})"))
        << "temperature and token limits are not sent";
}

TEST (AssistantZorviChatService, ReadsEveryReplyShapeInOrder)
{
    struct Row
    {
        std::string body;
        std::optional<std::string> text; // none: the parse fails
        std::optional<std::string> model;
    };
    const Row rows[] = {
        { R"({"message":"m","model":"x"})", "m", "x" },
        { R"({"message":"","response":"later"})", "", std::nullopt },
        { R"({"message":{"nested":1},"text":"t","modelId":"id"})", "t", "id" },
        { R"({"response":"r","model":7,"modelId":"id"})", "r", "id" },
        { R"({"data":{"content":"c","model":"inner"},"model":"outer"})", "c", "inner" },
        { R"({"data":{"response":"c"},"model":"outer"})", "c", "outer" },
        { R"({"data":{"text":"only text"}})", R"({"data":{"text":"only text"}})", std::nullopt },
        { R"({"choices":[{"message":{"content":"from choices"}}],"model":"cm"})", "from choices", "cm" },
        { R"({"choices":[]})", R"({"choices":[]})", std::nullopt },
        { "{}", "{}", std::nullopt },
        { "just text", "just text", std::nullopt },
        { "  ", "  ", std::nullopt },
        { "[1,2]", "[1,2]", std::nullopt },
        { "", std::nullopt, std::nullopt },
        { std::string ("\xff\xfe", 2), std::nullopt, std::nullopt },
    };
    for (const auto& row : rows)
    {
        const auto parsed = ZorviChatService::parseResponse (row.body);
        ASSERT_EQ (parsed.has_value(), row.text.has_value()) << row.body;
        if (parsed)
        {
            EXPECT_EQ (parsed->text, *row.text) << row.body;
            EXPECT_EQ (parsed->model, row.model) << row.body;
        }
    }

    BackendChat f;
    f.server.reply ("POST", "/korimbale/chat", { 200, "" });
    EXPECT_EQ (std::get<AIError> (f.ask()).description(), "Invalid response from AI: Unable to parse Zorvi Chat response");
}

TEST (AssistantZorviChatService, StatusesMapToTheAssistantsErrors)
{
    struct Row
    {
        int status;
        std::string body;
        std::string error;
    };
    const Row rows[] = {
        { 400, R"({"error":"prompt too long"})", "Invalid response from AI: prompt too long" },
        { 400, R"({"error":{"code":1},"message":"use message"})", "Invalid response from AI: use message" },
        { 400, "not json", "Invalid response from AI: Bad request" },
        { 401, "{}", AIError::authenticationRequired().description() },
        { 403, "{}", AIError::authenticationRequired().description() },
        { 429, "{}", "Rate limit exceeded. Please try again later." },
        { 500, R"({"token":"backend-access-TOKEN-SECRET"})", "Network error: HTTP 500" },
        { 502, "", "Network error: HTTP 502" },
    };
    for (const auto& row : rows)
    {
        BackendChat f;
        f.server.reply ("POST", "/korimbale/chat", { row.status, row.body });
        test::LogCapture log;
        const auto result = f.ask();
        ASSERT_TRUE (std::holds_alternative<AIError> (result)) << row.status;
        EXPECT_EQ (std::get<AIError> (result).description(), row.error);
        EXPECT_TRUE (log.contains ("Zorvi Chat HTTP Status: " + std::to_string (row.status)));
        expectNoSecretIn (log);
    }
}

TEST (AssistantZorviChatService, WithoutASignedInUserOrASecureURLNothingIsSent)
{
    BackendChat f;
    f.server.reply ("POST", "/korimbale/chat", { 200, R"({"message":"m"})" });
    for (const auto& token : { std::optional<std::string>(), std::optional<std::string> ("") })
    {
        f.token = token;
        EXPECT_FALSE (f.service.isAvailable());
        EXPECT_EQ (std::get<AIError> (f.ask()), AIError::authenticationRequired());
    }
    EXPECT_TRUE (f.server.requests().empty());

    for (const auto* url : { "http://api.example.com/korimbale/chat", "ftp://127.0.0.1/korimbale/chat", "/korimbale/chat", "" })
    {
        test::LogCapture log;
        ZorviChatService plain (
            url, [] { return std::optional<std::string> (bearer); }, CurlHttpClient::shared(), 1s);
        EXPECT_EQ (std::get<AIError> (plain.processPrompt ("p", {}, {})).description(), "Network error: Invalid URL") << url;
        expectNoSecretIn (log);
    }
    EXPECT_TRUE (mayCarryBearer ("https://api.example.com/korimbale/chat"));
    EXPECT_TRUE (mayCarryBearer ("http://localhost:8080/korimbale/chat"));
    EXPECT_TRUE (mayCarryBearer ("http://[::1]:8080/korimbale/chat"));
    EXPECT_FALSE (mayCarryBearer ("http://127.0.0.1.example.com/korimbale/chat"));
    EXPECT_FALSE (mayCarryBearer ("https:///nohost"));

    BackendChat slow;
    slow.server.reply ("POST", "/korimbale/chat", { 200, R"({"message":"m"})", "application/json", 1500ms });
    ZorviChatService impatient (
        slow.server.baseURL() + "/korimbale/chat", [] { return std::optional<std::string> (bearer); }, CurlHttpClient::shared(), 50ms);
    EXPECT_EQ (std::get<AIError> (impatient.processPrompt ("p", {}, {})).kind(), AIError::Kind::networkError);
}

TEST (AssistantChatProviders, TheRegistryHoldsBothUnderTheirKeysAndReachesThemAtTheConfiguredHosts)
{
    test::FakeHttpServer server;
    server.reply ("POST", "/v1/chat/completions", { 200, completionBody });
    server.reply ("POST", "/korimbale/chat", { 200, R"({"message":"from the backend"})" });

    InMemorySettingsStore store;
    EnvUserDefaults settings (store, "test-env");
    InMemorySecretStore secrets;
    MapEnvironment environment;
    environment.set ("OPENAI_API_KEY", openAIKey);
    APIKeys keys (environment, secrets, settings);
    ProviderHosts hosts;
    hosts.set (ProviderKey::openAI, server.baseURL());

    std::optional<std::string> token;
    ManualScheduler queue;
    auto service = makeAssistantService (
        keys, hosts, CurlHttpClient::shared(), settings, [] { return false; }, queue, [] (Task task) { task(); },
        BackendAccess { server.baseURL(), [&token] { return token; } });
    EXPECT_EQ (service->getAvailableProviders(), (std::vector<std::string> { "openai" }));
    ASSERT_NE (service->getProvider ("zorvi chat"), nullptr);
    token = bearer;
    EXPECT_EQ (service->getAvailableProviders(), (std::vector<std::string> { "openai", "zorvi chat" }));

    std::optional<AIResult> answer;
    service->processPrompt (
        "Hello", [] { return std::string ("context"); }, {}, [&] (const AIResult& r) { answer = r; });
    queue.runPending();
    ASSERT_TRUE (answer && std::holds_alternative<AIResponse> (*answer)) << "the default provider is the chat-completions one";
    EXPECT_EQ (std::get<AIResponse> (*answer).message, "First");

    ASSERT_FALSE (service->setPrimaryProvider ("zorvi chat").has_value());
    answer.reset();
    service->processPrompt (
        "Hello", [] { return std::string ("context"); }, {}, [&] (const AIResult& r) { answer = r; });
    queue.runPending();
    ASSERT_TRUE (answer && std::holds_alternative<AIResponse> (*answer));
    EXPECT_EQ (std::get<AIResponse> (*answer).message, "from the backend");
    EXPECT_EQ (service->currentProvider.get(), "zorvi chat");
    const auto requests = server.requests();
    ASSERT_EQ (requests.size(), 2u);
    EXPECT_EQ (requests[1].header ("Authorization"), "Bearer " + bearer);
}
