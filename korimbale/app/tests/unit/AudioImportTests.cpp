/*
 * These tests drive AudioImport against real files in a temporary folder, with short texts
 * standing in for sound. A source list goes into copyIntoFolder, and the checks compare the names
 * it returns with what then lies on disk. The first test copies straight to the final names. The
 * second asks for held copies, which lie under hidden names until adopt, discard or their
 * destruction settles them, so its steps build on each other and their order matters.
 */
#include "Services/AudioImport.h"
#include "Utils/AtomicFile.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace korimbale;

TEST (AudioImport, CopiesIntoTheFolderWithoutEverReplacingAnotherFile)
{
    const auto root = juce::File::createTempFile ("audio-import");
    ASSERT_TRUE (root.createDirectory().wasOk());
    const auto folder = root.getChildFile ("Song/Audio");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto chosen = root.getChildFile ("chosen");
    ASSERT_TRUE (chosen.createDirectory().wasOk());

    // The folder and the chosen files are set against each other: kick.wav has the same name but
    // other content, same.wav has the same name and content, and new.wav exists only among the
    // chosen ones.
    ASSERT_TRUE (folder.getChildFile ("kick.wav").replaceWithText ("the kick a clip plays"));
    ASSERT_TRUE (folder.getChildFile ("same.wav").replaceWithText ("same"));
    ASSERT_TRUE (folder.getChildFile ("inside.wav").replaceWithText ("inside"));
    ASSERT_TRUE (chosen.getChildFile ("kick.wav").replaceWithText ("another kick"));
    ASSERT_TRUE (chosen.getChildFile ("same.wav").replaceWithText ("same"));
    ASSERT_TRUE (chosen.getChildFile ("new.wav").replaceWithText ("new"));

    test::LogCapture logs;
    const auto copied = AudioImport::copyIntoFolder ({ chosen.getChildFile ("kick.wav"), chosen.getChildFile ("missing.wav"), chosen.getChildFile ("same.wav"),
                                                       folder.getChildFile ("inside.wav"), chosen.getChildFile ("new.wav"), chosen.getChildFile ("kick.wav") },
                                                     folder);
    // Six sources give five names, in the order of the sources. The missing file is skipped
    // without leaving a gap, and the second kick.wav gets the name its first copy was given.
    EXPECT_EQ (copied.names, (std::vector<std::string> { "kick 2.wav", "same.wav", "inside.wav", "new.wav", "kick 2.wav" }));
    EXPECT_EQ (copied.sources.size(), 5);
    EXPECT_EQ (folder.getChildFile ("kick.wav").loadFileAsString(), "the kick a clip plays") << "never replaced";
    EXPECT_EQ (folder.getChildFile ("kick 2.wav").loadFileAsString(), "another kick");
    EXPECT_EQ (folder.getChildFile ("inside.wav").loadFileAsString(), "inside") << "a file already there is not copied onto itself";
    EXPECT_EQ (folder.getChildFile ("new.wav").loadFileAsString(), "new");
    EXPECT_FALSE (folder.getChildFile ("kick 3.wav").exists()) << "the same file chosen twice is one copy";
    EXPECT_TRUE (logs.contains ("Error copying missing.wav: "));
    root.deleteRecursively();
}

