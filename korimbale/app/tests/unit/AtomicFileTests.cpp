// The program's own replacements of files: the new file is flushed before the
// rename and the folder after it, a step that fails keeps the target as it
// was and leaves nothing, and only the names these writers give count as
// their leftovers.
#include "Utils/AtomicFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace korimbale;

namespace
{
// Gives each test its own folder with a target path in it, and puts the write steps back
// afterwards.
struct AtomicFiles : ::testing::Test
{
    // Only supplies an unused path; SetUp makes a folder there, which is why TearDown deletes it
    // with its contents.
    juce::TemporaryFile dir;
    juce::File target;
    // The steps in force before the test replaced them, as returned by setAtomicWriteSteps. A test
    // that installs its own must store the result here.
    AtomicWriteSteps before;

    void SetUp() override
    {
        ASSERT_TRUE (dir.getFile().createDirectory());
        target = dir.getFile().getChildFile ("Song.dravoedit");
    }

    void TearDown() override
    {
        // The steps are set through a free function and outlast the test, while the installed
        // lambdas refer to locals of a test body that has already ended. They must be replaced
        // before anything writes again.
        setAtomicWriteSteps (before);
        dir.getFile().deleteRecursively();
    }

    juce::StringArray names() const
    {
        juce::StringArray out;
        // Without the flag that ignores hidden files, dot files are listed too, so a temporary
        // left behind shows up in the comparisons.
        for (const auto& f : dir.getFile().findChildFiles (juce::File::findFiles, false))
            out.add (f.getFileName());
        // Folder listings come in no fixed order, so the names are sorted, with case respected,
        // before they are compared.
        out.sort (false);
        return out;
    }
};
} // namespace

TEST_F (AtomicFiles, TheNewFileIsFlushedBeforeTheRenameAndTheFolderAfterIt)
{
    ASSERT_TRUE (target.replaceWithText ("old"));
    std::vector<std::string> order;
    // The first step flushes the file and the second the folder; returning true reports success.
    // Each reads the target at the moment it is called, which shows on which side of the rename it
    // ran.
    before = setAtomicWriteSteps ({ [&] (int) {
                                       order.push_back (target.loadFileAsString() == "old" ? "file flushed, target old" : "file flushed, target new");
                                       return true;
                                   },
                                    [&] (int) {
                                        order.push_back (target.loadFileAsString() == "new" ? "folder flushed, target new" : "folder flushed, target old");
                                        return true;
                                    } });
    ASSERT_TRUE (writeFileAtomically (target, "new").wasOk());
    EXPECT_EQ (order, (std::vector<std::string> { "file flushed, target old", "folder flushed, target new" }));
    EXPECT_EQ (names(), juce::StringArray { "Song.dravoedit" });
}

TEST_F (AtomicFiles, AFailedFlushKeepsTheTargetAndLeavesNothing)
{
    ASSERT_TRUE (target.replaceWithText ("old"));
    // What a killed write of the same target left goes with the next write.
    ASSERT_TRUE (dir.getFile().getChildFile (".Song_temp0badf00d.dravoedit").replaceWithText ("half"));
    // The file's flush reports failure, so the write has to stop before the rename.
    before = setAtomicWriteSteps ({ [] (int) { return false; }, {} });
    const auto written = writeFileAtomically (target, "new");
    EXPECT_TRUE (written.failed());
    EXPECT_NE (written.getErrorMessage().indexOf ("to the disk"), -1) << written.getErrorMessage();
    EXPECT_EQ (target.loadFileAsString(), "old");
    // Neither the temporary of this failed write nor the older half-written one remains.
    EXPECT_EQ (names(), juce::StringArray { "Song.dravoedit" });

    // A folder that is not there is named.
    setAtomicWriteSteps (before);
    // The earlier steps are back in force, so this failure comes from the absent folder and not
    // from the flush.
    const auto nowhere = writeFileAtomically (dir.getFile().getChildFile ("missing/Song.dravoedit"), "x");
    EXPECT_NE (nowhere.getErrorMessage().indexOf ("does not exist"), -1) << nowhere.getErrorMessage();
}

