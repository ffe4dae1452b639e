#include "Services/PackageArchive.h"
#include "Services/SettingsPages.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace korimbale;

namespace
{
struct SettingsPages : ::testing::Test
{
    InMemorySettingsStore store;
    EnvUserDefaults settings { store, "api.example.org" };
    MapEnvironment environment;
    InMemorySecretStore keychain;
    APIKeys keys { environment, keychain, settings };
    juce::File root = juce::File::createTempFile ("settings-pages");

    void SetUp() override { ASSERT_TRUE (root.createDirectory().wasOk()); }
    void TearDown() override { root.deleteRecursively(); }

    std::optional<bool> flag (const char* name) const { return settings.flag (name); }
};
} // namespace

TEST_F (SettingsPages, TheOnboardingSwitchAndResetSetTheFlagsTheStartReads)
{
    settings.set ("has_completed_onboarding", true);
    EXPECT_FALSE (DeveloperSettings::alwaysShowOnboarding (settings));
    DeveloperSettings::setAlwaysShowOnboarding (settings, true);
    EXPECT_EQ (flag ("always_show_onboarding"), true);
    EXPECT_EQ (flag ("has_completed_onboarding"), false) << "on: the onboarding shows next time";
    settings.set ("has_completed_onboarding", true);
    DeveloperSettings::setAlwaysShowOnboarding (settings, false);
    EXPECT_EQ (flag ("always_show_onboarding"), false);
    EXPECT_EQ (flag ("has_completed_onboarding"), true) << "off leaves it as it was";
    DeveloperSettings::resetOnboarding (settings);
    EXPECT_EQ (flag ("has_completed_onboarding"), false);
    EXPECT_EQ (store.flag ("api.example.org.has_completed_onboarding"), false) << "under the environment's prefix";
}

TEST_F (SettingsPages, ReinstallingDemosSaysHowManyAndKeepsTheFlagOffWhenThereAreNone)
{
    const auto resources = root.getChildFile ("share");
    const auto demos = root.getChildFile ("Demo Sessions");
    ASSERT_TRUE (resources.createDirectory().wasOk());
    EXPECT_EQ (DeveloperSettings::reinstallDemoSessions (settings, resources, demos), "No demos found in bundle");
    EXPECT_EQ (flag ("has_installed_demo_sessions"), false);

    PackageArchive::Writer w;
    w.addText ("manifest.json", R"({"version":1,"appVersion":"1","sessionName":"Beat","createdAt":"2025-03-01T14:05:09Z","audioFiles":[]})");
    w.addText ("session.dravoedit", "<EDIT/>");
    ASSERT_TRUE (w.writeTo (resources.getChildFile ("Beat.dravopack")).wasOk());
    EXPECT_EQ (DeveloperSettings::reinstallDemoSessions (settings, resources, demos), "Installed 1 demo(s)");
    EXPECT_EQ (flag ("has_installed_demo_sessions"), true);
    EXPECT_TRUE (demos.getChildFile ("Beat.dravoedit").existsAsFile());
    EXPECT_EQ (DeveloperSettings::reinstallDemoSessions (settings, resources, demos), "Installed 1 demo(s)");
    EXPECT_TRUE (demos.getChildFile ("Beat 2.dravoedit").existsAsFile()) << "nothing that exists is overwritten";

    EXPECT_EQ (DeveloperSettings::resetDemoInstallFlag (settings), "Flag reset \xe2\x80\x94 demos will reinstall on next launch");
    EXPECT_EQ (flag ("has_installed_demo_sessions"), false);
}

