#include "Assistant/ElevenLabsAudioService.h"
#include "Assistant/ProviderSetup.h"
#include "Utils/Reactive/ManualScheduler.h"
#include "support/FakeHttpServer.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace korimbale;

namespace
{
const std::string claudeKey = "sk-ant-test-0123456789SECRET";
const std::string geminiKey = "AIzaTEST0123456789abcdefSECRET";
const std::string elevenKey = "eleven-0123456789-SECRET";

struct Keys
{
    MapEnvironment environment;
    InMemorySecretStore keychain;
    InMemorySettingsStore store;
    EnvUserDefaults settings { store, "api.example.org" };
    APIKeys keys { environment, keychain, settings };
};

void expectNoSecretIn (const std::vector<std::string>& lines)
{
    for (const auto& line : lines)
        EXPECT_EQ (line.find ("SECRET"), std::string::npos) << line;
}
} // namespace

TEST (AssistantProviderSetup, OnlyAnHttpsHostOrThisMachinesHttpIsTakenForSendingKeys)
{
    const struct
    {
        const char* configured;
        std::optional<std::string> accepted;
    } cases[] = {
        { "https://api.example.com", "https://api.example.com" },
        { "https://api.example.com/", "https://api.example.com" },
        { "https://api.example.com:8443", "https://api.example.com:8443" },
        { "http://127.0.0.1:5000", "http://127.0.0.1:5000" },
        { "http://localhost:8080/", "http://localhost:8080" },
        { "http://[::1]:9000", "http://[::1]:9000" },
        { "http://api.example.com", std::nullopt }, // a key in the clear over the network
        { "ftp://api.example.com", std::nullopt },
        { "api.example.com", std::nullopt },
        { "https://user:pw@api.example.com", std::nullopt },
        { "https://api.example.com/v1", std::nullopt }, // the path is the client's
        { "https://api.example.com?key=x", std::nullopt },
        { "https://api.example.com#x", std::nullopt },
        { "https://api example.com", std::nullopt },
        { "https://", std::nullopt },
        { "https://.example.com", std::nullopt },
        { "https://api.example.com:0", std::nullopt },
        { "https://api.example.com:99999", std::nullopt },
        { "https://api.example.com:80a", std::nullopt },
        { "https://api.example.com\n", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ (acceptedProviderHost (c.configured), c.accepted) << c.configured;

    test::LogCapture log;
    const auto hosts = ProviderHosts::from (AppProperties (json::Json {
        { "ClaudeHost", "https://claude.example.com/" }, { "GeminiHost", "http://gemini.example.com/?token=SECRET" }, { "ElevenLabsHost", "" } }));
    EXPECT_EQ (hosts.hostFor (ProviderKey::claude), "https://claude.example.com");
    EXPECT_FALSE (hosts.hostFor (ProviderKey::gemini));
    EXPECT_FALSE (hosts.hostFor (ProviderKey::elevenLabs));
    EXPECT_FALSE (hosts.hostFor (ProviderKey::openAI));
    EXPECT_TRUE (log.contains ("ProviderHosts: The entry GeminiHost is no https host; that provider stays off"));
    expectNoSecretIn (log.lines());
}

TEST (AssistantProviderSetup, TheReportSaysWhichKeysAreThereAndNeverWhatTheyAre)
{
    Keys k;
    k.environment.set ("CLAUDE_API_KEY", claudeKey);
    k.environment.set ("GEMINI_API_KEY", "not-a-gemini-key-SECRET");
    k.environment.set ("ELEVENLABS_API_KEY", ElevenLabsAudioService::placeholderKey);
    k.environment.set ("STABILITY_API_KEY", "sk-stability-0123456789SECRET");
    const std::vector<std::string> expected {
        "API Keys Status:",
        "- OpenAI: ❌ Missing",
        "- Claude: ✅ Configured",
        "- Gemini: ❌ Missing",
        "- Stability AI: ✅ Configured",
        "- ElevenLabs: ❌ Missing",
        "- Zorvi Chat: ❌ Not signed in",
        "- Zorvi Generate: ❌ Not signed in",
    };
    EXPECT_EQ (providerKeyReport (k.keys, false), expected);
    const auto signedIn = providerKeyReport (k.keys, true);
    EXPECT_EQ (signedIn[6], "- Zorvi Chat: ✅ Authenticated");
    EXPECT_EQ (signedIn[7], "- Zorvi Generate: ✅ Authenticated");
    EXPECT_TRUE (keyLooksConfigured (ProviderKey::elevenLabs, "x")) << "any key but the placeholder";
    EXPECT_FALSE (keyLooksConfigured (ProviderKey::elevenLabs, ""));
}

TEST (AssistantProviderSetup, TheServiceSendsToTheConfiguredHostWithTheKeyAndReportsEveryProvider)
{
    Keys k;
    k.environment.set ("CLAUDE_API_KEY", claudeKey);
    k.environment.set ("GEMINI_API_KEY", geminiKey);
    k.environment.set ("ELEVENLABS_API_KEY", elevenKey);
    test::FakeHttpServer server;
    server.reply ("POST", "/v1/messages", { 200, R"({"id":"m1","type":"message","role":"assistant","content":[{"type":"text","text":"Done."}],"model":"m","stop_reason":null,"usage":{"input_tokens":1,"output_tokens":1}})" });
    ProviderHosts hosts;
    hosts.set (ProviderKey::claude, server.baseURL());
    hosts.set (ProviderKey::elevenLabs, server.baseURL());
    // Gemini has a key but no host: off, and nothing is sent for it.

    ManualScheduler queue;
    test::LogCapture log;
    auto service = makeAssistantService (
        k.keys, hosts, CurlHttpClient::shared(), k.settings, [] { return true; }, queue, [] (Task task) { task(); });
    EXPECT_EQ (service->getAvailableProviders(), (std::vector<std::string> { "claude" }));
    EXPECT_EQ (service->getAvailableAudioProviders(), (std::vector<std::string> { "elevenlabs" }));
    ASSERT_NE (service->getProvider ("Gemini"), nullptr);

    EXPECT_FALSE (service->setPrimaryProvider ("claude").has_value());
    std::optional<AIResult> answer;
    service->processPrompt (
        "Make it louder", [] { return std::string ("context"); }, {}, [&] (const AIResult& r) { answer = r; });
    queue.runPending();
    ASSERT_TRUE (answer.has_value());
    ASSERT_TRUE (std::holds_alternative<AIResponse> (*answer));
    EXPECT_EQ (std::get<AIResponse> (*answer).message, "Done.");
    const auto requests = server.requests();
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].target, "/v1/messages");
    EXPECT_EQ (requests[0].header ("x-api-key"), claudeKey);

    service->debugProviderStatus();
    for (const auto* line : { "=== AI Provider Debug Info ===", "Available providers: [\"claude\"]", "Selected provider: claude", "Provider 'gemini': available=false, name='Gemini'",
                              "  Provider 'elevenlabs': available=true, name='ElevenLabs'", "API Keys Status:", "- Claude: ✅ Configured", "- Gemini: ✅ Configured",
                              "- ElevenLabs: ✅ Configured", "- Zorvi Chat: ✅ Authenticated", "=============================" })
        EXPECT_TRUE (log.contains (line)) << line;
    expectNoSecretIn (log.lines());
}
