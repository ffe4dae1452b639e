// A file a session takes in (a sampler's sound) is kept with the session: a
// copy in its folder's "Audio", under a name no other file there has.
#include "EngineTestSupport.h"

#include "core/SessionAudio.h"

#include <gtest/gtest.h>

using namespace zorvi::test;

namespace
{
// Hands real files in a temporary folder to keepWithSession and compares the path it returns with
// where the file should end up. The paths hang together: the session file Song.dravoedit goes with
// the folder Song beside it, and copies belong in that folder's Audio. A file stays in place until
// the edit has a file path, so bindSession comes after newSession and before any call that should
// copy.
struct SessionAudio : ::testing::Test, NullEngineFixture
{
    juce::File sessions = tmp.dir.getChildFile ("Sessions");
    juce::File sessionFile = sessions.getChildFile ("Song.dravoedit");
    juce::File audio = sessions.getChildFile ("Song").getChildFile ("Audio");

    // Uses EXPECT_TRUE because a GoogleTest ASSERT cannot be used in a function that returns a
    // value.
    juce::File file (const juce::File& f, const juce::String& bytes)
    {
        f.getParentDirectory().createDirectory();
        EXPECT_TRUE (f.replaceWithText (bytes));
        return f;
    }
    void bindSession() { engine->setEditFilePath (sessionFile.getFullPathName().toRawUTF8()); }
};
} // namespace

TEST_F (SessionAudio, AFileFromOutsideIsCopiedIntoTheSessionsAudioFolder)
{
    ASSERT_TRUE (engine->newSession());
    const auto outside = file (tmp.dir.getChildFile ("Downloads/kick.wav"), "kick");
    juce::String problem;

    // No session file yet: the file stays where it is.
    EXPECT_EQ (zorvi::keepWithSession (edit(), outside, problem), outside);
    EXPECT_TRUE (problem.isEmpty());

    bindSession();
    struct Case
    {
        const char* what;
        juce::File source;
        juce::File kept;
    };
    const auto inside = file (sessions.getChildFile ("Song/Recordings/take.wav"), "take");
    // Same name as the first file but other bytes, so it needs a name of its own: kick.wav is
    // taken and it becomes "kick (2).wav".
    const auto otherKick = file (tmp.dir.getChildFile ("Elsewhere/kick.wav"), "another kick");
    // The order matters: the second and fourth cases must find the copies made by the first and
    // third.
    const Case cases[] = {
        { "a file from outside", outside, audio.getChildFile ("kick.wav") },
        { "the same file again: its copy", outside, audio.getChildFile ("kick.wav") },
        { "another file of that name", otherKick, audio.getChildFile ("kick (2).wav") },
        { "that one again", otherKick, audio.getChildFile ("kick (2).wav") },
        { "a file in the session's folder already", inside, inside },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (zorvi::keepWithSession (edit(), c.source, problem), c.kept);
        EXPECT_TRUE (problem.isEmpty()) << problem;
        EXPECT_EQ (c.kept.loadFileAsString(), c.source.loadFileAsString());
        EXPECT_TRUE (c.source.existsAsFile()) << "the person's own file stays";
    }
    // Five calls leave two files, kick.wav and "kick (2).wav". The take stays in Recordings.
    EXPECT_EQ (audio.findChildFiles (juce::File::findFiles, false).size(), 2);
}

TEST_F (SessionAudio, AFolderThatCannotBeMadeKeepsTheFileWhereItIsAndSaysWhy)
{
    ASSERT_TRUE (engine->newSession());
    bindSession();
    // A file where the session's folder would be.
    file (sessions.getChildFile ("Song"), "in the way");
    const auto outside = file (tmp.dir.getChildFile ("kick.wav"), "kick");
    juce::String problem;
    // The original path is still returned on failure, so the caller has a usable file along with
    // the reason.
    EXPECT_EQ (zorvi::keepWithSession (edit(), outside, problem), outside);
    EXPECT_TRUE (problem.contains ("Audio folder")) << problem;
}