TEST (AudioImport, AHeldCopyTakesItsNameOnlyWhenAdoptedAndNeverOverAnotherFile)
{
    const auto root = juce::File::createTempFile ("audio-import-held");
    ASSERT_TRUE (root.createDirectory().wasOk());
    const auto folder = root.getChildFile ("Song/Audio");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto chosen = root.getChildFile ("take.wav");
    ASSERT_TRUE (chosen.replaceWithText ("the take"));
    const auto inFolder = [&folder] {
        juce::StringArray names;
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            names.add (f.getFileName());
        names.sort (false);
        return names;
    };

    // Copied whole under a hidden name of the program's own; the name it
    // is to have stays free until it is adopted, but no other file takes
    // it meanwhile (the second copy of the same sound, a decoded file).
    auto copied = AudioImport::copyIntoFolder ({ chosen, chosen }, folder, {}, true);
    // A held import gives the same source two copies with two names, unlike the direct import
    // above, where a file chosen twice shares one.
    ASSERT_EQ (copied.names, (std::vector<std::string> { "take.wav", "take 2.wav" }));
    ASSERT_EQ (copied.held.size(), 2u);
    ASSERT_NE (copied.held[0], nullptr);
    ASSERT_NE (copied.held[1], nullptr);
    EXPECT_FALSE (folder.getChildFile ("take.wav").exists());
    EXPECT_TRUE (AudioImport::isAwaited (folder.getChildFile ("take.wav")));
    EXPECT_FALSE (AudioImport::isAwaited (folder.getChildFile ("take 3.wav")));
    // Neither take.wav nor take 2.wav exists yet, but both are promised to held copies, so the
    // first free name is take 3.wav.
    EXPECT_EQ (AudioImport::firstFreeFile (folder, "take.wav"), folder.getChildFile ("take 3.wav"));
    EXPECT_EQ (inFolder().size(), 2);
    for (const auto& name : inFolder())
        EXPECT_TRUE (isReplacementTemporaryName (name)) << name;
    EXPECT_EQ (copied.held[0]->hiddenFile().loadFileAsString(), "the take");

    // Adopted, each takes its name; where a file has taken a name meanwhile,
    // the copy takes the next free one, never that file's place.
    juce::File adopted;
    ASSERT_TRUE (copied.held[0]->adopt (adopted).wasOk());
    EXPECT_EQ (adopted, folder.getChildFile ("take.wav"));
    // This file is written directly, past the promise on the name, so adopt has to look at the
    // disk again when it runs.
    ASSERT_TRUE (folder.getChildFile ("take 2.wav").replaceWithText ("someone's take"));
    ASSERT_TRUE (copied.held[1]->adopt (adopted).wasOk());
    EXPECT_EQ (adopted, folder.getChildFile ("take 3.wav"));
    EXPECT_EQ (folder.getChildFile ("take 2.wav").loadFileAsString(), "someone's take");
    EXPECT_EQ (inFolder(), (juce::StringArray { "take 2.wav", "take 3.wav", "take.wav" }));
    EXPECT_TRUE (copied.held[0]->adopt (adopted).failed()) << "once only";
    // Replacing the result destroys both held copies. Their files must stay, since after adoption
    // the hidden file is no longer theirs to remove.
    copied = {};
    EXPECT_EQ (inFolder(), (juce::StringArray { "take 2.wav", "take 3.wav", "take.wav" })) << "an adopted copy is the session's";
    // Only take.wav is left after this, and the counts below rely on it.
    folder.getChildFile ("take 2.wav").deleteFile();
    folder.getChildFile ("take 3.wav").deleteFile();

    const auto other = root.getChildFile ("other.wav");
    ASSERT_TRUE (other.replaceWithText ("another take"));
    {
        // The block limits the life of the held copies, so that the check after it sees what their
        // destruction leaves behind.
        auto more = AudioImport::copyIntoFolder ({ other, chosen, folder.getChildFile ("take.wav"), root.getChildFile ("missing.wav") }, folder, {}, true);
        // The missing source adds neither a name nor a held entry, so names and held stay in step.
        // A null held entry means that the named file is in the folder already and nothing waits
        // for adoption.
        EXPECT_EQ (more.names, (std::vector<std::string> { "other.wav", "take.wav", "take.wav" }));
        ASSERT_EQ (more.held.size(), 3u);
        ASSERT_NE (more.held[0], nullptr);
        EXPECT_EQ (more.held[1], nullptr) << "the same sound lies there already";
        EXPECT_EQ (more.held[2], nullptr) << "already in the folder";
        // The two entries are take.wav and the hidden copy of other.wav.
        EXPECT_EQ (inFolder().size(), 2);
        more.held[0]->discard();
        EXPECT_EQ (inFolder(), juce::StringArray { "take.wav" });
        // This copy is neither adopted nor discarded, which leaves its hidden file to the end of
        // the block.
        more = AudioImport::copyIntoFolder ({ other }, folder, {}, true);
        EXPECT_EQ (inFolder().size(), 2);
    }
    // The hidden file of the unadopted copy went with its owner.
    EXPECT_EQ (inFolder(), juce::StringArray { "take.wav" });
    root.deleteRecursively();
}
