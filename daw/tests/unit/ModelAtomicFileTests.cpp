// Files replaced in one step: the new content on the disk before the rename
// and the rename after it, the old file kept on every failure, and the
// temporaries of saves that died removed while a running save keeps its own.

#include "ModelTestSupport.h"

#include "daw/model/AtomicFile.h"

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace daw::test
{
namespace
{
// The lambda holds its own copy of the text, so the filler stays usable after the caller's string
// is gone. It hands on the result of the write, so a stream that fails makes the filler fail too.
FileFiller textFiller (const juce::String& text)
{
    return [text] (juce::OutputStream& out) { return out.writeText (text, false, false, nullptr); };
}

/** What the file behind a descriptor holds (the writer's descriptor is
    write-only, so it is read through the descriptor's entry in /proc). */
juce::String contentOf (int fd)
{
    // Opening the /proc entry gives a new descriptor with its own read position, so looking at the
    // file doesn't move the place where the writer goes on.
    return juce::File ("/proc/self/fd/" + juce::String (fd)).loadFileAsString();
}

/** A file held open and locked, the way a save in progress holds its
    temporary. */
struct HeldOpen
{
    int fd;
    // An flock belongs to the open file, not to the process, so this lock also stands against
    // another open of the same file in this very test. Nothing is created here: a missing file
    // leaves fd negative, which the caller has to check.
    explicit HeldOpen (const juce::File& f) : fd (::open (f.getFullPathName().toRawUTF8(), O_RDWR | O_CLOEXEC))
    {
        if (fd >= 0)
            ::flock (fd, LOCK_EX);
    }
    // Closing the only descriptor drops the lock. The file itself stays, and from then on looks
    // like one whose writer has died.
    ~HeldOpen()
    {
        if (fd >= 0)
            ::close (fd);
    }
};

// Each test starts with a folder of its own, so a listing of that folder shows exactly what a save
// left behind.
class AtomicFileTest : public ::testing::Test
{
protected:
    ScopedTempDir tmp;
    juce::File target = tmp.dir.getChildFile ("Song.tracktionedit");

    /** Every file in the folder, hidden ones included, sorted. */
    juce::StringArray namesInFolder() const
    {
        juce::StringArray names;
        for (auto& f : tmp.dir.findChildFiles (juce::File::findFiles, false))
            names.add (f.getFileName());
        // Folder listings come in no fixed order. The sort minds case and goes by character code:
        // names with a leading dot come first, and "Song." comes before "Song_" because '.' is
        // less than '_'.
        names.sort (false);
        return names;
    }

    // Writes a file that nobody holds locked, which is the state a dead save leaves: the lock ends
    // with its process, the name stays.
    juce::File leftover (const juce::String& name) const
    {
        auto f = tmp.dir.getChildFile (name);
        EXPECT_TRUE (f.replaceWithText ("half a session"));
        return f;
    }
};
} // namespace

TEST_F (AtomicFileTest, NewContentIsOnTheDiskBeforeTheRenameAndTheRenameAfterIt)
{
    ASSERT_TRUE (target.replaceWithText ("old"));
    // Larger than the writer's buffer, so it reaches the file in several writes.
    const auto content = juce::String::repeatedString ("<TRACK name=\"a\"/>\n", 20000);

    // Both hooks add to one list, so a flush that is missing, doubled or out of order changes the
    // list compared at the end.
    juce::StringArray order;
    AtomicWriteSteps steps;
    steps.syncFile = [&] (int fd) {
        order.add ("file");
        EXPECT_EQ (contentOf (fd), content) << "the whole new content is in the file when it is flushed";
        EXPECT_EQ (target.loadFileAsString(), "old") << "flushed before the rename";
        // The hook's result counts as the result of the flush, so the real fsync is still done and
        // its outcome passed on.
        return ::fsync (fd) == 0;
    };
    steps.syncFolder = [&] (int fd) {
        order.add ("folder");
        EXPECT_EQ (target.loadFileAsString(), content) << "the folder is flushed after the rename";
        return ::fsync (fd) == 0;
    };
    ASSERT_TRUE (replaceFileAtomically (target, textFiller (content), steps));
    EXPECT_EQ (order, juce::StringArray ({ "file", "folder" }));
    EXPECT_EQ (target.loadFileAsString(), content);
    EXPECT_EQ (namesInFolder(), juce::StringArray { "Song.tracktionedit" });

    // The default steps flush for real and create a file that did not exist.
    const auto fresh = tmp.dir.getChildFile ("sub/New.tracktionedit");
    // Neither the file nor its folder "sub" is made by this test, so the call must create the
    // folder as well.
    ASSERT_TRUE (replaceFileAtomically (fresh, textFiller ("new")));
    EXPECT_EQ (fresh.loadFileAsString(), "new");
}

TEST_F (AtomicFileTest, EveryFailureBeforeTheRenameKeepsTheOldFileAndLeavesNothingBeside)
{
    struct Case
    {
        const char* what;
        FileFiller fill;
        bool fileFlushWorks;
    };
    const std::vector<Case> cases {
        { "the writer stops halfway",
          [] (juce::OutputStream& out) {
              // Some content is written before the filler gives up, so there is a partly filled
              // temporary to clean away, not just an empty one.
              out.writeText ("<EDIT>", false, false, nullptr);
              return false;
          },
          true },
        { "the flush of the new file fails", textFiller ("<EDIT/>"), false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Written anew in each round, so a case that damaged the file can't spoil the next one.
        ASSERT_TRUE (target.replaceWithText ("old"));
        bool folderFlushed = false;
        AtomicWriteSteps steps;
        steps.syncFile = [&] (int) { return c.fileFlushWorks; };
        // The assignment both notes the call and returns true, so only the step under test can
        // make the save fail.
        steps.syncFolder = [&] (int) { return folderFlushed = true; };
        EXPECT_FALSE (replaceFileAtomically (target, c.fill, steps));
        EXPECT_EQ (target.loadFileAsString(), "old");
        EXPECT_FALSE (folderFlushed) << "nothing was renamed";
        EXPECT_EQ (namesInFolder(), juce::StringArray { "Song.tracktionedit" });
    }

    // Three calls that can't work at all: a folder as the target, an empty path, and no filler.
    // Each must return false, and the last must leave the existing target as it was.
    EXPECT_FALSE (replaceFileAtomically (tmp.dir, textFiller ("x"))) << "a folder is no file to replace";
    EXPECT_FALSE (replaceFileAtomically (juce::File(), textFiller ("x")));
    EXPECT_FALSE (replaceFileAtomically (target, {}));
    EXPECT_EQ (target.loadFileAsString(), "old");
}

TEST_F (AtomicFileTest, AFailingFolderFlushIsReportedWithTheNewFileInPlace)
{
    ASSERT_TRUE (target.replaceWithText ("old"));
    AtomicWriteSteps steps;
    // Only the folder step is replaced; the file flush keeps its default. The failure therefore
    // comes after the rename, and false here doesn't mean that the old content is still there: a
    // caller can't take it as "nothing changed".
    steps.syncFolder = [] (int) { return false; };
    EXPECT_FALSE (replaceFileAtomically (target, textFiller ("new"), steps)) << "the rename may not survive a power cut";
    EXPECT_EQ (target.loadFileAsString(), "new");
    EXPECT_EQ (namesInFolder(), juce::StringArray { "Song.tracktionedit" });
}

TEST_F (AtomicFileTest, OnlyTemporariesOfDeadSavesOfThatFileAreRemoved)
{
    // A temporary's name is a dot, the target's name without extension, "_temp", at least one hex
    // digit and the target's extension. Each name in the list below breaks one of these parts: no
    // dot, no hex digits, another song, another extension, or something added at the end.
    ASSERT_TRUE (target.replaceWithText ("saved"));
    // Left by saves that died before their rename.
    leftover (".Song_temp1a2b3c4d.tracktionedit");
    leftover (".Song_temp0.tracktionedit");
    // A save in progress holds its temporary.
    const auto running = leftover (".Song_temp9f.tracktionedit");
    // Names our saves never give a temporary of this file.
    for (auto* name : { "Song_temp1a.tracktionedit", ".Song_tempxyz.tracktionedit", ".Song_temp.tracktionedit",
                        ".Other_temp1a.tracktionedit", ".Song_temp1a.xml", ".Song_temp1a.tracktionedit.bak" })
        leftover (name);

    {
        HeldOpen held (running);
        ASSERT_GE (held.fd, 0);
        // Three names fit the pattern, but one is locked, so two go. The lock alone saves the
        // third, since its name and content are like those of the others.
        EXPECT_EQ (removeStaleTemporaries (target), 2);
        EXPECT_TRUE (running.existsAsFile());
    }
    // Eight names stay: the target, the locked temporary and the six that don't fit the pattern.
    EXPECT_EQ (namesInFolder(), juce::StringArray ({ ".Other_temp1a.tracktionedit", ".Song_temp.tracktionedit", ".Song_temp1a.tracktionedit.bak",
                                                     ".Song_temp1a.xml", ".Song_temp9f.tracktionedit", ".Song_tempxyz.tracktionedit",
                                                     "Song.tracktionedit", "Song_temp1a.tracktionedit" }));

    // Once its writer is gone, the next save removes it too.
    leftover (".Song_temp77.tracktionedit");
    // The lock ended with the scope above, so this save finds two stale files, the one held before
    // and the new one. The final count of 0 shows that it left none.
    ASSERT_TRUE (replaceFileAtomically (target, textFiller ("again")));
    EXPECT_FALSE (running.exists());
    EXPECT_FALSE (tmp.dir.getChildFile (".Song_temp77.tracktionedit").exists());
    EXPECT_EQ (target.loadFileAsString(), "again");
    EXPECT_EQ (removeStaleTemporaries (target), 0);
}

TEST_F (AtomicFileTest, ASaveRunningInAnotherThreadKeepsItsTemporary)
{
    ASSERT_TRUE (target.replaceWithText ("old"));
    juce::WaitableEvent halfWritten, goOn;
    // A plain bool is enough: the writer sets it before it ends, and it is read only after join().
    bool saved = false;
    std::thread writer ([&] {
        saved = replaceFileAtomically (target, [&] (juce::OutputStream& out) {
            out.writeText ("<EDIT>", false, false, nullptr);
            // Pushes the first half out of the stream's buffer, so the temporary really holds half
            // a session while the checks run.
            out.flush();
            halfWritten.signal();
            // The save stands still here, inside its filler, with the temporary open and the
            // rename still to come. The time limit keeps the thread from waiting for good.
            goOn.wait (10000);
            return out.writeText ("</EDIT>", false, false, nullptr);
        });
    });
    ASSERT_TRUE (halfWritten.wait (10000));

    juce::Array<juce::File> temporaries;
    for (auto& f : tmp.dir.findChildFiles (juce::File::findFiles, false))
        if (isTemporaryOf (f, target))
            temporaries.add (f);
    ASSERT_EQ (temporaries.size(), 1) << "the running save's temporary";
    // The writer is in the same process, so a live process can't be the sign to go by alone: the
    // save's own hold on the file has to count between threads too.
    EXPECT_EQ (removeStaleTemporaries (target), 0);
    EXPECT_TRUE (temporaries[0].existsAsFile());

    goOn.signal();
    writer.join();
    EXPECT_TRUE (saved);
    EXPECT_EQ (target.loadFileAsString(), "<EDIT></EDIT>");
    EXPECT_EQ (namesInFolder(), juce::StringArray { "Song.tracktionedit" });
}

TEST_F (AtomicFileTest, ATemporaryHeldByAnotherProcessGoesOnlyOnceThatProcessIsKilled)
{
    ASSERT_TRUE (target.replaceWithText ("saved"));
    const auto temporary = tmp.dir.getChildFile (".Song_temp5a1e.tracktionedit");
    // Made before the fork, because the child must not allocate: another thread of the parent
    // could have held the heap's lock at that moment.
    const auto path = temporary.getFullPathName().toStdString();
    int ready[2];
    ASSERT_EQ (::pipe (ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        // A save in another process, stopped between its write and its
        // rename: only system calls from here on.
        const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        // _exit leaves at once, without running the exit handlers and buffered output that the
        // child copied from the test program.
        if (fd < 0 || ::flock (fd, LOCK_EX) != 0 || ::write (fd, "<EDIT", 5) != 5)
            ::_exit (1);
        // Sent only after the lock is taken and the bytes are written, so the parent can't look
        // for the temporary too early.
        char c = 1;
        (void) ! ::write (ready[1], &c, 1);
        // pause() returns after a handled signal, so the loop keeps the child, and with it the
        // lock, in place until it is killed.
        for (;;)
            ::pause();
    }
    // Whatever fails below, the child does not outlive the test.
    struct Reaper
    {
        pid_t pid;
        // The check for a positive pid matters: kill with -1 would signal every process the user
        // may signal. Setting pid to -1 therefore disarms the reaper.
        ~Reaper()
        {
            if (pid > 0 && ::kill (pid, SIGKILL) == 0)
                ::waitpid (pid, nullptr, 0);
        }
    } reaper { child };
    ::close (ready[1]);
    char c = 0;
    // If the child gave up, this reads 0 bytes instead of 1. That works only because the parent
    // closed its own write end first; with it open, the read would wait for ever.
    ASSERT_EQ (::read (ready[0], &c, 1), 1);
    ::close (ready[0]);

    EXPECT_EQ (removeStaleTemporaries (target), 0) << "its writer is alive";
    EXPECT_TRUE (temporary.existsAsFile());

    ASSERT_EQ (::kill (child, SIGKILL), 0);
    // The kill only sends the signal. Once waitpid returns, the child is gone and its descriptors
    // are closed, so the lock is free before the next save looks.
    ASSERT_EQ (::waitpid (child, nullptr, 0), child);
    reaper.pid = -1;
    ASSERT_TRUE (replaceFileAtomically (target, textFiller ("next save")));
    EXPECT_FALSE (temporary.exists()) << "the killed save's temporary went with the next save";
    EXPECT_EQ (namesInFolder(), juce::StringArray { "Song.tracktionedit" });
}

TEST (AtomicFileNames, TemporariesAreToldFromSavedFiles)
{
    const juce::File folder ("/data/Sessions");
    const auto song = folder.getChildFile ("Song.tracktionedit");
    struct Case
    {
        const char* name;
        bool ofSong, anyTemporary;
    };
    // The folder need not exist, since the names alone decide. In ".My_temp_Song_temp3" the last
    // "_temp" is the one that counts, so it is a temporary of "My_temp_Song" and not of "Song". A
    // name without an extension, such as ".settings_temp5e", can be a temporary too.
    for (auto c : { Case { ".Song_temp1a2b3c4d.tracktionedit", true, true }, Case { ".Song_temp12.tracktionedit", true, true },
                    Case { ".Other_tempff.tracktionedit", false, true }, Case { ".My_temp_Song_temp3.tracktionedit", false, true },
                    Case { ".settings_temp5e", false, true }, Case { "Song.tracktionedit", false, false },
                    Case { "Song_temp1a.tracktionedit", false, false }, Case { ".Song_tempzz.tracktionedit", false, false },
                    Case { ".Song_temp.tracktionedit", false, false }, Case { ".Song.tracktionedit", false, false } })
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (isTemporaryOf (folder.getChildFile (c.name), song), c.ofSong);
        EXPECT_EQ (isTemporaryFile (folder.getChildFile (c.name)), c.anyTemporary);
    }
    EXPECT_FALSE (isTemporaryOf (juce::File ("/elsewhere/.Song_temp1a.tracktionedit"), song)) << "beside the file only";
}

TEST_F (ModelTest, EditSavesAndLoadsRemoveWhatDeadSavesLeftBeside)
{
    ScopedTempDir tmp;
    const auto file = tmp.dir.getChildFile ("Song.tracktionedit");
    edit->editFileRetriever = [file] { return file; };
    addTrack ("saved");

    const auto dead = tmp.dir.getChildFile (".Song_temp5eed.tracktionedit");
    ASSERT_TRUE (dead.replaceWithText ("<EDIT"));
    ASSERT_TRUE (EditFileOperations (*edit).save (false, true, false));
    EXPECT_FALSE (dead.exists());

    // The save above removed the leftover, so it is put back to show that a load cleans up by
    // itself.
    ASSERT_TRUE (dead.replaceWithText ("<EDIT"));
    auto loaded = loadEditFromFile (engine, file);
    ASSERT_NE (loaded, nullptr);
    EXPECT_EQ (names (getAllTracks (*loaded)), juce::StringArray { "saved" });
    EXPECT_FALSE (dead.exists());
    EXPECT_EQ (tmp.dir.findChildFiles (juce::File::findFiles, false).size(), 1);
}

} // namespace daw::test
