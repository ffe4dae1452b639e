/*
 * Checks how the engine manager makes, saves, loads and clears sessions, and what it leaves alone
 * when one of these fails. The fake engine keeps the current Edit as text together with the path
 * it is bound to, and the tests compare both with real files in a temporary folder. Replacing a
 * session is announced at once through sessionReplaced, while the timeline and the generation
 * follow on a later queue turn, so tests run the queue before reading them. Loading has to finish
 * before the file is bound, or later saves could go to the wrong file.
 */
#include "support/EngineFixture.h"

#include "Services/SessionFiles.h"
#include "Utils/RegularFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace korimbale;
using zorvi::bridge::testing::returns;

namespace
{
// The fake plays the engine's part in binding a session to its file: a path
// is bound only when a file exists there, and a save writes the current
// Edit to the bound file.
struct EngineManagerSessions : ::testing::Test, test::EngineManagerFixture
{
    // Stands for the Edit held by the engine: getSession reads it, loadEdit replaces it and
    // saveSession writes it out.
    std::string currentXml = "<EDIT name=\"current\"/>";
    // Empty means bound to no file, in which case a save writes nothing.
    std::string boundPath;

    // The engine's answers are set before start, so they already hold while the manager starts,
    // and the queue is run so that work left from the start does not show up in a test.
    void SetUp() override
    {
        fake->on.getSession = [this] { return std::optional<std::string> (currentXml); };
        fake->on.setEditFilePath = [this] (ZorviEngineBindings::Text path) {
            if (path && juce::File (juce::String (std::string (*path))).existsAsFile())
                boundPath = std::string (*path);
        };
        fake->on.saveSession = [this] {
            if (! boundPath.empty())
                juce::File (juce::String (boundPath)).replaceWithText (juce::String (currentXml));
        };
        fake->on.loadEdit = [this] (ZorviEngineBindings::Text xml) {
            currentXml = std::string (*xml);
            return true;
        };
        // The timeline text carries the first 20 characters of the Edit, which ties it to the
        // session that is loaded.
        fake->on.getTimeline = [this] { return std::optional<std::string> ("{\"of\":\"" + juce::String (currentXml).toStdString().substr (0, 20) + "\"}"); };
        start();
        queue.runPending();
    }

    // Writes a real file below the temporary folder and makes its parent folder first, since
    // binding depends on the file being there.
    juce::File sessionFile (const juce::String& name, const juce::String& content)
    {
        const auto f = folder.child ("Sessions/" + name);
        f.getParentDirectory().createDirectory();
        f.replaceWithText (content);
        return f;
    }
};
} // namespace

TEST_F (EngineManagerSessions, NewSessionReplacesTheEditAndPublishesLater)
{
    int replaced = 0;
    auto c = manager->sessionReplaced.connect ([&] { ++replaced; });
    // A known old value shows that newSession itself leaves the timeline alone and that the change
    // comes with the queue.
    manager->timeline = std::string ("old");
    fake->clearCalls();
    EXPECT_TRUE (manager->newSession());
    // The old Edit is destroyed before the new one is made, and the whole order is compared, so an
    // extra call would fail as well.
    EXPECT_EQ (methodsCalled(), (std::vector<std::string> { "destroySession", "newSession" }));
    EXPECT_EQ (replaced, 1) << "told at once";
    EXPECT_EQ (manager->sessionGeneration.get(), 0);
    EXPECT_EQ (manager->timeline.get(), "old");
    queue.runPending();
    EXPECT_EQ (manager->sessionGeneration.get(), 1);
    EXPECT_EQ (manager->timeline.get(), "");
    EXPECT_TRUE (paths.musicDirectory().getChildFile ("Korimbale/Recordings").isDirectory());
}

// Mended: the engine binds a path only where a file exists, so saving before
// the new file was written went to the session's previous file.
TEST_F (EngineManagerSessions, SaveAsWritesOnlyTheNewFileAndMakesItTheSessionsOwn)
{
    // The bound file holds an older text than the current Edit, so a save that went to it by
    // mistake would show in its content.
    const auto original = sessionFile ("Original.dravoedit", "<EDIT name=\"as opened\"/>");
    boundPath = original.getFullPathName().toStdString();
    currentXml = "<EDIT name=\"edited\"/>";
    const auto copy = folder.child ("Sessions/Copy.dravoedit");

    EXPECT_TRUE (manager->saveSessionToUserLocation (copy.getFullPathName().toStdString()));
    EXPECT_EQ (copy.loadFileAsString(), "<EDIT name=\"edited\"/>");
    EXPECT_EQ (original.loadFileAsString(), "<EDIT name=\"as opened\"/>") << "the original is untouched";
    // The new file has to be written before it is bound, because the fake ignores a path with no
    // file behind it and would stay on the original.
    EXPECT_EQ (boundPath, copy.getFullPathName().toStdString()) << "later saves go to the new file";
    // Saving elsewhere does not replace the session, so the generation must not move, not even
    // after the queue has run.
    const auto gen = manager->sessionGeneration.get();
    queue.runPending();
    EXPECT_EQ (manager->sessionGeneration.get(), gen);
}

