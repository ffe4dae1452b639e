// A sound file dropped on a lane, or generated onto a track, names the track
// after itself while the track still has a default name and holds the
// file's clip; a track someone named keeps its name.
#include "support/EditViewModelFixture.h"

#include <gtest/gtest.h>

using namespace korimbale;

namespace
{
/** A fake engine whose tracks hold the clips it is asked to load, each named
    as `clipName` says for its file. */
struct TrackAutoRename : ::testing::Test, test::EditViewModelFixture
{
    // A track as the fake engine knows it; a clip is no more than its name here.
    struct EngineTrack
    {
        std::int64_t id;
        std::string name;
        std::vector<std::string> clips;
    };
    // The one state behind the fake: the handlers set in SetUp change it and timeline() writes it
    // out, so a loaded clip or a new name shows in the next timeline read.
    std::vector<EngineTrack> engineTracks;
    // The first track added is therefore "Audio 20", which is itself a default name and so open to
    // renaming.
    std::int64_t nextId = 20;
    // By default a clip is called what its file is called, without the extension; a test replaces
    // this to make clip and file names differ.
    std::function<std::string (const std::string& file)> clipName = [] (const std::string& file) {
        return juce::File::createFileWithoutCheckingPath (file).getFileNameWithoutExtension().toStdString();
    };
    // Holds one "id name" entry per rename call, so a test can tell a call that repeats the old
    // name from no call at all.
    std::vector<std::string> renames;
    juce::File dropped;

    // Clips are laid out four apart and three long, so the second runs from 4 to 7 and none
    // overlap. Their ids join track id and place, as in "7.1".
    std::string timeline() const
    {
        auto list = json::OrderedJson::array();
        for (const auto& t : engineTracks)
        {
            auto clips = json::OrderedJson::array();
            for (size_t c = 0; c < t.clips.size(); ++c)
                clips.push_back ({ { "clip_id", std::to_string (t.id) + "." + std::to_string (c) },
                                   { "clip_name", t.clips[c] },
                                   { "start_time", 4.0 * (double) c },
                                   { "end_time", 4.0 * (double) c + 3.0 } });
            list.push_back ({ { "track_name", t.name }, { "track_id", t.id }, { "id", t.id }, { "clips", clips } });
        }
        return json::OrderedJson { { "tracks", list } }.dump();
    }

    void SetUp() override
    {
        engineTracks = { { 7, "Audio 2", {} } };
        bound (timeline());
        // Serialises engineTracks at each call instead of keeping a text, so the view model sees
        // what earlier commands did.
        fake->on.getTimeline = [this] { return std::optional<std::string> (timeline()); };
        fake->on.newAudioTrack = [this] {
            // Id and name both use nextId before it is raised, which keeps them in step.
            engineTracks.push_back ({ nextId, "Audio " + std::to_string (nextId), {} });
            ++nextId;
            return true;
        };
        // Track ids arrive as text and are compared as text. The clip name is made at load time,
        // so clipName must be set before the drop.
        fake->on.loadAudioToTrack = [this] (auto track, auto file, auto, double) {
            for (auto& t : engineTracks)
                if (std::to_string (t.id) == *track)
                    t.clips.push_back (clipName (std::string (*file)));
            return true;
        };
        fake->on.setTrackName = [this] (auto track, auto name) {
            // Recorded before the search, so a call for an unknown track id would show up too.
            renames.push_back (std::string (*track) + " " + std::string (*name));
            for (auto& t : engineTracks)
                if (std::to_string (t.id) == *track)
                    t.name = std::string (*name);
        };
        vm->timelineContent().setSessionURL (folder.child ("Sessions/Song.dravoedit"));
        dropped = folder.child ("dropped");
        ASSERT_TRUE (dropped.createDirectory());
    }

    juce::File file (const juce::String& name)
    {
        // The content includes the name, so two files with different names also differ in content.
        auto f = dropped.getChildFile (name);
        EXPECT_TRUE (f.replaceWithText ("RIFF " + name));
        return f;
    }

    /** The lane's track named so, published, with nothing on it, and no
        earlier copy in the session's folder. */
    void lane (const std::string& name)
    {
        // The table below drops a file of the same name for every row, so what the row before left
        // has to go first.
        folder.child ("Sessions/Song/Audio").deleteRecursively();
        engineTracks = { { 7, name, {} } };
        publish (timeline());
        // Set after publishing, so reads from here on follow engineTracks as it changes.
        fake->on.getTimeline = [this] { return std::optional<std::string> (timeline()); };
        renames.clear();
    }

