// A save killed anywhere between its steps, run in a child process that
// kills itself with SIGKILL at the chosen step of the replacements' own
// steps: the next load reads records at least as new as the session, and
// the next open removes what the killed writes left, and nothing else.
#include "Services/SessionMetadataSidecar.h"
#include "Session/SessionController.h"
#include "Utils/AtomicFile.h"
#include "support/AnsweringDialogs.h"
#include "support/EngineFixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace korimbale;

namespace
{
using test::AnsweringDialogs;

struct KilledSaves : ::testing::Test, test::EngineManagerFixture
{
    std::string currentXml;
    std::string boundPath;
    AnsweringDialogs dialogs;
    std::unique_ptr<SessionController> controller;
    /** The version the session window's records hold (what the edit view model writes). */
    int recordsVersion = 1;
    Connection recordsWriter;

    juce::File sessions() const { return folder.child ("home/Music/Korimbale/Sessions"); }
    juce::File session() const { return sessions().getChildFile ("Song.dravoedit"); }
    juce::File audio() const { return sessions().getChildFile ("Song").getChildFile ("Audio"); }

    void SetUp() override
    {
        fake->on.getSession = [this] { return std::optional<std::string> (currentXml); };
        fake->on.setEditFilePath = [this] (ZorviEngineBindings::Text path) {
            if (path && juce::File (juce::String (std::string (*path))).existsAsFile())
                boundPath = std::string (*path);
        };
        // The engine's own save into its bound file changes nothing here:
        // the file already holds what it would write.
        fake->on.saveSession = [] {};
        fake->on.loadEdit = [this] (ZorviEngineBindings::Text xml) {
            currentXml = std::string (*xml);
            return true;
        };
        start();
        queue.runPending();
        controller = std::make_unique<SessionController> (SessionController::Services {
            *manager, dialogs, analytics, settings, paths, queue, centre, [] { return 1.7e9; }, [] {}, [] (const juce::File&) {}, {} });
        recordsWriter = centre.addObserver ("saveGenerationMetadata", [this] (const Notification& n) {
            const juce::File file (n.userInfo.getProperty ("sessionPath", {}).toString());
            (void) SessionMetadataSidecar::write (SessionMetadata (std::nullopt, (float) recordsVersion, 0.0f), file);
        });
    }

    static std::string xmlOfVersion (int v) { return "<EDIT version=\"" + std::to_string (v) + "\"/>"; }

    int sessionVersionOnDisk() const
    {
        const auto xml = juce::XmlDocument::parse (session());
        return xml != nullptr ? xml->getIntAttribute ("version", -1) : -1;
    }

    int recordsVersionOnDisk() const
    {
        const auto read = SessionMetadataSidecar::read (session());
        return read && read->metadata.zoomLevel ? (int) *read->metadata.zoomLevel : -1;
    }

    juce::String namesIn (const juce::File& dir) const
    {
        juce::StringArray names;
        for (const auto& f : dir.findChildFiles (juce::File::findFiles | juce::File::findDirectories, false, "*", juce::File::FollowSymlinks::no))
            names.add (f.getFileName());
        names.sort (false);
        return names.joinIntoString (" | ");
    }

    /** Saves in a child process that is killed at the `killAt`-th step of
        the replacements (counting each flush of a file and of a folder);
        answers whether it was killed. */
    bool saveKilledAt (int killAt)
    {
        const pid_t child = ::fork();
        if (child == 0)
        {
            auto counted = std::make_shared<int> (0);
            const auto step = [counted, killAt] (int fd) {
                if (++*counted == killAt)
                    ::raise (SIGKILL);
                return ::fsync (fd) == 0;
            };
            setAtomicWriteSteps ({ step, step });
            const bool saved = controller->saveSession();
            ::_exit (saved ? 0 : 1);
        }
        int status = 0;
        EXPECT_EQ (::waitpid (child, &status, 0), child);
        if (WIFSIGNALED (status))
            return WTERMSIG (status) == SIGKILL;
        EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << "the save that was not killed succeeded";
        return false;
    }
};
} // namespace

