// A session of generated clips, one removed and the session saved, again and
// again, in child processes that a SIGKILL ends at a random step of their
// saves: whatever a kill leaves, the session that opens from the disk has a
// record for each of its generated clips, and the next save keeps them.
#include "Services/SessionMetadataSidecar.h"
#include "Session/SessionController.h"
#include "ViewModels/ClipGeneration.h"
#include "Utils/AtomicFile.h"
#include "support/AnsweringDialogs.h"
#include "support/EditViewModelFixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

using namespace korimbale;

namespace
{
using test::AnsweringDialogs;

std::string takeName (int n) { return "Take " + std::to_string (n) + ".wav"; }

GeneratedClipMetadata recordOf (int n)
{
    return GeneratedClipMetadata ("a take numbered " + std::to_string (n), std::nullopt, "stability", 8.0, Date { 0.0 }, std::nullopt, std::nullopt,
                                  std::nullopt, std::nullopt, std::nullopt, std::nullopt);
}

struct KilledSavesOfGeneratedClips : ::testing::Test, test::EditViewModelFixture
{
    /** The takes the engine's session holds now, by number. */
    std::set<int> takes;
    AnsweringDialogs dialogs;
    std::unique_ptr<SessionController> controller;

    juce::File session() const { return folder.child ("home/Music/Korimbale/Sessions/Song.dravoedit"); }

    std::string sessionXml() const
    {
        juce::XmlElement edit ("EDIT");
        for (const int n : takes)
            edit.createNewChildElement ("TAKE")->setAttribute ("n", n);
        return edit.toString().toStdString();
    }

    std::string timelineJson() const
    {
        auto clips = json::Json::array();
        for (const int n : takes)
            clips.push_back ({ { "clip_id", "c" + std::to_string (n) },
                               { "clip_name", takeName (n) },
                               { "start_time", n },
                               { "end_time", n + 1 },
                               { "file_path", "/takes/" + takeName (n) } });
        const auto track = json::Json { { "track_name", "Takes" }, { "track_id", "11" }, { "clips", clips } };
        return json::Json { { "tracks", json::Json::array ({ track }) } }.dump();
    }

    void SetUp() override
    {
        fake->on.getSession = [this] { return std::optional<std::string> (sessionXml()); };
        fake->on.getTimeline = [this] { return std::optional<std::string> (timelineJson()); };
        fake->on.loadEdit = [this] (ZorviEngineBindings::Text xml) {
            const auto edit = juce::parseXML (juce::String (std::string (*xml)));
            if (edit == nullptr)
                return false;
            takes.clear();
            for (const auto* take : edit->getChildWithTagNameIterator ("TAKE"))
                takes.insert (take->getIntAttribute ("n"));
            return true;
        };
        start();
        makeViewModel().setEngineManager (*manager);
        queue.runPending();
        controller = std::make_unique<SessionController> (SessionController::Services {
            *manager, dialogs, analytics, settings, paths, queue, centre, [] { return 1.7e9; }, [] {}, [] (const juce::File&) {}, {} });
    }

    void TearDown() override { (void) setAtomicWriteSteps ({}); }

    /** Opens what is on disk, as the program does: the session, then its records. */
    void openFromDisk()
    {
        ASSERT_TRUE (controller->openSession (SessionInfo::forFile (session())));
        settle (1.0);
    }

    /** The engine's session without its first take, as the clips show it. */
    void removeOneTake()
    {
        takes.erase (takes.begin());
        publish (timelineJson());
    }

    /** The takes of the open session that have no record. */
    std::vector<std::string> takesWithoutRecords() const
    {
        std::vector<std::string> missing;
        for (const auto& clip : vm->clips.get())
            if (! ClipGeneration::getGenerationMetadata (*vm, clip))
                missing.push_back (clip.name);
        return missing;
    }

    /** The takes whose records the sidecar on disk holds. */
    std::set<std::string> recordsOnDisk() const
    {
        std::set<std::string> names;
        if (const auto read = SessionMetadataSidecar::read (session()); read && read->metadata.generatedClipMetadata)
            for (const auto& entry : *read->metadata.generatedClipMetadata)
                names.insert (entry.first);
        return names;
    }

    std::set<std::string> takeNames() const
    {
        std::set<std::string> names;
        for (const int n : takes)
            names.insert (takeName (n));
        return names;
    }

    /** A child that removes a take and saves, again and again, until a
        SIGKILL ends it at the `killAt`-th step of its saves' replacements
        (each flush of a file or a folder is one). */
    void removeAndSaveUntilKilledAt (int killAt)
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
            (void) setAtomicWriteSteps ({ step, step });
            while (takes.size() > 1)
            {
                removeOneTake();
                if (! controller->saveSession())
                    ::_exit (1);
            }
            ::_exit (2);
        }
        int status = 0;
        ASSERT_EQ (::waitpid (child, &status, 0), child);
        ASSERT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == SIGKILL) << "the child ended without its kill, status " << status;
    }
};
} // namespace