    void dropOnLane (const juce::File& f)
    {
        // Starts empty, which separates a callback that was not called from one that answered
        // false.
        std::optional<bool> answer;
        ASSERT_TRUE (vm->handleDroppedFiles ({ f }, 0.0, 7, [&answer] (bool placed) { answer = placed; }));
        // The answer arrives through the queue. The callback refers to a local variable, so it has
        // to run before this function returns.
        queue.runPending();
        ASSERT_EQ (answer, true);
    }
};
} // namespace

TEST_F (TrackAutoRename, ADroppedFileNamesATrackThatStillHasADefaultName)
{
    // A default name is "Audio" or "Track" and a number, in any case and with extra blanks, and
    // nothing after it: "Track 3b" counts as chosen by someone. The new name comes from the file,
    // hence the lower-case result for the clip "Vocals Take"; the clip's name serves to find the
    // clip and may differ in case or carry the extension.
    const struct
    {
        const char* track;
        const char* clip;
        const char* expected;
    } cases[] = {
        { "Audio 2", "Vocals Take", "vocals take" },
        { "audio  12", "Vocals Take", "vocals take" },
        { "TRACK 3", "vocals take.wav", "vocals take" },
        { "Track 3", "My vocals take.wav", "vocals take" }, // a clip whose name ends with the file's name
        { "Lead", "Vocals Take", "Lead" },
        { "audio 2 copy", "Vocals Take", "audio 2 copy" },
        { "Track 3b", "Vocals Take", "Track 3b" },
        { "Audio 2", "Other", "Audio 2" }, // the track does not hold the file's clip
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.track) + " with " + c.clip);
        lane (c.track);
        // Ignores the file, so the engine names the clip just as the row says.
        clipName = [name = std::string (c.clip)] (const std::string&) { return name; };
        dropOnLane (file ("vocals take.wav"));
        EXPECT_EQ (engineTracks.front().name, c.expected) << "in the engine";
        ASSERT_EQ (vm->tracks->size(), 1u);
        EXPECT_EQ (vm->tracks->front().name, c.expected) << "and in the view model's tracks at once";
        // Where the name should stay, the engine must not get a rename call at all, not even one
        // with the same name.
        EXPECT_EQ (renames.empty(), std::string (c.track) == c.expected);
    }

    // Only the first file names the track: after it, the track has a name.
    lane ("Audio 2");
    // The loop left its last fixed name in place, so naming clips after their files has to be
    // restored.
    clipName = [] (const std::string& f) { return juce::File::createFileWithoutCheckingPath (f).getFileNameWithoutExtension().toStdString(); };
    dropOnLane (file ("kick.wav"));
    dropOnLane (file ("snare.wav"));
    // "kick" is no default name, so the drop of snare.wav finds nothing to rename.
    EXPECT_EQ (renames, (std::vector<std::string> { "7 kick" }));
}

TEST_F (TrackAutoRename, GeneratedAudioNamesItsTrackAndTheResultSaysSo)
{
    lane ("Audio 2");
    // The 0 is not the engine's id, which is 7 for this track; the call still has to reach that
    // track.
    const auto onTrack = vm->loadAudioFileToTrack (file ("Warm Pad.wav"), 0, 1.0f,
                                                   GeneratedClipMetadata ("a warm pad", std::nullopt, "test", 8.0, Date {}, std::nullopt, std::nullopt,
                                                                          std::nullopt, std::nullopt, std::nullopt, std::nullopt));
    ASSERT_TRUE (onTrack.placed) << onTrack.failure;
    EXPECT_EQ (onTrack.trackName, "Warm Pad");
    EXPECT_EQ (engineTracks.front().name, "Warm Pad");

    const auto onNewTrack = vm->loadAudioFileToNewTrack (file ("Bass Line.wav"), 0.0f, std::nullopt);
    ASSERT_TRUE (onNewTrack.placed) << onNewTrack.failure;
    EXPECT_EQ (onNewTrack.trackName, "Bass Line");
    // The fake appends new tracks, so the last one is the track this call made.
    EXPECT_EQ (engineTracks.back().name, "Bass Line") << "the new track was \"Audio 20\"";

    // A track someone named keeps its name.
    lane ("Strings");
    const auto named = vm->loadAudioFileToTrack (file ("Warm Pad 2.wav"), 0, 1.0f, std::nullopt);
    ASSERT_TRUE (named.placed);
    // The result reports the name the track has now, not the file's, even when nothing was
    // renamed.
    EXPECT_EQ (named.trackName, "Strings");
    EXPECT_TRUE (renames.empty());
}
