/*
 * Exercises settings storage and the session folder layout through their public calls. The
 * settings tests write through one layer and read back through the other, so they pin the composed
 * key as well as the value. The folder tests give the path functions a temporary root and check
 * real directories under it, because some of those functions compute a path and others create it.
 */
#include "Platform/PlatformServices.h"
#include "Services/SessionDirectoryManager.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace korimbale;

TEST (SettingsStoreTypes, AValueReadAsAnotherTypeIsAbsentButAnIntegerReadsAsADouble)
{
    InMemorySettingsStore store;
    store.setValue ("flag", true);
    store.setValue ("count", std::int64_t (3));
    store.setValue ("ratio", 0.5);
    store.setValue ("text", std::string ("true"));
    EXPECT_EQ (store.flag ("flag"), true);
    EXPECT_EQ (store.flag ("text"), std::nullopt);
    EXPECT_EQ (store.integer ("count"), 3);
    // The conversion goes one way: 3 reads as 3.0, but 0.5 is not rounded or cut to an integer.
    EXPECT_EQ (store.integer ("ratio"), std::nullopt);
    EXPECT_EQ (store.number ("count"), 3.0);
    EXPECT_EQ (store.text ("count"), std::nullopt);
    // Storing nullopt clears the key, so a later read finds no value at all.
    store.setValue ("flag", std::nullopt);
    EXPECT_FALSE (store.value ("flag").has_value());
}

TEST (EnvUserDefaultsKeys, EveryKeyIsTheEnvironmentIdentifierADotAndTheName)
{
    InMemorySettingsStore store;
    EnvUserDefaults defaults (store, "api.example.org");
    defaults.set ("last_buffer_size", std::int64_t (256));
    EXPECT_EQ (store.integer ("api.example.org.last_buffer_size"), 256);
    EXPECT_EQ (defaults.integer ("last_buffer_size"), 256);
    // Both wrappers share one store; this one looks up staging.example.org.last_buffer_size, which
    // was not written.
    EnvUserDefaults other (store, "staging.example.org");
    EXPECT_FALSE (other.integer ("last_buffer_size").has_value()) << "another backend's settings keep apart";
}

TEST (SessionFolders, TheLayoutUnderTheMusicAndCacheFolders)
{
    test::TemporaryFolder root;
    const RootedPlatformPaths paths (root.path());
    namespace dirs = SessionDirectoryManager;
    EXPECT_EQ (dirs::korimbaleRoot (paths), paths.musicDirectory().getChildFile ("Korimbale"));
    EXPECT_FALSE (dirs::korimbaleRoot (paths).exists()) << "naming the root never creates it";
    EXPECT_EQ (dirs::temporaryDirectory (paths), paths.cacheDirectory().getChildFile ("Korimbale/Temporary"));
    EXPECT_FALSE (dirs::temporaryDirectory (paths).isAChildOf (dirs::korimbaleRoot (paths)));
    EXPECT_EQ (dirs::legacyDocumentsRoot (paths), paths.documentsDirectory());

    dirs::ensureRootExists (paths);
    // The second call meets folders that already exist and must leave them usable.
    dirs::ensureRootExists (paths);
    for (const auto* name : { "Sessions", "Demo Sessions", "Recordings" })
        EXPECT_TRUE (dirs::korimbaleRoot (paths).getChildFile (name).isDirectory()) << name;

    juce::File audio;
    const auto session = dirs::sessionsDirectory (paths).getChildFile ("My Song.dravoedit");
    // The extension is dropped to get the folder, and audio is an output: it receives the Audio
    // subfolder.
    ASSERT_TRUE (dirs::ensureDirectoryExists (session, audio).wasOk());
    EXPECT_EQ (audio, dirs::sessionsDirectory (paths).getChildFile ("My Song/Audio"));
    EXPECT_TRUE (audio.isDirectory());
    EXPECT_TRUE (dirs::sessionsDirectory (paths).getChildFile ("My Song/Recordings").isDirectory());
    // Just the last extension goes, so a dot inside the session name survives.
    EXPECT_EQ (dirs::sessionFolder (juce::File ("/s/a.b.dravoedit")), juce::File ("/s/a.b"));
}

TEST (SessionFolders, AFolderThatCannotBeMadeIsReported)
{
    test::TemporaryFolder root;
    // Song.dravoedit maps to the folder Song, and a plain file already holds that name, so the
    // directory cannot be created.
    const auto blocker = root.child ("Song");
    blocker.replaceWithText ("a file where the session folder should go");
    juce::File audio;
    EXPECT_TRUE (SessionDirectoryManager::ensureDirectoryExists (root.child ("Song.dravoedit"), audio).failed());
    EXPECT_FALSE (blocker.getChildFile ("Recordings").exists());
}
