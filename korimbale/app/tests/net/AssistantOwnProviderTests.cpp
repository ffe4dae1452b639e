// The assistant with a person's own key and host, through the real provider
// clients and the settings page's own functions, against recording servers
// on 127.0.0.1: what is saved reaches the very next request of the same
// running service, and the failures a person can mend are told as one
// sentence naming the provider, its host and what to check, never the key.
#include "Assistant/ClaudeService.h"
#include "Assistant/GeminiService.h"
#include "Assistant/OpenAIService.h"
#include "Assistant/ProviderSetup.h"
#include "Services/SettingsPages.h"
#include "Utils/Reactive/ManualScheduler.h"
#include "support/FakeHttpServer.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace korimbale;
using namespace std::chrono_literals;

namespace
{
const std::string firstKey = "sk-test-first-0123456789SECRET";
const std::string secondKey = "sk-test-second-0123456789SECRET";

const char* const completion = R"({"id":"c1","object":"chat.completion","created":1,"model":"m",
    "choices":[{"index":0,"message":{"role":"assistant","content":"Done."}}],"usage":{"prompt_tokens":1,"completion_tokens":1,"total_tokens":2}})";

void expectNoSecretIn (const std::string& text)
{
    EXPECT_EQ (text.find ("SECRET"), std::string::npos) << text;
}

/** The program's assistant service over its own settings, keyring and environment, without an account service. */
struct OwnProvider
{
    MapEnvironment environment;
    InMemorySecretStore keychain;
    InMemorySettingsStore store;
    EnvUserDefaults settings { store, "own.example" };
    APIKeys keys { environment, keychain, settings };
    ManualScheduler queue;
    std::unique_ptr<AIService> service;

    OwnProvider()
    {
        BackendAccess none;
        none.offered = false;
        service = makeAssistantService (
            keys, ProviderHosts::configured (AppProperties(), settings), CurlHttpClient::shared(), settings, [] { return false; }, queue,
            [] (Task task) { task(); }, std::move (none));
    }

    AIResult ask()
    {
        std::optional<AIResult> answer;
        service->processPrompt (
            "turn up the drums", [] { return std::string ("context"); }, {}, [&] (const AIResult& r) { answer = r; });
        queue.runPending();
        return answer.value_or (AIError::invalidResponse ("no answer"));
    }
};
} // namespace

TEST (AssistantOwnProvider, AKeyAndAHostSavedInSettingsReachTheVeryNextRequest)
{
    test::FakeHttpServer first, second;
    for (auto* server : { &first, &second })
        server->reply ("POST", "/v1/chat/completions", { 200, completion });
    OwnProvider f;
    test::LogCapture log;
    EXPECT_TRUE (f.service->getAvailableProviders().empty());
    EXPECT_EQ (f.service->getProvider ("zorvi chat"), nullptr) << "no backend provider without an account service";

    // The host first, so the key never goes to the vendor's public host from here.
    ASSERT_TRUE (ProviderHostSettings::store (f.settings, ProviderKey::openAI, " " + first.baseURL() + "/ ").wasOk());
    ASSERT_TRUE (ProviderKeySettings::store (f.keys, ProviderKey::openAI, firstKey).wasOk());
    EXPECT_EQ (f.service->getAvailableProviders(), (std::vector<std::string> { "openai" }));
    ASSERT_TRUE (std::holds_alternative<AIResponse> (f.ask()));
    ASSERT_EQ (first.requests().size(), 1u);
    EXPECT_EQ (first.requests()[0].target, "/v1/chat/completions");
    EXPECT_EQ (first.requests()[0].header ("Authorization"), "Bearer " + firstKey);

    // Another key, then another host: the same service sends each at once.
    ASSERT_TRUE (ProviderKeySettings::store (f.keys, ProviderKey::openAI, secondKey).wasOk());
    ASSERT_TRUE (std::holds_alternative<AIResponse> (f.ask()));
    ASSERT_EQ (first.requests().size(), 2u);
    EXPECT_EQ (first.requests()[1].header ("Authorization"), "Bearer " + secondKey);
    ASSERT_TRUE (ProviderHostSettings::store (f.settings, ProviderKey::openAI, second.baseURL()).wasOk());
    ASSERT_TRUE (std::holds_alternative<AIResponse> (f.ask()));
    EXPECT_EQ (first.requests().size(), 2u);
    ASSERT_EQ (second.requests().size(), 1u);
    EXPECT_EQ (second.requests()[0].header ("Authorization"), "Bearer " + secondKey);

    // The key removed: nothing is sent, and the provider is no longer offered.
    ASSERT_TRUE (ProviderKeySettings::remove (f.keys, ProviderKey::openAI).wasOk());
    EXPECT_TRUE (f.service->getAvailableProviders().empty());
    EXPECT_EQ (f.ask(), AIResult (AIError::providerUnavailable ("openai")));
    EXPECT_EQ (second.requests().size(), 1u);

    // The host reset goes back to the vendor's public one (asked for, not sent to).
    ASSERT_TRUE (ProviderHostSettings::store (f.settings, ProviderKey::openAI, "").wasOk());
    const auto rows = ProviderHostSettings::rows (ProviderHosts::configured (AppProperties(), f.settings), f.settings);
    ASSERT_EQ (rows.size(), 5u);
    EXPECT_EQ (rows[0].host, "https://api.openai.com");
    EXPECT_EQ (rows[0].status, "The public host");
    EXPECT_EQ (rows[1].host, "https://api.anthropic.com");
    EXPECT_EQ (rows[2].host, "https://generativelanguage.googleapis.com");
    for (const auto& line : log.lines())
        expectNoSecretIn (line);
}