TEST_F (EngineManagerSessions, SaveFailuresAnswerFalseAndWriteNothing)
{
    test::LogCapture log;
    // The parent folder does not exist, so the file cannot be written, and the manager does not
    // make the folders itself.
    EXPECT_FALSE (manager->saveSessionToUserLocation (folder.child ("no/such/folder/S.dravoedit").getFullPathName().toStdString()));
    EXPECT_TRUE (log.contains ("ZorviEngineManager: Failed to write session to user location: "));
    // An empty Edit counts as no data. The save stops before the file is touched, so no empty
    // session is left on disk.
    currentXml.clear();
    EXPECT_FALSE (manager->saveSessionToUserLocation (folder.child ("S.dravoedit").getFullPathName().toStdString()));
    EXPECT_TRUE (log.contains ("ZorviEngineManager: Failed to get session XML data"));
    EXPECT_FALSE (folder.child ("S.dravoedit").exists());
}

TEST_F (EngineManagerSessions, LoadingResolvesSourcesLoadsThenBindsThenPublishes)
{
    const auto session = sessionFile ("Song.dravoedit", "<EDIT><AUDIOCLIP source=\"Song/Audio/kick.wav\"/></EDIT>");
    // The source is relative to the folder of the session file. The audio file is made so that the
    // path leads somewhere, and the engine must then get it as an absolute path.
    folder.child ("Sessions/Song/Audio/kick.wav").create();
    int replaced = 0;
    auto c = manager->sessionReplaced.connect ([&] { ++replaced; });
    fake->clearCalls();

    EXPECT_TRUE (manager->loadSessionFromURL (session));
    // The order is the rule tested: sources are resolved in the text beforehand, then the Edit is
    // loaded, then its file is bound, then the timeline is read.
    EXPECT_EQ (methodsCalled(), (std::vector<std::string> { "loadEdit", "setEditFilePath", "getTimeline" }));
    EXPECT_EQ (currentXml, "<EDIT><AUDIOCLIP source=\"" + folder.child ("Sessions/Song/Audio/kick.wav").getFullPathName().toStdString() + "\"/></EDIT>");
    EXPECT_EQ (boundPath, session.getFullPathName().toStdString());
    EXPECT_EQ (replaced, 1);
    queue.runPending();
    EXPECT_EQ (manager->sessionGeneration.get(), 1);
    EXPECT_NE (manager->timeline.get(), "");
}

// Mended: the path used to be bound before the load, so a failed load left
// the previous session bound to the file that failed.
TEST_F (EngineManagerSessions, AFailedLoadLeavesThePreviousSessionItsStateAndItsFile)
{
    const auto first = sessionFile ("First.dravoedit", "<EDIT name=\"first\"/>");
    ASSERT_TRUE (manager->loadSessionFromURL (first));
    queue.runPending();
    const auto timelineBefore = manager->timeline.get();
    const auto generationBefore = manager->sessionGeneration.get();

    const auto broken = sessionFile ("Broken.dravoedit", "<EDIT name=\"broken\"");
    // The fake now refuses the load and leaves currentXml as it was, like an engine that keeps its
    // previous Edit.
    fake->on.loadEdit = returns (false);
    fake->clearCalls();
    int replaced = 0;
    auto c = manager->sessionReplaced.connect ([&] { ++replaced; });
    test::LogCapture log;
    EXPECT_FALSE (manager->loadSessionFromURL (broken));
    EXPECT_TRUE (log.contains ("ZorviEngineManager: Failed to load session from session file"));
    EXPECT_FALSE (fake->called ("setEditFilePath"));
    queue.runPending();
    EXPECT_EQ (manager->timeline.get(), timelineBefore);
    EXPECT_EQ (manager->sessionGeneration.get(), generationBefore);
    EXPECT_EQ (replaced, 0);

    // A save now writes the previous session to its own file, not to the one that failed.
    fake->saveSession();
    EXPECT_EQ (broken.loadFileAsString(), "<EDIT name=\"broken\"");
    EXPECT_EQ (first.loadFileAsString(), "<EDIT name=\"first\"/>");
    EXPECT_EQ (boundPath, first.getFullPathName().toStdString());
}

