/*
 * Checks how the bundled Dravo plug-in is compared with an installed copy and when it is copied
 * into the user's plug-in folder. A version comparison table comes first; the fixture then builds
 * small fake bundles whose library file holds a marker word, so reading that file back tells which
 * copy is in place. The launch decisions depend on three inputs: the version files in the bundles,
 * the copy in the user folder and the version remembered in the settings. The last test forces a
 * real write error in the middle of a copy.
 */
#include "Services/PluginInstallationService.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace korimbale;
namespace installer = PluginInstallationService;
using installer::Order;
using installer::Outcome;

// Missing trailing pieces count as zero, so 1.2 equals 1.2.0, and pieces compare as numbers, so
// 1.10 is above 1.9. A piece that is empty or not a number drops out: 1.x.3 becomes 1, 3 and
// equals 1.3. A sign is accepted, which puts -1 below 0. The twenty-digit piece does not fit in 64
// bits and ends up below 1 instead of wrapping or throwing.
TEST (DravoInstaller, CompareVersionsByTheirNumericPieces)
{
    const struct
    {
        const char* a;
        const char* b;
        Order order;
    } cases[] = {
        { "1.2", "1.2.0", Order::same },
        { "1.10", "1.9", Order::descending },
        { "1.9", "1.10", Order::ascending },
        { "1.2", "1.3", Order::ascending },
        { "2.0-beta", "2", Order::same },
        { "1.x.3", "1.3", Order::same },
        { "1..2", "1.2", Order::same },
        { "+1.0", "1", Order::same },
        { "-1", "0", Order::ascending },
        { "", "0.0", Order::same },
        { "99999999999999999999", "1", Order::ascending },
        { "1.0.1", "1", Order::descending },
    };
    for (const auto& c : cases)
        EXPECT_EQ (installer::compareVersions (c.a, c.b), c.order) << c.a << " vs " << c.b;
}

namespace
{
class DravoInstallation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (root.createDirectory().wasOk());
        places.bundled = root.getChildFile ("share/korimbale/Dravo.vst3");
        // The user folder is named here but not created, so a test can check that nothing was made
        // in it.
        places.userFolder = root.getChildFile ("home/.vst3");
        places.systemFolders = { root.getChildFile ("usr/lib/vst3") };
    }
    void TearDown() override
    {
        ::chmod (places.userFolder.getFullPathName().toRawUTF8(), 0755);
        root.deleteRecursively();
    }

    // The marker becomes the library's content. Without a version the version file is left out,
    // which stands for a bundle of unknown version. A failed ASSERT in here returns from this
    // helper and not from the calling test.
    static void makeBundle (const juce::File& bundle, const std::optional<std::string>& version, const std::string& marker)
    {
        ASSERT_TRUE (bundle.getChildFile ("Contents/x86_64-linux").createDirectory().wasOk());
        ASSERT_TRUE (bundle.getChildFile ("Contents/x86_64-linux/Dravo.so").replaceWithText (marker));
        if (version)
        {
            ASSERT_TRUE (bundle.getChildFile ("Contents/Resources").createDirectory().wasOk());
            // The newline mimics a text file; the remembered version is later expected as 1.10
            // without it, so the reader has to trim.
            ASSERT_TRUE (bundle.getChildFile (installer::versionFile).replaceWithText (*version + "\n"));
        }
    }
    // A missing file loads as an empty string, which is how a row states that no user copy should
    // exist.
    juce::String userCopy() const { return places.userFolder.getChildFile ("Dravo.vst3/Contents/x86_64-linux/Dravo.so").loadFileAsString(); }

    // createTempFile picks an unused name without creating anything, so SetUp has to make the
    // directory.
    juce::File root = juce::File::createTempFile ("dravo-install");
    installer::Places places;
    // Must stay declared before settings, which is constructed from it; members are initialised in
    // declaration order.
    InMemorySettingsStore store;
    EnvUserDefaults settings { store, "test" };
};
} // namespace