TEST_F (KilledSavesOfGeneratedClips, TheSessionThatOpensAfterAnyKillHasARecordForEachGeneratedClipAndTheNextSaveKeepsIt)
{
    // Sixty generated takes, each with its record, saved.
    for (int n = 1; n <= 60; ++n)
        takes.insert (n);
    session().getParentDirectory().createDirectory();
    ASSERT_TRUE (session().replaceWithText (sessionXml()));
    SessionMetadata::ClipMap records;
    for (const int n : takes)
        records.emplace (takeName (n), recordOf (n));
    ASSERT_TRUE (SessionMetadataSidecar::write (SessionMetadata (records, 2.0f, 0.0f), session()).wasOk());
    openFromDisk();
    ASSERT_EQ (vm->clips->size(), 60u);
    ASSERT_TRUE (takesWithoutRecords().empty());

    std::mt19937 random (20270101);
    // Each save flushes its records, the session and (when it dropped any) the
    // records again, each file and then its folder: up to six steps a save.
    std::uniform_int_distribution<int> killStep (1, 9);
    int kills = 0;
    while (takes.size() > 2)
    {
        const int killAt = killStep (random);
        removeAndSaveUntilKilledAt (killAt);
        ++kills;
        SCOPED_TRACE ("kill " + std::to_string (kills) + " at step " + std::to_string (killAt));

        openFromDisk();
        ASSERT_FALSE (vm->clips->empty());
        const auto missing = takesWithoutRecords();
        ASSERT_TRUE (missing.empty()) << "the session opened with " << missing.size() << " generated clip(s) without a record, the first "
                                      << missing.front();

        // The next save, whole: it keeps each clip's record and only those.
        ASSERT_TRUE (controller->saveSession());
        EXPECT_EQ (recordsOnDisk(), takeNames());
        if (HasFatalFailure())
            return;
    }
    EXPECT_GE (kills, 20);
}

TEST_F (KilledSavesOfGeneratedClips, ASaveThatRemovesAClipKeepsItsRecordUntilTheSessionIsInAndNotAfter)
{
    // The steps of one save, watched: the first write of the records keeps
    // the removed take's, which goes once the session has been renamed.
    for (int n = 1; n <= 3; ++n)
        takes.insert (n);
    session().getParentDirectory().createDirectory();
    ASSERT_TRUE (session().replaceWithText (sessionXml()));
    SessionMetadata::ClipMap records;
    for (const int n : takes)
        records.emplace (takeName (n), recordOf (n));
    ASSERT_TRUE (SessionMetadataSidecar::write (SessionMetadata (records, 2.0f, 0.0f), session()).wasOk());
    openFromDisk();
    removeOneTake();

    struct Seen
    {
        std::set<std::string> records;
        bool sessionHoldsTheRemovedTake;
    };
    std::vector<Seen> seen;
    const auto look = [&] (int fd) {
        const auto xml = juce::parseXML (session());
        bool holds = false;
        if (xml != nullptr)
            for (const auto* take : xml->getChildWithTagNameIterator ("TAKE"))
                holds |= take->getIntAttribute ("n") == 1;
        seen.push_back ({ recordsOnDisk(), holds });
        return ::fsync (fd) == 0;
    };
    (void) setAtomicWriteSteps ({ [] (int fd) { return ::fsync (fd) == 0; }, look });
    ASSERT_TRUE (controller->saveSession());
    (void) setAtomicWriteSteps ({});

    // One look after each rename: the records, the session, the records pruned.
    ASSERT_EQ (seen.size(), 3u);
    const std::set<std::string> all { takeName (1), takeName (2), takeName (3) }, kept { takeName (2), takeName (3) };
    EXPECT_EQ (seen[0].records, all);
    EXPECT_TRUE (seen[0].sessionHoldsTheRemovedTake);
    EXPECT_EQ (seen[1].records, all);
    EXPECT_FALSE (seen[1].sessionHoldsTheRemovedTake);
    EXPECT_EQ (seen[2].records, kept);
    EXPECT_EQ (recordsOnDisk(), kept);
    EXPECT_EQ (vm->generatedClipMetadata->size(), 3u) << "the view model's records are not pruned";

    // A save that removes nothing writes the records once.
    seen.clear();
    (void) setAtomicWriteSteps ({ [] (int fd) { return ::fsync (fd) == 0; }, look });
    ASSERT_TRUE (controller->saveSession());
    EXPECT_EQ (seen.size(), 2u);
    EXPECT_EQ (recordsOnDisk(), kept);
}