TEST_F (EngineManagerSessions, AFileThatCannotBeReadAsUtf8NeverReachesTheEngine)
{
    const auto notText = folder.child ("Sessions/Binary.dravoedit");
    notText.getParentDirectory().createDirectory();
    // The bytes 0xff and 0xfe occur nowhere in valid UTF-8, so the file cannot be taken for text.
    const unsigned char bytes[] = { '<', 'E', 0xff, 0xfe, '>' };
    notText.replaceWithData (bytes, sizeof (bytes));
    fake->clearCalls();
    test::LogCapture log;
    EXPECT_FALSE (manager->loadSessionFromURL (notText));
    EXPECT_FALSE (manager->loadSessionFromURL (folder.child ("Sessions/Missing.dravoedit")));
    // The unreadable and the missing file end in the same kind of message, one each, and both stop
    // before the engine is called.
    EXPECT_EQ (log.countContaining ("ZorviEngineManager: Error reading session file: "), 2u);
    EXPECT_TRUE (fake->calls().empty());
}

TEST_F (EngineManagerSessions, OnlyARegularFileOfBoundedSizeIsReadAsASession)
{
    // A device that never ends, a named pipe no one writes to, a link to either, and a file over the bound.
    const auto pipe = folder.child ("Sessions/Pipe.dravoedit");
    pipe.getParentDirectory().createDirectory();
    // Opening a pipe for reading waits for a writer, so a manager that opened it without checking
    // would hang this test instead of failing it.
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const auto link = folder.child ("Sessions/Zero.dravoedit");
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (link, true));
    const auto huge = sessionFile ("Huge.dravoedit", "<EDIT/>");
    // Sets the size one byte over the bound without writing that much data.
    ASSERT_EQ (::truncate (huge.getFullPathName().toRawUTF8(), (off_t) SessionFiles::maximumDocumentBytes + 1), 0);

    fake->clearCalls();
    test::LogCapture log;
    for (const auto& file : { juce::File ("/dev/zero"), pipe, link, huge })
        EXPECT_FALSE (manager->loadSessionFromURL (file)) << file.getFullPathName();
    // The device, the pipe and the link give this message; the link is judged by what it leads to.
    // The fourth file is a regular one and is refused for its size.
    EXPECT_EQ (log.countContaining ("is not a regular file (it is a device, a pipe or a socket), so it is not read"), 3u);
    EXPECT_TRUE (log.contains ("\"" + huge.getFullPathName().toStdString() + "\" holds " + std::to_string (SessionFiles::maximumDocumentBytes + 1)
                               + " bytes, more than the 256 MB such a file may have"));
    EXPECT_TRUE (fake->calls().empty());

    EXPECT_TRUE (RegularFile::check (sessionFile ("Fine.dravoedit", "<EDIT/>"), 100).wasOk());
    EXPECT_TRUE (RegularFile::check (folder.child ("Sessions"), 100).getErrorMessage().endsWith ("is a folder, not a file"));
    std::string bytes;
    // The text is 7 bytes long, so a limit of 6 fails and leaves the output empty, while the 7
    // below is accepted: the bound itself is allowed.
    EXPECT_TRUE (RegularFile::read (sessionFile ("Six.dravoedit", "<EDIT/>"), 6, bytes).failed()) << "one byte over";
    EXPECT_TRUE (bytes.empty());
    EXPECT_TRUE (RegularFile::read (sessionFile ("Seven.dravoedit", "<EDIT/>"), 7, bytes).wasOk());
    EXPECT_EQ (bytes, "<EDIT/>");
}

TEST_F (EngineManagerSessions, ClearingClosesThePluginWindowsStopsAndEmptiesTheTimelineAndARefreshBringsItBack)
{
    // Fills the timeline first, so that finding it empty after the clearing means something.
    manager->refreshTimeline();
    queue.runPending();
    fake->clearCalls();
    manager->clearSession();
    // No destroySession is among the calls: clearing empties what is shown, and the engine keeps
    // its Edit. That is why a refresh can bring the timeline back.
    EXPECT_EQ (methodsCalled(), (std::vector<std::string> { "closeAllPluginWindows", "stop" }));
    queue.runPending();
    EXPECT_EQ (manager->timeline.get(), "");
    // Clearing counts as a change of session and raises the generation, though no new Edit was
    // loaded.
    EXPECT_EQ (manager->sessionGeneration.get(), 1);
    manager->refreshTimeline();
    queue.runPending();
    EXPECT_NE (manager->timeline.get(), "") << "the Edit is still loaded";
}
