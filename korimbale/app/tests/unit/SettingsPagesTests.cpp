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
    EXPECT_EQ (rows[0].status, "Set by OPENAI_API_KEY");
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
