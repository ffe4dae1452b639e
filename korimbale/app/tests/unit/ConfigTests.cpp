#include "Config/APIConfig.h"
#include "Config/APIKeys.h"
#include "Config/OAuthCredentials.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace korimbale;

namespace
{
AppProperties propertiesWith (json::Json entries)
{
    return AppProperties (std::move (entries));
}
} // namespace

TEST (APIConfigTable, BaseURLGivesTheIdentifierAndTheBackendURLs)
{
    struct Row
    {
        const char* base;
        const char* identifier;
        const char* webSocket;
        const char* upload;
    };
    const Row rows[] = {
        { "https://api.example.org", "api.example.org", "wss://api.example.org/korimbale/agent/ws", "https://api.example.org/korimbale/upload/audio/" },
        { "http://127.0.0.1:8731", "127.0.0.1", "ws://127.0.0.1:8731/korimbale/agent/ws", "http://127.0.0.1:8731/korimbale/upload/audio/" },
        { "http://user@Backend.Local:80/v1", "Backend.Local", "ws://user@Backend.Local:80/v1/korimbale/agent/ws", "http://user@Backend.Local:80/v1/korimbale/upload/audio/" },
        { "wss://socket.example", "socket.example", "wss://socket.example/korimbale/agent/ws", "wss://socket.example/korimbale/upload/audio/" },
        { "ws://[::1]:9000", "::1", "ws://[::1]:9000/korimbale/agent/ws", "ws://[::1]:9000/korimbale/upload/audio/" },
        { "my backend", "my-backend", "wss://my backend/korimbale/agent/ws", "my backend/korimbale/upload/audio/" },
        { "localhost:8080", "localhost-8080", "wss://localhost:8080/korimbale/agent/ws", "localhost:8080/korimbale/upload/audio/" },
        { "https://bäckend.example", "https---b-ckend.example", "wss://bäckend.example/korimbale/agent/ws", "https://bäckend.example/korimbale/upload/audio/" },
    };
    for (const auto& row : rows)
    {
        const APIConfig config (propertiesWith ({ { "APIBaseURL", row.base } }));
        EXPECT_EQ (config.baseURL(), row.base);
        EXPECT_EQ (config.environmentIdentifier(), row.identifier) << row.base;
        EXPECT_EQ (config.agentWebSocketURL(), row.webSocket) << row.base;
        EXPECT_EQ (config.stemSplitUploadURL(), row.upload) << row.base;
        EXPECT_EQ (config.generateAudioURL(), std::string (row.base) + "/korimbale/generate/audio");
    }
}

TEST (APIConfigTable, AnEmptyOrNonTextBaseURLFallsBackToTheDefault)
{
    for (const auto& value : { json::Json (""), json::Json (42), json::Json (nullptr) })
        EXPECT_EQ (APIConfig (propertiesWith ({ { "APIBaseURL", value } }), "https://default.example").baseURL(), "https://default.example");
    EXPECT_EQ (APIConfig (AppProperties()).baseURL(), APIConfig::defaultBaseURL());
    EXPECT_EQ (APIConfig::defaultBaseURL().rfind ("https://", 0), 0u);
    EXPECT_NE (APIConfig::defaultBaseURL().back(), '/');
}