TEST_F (DravoInstallation, DecisionsOfOneLaunch)
{
    const struct
    {
        const char* what;
        std::optional<std::string> bundled;
        std::optional<std::string> user;
        std::optional<std::string> system;
        // The version stored by an earlier installation. With 1.2 bundled and no user copy, a
        // remembered 1.2 means the user removed it and it stays away, while a remembered 1.1 lets
        // 1.2 be installed.
        std::optional<std::string> remembered;
        Outcome outcome;
        const char* userCopyAfter;
        std::optional<std::string> rememberedAfter;
    } cases[] = {
        { "the same version in other words", "1.2.0", "1.2", {}, {}, Outcome::upToDate, "user", {} },
        { "a newer bundle replaces an older copy", "1.10", "1.9", {}, {}, Outcome::installed, "bundled", "1.10" },
        { "a newer installed copy stays", "1.2", "1.3", {}, {}, Outcome::upToDate, "user", {} },
        { "removed after it was installed: not again", "1.2", {}, {}, "1.2", Outcome::installedBefore, "", "1.2" },
        { "an older version was installed before", "1.2", {}, {}, "1.1", Outcome::installed, "bundled", "1.2" },
        { "only a system-wide copy, which stays", "1.2", {}, "1.0", {}, Outcome::installed, "bundled", "1.2" },
        { "a bundle without a version over an installed copy", std::nullopt, "1.3", {}, {}, Outcome::unknownVersionKept, "user", {} },
    };
    for (const auto& c : cases)
    {
        root.deleteRecursively();
        ASSERT_TRUE (root.createDirectory().wasOk());
        // Deleting the folders does not touch the in-memory store, so the remembered version of
        // the previous row is cleared by its full key.
        store.setValue (settings.key (installer::dravoInstalledVersionKey), std::nullopt);
        makeBundle (places.bundled, c.bundled, "bundled");
        if (c.user)
            makeBundle (places.userFolder.getChildFile ("Dravo.vst3"), c.user, "user");
        if (c.system)
            makeBundle (places.systemFolders[0].getChildFile ("Dravo.vst3"), c.system, "system");
        if (c.remembered)
            settings.set (installer::dravoInstalledVersionKey, *c.remembered);

        EXPECT_EQ (installer::updateDravoIfNeeded (places, settings), c.outcome) << c.what;
        EXPECT_TRUE (userCopy() == c.userCopyAfter) << c.what << ": " << userCopy().substring (0, 20);
        EXPECT_EQ (settings.string (installer::dravoInstalledVersionKey), c.rememberedAfter) << c.what;
        if (c.system)
        {
            EXPECT_EQ (places.systemFolders[0].getChildFile ("Dravo.vst3/Contents/x86_64-linux/Dravo.so").loadFileAsString(), "system") << c.what;
        }
        // The pattern matches names that start with a dot, so a hidden working copy left in the
        // user folder fails the row.
        for (const auto& entry : juce::RangedDirectoryIterator (places.userFolder, false, ".*", juce::File::findFilesAndDirectories))
            ADD_FAILURE() << c.what << ": left behind " << entry.getFile().getFileName();
    }
}

TEST_F (DravoInstallation, NothingBundledTouchesNothingAndAFailedCopyKeepsTheInstalledOne)
{
    test::LogCapture logs;
    EXPECT_EQ (installer::updateDravoIfNeeded (places, settings), Outcome::notBundled);
    EXPECT_TRUE (logs.contains ("PluginInstallationService: Dravo not bundled in app resources, skipping update check"));
    EXPECT_FALSE (places.userFolder.exists());
    // A launch without a bundle must not record a version either, or a later launch could take
    // Dravo for installed before.
    EXPECT_TRUE (store.snapshot().empty());

    // A library larger than the file-size limit (which binds root too): the copy fails half-way.
    makeBundle (places.bundled, std::string ("2.0"), "bundled");
    makeBundle (places.userFolder.getChildFile ("Dravo.vst3"), std::string ("1.0"), "user");
    ASSERT_TRUE (places.bundled.getChildFile ("Contents/x86_64-linux/Dravo.so").replaceWithText (juce::String::repeatedString ("x", 256 * 1024)));
    logs.clear();
    rlimit previous {};
    ASSERT_EQ (::getrlimit (RLIMIT_FSIZE, &previous), 0);
    // Exceeding the limit raises SIGXFSZ, whose default action ends the process. Once ignored, the
    // write fails with an error that the installer can report.
    auto* previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    // Starting from the previous limits keeps the hard limit, so the soft one can be raised again
    // afterwards. The library has 256 KiB against a limit of 64 KiB.
    rlimit small = previous;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &small), 0);
    // The outcome is kept and checked later because the limit applies to the whole process,
    // including whatever the test framework writes to a file.
    const auto outcome = installer::updateDravoIfNeeded (places, settings);
    ::setrlimit (RLIMIT_FSIZE, &previous);
    // The handler comes back after the limit does, so no write can meet the small limit with the
    // fatal default action.
    std::signal (SIGXFSZ, previousHandler);
    EXPECT_EQ (outcome, Outcome::failed);
    EXPECT_TRUE (logs.contains ("PluginInstallationService: Failed to update Dravo: "));
    EXPECT_TRUE (userCopy() == "user") << "the installed plug-in is never removed before the new one is whole";
    EXPECT_FALSE (settings.string (installer::dravoInstalledVersionKey).has_value()) << "the next launch tries again";
    for (const auto& entry : juce::RangedDirectoryIterator (places.userFolder, false, ".*", juce::File::findFilesAndDirectories))
        ADD_FAILURE() << "left behind " << entry.getFile().getFileName();
}