TEST_F (SettingsPages, ProviderKeysGoToTheKeyringAndTheRowsNeverCarryThem)
{
    const std::string claude = "sk-ant-test-0123456789SECRET";
    environment.set ("OPENAI_API_KEY", "sk-env-0123456789abcdefSECRET");
    test::LogCapture log;

    const struct
    {
        ProviderKey key;
        std::string typed;
        bool kept;
        const char* message;
    } cases[] = {
        { ProviderKey::claude, "  " + claude + "\n", true, "" }, // pasted with white space around it
        { ProviderKey::gemini, "", false, "Type the key first." },
        { ProviderKey::gemini, "sk-ant-test-0123456789SECRET", false, "That is not a key of the form Gemini issues; nothing was kept." },
        { ProviderKey::elevenLabs, "short", false, "That is not a key of the form ElevenLabs issues; nothing was kept." },
        { ProviderKey::claude, "sk-ant-with space-0123456789", false, "That is not a key of the form Claude issues; nothing was kept." },
    };
    for (const auto& c : cases)
    {
        const auto result = ProviderKeySettings::store (keys, c.key, c.typed);
        EXPECT_EQ (result.wasOk(), c.kept) << c.typed;
        EXPECT_EQ (result.getErrorMessage().toStdString(), c.message) << c.typed;
    }
    EXPECT_EQ (keychain.read (keys.keychainService(), "claude_api_key"), claude);
    EXPECT_FALSE (keychain.read (keys.keychainService(), "gemini_api_key"));
    EXPECT_FALSE (settings.string ("claude_api_key")) << "never in the settings file";

    const auto rows = ProviderKeySettings::rows (environment, keys);
    ASSERT_EQ (rows.size(), 5u);
    EXPECT_EQ (rows[0].name, "OpenAI");
    EXPECT_EQ (rows[0].source, ProviderKeySettings::Source::environment);
    EXPECT_EQ (rows[0].status, "Set by OPENAI_API_KEY, which wins over a key saved here");
    EXPECT_EQ (ProviderKeySettings::storedMessage (environment, keys, ProviderKey::openAI),
               "Kept in the keyring, but OPENAI_API_KEY is set and wins over it until it is unset.");
    EXPECT_EQ (rows[1].source, ProviderKeySettings::Source::keyring);
    EXPECT_EQ (rows[1].status, "Kept in the keyring");
    EXPECT_EQ (rows[2].status, "Not set");
    for (const auto& row : rows)
        EXPECT_EQ (row.status.find ("SECRET"), std::string::npos) << row.status;

    EXPECT_TRUE (ProviderKeySettings::remove (keys, ProviderKey::claude).wasOk());
    EXPECT_FALSE (keychain.read (keys.keychainService(), "claude_api_key"));
    EXPECT_EQ (ProviderKeySettings::rows (environment, keys)[1].status, "Not set");
    for (const auto& line : log.lines())
        EXPECT_EQ (line.find ("SECRET"), std::string::npos) << line;
}