TEST (AppPropertiesFiles, LaterFilesWinAndBrokenOnesArePassedOver)
{
    test::TemporaryFolder folder;
    const auto first = folder.child ("first.json"), second = folder.child ("second.json"), broken = folder.child ("broken.json");
    first.replaceWithText (R"({"APIBaseURL": "https://first.example", "Auth0ClientId": "client"})");
    second.replaceWithText (R"({"APIBaseURL": "https://second.example"})");
    broken.replaceWithText ("[1, 2");
    test::LogCapture log;
    const auto properties = AppProperties::loadFrom ({ first, broken, second, folder.child ("missing.json") });
    EXPECT_EQ (properties.nonEmptyText ("APIBaseURL"), "https://second.example");
    EXPECT_EQ (properties.nonEmptyText ("Auth0ClientId"), "client");
    EXPECT_TRUE (log.contains ("broken.json"));
}

TEST (OAuthCredentialsTable, ValuesFallBackAndTheAudienceEndsWithASlash)
{
    const OAuthCredentials none ((AppProperties()));
    EXPECT_EQ (none.auth0Domain(), OAuthCredentials::defaultDomain());
    EXPECT_EQ (none.auth0ClientId(), "");
    EXPECT_EQ (none.auth0Audience().back(), '/');

    const OAuthCredentials fromBase (propertiesWith ({ { "APIBaseURL", "https://api.example.org" }, { "Auth0Domain", "tenant.example" } }));
    EXPECT_EQ (fromBase.auth0Audience(), "https://api.example.org/");
    EXPECT_EQ (fromBase.auth0Domain(), "tenant.example");

    const OAuthCredentials explicitAudience (propertiesWith ({ { "Auth0Audience", "https://aud.example/" }, { "Auth0ClientId", "abc" } }));
    EXPECT_EQ (explicitAudience.auth0Audience(), "https://aud.example/");
    EXPECT_EQ (explicitAudience.auth0ClientId(), "abc");
}

TEST (OAuthCredentialsTable, NoClientSecretIsEverTakenFromTheProperties)
{
    const OAuthCredentials credentials (propertiesWith ({ { "Auth0ClientSecret", "shipped-secret\n" } }));
    EXPECT_EQ (credentials.auth0ClientSecret(), "");
}

namespace
{
// A fake environment, an in-memory keychain and in-memory settings of one
// backend environment.
struct KeySources
{
    MapEnvironment environment;
    InMemorySecretStore keychain;
    InMemorySettingsStore store;
    EnvUserDefaults settings { store, "api.example.org" };

    APIKeys keys() { return APIKeys (environment, keychain, settings); }
};

const std::string openAIKey = "sk-test-0123456789abcdefghij";
const std::string otherOpenAIKey = "sk-test-zzzzzzzzzzzzzzzzzzzz";
} // namespace

TEST (APIKeysPrecedence, EnvironmentThenKeychainThenLegacySettingThenEmpty)
{
    struct Row
    {
        std::optional<std::string> env, keychain, legacy;
        std::string expected;
    };
    const Row rows[] = {
        { openAIKey, otherOpenAIKey, "legacy", openAIKey },
        { "", otherOpenAIKey, "legacy", otherOpenAIKey },
        { std::nullopt, otherOpenAIKey, "legacy", otherOpenAIKey },
        { "", std::nullopt, "legacy", "legacy" },
        { "", "", "legacy", "legacy" },
        { std::nullopt, std::nullopt, "", "" },
        { std::nullopt, std::nullopt, std::nullopt, "" },
    };
    for (const auto& row : rows)
    {
        KeySources s;
        if (row.env)
            s.environment.set ("OPENAI_API_KEY", *row.env);
        if (row.keychain)
            s.keychain.write (s.keys().keychainService(), "openai_api_key", *row.keychain, "");
        if (row.legacy)
            s.settings.set ("openai_api_key", *row.legacy);
        EXPECT_EQ (s.keys().openAIKey(), row.expected) << "env " << row.env.value_or ("<unset>");
    }
}

TEST (APIKeysPrecedence, EachProviderHasItsOwnVariableAndStoredName)
{
    KeySources s;
    s.environment.set ("CLAUDE_API_KEY", "c");
    s.environment.set ("GEMINI_API_KEY", "g");
    s.environment.set ("STABILITY_API_KEY", "s");
    s.environment.set ("ELEVENLABS_API_KEY", "e");
    s.environment.set ("ADMIN_JWT", "j");
    s.settings.set ("openai_api_key", "o");
    const auto keys = s.keys();
    EXPECT_EQ (keys.openAIKey() + keys.claudeKey() + keys.geminiKey() + keys.stabilityKey() + keys.elevenLabsKey() + keys.adminJWTToken(), "ocgsej");
    EXPECT_EQ (s.settings.key ("openai_api_key"), "api.example.org.openai_api_key");
}

TEST (APIKeysPrecedence, AKeyIsResolvedOncePerInstance)
{
    KeySources s;
    s.environment.set ("OPENAI_API_KEY", openAIKey);
    const auto keys = s.keys();
    EXPECT_EQ (keys.openAIKey(), openAIKey);
    s.environment.set ("OPENAI_API_KEY", otherOpenAIKey);
    EXPECT_EQ (keys.openAIKey(), openAIKey);
}

TEST (APIKeysSetup, KeysGoToTheKeychainNeverToTheSettings)
{
    KeySources s;
    s.environment.set ("OPENAI_API_KEY", openAIKey);
    s.environment.set ("CLAUDE_API_KEY", "not-a-claude-key");
    auto keys = s.keys();
    test::LogCapture log;
    keys.setupKeys();

    EXPECT_EQ (keys.storedKey (ProviderKey::openAI), openAIKey);
    EXPECT_EQ (keys.storedKey (ProviderKey::claude), std::nullopt) << "a key that fails its format check is not stored";
    EXPECT_TRUE (s.store.snapshot().empty()) << "nothing is written to the plain settings";
    for (const auto& line : log.lines())
        EXPECT_EQ (line.find (openAIKey), std::string::npos) << line;

    // A later run without the variable finds the key again.
    KeySources later;
    later.keychain.write (keys.keychainService(), "openai_api_key", *keys.storedKey (ProviderKey::openAI), "");
    EXPECT_EQ (later.keys().openAIKey(), openAIKey);
}

TEST (APIKeysSetup, AKeyLeftInTheClearByAnEarlierVersionMovesIntoTheKeychain)
{
    KeySources s;
    s.settings.set ("openai_api_key", openAIKey);
    s.settings.set ("gemini_api_key", "short");
    auto keys = s.keys();
    keys.setupKeys();
    EXPECT_EQ (keys.storedKey (ProviderKey::openAI), openAIKey);
    EXPECT_FALSE (s.settings.string ("openai_api_key").has_value());
    EXPECT_TRUE (s.settings.string ("gemini_api_key").has_value()) << "a key the keychain did not take stays where it was";
}

TEST (APIKeysSetup, WithoutAWritableKeychainTheClearCopyIsKept)
{
    KeySources s;
    s.keychain.setWritable (false);
    s.settings.set ("openai_api_key", openAIKey);
    auto keys = s.keys();
    keys.setupKeys();
    EXPECT_EQ (s.settings.string ("openai_api_key"), openAIKey);
    EXPECT_EQ (keys.openAIKey(), openAIKey);
}

TEST (APIKeysDebugInfo, NamesEachProviderAndShowsNoPartOfAnyKey)
{
    KeySources s;
    s.environment.set ("OPENAI_API_KEY", openAIKey);
    const auto info = s.keys().debugInfo();
    EXPECT_NE (info.find ("OpenAI: ✅ Configured"), std::string::npos);
    EXPECT_NE (info.find ("Claude: ❌ Missing"), std::string::npos);
    EXPECT_NE (info.find ("ADMIN_JWT"), std::string::npos);
    for (std::size_t i = 0; i + 6 <= openAIKey.size(); ++i)
        EXPECT_EQ (info.find (openAIKey.substr (i, 6)), std::string::npos);
}

TEST (ProviderKeyFormats, PlausibleKeysPerProvider)
{
    const std::tuple<ProviderKey, const char*, bool> rows[] = {
        { ProviderKey::openAI, "sk-proj-abcdefghijklmnop", true },
        { ProviderKey::openAI, "sk-short", false },
        { ProviderKey::openAI, "sk-abc def ghi jkl mno pqr", false },
        { ProviderKey::claude, "sk-ant-api03-abcdefghijk", true },
        { ProviderKey::claude, "sk-abcdefghijklmnopqrstu", false },
        { ProviderKey::gemini, "AIzaSyAbcdefghijklmnopqrstuvwxyz0", true },
        { ProviderKey::stability, "sk-abcdefghijklmnopqrstu", true },
        { ProviderKey::elevenLabs, "0123456789abcdef0123456789abcdef", true },
        { ProviderKey::elevenLabs, "", false },
        { ProviderKey::adminJWT, "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.sig_nature-x", true },
        { ProviderKey::adminJWT, "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0", false },
        { ProviderKey::adminJWT, "a.b.c.d", false },
    };
    for (const auto& [key, value, plausible] : rows)
        EXPECT_EQ (isPlausibleKey (key, value), plausible) << infoFor (key).displayName << " " << value;
}
