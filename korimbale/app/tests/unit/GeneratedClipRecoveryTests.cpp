// Generated audio put back when a session opens: only what is really gone
// (a renamed clip still has its file), onto the track it came from or a new
// one, at its insert time, and never twice.
#include "Services/SessionMetadataSidecar.h"
#include "support/EditViewModelFixture.h"

#include <gtest/gtest.h>

using namespace korimbale;

namespace
{
// A tiny engine kept in two vectors. timeline() renders them as JSON, the fake's callbacks append
// to them, and open() publishes the result, so what one open recovers is still there for the next.
struct GeneratedClipRecovery : ::testing::Test, test::EditViewModelFixture
{
    struct EngineClip
    {
        std::int64_t track;
        // The name may differ from the file: the seeded clip is called "My renamed take" but plays
        // take.wav, so matching records by clip name would wrongly load it again.
        std::string name, file;
        double at;
    };
    std::vector<std::pair<std::int64_t, std::string>> engineTracks { { 4, "Lead" }, { 5, "Pad" } };
    std::vector<EngineClip> engineClips { { 4, "My renamed take", "take.wav", 0.0 } };
    // The first track made gets 30, clear of ids 4 and 5, which exist, and of 99, which a record
    // names but no track has.
    std::int64_t nextId = 30;
    std::vector<std::string> loads;
    juce::File session, generated;

    std::optional<std::string> timeline() const
    {
        auto list = json::OrderedJson::array();
        for (const auto& [id, name] : engineTracks)
        {
            auto clips = json::OrderedJson::array();
            for (const auto& c : engineClips)
                if (c.track == id)
                    clips.push_back ({ { "clip_id", c.name + "-id" }, { "clip_name", c.name }, { "file_name", c.file }, { "start_time", c.at }, { "end_time", c.at + 1.0 } });
            list.push_back ({ { "track_name", name }, { "track_id", id }, { "clips", clips } });
        }
        return json::OrderedJson { { "tracks", list } }.dump();
    }

    static GeneratedClipMetadata record (std::optional<std::string> file, std::optional<std::string> folder, std::optional<std::string> track,
                                         std::optional<double> at)
    {
        return { "a prompt", std::nullopt, "provider", std::nullopt, Date { 0.0 }, std::nullopt, std::nullopt, std::move (file), std::move (folder),
                 std::move (track), at };
    }

    void SetUp() override
    {
        bound (*timeline());
        fake->on.getTimeline = [this] { return timeline(); };
        // The callback answers true and not the new id, so the caller has to learn of track 30
        // from the timeline.
        fake->on.newAudioTrack = [this] {
            engineTracks.push_back ({ nextId++, "Audio" });
            return true;
        };
        fake->on.loadAudioToTrack = [this] (auto track, auto file, auto, double at) {
            loads.push_back (std::string (*track) + " " + std::string (*file) + " at " + juce::String (at, 2).toStdString());
            // The " copy" suffix keeps the recovered clip's name unlike its record's key, so the
            // second open can recognise it by its file alone.
            engineClips.push_back ({ std::stoll (std::string (*track)), juce::File (std::string (*file)).getFileNameWithoutExtension().toStdString() + " copy", std::string (*file), at });
            return true;
        };
        session = folder.child ("Song.dravoedit");
        generated = folder.child ("Generated");
        ASSERT_TRUE (generated.createDirectory());
        // lost.wav is left out on purpose: its record below points to a file that does not exist.
        for (const char* name : { "take.wav", "gone.wav", "pad.wav", "orphan.wav" })
            ASSERT_TRUE (generated.getChildFile (name).replaceWithText ("RIFF"));
        const auto dir = generated.getFullPathName().toStdString();
        SessionMetadata metadata (SessionMetadata::ClipMap {}, 2.0f, 0.0f);
        metadata.generatedClipMetadata = SessionMetadata::ClipMap {
            { "take.wav", record ("take.wav", dir, "4", 0.0) },         // its clip was renamed: present
            { "gone.wav", record ("gone.wav", dir, "4", 2.5) },         // deleted: back on track 4 at 2.5 s
            { "Pad.wav", record ("pad.wav", dir, std::nullopt, 1.25) }, // no track id: the track named Pad
            { "orphan.wav", record ("orphan.wav", dir, "99", 6.0) },    // its track is gone: a new track at 6 s
            { "lost.wav", record ("lost.wav", dir, "4", 1.0) },         // its file is gone: skipped
            { "partial.wav", record (std::nullopt, dir, "4", 1.0) },    // no file name: passed over
        };
        ASSERT_TRUE (SessionMetadataSidecar::write (metadata, session).wasOk());
    }

    // Reads the sidecar, runs the queued work, moves the clock on by 0.9 s for anything delayed,
    // then publishes the timeline so that the view model sees the clips just loaded.
    void open()
    {
        vm->loadGenerationMetadata (session.getFullPathName().toStdString());
        queue.runPending();
        queue.advance (0.9);
        publish (*timeline());
    }
};
} // namespace

TEST_F (GeneratedClipRecovery, OnlyWhatIsGoneComesBackWhereItWasAndASecondOpenAddsNothing)
{
    open();
    // The order of the loads is not part of the contract. Sorted as text, "30" comes before "4".
    std::sort (loads.begin(), loads.end());
    EXPECT_EQ (loads, (std::vector<std::string> { "30 orphan.wav at 6.00", "4 gone.wav at 2.50", "5 pad.wav at 1.25" }));
    EXPECT_EQ (engineTracks.size(), 3u) << "one new track, for the record whose track is gone";

    // Clears the log but not the engine's vectors, so the second open meets the three recovered
    // clips.
    loads.clear();
    open();
    EXPECT_TRUE (loads.empty()) << "everything is there now: nothing comes back twice";
}

// In the old form the records sit at the top level of the document, keyed by clip name.
TEST_F (GeneratedClipRecovery, TheOldFormOfTheSidecarRecoversTheSameWay)
{
    auto doc = json::OrderedJson::object();
    doc["gone.wav"] = record ("gone.wav", generated.getFullPathName().toStdString(), "4", 2.5).toJson();
    // Replaces the sidecar that SetUp wrote, so gone.wav is the one record left to recover.
    ASSERT_TRUE (SessionMetadataSidecar::fileFor (session).replaceWithText (doc.dump()));
    open();
    EXPECT_EQ (loads, (std::vector<std::string> { "4 gone.wav at 2.50" }));
}