TEST_F (SettingsPages, AHostIsKeptOnlyWhereAKeyMayGo)
{
    const struct
    {
        ProviderKey key;
        std::string typed;
        std::optional<std::string> kept; // the setting afterwards; none: removed
        bool ok;
    } cases[] = {
        { ProviderKey::openAI, " http://127.0.0.1:8080/ ", "http://127.0.0.1:8080", true },
        { ProviderKey::openAI, "http://localhost:11434", "http://localhost:11434", true },
        { ProviderKey::claude, "https://llm.example.org", "https://llm.example.org", true },
        { ProviderKey::stability, "https://audio.example.org:8443", "https://audio.example.org:8443", true },
        { ProviderKey::openAI, "http://192.168.1.5:8080", "http://localhost:11434", false },    // the key in the clear over the network
        { ProviderKey::openAI, "https://llm.example.org/v1", "http://localhost:11434", false }, // the path is the client's
        { ProviderKey::openAI, "https://user:pw@llm.example.org", "http://localhost:11434", false },
        { ProviderKey::openAI, "llm.example.org", "http://localhost:11434", false },
        { ProviderKey::openAI, "   ", std::nullopt, true }, // back to the public host
    };
    for (const auto& c : cases)
    {
        const auto result = ProviderHostSettings::store (settings, c.key, c.typed);
        EXPECT_EQ (result.wasOk(), c.ok) << c.typed;
        if (! c.ok)
        {
            EXPECT_EQ (result.getErrorMessage().toStdString(), "A key goes only to https://host, or to http:// on this machine (127.0.0.1, localhost or "
                                                               "[::1]), with a port if need be and no path; nothing was kept.");
        }
        EXPECT_EQ (settings.string (hostEntryFor (c.key)->settingName), c.kept) << c.typed;
    }

    // What the rows say of each source; a refused property-list entry keeps its provider off.
    settings.set ("gemini_api_host", SettingValue (std::string ("https://gemini.example.org")));
    const auto hosts = ProviderHosts::configured (AppProperties (json::Json { { "ClaudeHost", "https://proxy.example.org" }, { "ElevenLabsHost", "http://x.example.org" } }),
                                                  settings);
    const auto rows = ProviderHostSettings::rows (hosts, settings);
    ASSERT_EQ (rows.size(), 5u);
    EXPECT_EQ (rows[0].host, "https://api.openai.com");
    EXPECT_EQ (rows[0].status, "The public host");
    EXPECT_EQ (rows[1].host, "https://llm.example.org") << "the person's own wins over the property list";
    EXPECT_EQ (rows[1].status, "Your host");
    EXPECT_EQ (rows[2].status, "Your host");
    EXPECT_EQ (rows[3].status, "Your host");
    EXPECT_FALSE (rows[4].host.has_value());
    EXPECT_EQ (rows[4].status, "Off: its configured host is no https host");
    ASSERT_TRUE (ProviderHostSettings::store (settings, ProviderKey::claude, "").wasOk());
    EXPECT_EQ (ProviderHostSettings::rows (hosts, settings)[1].status, "From properties.json (ClaudeHost)");
    ASSERT_TRUE (ProviderHostSettings::store (settings, ProviderKey::openAI, "http://[::1]:9000").wasOk());
    EXPECT_EQ (ProviderHostSettings::rows (hosts, settings)[0].status, "Your server on this machine");
}

TEST_F (SettingsPages, WithoutAKeyringAKeyIsUsedForThisRunAndThePageSaysSo)
{
    auto refusing = std::make_shared<InMemorySecretStore>();
    refusing->setWritable (false);
    SessionFallbackSecretStore fallback (refusing);
    APIKeys thisRun (environment, fallback, settings);
    EXPECT_EQ (ProviderKeySettings::storedMessage (environment, thisRun, ProviderKey::openAI), "Kept in the keyring; the next request uses it.");

    const std::string key = "sk-test-0123456789abcdefSECRET";
    test::LogCapture log;
    ASSERT_TRUE (ProviderKeySettings::store (thisRun, ProviderKey::openAI, key).wasOk()) << "kept, not lost";
    EXPECT_EQ (thisRun.openAIKey(), key) << "and used";
    EXPECT_EQ (refusing->size(), 0u);
    EXPECT_EQ (ProviderKeySettings::storedMessage (environment, thisRun, ProviderKey::openAI),
               "No keyring answers here (no D-Bus session or Secret Service), so the key is used until Korimbale quits and must be saved again next time.");
    EXPECT_EQ (ProviderKeySettings::rows (environment, thisRun)[0].status, "Kept for this run only (no keyring answers)");
    EXPECT_TRUE (log.contains ("KeychainService: The keyring did not take a secret; secrets are kept for this run only"));

    ASSERT_TRUE (ProviderKeySettings::remove (thisRun, ProviderKey::openAI).wasOk());
    EXPECT_EQ (thisRun.openAIKey(), "");
    EXPECT_EQ (ProviderKeySettings::rows (environment, thisRun)[0].status, "Not set");

    // A keyring that takes it again keeps it there, and reads find it.
    refusing->setWritable (true);
    ASSERT_TRUE (fallback.write ("s", "a", "v", "label"));
    EXPECT_EQ (refusing->read ("s", "a"), "v");
    EXPECT_EQ (fallback.read ("s", "a"), "v");
    for (const auto& line : log.lines())
        EXPECT_EQ (line.find ("SECRET"), std::string::npos) << line;
}