TEST_F (AtomicFiles, OnlyTheNamesTheWritersGiveCountAsTheirLeftovers)
{
    // Stays open through the whole table, so a genuine write is under way when the cleaner runs
    // further down.
    FileReplacement running (target);
    ASSERT_TRUE (running.isOpen()) << running.problem();
    // Tests the recognisers against a name the writer really made, so naming and recognition
    // cannot drift apart unnoticed.
    EXPECT_TRUE (isTemporaryOf (running.temporaryFile(), target)) << running.temporaryFile().getFileName();
    EXPECT_TRUE (isReplacementTemporaryName (running.temporaryFile().getFileName()));

    struct Case
    {
        const char* name;
        // The first flag is for isTemporaryOf with Song.dravoedit as target; the second is for the
        // check that sees only a name.
        bool ofTheSession, ofAnyTarget;
    };
    // Accepted names have a leading dot, a stem that is not empty, "_temp" and lower-case hex
    // digits: one and eight pass, none and nine do not. The session's own must also match the
    // target's stem and extension, so the .wav row counts only for the general check.
    const Case cases[] = {
        { ".Song_temp1a2b3c4d.dravoedit", true, true },
        { ".Song_tempf.dravoedit", true, true }, // an earlier version's shorter digits
        { ".Song_temp1A2B3C4D.dravoedit", false, false },
        { ".Song_temp123456789.dravoedit", false, false },
        { ".Song_temp.dravoedit", false, false },
        { "Song_temp1a2b3c4d.dravoedit", false, false },
        { ".Song_temp1a2b3c4d.wav", false, true },
        { ".Other_temp1a2b3c4d.dravoedit", false, true },
        { ".Song.dravoedit.metadata_temp1a2b3c4d.json", false, true },
        { ".Take_temp1a2b3c4d", false, true },
        { "._temp1a2b3c4d.wav", false, false },
        { ".Song_temp1a2b3c4d.dravoedit.bak", false, false },
    };
    for (const auto& c : cases)
    {
        // These files are never created: the decision rests on the name alone.
        EXPECT_EQ (isTemporaryOf (dir.getFile().getChildFile (c.name), target), c.ofTheSession) << c.name;
        EXPECT_EQ (isReplacementTemporaryName (c.name), c.ofAnyTarget) << c.name;
    }

    // A cleaner takes what nobody writes, never the file of a write under way.
    const auto leftover = dir.getFile().getChildFile (".Song_temp1a2b3c4d.dravoedit");
    ASSERT_TRUE (leftover.replaceWithText ("half"));
    // The predicate also accepts the open write's temporary, as checked above. A count of 1
    // therefore shows that the cleaner itself passes over files still being written.
    EXPECT_EQ (removeLeftoverTemporaries (dir.getFile(), [&] (const juce::File& f) { return isTemporaryOf (f, target); }), 1);
    EXPECT_FALSE (leftover.exists());
    EXPECT_TRUE (running.temporaryFile().existsAsFile());
    ASSERT_TRUE (running.write ("whole", 5));
    EXPECT_TRUE (running.commit().wasOk());
    EXPECT_EQ (target.loadFileAsString(), "whole");
    EXPECT_EQ (names(), juce::StringArray { "Song.dravoedit" });
}

TEST_F (AtomicFiles, AFileKeptUnderItsHiddenNameIsPutInPlaceLaterButNeverOverAnother)
{
    // Captured by the folder step below, which reports whether this name exists when the folder is
    // flushed.
    const auto take = dir.getFile().getChildFile ("take.wav");
    std::vector<std::string> order;
    before = setAtomicWriteSteps ({ [&] (int) {
                                       order.push_back ("file flushed");
                                       return true;
                                   },
                                    [&] (int) {
                                        order.push_back (take.existsAsFile() ? "folder flushed, in place" : "folder flushed, not in place");
                                        return true;
                                    } });
    juce::File hidden;
    {
        // The inner scope ends the replacement object before the checks, so they show that a kept
        // file survives its writer.
        FileReplacement copy (take);
        ASSERT_TRUE (copy.isOpen()) << copy.problem();
        ASSERT_TRUE (copy.write ("sound", 5));
        ASSERT_TRUE (copy.keepUnderHiddenName().wasOk());
        hidden = copy.temporaryFile();
    }
    // Keeping the file flushes its content but not the folder; that comes with the later move.
    EXPECT_EQ (order, (std::vector<std::string> { "file flushed" }));
    EXPECT_EQ (names(), juce::StringArray { hidden.getFileName() }) << "kept whole under its hidden name, the target untouched";
    EXPECT_TRUE (isReplacementTemporaryName (hidden.getFileName()));
    EXPECT_EQ (hidden.loadFileAsString(), "sound");

    // A file that took the name meanwhile is never replaced.
    ASSERT_TRUE (take.replaceWithText ("someone's take"));
    bool taken = false;
    // The flag tells a name already in use apart from other failures, so a caller can try another
    // name. Both files keep their content.
    const auto refused = moveIntoPlace (hidden, take, &taken);
    EXPECT_TRUE (refused.failed());
    EXPECT_TRUE (taken);
    EXPECT_EQ (take.loadFileAsString(), "someone's take");
    EXPECT_EQ (hidden.loadFileAsString(), "sound");

    // Where nothing lies, it goes in place and the rename is made durable.
    order.clear();
    const auto free = dir.getFile().getChildFile ("take 2.wav");
    ASSERT_TRUE (moveIntoPlace (hidden, free, &taken).wasOk());
    // The same variable was true after the refusal, so a successful move also clears it.
    EXPECT_FALSE (taken);
    EXPECT_EQ (free.loadFileAsString(), "sound");
    EXPECT_FALSE (hidden.exists());
    // The content was flushed when the file was kept, so the move flushes only the folder.
    EXPECT_EQ (order, (std::vector<std::string> { "folder flushed, in place" }));

    // A flush that fails keeps nothing.
    setAtomicWriteSteps ({ [] (int) { return false; }, {} });
    {
        FileReplacement copy (dir.getFile().getChildFile ("other.wav"));
        ASSERT_TRUE (copy.write ("x", 1));
        EXPECT_TRUE (copy.keepUnderHiddenName().failed());
    }
    // The failed copy of other.wav left neither a target nor a hidden file; only the two takes
    // remain.
    EXPECT_EQ (names(), (juce::StringArray { "take 2.wav", "take.wav" }));
}
