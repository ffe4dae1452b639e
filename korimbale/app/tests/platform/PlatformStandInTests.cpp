#include "Utils/Platform/LinuxPlatform.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace korimbale;

TEST (PropertiesFileSettings, TypedValuesSurviveTheFileAndAReload)
{
    test::TemporaryFolder folder;
    const auto file = folder.child ("config/Korimbale/settings.xml");
    {
        platform::PropertiesFileSettingsStore store (file);
        store.setValue ("env.flag", true);
        store.setValue ("env.count", std::int64_t (-12));
        store.setValue ("env.ratio", 0.25);
        store.setValue ("env.text", std::string ("true"));
        store.setValue ("env.gone", std::string ("x"));
        store.setValue ("env.gone", std::nullopt);
        EXPECT_TRUE (file.existsAsFile()) << "saved at once";
    }
    platform::PropertiesFileSettingsStore reloaded (file);
    EXPECT_EQ (reloaded.flag ("env.flag"), true);
    EXPECT_EQ (reloaded.integer ("env.count"), -12);
    EXPECT_EQ (reloaded.number ("env.ratio"), 0.25);
    EXPECT_EQ (reloaded.text ("env.text"), "true");
    EXPECT_EQ (reloaded.flag ("env.text"), std::nullopt) << "a stored text is no flag";
    EXPECT_FALSE (reloaded.value ("env.gone").has_value());
    EXPECT_FALSE (reloaded.value ("ENV.FLAG").has_value()) << "keys are case-sensitive";
}

TEST (PropertiesFileSettings, TheStandardFileLiesInTheConfigurationFolder)
{
    const RootedPlatformPaths paths (juce::File ("/r"));
    EXPECT_EQ (platform::PropertiesFileSettingsStore::standardFile (paths), juce::File ("/r/config/Korimbale/settings.xml"));
}

namespace
{
struct XdgHome
{
    test::TemporaryFolder folder;
    MapEnvironment environment;

    XdgHome() { environment.set ("HOME", folder.path().getFullPathName().toStdString()); }
    juce::File home() const { return folder.path(); }
};
} // namespace

TEST (XdgFolders, BaseFoldersFromTheirVariablesWhenAbsoluteElseBelowHome)
{
    XdgHome h;
    {
        const platform::XdgPlatformPaths paths (h.environment);
        EXPECT_EQ (paths.configDirectory(), h.home().getChildFile (".config"));
        EXPECT_EQ (paths.dataDirectory(), h.home().getChildFile (".local/share"));
        EXPECT_EQ (paths.cacheDirectory(), h.home().getChildFile (".cache"));
        EXPECT_EQ (paths.applicationDataDirectory(), h.home().getChildFile (".local/share/Korimbale"));
    }
    h.environment.set ("XDG_CONFIG_HOME", "/elsewhere/config");
    h.environment.set ("XDG_DATA_HOME", "relative/data");
    h.environment.set ("XDG_CACHE_HOME", "");
    const platform::XdgPlatformPaths paths (h.environment);
    EXPECT_EQ (paths.configDirectory(), juce::File ("/elsewhere/config"));
    EXPECT_EQ (paths.dataDirectory(), h.home().getChildFile (".local/share")) << "a relative value is ignored";
    EXPECT_EQ (paths.cacheDirectory(), h.home().getChildFile (".cache"));
}

TEST (XdgFolders, TheMusicFolderIsWhatXdgUserDirNamesElseMusicBelowHome)
{
    XdgHome h;
    {
        const platform::XdgPlatformPaths paths (h.environment);
        EXPECT_EQ (paths.musicDirectory(), h.home().getChildFile ("Music")) << "no user-folder table";
        EXPECT_EQ (paths.documentsDirectory(), h.home().getChildFile ("Documents"));
    }
    const auto config = h.home().getChildFile ("cfg");
    config.createDirectory();
    config.getChildFile ("user-dirs.dirs").replaceWithText ("XDG_MUSIC_DIR=\"$HOME/Musik\"\nXDG_DOCUMENTS_DIR=\"$HOME/\"\n");
    h.environment.set ("XDG_CONFIG_HOME", config.getFullPathName().toStdString());
    const platform::XdgPlatformPaths paths (h.environment);
    EXPECT_EQ (paths.musicDirectory(), h.home().getChildFile ("Musik"));
    EXPECT_EQ (paths.documentsDirectory(), h.home().getChildFile ("Documents")) << "the home folder itself is no Documents folder";
}

TEST (ProcessEnvironmentReads, TheVariablesOfThisProcess)
{
    ::setenv ("KORIMBALE_TEST_VARIABLE", "value", 1);
    ::setenv ("KORIMBALE_TEST_EMPTY", "", 1);
    const platform::ProcessEnvironment env;
    EXPECT_EQ (env.get ("KORIMBALE_TEST_VARIABLE"), "value");
    EXPECT_EQ (env.get ("KORIMBALE_TEST_EMPTY"), "") << "set but empty is not unset";
    EXPECT_EQ (env.get ("KORIMBALE_TEST_UNSET_VARIABLE"), std::nullopt);
}
