#include "Services/AudioImport.h"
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