TEST (AssistantOwnProvider, AKeyInTheEnvironmentWinsAndTheRowSaysSo)
{
    test::FakeHttpServer server;
    server.reply ("POST", "/v1/chat/completions", { 200, completion });
    OwnProvider f;
    f.environment.set ("OPENAI_API_KEY", firstKey);
    ASSERT_TRUE (ProviderHostSettings::store (f.settings, ProviderKey::openAI, server.baseURL()).wasOk());
    ASSERT_TRUE (ProviderKeySettings::store (f.keys, ProviderKey::openAI, secondKey).wasOk());
    ASSERT_TRUE (std::holds_alternative<AIResponse> (f.ask()));
    EXPECT_EQ (server.requests().at (0).header ("Authorization"), "Bearer " + firstKey);
    EXPECT_EQ (ProviderKeySettings::rows (f.environment, f.keys)[0].status, "Set by OPENAI_API_KEY, which wins over a key saved here");
}

TEST (AssistantOwnProvider, FailuresAPersonCanMendAreOneSentenceWithTheProviderAndItsHost)
{
    test::FakeHttpServer server;
    const auto host = server.baseURL();
    const std::string account = "Settings \xE2\x80\xBA Account";
    const struct
    {
        const char* provider;
        const char* path;
        int status;
        std::string sentence;
        AIError::Kind kind;
    } rows[] = {
        { "OpenAI", OpenAIService::path, 401, "OpenAI at " + host + " did not accept the key (HTTP 401): check the OpenAI key in " + account + ".",
          AIError::Kind::invalidAPIKey },
        { "OpenAI", OpenAIService::path, 404,
          "OpenAI at " + host + " has no /v1/chat/completions (HTTP 404): check the OpenAI host in " + account
              + "; it takes the server's address alone, without a path.",
          AIError::Kind::networkError },
        { "Claude", ClaudeService::path, 401, "Claude at " + host + " did not accept the key (HTTP 401): check the Claude key in " + account + ".",
          AIError::Kind::invalidAPIKey },
        { "Claude", ClaudeService::path, 403,
          "Claude at " + host + " refused the request (HTTP 403): check that the Claude key in " + account + " may use this service.",
          AIError::Kind::networkError },
        { "Gemini", GeminiService::path, 404,
          "Gemini at " + host + " has no " + GeminiService::path + " (HTTP 404): check the Gemini host in " + account
              + "; it takes the server's address alone, without a path.",
          AIError::Kind::networkError },
        // A failure of the server's own: which provider, at which host, and the server's words when it gave them.
        { "OpenAI", OpenAIService::path, 500,
          "OpenAI at " + host + " answered with a server error (HTTP 500): try again in a moment; if it goes on, check the OpenAI host in " + account + ".",
          AIError::Kind::networkError },
        { "Claude", ClaudeService::path, 500,
          "Claude at " + host + " answered with a server error (HTTP 500): try again in a moment; if it goes on, check the Claude host in " + account + ".",
          AIError::Kind::networkError },
        { "Gemini", GeminiService::path, 503,
          "Gemini at " + host + " answered with a server error (HTTP 503, \xE2\x80\x9Crefused\xE2\x80\x9D): try again in a moment; if it goes on, check the Gemini host in "
              + account + ".",
          AIError::Kind::networkError },
    };
    const auto clientFor = [] (const std::string& provider, const std::string& url, std::chrono::milliseconds timeout) -> std::unique_ptr<AIProvider> {
        if (provider == "Claude")
            return std::make_unique<ClaudeService> ([] { return std::string ("sk-ant-test-0123456789SECRET"); }, url, CurlHttpClient::shared(), timeout);
        if (provider == "Gemini")
            return std::make_unique<GeminiService> ([] { return std::string ("AIzaTEST0123456789abcdefSECRET"); }, url, CurlHttpClient::shared(), timeout);
        return std::make_unique<OpenAIService> ([] { return firstKey; }, url, CurlHttpClient::shared(), timeout);
    };
    test::LogCapture log;
    for (const auto& row : rows)
    {
        server.reply ("POST", row.path, { row.status, R"({"error":{"message":"refused","type":"x","code":1}})" });
        const auto result = clientFor (row.provider, host + row.path, 2s)->processPrompt ("p", {}, {});
        ASSERT_TRUE (std::holds_alternative<AIError> (result)) << row.provider << " " << row.status;
        EXPECT_EQ (std::get<AIError> (result).description(), row.sentence);
        EXPECT_EQ (std::get<AIError> (result).kind(), row.kind) << "the kind stays for whoever branches on it";
    }

    // Nothing listening on this machine: is the server running?
    const auto refused = clientFor ("OpenAI", std::string ("http://127.0.0.1:1") + OpenAIService::path, 2s)->processPrompt ("p", {}, {});
    ASSERT_TRUE (std::holds_alternative<AIError> (refused));
    EXPECT_EQ (std::get<AIError> (refused).description(), "Nothing answered for OpenAI at http://127.0.0.1:1 (the connection was refused): check that the "
                                                          "server runs and the OpenAI host in "
                                                              + account + ".");

    // An answer that does not come in time.
    server.reply ("POST", ClaudeService::path, { 200, "{}", "application/json", 1500ms });
    const auto slow = clientFor ("Claude", host + ClaudeService::path, 300ms)->processPrompt ("p", {}, {});
    ASSERT_TRUE (std::holds_alternative<AIError> (slow));
    EXPECT_EQ (std::get<AIError> (slow).description(),
               "Claude at " + host + " did not answer within 0.3 seconds: check that the server runs and the Claude host in " + account + ".");

    for (const auto& line : log.lines())
        expectNoSecretIn (line);
}