TEST_F (KilledSaves, TheNextLoadReadsRecordsAtLeastAsNewAsTheSessionAndTheNextOpenRemovesOnlyTheKilledWritesFiles)
{
    // The session as it was saved last, and what a person or another session
    // keeps in the same folders.
    audio().createDirectory();
    ASSERT_TRUE (session().replaceWithText (xmlOfVersion (1)));
    ASSERT_TRUE (SessionMetadataSidecar::write (SessionMetadata (std::nullopt, 1.0f, 0.0f), session()).wasOk());
    const auto keep = [] (const juce::File& f) { ASSERT_TRUE (f.replaceWithText ("kept")); };
    keep (sessions().getChildFile (".Other_temp1a2b3c4d.dravoedit")); // another session's leftover
    keep (sessions().getChildFile ("Song_temp1a2b3c4d.dravoedit"));   // not hidden
    keep (sessions().getChildFile (".Song_tempnothex.dravoedit"));
    keep (audio().getChildFile ("Take.wav"));
    keep (audio().getChildFile (".Take_temp123456789.wav")); // nine digits
    keep (audio().getChildFile (".Take_temp1a2b3c4d.wav.txt"));
    keep (audio().getChildFile (".notes"));
    keep (folder.child ("elsewhere.wav"));
    ASSERT_TRUE (folder.child ("elsewhere.wav").createSymbolicLink (audio().getChildFile (".Link_temp1a2b3c4d.wav"), true));
    const auto keptBeside = namesIn (sessions());
    const auto keptInAudio = namesIn (audio());

    struct Case
    {
        const char* where;
        int killAt; // 0: not killed
        int sessionVersion, recordsVersion;
        bool leavesFiles;
    };
    // Each replacement flushes its file, renames it, then flushes the folder.
    const Case cases[] = {
        { "the records written, not yet renamed", 1, 1, 1, true },
        { "the records renamed, the session not yet written", 2, 1, 2, false },
        { "the session written, not yet renamed", 3, 1, 2, true },
        { "the session renamed, its folder not yet flushed", 4, 2, 2, false },
        { "not killed", 0, 2, 2, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.where);
        // Saved at version 1 and open, then changed to version 2 everywhere.
        ASSERT_TRUE (session().replaceWithText (xmlOfVersion (1)));
        ASSERT_TRUE (SessionMetadataSidecar::write (SessionMetadata (std::nullopt, 1.0f, 0.0f), session()).wasOk());
        ASSERT_TRUE (controller->openSession (SessionInfo::forFile (session())));
        currentXml = xmlOfVersion (2);
        recordsVersion = 2;
        // A copy into the session's folder that a kill ended, in another process.
        const pid_t copier = ::fork();
        if (copier == 0)
        {
            FileReplacement copy (audio().getChildFile ("Take 2.wav"));
            (void) copy.write ("RIFF", 4);
            ::raise (SIGKILL);
        }
        ASSERT_EQ (::waitpid (copier, nullptr, 0), copier);

        EXPECT_EQ (saveKilledAt (c.killAt), c.killAt != 0);
        const int sessionVersion = sessionVersionOnDisk();
        const int records = recordsVersionOnDisk();
        EXPECT_GE (records, sessionVersion) << "the load would see records older than the session";
        EXPECT_EQ (sessionVersion, c.sessionVersion);
        EXPECT_EQ (records, c.recordsVersion);
        EXPECT_EQ (namesIn (sessions()) != keptBeside, c.leavesFiles) << namesIn (sessions());
        EXPECT_NE (namesIn (audio()), keptInAudio) << "the killed copy's file is there";

        // The next open: the killed writes' files go, everything else stays.
        recordsVersion = 1;
        ASSERT_TRUE (controller->openSession (SessionInfo::forFile (session())));
        EXPECT_EQ (namesIn (sessions()), keptBeside);
        EXPECT_EQ (namesIn (audio()), keptInAudio);
        EXPECT_EQ (currentXml, xmlOfVersion (sessionVersion)) << "the session loaded is the one on disk";
    }
    EXPECT_EQ (folder.child ("elsewhere.wav").loadFileAsString(), "kept");
}

TEST_F (KilledSaves, AWriteUnderWayKeepsItsFileWhileTheSessionOpens)
{
    audio().createDirectory();
    ASSERT_TRUE (session().replaceWithText (xmlOfVersion (1)));
    // A copy into the session's folder under way (in this process) while the session opens.
    FileReplacement copy (audio().getChildFile ("Take.wav"));
    ASSERT_TRUE (copy.isOpen()) << copy.problem();
    ASSERT_TRUE (copy.write ("RIFF", 4));
    ASSERT_TRUE (controller->openSession (SessionInfo::forFile (session())));
    EXPECT_TRUE (copy.temporaryFile().existsAsFile()) << "its writer holds it";
    EXPECT_TRUE (copy.commit().wasOk());
    EXPECT_EQ (audio().getChildFile ("Take.wav").loadFileAsString(), "RIFF");
    EXPECT_EQ (namesIn (audio()), "Take.wav");
}
