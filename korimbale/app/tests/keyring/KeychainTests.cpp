// Runs inside the private D-Bus session with gnome-keyring that scripts/test
// starts for the keyring label.
#include "Config/APIKeys.h"
#include "Platform/Linux/LinuxPlatform.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace korimbale;

namespace
{
// Checks the libsecret store against a live Secret Service, first on its own and then beneath
// APIKeys. SetUp draws a random service name, so a test starts with no entries of its own, and
// TearDown removes both accounts used under that name. The second test builds two APIKeys in turn
// over the same store, one given an environment variable and one given none, to see the key
// carried from run to run.
struct Keychain : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_NE (std::getenv ("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run through scripts/test, which starts a private D-Bus session with gnome-keyring";
        service = "com.korimbale.tests." + juce::Uuid().toString().toStdString();
    }
    void TearDown() override
    {
        store.remove (service, "a");
        store.remove (service, "b");
    }

    platform::LibsecretSecretStore store;
    std::string service;
};
} // namespace

TEST_F (Keychain, StoresReplacesReadsAndRemovesSecretsByServiceAndAccount)
{
    EXPECT_EQ (store.read (service, "a"), std::nullopt);
    ASSERT_TRUE (store.write (service, "a", "first", "Korimbale test"));
    ASSERT_TRUE (store.write (service, "b", "other", "Korimbale test"));
    EXPECT_EQ (store.read (service, "a"), "first");
    // Writing to a pair that exists replaces its secret. The check mark is outside ASCII, so the
    // read below also shows that UTF-8 text comes back whole.
    ASSERT_TRUE (store.write (service, "a", "second ✓", "Korimbale test"));
    EXPECT_EQ (store.read (service, "a"), "second ✓");
    EXPECT_EQ (store.read (service + ".other", "a"), std::nullopt);
    EXPECT_TRUE (store.remove (service, "a"));
    EXPECT_EQ (store.read (service, "a"), std::nullopt);
    EXPECT_EQ (store.read (service, "b"), "other");
    EXPECT_TRUE (store.remove (service, "a")) << "removing what is not there is no error";
}

TEST_F (Keychain, AProviderKeyFromTheEnvironmentIsKeptThereAndNotInTheSettingsFile)
{
    test::TemporaryFolder folder;
    const std::string key = "sk-keyring-test-0123456789abcdef";
    const auto settingsFile = folder.child ("settings.xml");
    const auto environmentId = "keyring-test-" + juce::Uuid().toString().toStdString();
    {
        // This block is the first run: its objects are destroyed before the file is read and
        // before a second store opens it.
        platform::PropertiesFileSettingsStore settings (settingsFile);
        EnvUserDefaults defaults (settings, environmentId);
        MapEnvironment environment;
        environment.set ("OPENAI_API_KEY", key);
        APIKeys keys (environment, store, defaults);
        test::LogCapture log;
        keys.setupKeys();
        for (const auto& line : log.lines())
            EXPECT_EQ (line.find (key), std::string::npos);
    }
    EXPECT_FALSE (settingsFile.loadFileAsString().contains (key));

    platform::PropertiesFileSettingsStore settings (settingsFile);
    EnvUserDefaults defaults (settings, environmentId);
    MapEnvironment noVariables;
    APIKeys later (noVariables, store, defaults);
    EXPECT_EQ (later.openAIKey(), key) << "the next run finds the key in the keychain";
    // TearDown clears just the fixture's own service name, which APIKeys is not given, so this key
    // is removed here.
    EXPECT_TRUE (later.removeStoredKey (ProviderKey::openAI));
}
