// The song's chord progression through the engine: MIDI and audio clips,
// the answer's shape, and the chord track, where only the analysis's own
// clip is ever replaced.
#include "AnalysisSupport.h"
#include "EditingTestSupport.h"

#include "daw/model/Clip.h"
#include "daw/model/MidiList.h"
#include "daw/model/TempoSequence.h"
#include "daw/model/Track.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace zorvi::test;

namespace
{
// Gives each test a null-device engine in its own temporary folder. A test places clips in the
// Edit, calls detectChordProgressionForSong(), and checks the outcome twice: in the JSON it
// answers, and in the chord track's state as chordClips() reads it. The tests put their clips on
// the track just added, which they take to be the last audio track.
struct ProgressionFixture : ::testing::Test
{
    TempFolder tmp;
    // Built from tmp.dir, so it has to stay declared after tmp. Members are destroyed in reverse
    // order, which also ends the engine before its folder.
    std::unique_ptr<ZorviEngine> engine = makeNullEngine (tmp.dir);

    daw::Edit& edit() { return *engine->getEdit(); }

    /** A MIDI clip from 0 s holding the chords (low triads), 4 s each at 120 bpm. */
    void addMidiChords (std::initializer_list<std::array<int, 3>> chords)
    {
        // A failed ASSERT returns from this helper only, and the calling test runs on without its
        // clip.
        ASSERT_TRUE (engine->newMidiTrack());
        auto* track = daw::getAudioTracks (edit()).getLast();
        const double seconds = 4.0 * (double) chords.size();
        auto clip = track->insertMIDIClip ("Chords", daw::TimeRange (daw::TimePosition::fromSeconds (0.0), daw::TimePosition::fromSeconds (seconds)));
        double beat = 0;
        for (const auto& c : chords)
        {
            // Each note lasts 7.5 of its chord's 8 beats, so chords never overlap and a quarter of
            // a second of silence separates them at 120 bpm.
            for (int n : c)
                clip->getSequence().addNote (n, daw::BeatPosition::fromBeats (beat), daw::BeatDuration::fromBeats (7.5), 100, 0, nullptr);
            beat += 8.0;
        }
    }

    std::vector<juce::ValueTree> chordClips()
    {
        // The entries are handles on the live state nodes, in the track's own child order. A node
        // that a test appended by hand is therefore counted like one the engine made.
        std::vector<juce::ValueTree> clips;
        if (auto* t = edit().ensureChordTrack())
            for (const auto& child : t->state)
                if (child.hasType ("CHORDCLIP"))
                    clips.push_back (child);
        return clips;
    }
};
} // namespace

TEST_F (ProgressionFixture, ChordsAndKeyOfMidiClips)
{
    // The triads are C, F, G, C and A minor; 41, for instance, is pitch class 5 because 41 = 3 *
    // 12 + 5.
    addMidiChords ({ { 48, 52, 55 }, { 41, 45, 48 }, { 43, 47, 50 }, { 48, 52, 55 }, { 45, 48, 52 } });
    // ordered_json keeps the keys as they were written; plain json would sort them and the order
    // check below would mean nothing.
    const auto j = nlohmann::ordered_json::parse (engine->detectChordProgressionForSong());
    // An error answer has no "success" key, so value() falls back to false and the test stops here
    // with the answer printed.
    ASSERT_TRUE (j.value ("success", false)) << j.dump();
    std::vector<std::string> keys;
    for (auto& [k, v] : j.items())
        keys.push_back (k);
    EXPECT_EQ (keys, (std::vector<std::string> { "success", "keyRoot", "keyIsMinor", "numChords", "songStart", "songEnd", "songLength", "chords", "clipId" }));
    EXPECT_EQ (j["keyRoot"], 0);
    EXPECT_EQ (j["keyIsMinor"], false);
    EXPECT_DOUBLE_EQ ((double) j["songLength"], 20.0);
    const int roots[] = { 0, 5, 7, 0, 9 };
    ASSERT_EQ (j["chords"].size(), 5u) << j.dump();
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ (j["chords"][i]["rootNote"], roots[i]);
        EXPECT_DOUBLE_EQ ((double) j["chords"][i]["time"], 4.0 * (double) i);
        // Only the last chord, A minor, has a minor third.
        EXPECT_EQ (j["chords"][i]["isMinor"], i == 4);
    }
    // The chord track holds the progression as numerals, each as long as its chord.
    const auto clips = chordClips();
    ASSERT_EQ (clips.size(), 1u);
    EXPECT_EQ (clips[0]["name"].toString(), "Song Chord Progression");
    EXPECT_EQ (clips[0]["id"].toString().toStdString(), j["clipId"].get<std::string>());
    const auto progression = clips[0].getChildWithName ("PATTERNGENERATOR").getChildWithName ("PROGRESSION");
    // Numerals count from the key of C: F is IV, G is V, and A minor is the lower-case vi.
    const char* numerals[] = { "I", "IV", "V", "I", "vi" };
    ASSERT_EQ (progression.getNumChildren(), 5);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (progression.getChild (i)["chordName"].toString(), numerals[i]);
        // The length runs to the next chord, 4 s or 8 beats, and not just to the end of the
        // 7.5-beat notes.
        EXPECT_NEAR ((double) progression.getChild (i)["lengthBeats"], 8.0, 1e-9);
    }
}

TEST_F (ProgressionFixture, ALoopingMidiClipPlaysItsLoopOverAndOver)
{
    // Eight beats of C and eight of A minor, looped over 20 s at 120 bpm;
    // a second clip starts in the middle of its loop: A minor first.
    addMidiChords ({ { 48, 52, 55 }, { 45, 48, 52 } });
    auto* track = daw::getAudioTracks (edit()).getLast();
    auto* first = dynamic_cast<daw::MidiClip*> (track->getClips()[0].get());
    first->setLength (daw::TimeDuration::fromSeconds (20.0), false);
    // The loop is 8 s long, so its passes begin at 0, 8 and 16 s. The clip ends at 20 s, halfway
    // through the third, just before A minor would return.
    first->setLoopRangeBeats (daw::BeatPosition::fromBeats (0.0), daw::BeatDuration::fromBeats (16.0));
    auto second = track->insertMIDIClip ("Later", daw::TimeRange (daw::TimePosition::fromSeconds (32.0), daw::TimePosition::fromSeconds (40.0)));
    for (int n : { 48, 52, 55 })
        second->getSequence().addNote (n, daw::BeatPosition::fromBeats (0.0), daw::BeatDuration::fromBeats (7.5), 100, 0, nullptr);
    for (int n : { 45, 48, 52 })
        second->getSequence().addNote (n, daw::BeatPosition::fromBeats (8.0), daw::BeatDuration::fromBeats (7.5), 100, 0, nullptr);
    second->setLoopRangeBeats (daw::BeatPosition::fromBeats (0.0), daw::BeatDuration::fromBeats (16.0));
    // Four seconds are 8 beats, half the loop: A minor sounds at 32 s, and the loop wraps round to
    // C at 36 s.
    second->setOffset (daw::TimeDuration::fromSeconds (4.0));

    const auto j = nlohmann::json::parse (engine->detectChordProgressionForSong());
    ASSERT_TRUE (j.value ("success", false)) << j.dump();
    // Five chords come from the first clip and two from the second. The silence from 20 to 32 s
    // adds no entry.
    const struct
    {
        double time;
        int root;
    } expected[] = { { 0, 0 }, { 4, 9 }, { 8, 0 }, { 12, 9 }, { 16, 0 }, { 32, 9 }, { 36, 0 } };
    ASSERT_EQ (j["chords"].size(), std::size (expected)) << j.dump();
    for (size_t i = 0; i < std::size (expected); ++i)
    {
        EXPECT_DOUBLE_EQ ((double) j["chords"][i]["time"], expected[i].time) << j.dump();
        EXPECT_EQ (j["chords"][i]["rootNote"], expected[i].root) << j.dump();
    }
}

TEST_F (ProgressionFixture, OnlyTheAnalysisOwnClipIsReplaced)
{
    addMidiChords ({ { 48, 52, 55 }, { 43, 47, 50 } });
    // The user's own chord clip.
    juce::ValueTree mine ("CHORDCLIP");
    mine.setProperty ("name", "My chords", nullptr);
    // Appended without an undo manager, so the clip itself is no undo step.
    edit().ensureChordTrack()->state.appendChild (mine, nullptr);
    // Adding the track and clip may have left steps behind; they have to go for the canUndo()
    // check at the end to speak of the analysis alone.
    edit().getUndoManager().clearUndoHistory();
    // The second run finds the first run's clip in place. If it were added to instead of replaced,
    // three clips would be counted below.
    for (int run = 0; run < 2; ++run)
        ASSERT_TRUE (nlohmann::json::parse (engine->detectChordProgressionForSong()).value ("success", false));
    const auto clips = chordClips();
    ASSERT_EQ (clips.size(), 2u);
    EXPECT_EQ (clips[0]["name"].toString(), "My chords");
    EXPECT_EQ (clips[1]["name"].toString(), "Song Chord Progression");
    // The analysis is no step of the history: an undo after it would take
    // back the person's last change, not the analysis.
    EXPECT_FALSE (edit().getUndoManager().canUndo());
}

TEST_F (ProgressionFixture, FailuresLeaveTheChordTrackAlone)
{
    juce::ValueTree mine ("CHORDCLIP");
    edit().ensureChordTrack()->state.appendChild (mine, nullptr);
    // The chord clip alone does not count as something to analyse.
    EXPECT_EQ (engine->detectChordProgressionForSong(), "{\"error\": \"No audio or MIDI clips found\"}");
    // A MIDI clip with nothing to hear.
    ASSERT_TRUE (engine->newMidiTrack());
    daw::getAudioTracks (edit()).getLast()->insertMIDIClip ("Empty", daw::TimeRange (daw::TimePosition::fromSeconds (0.0), daw::TimePosition::fromSeconds (8.0)));
    // A clip without notes gets past the first error and meets the second.
    EXPECT_EQ (engine->detectChordProgressionForSong(), "{\"error\": \"No chords detected\"}");
    EXPECT_EQ (chordClips().size(), 1u);
}

TEST_F (ProgressionFixture, ChordsOfAudioClipsAtTheirPlaceInTheSong)
{
    Signal s;
    // Each chord is a bass note with its triad an octave above, giving C, A minor, F and G.
    addChord (s, 0, 4, { 48, 60, 64, 67 });
    addChord (s, 4, 4, { 45, 57, 60, 64 });
    addChord (s, 8, 4, { 41, 53, 57, 60 });
    addChord (s, 12, 4, { 43, 55, 59, 62 });
    ASSERT_TRUE (writeWav (tmp.dir.getChildFile ("song.wav"), { s }));
    ASSERT_TRUE (engine->newAudioTrack());
    auto* track = daw::getAudioTracks (edit()).getLast();
    ASSERT_TRUE (engine->loadAudioToTrack (track->itemID.toString().toRawUTF8(), "song.wav", tmp.dir.getFullPathName().toRawUTF8(), 2.0));
    const auto j = nlohmann::json::parse (engine->detectChordProgressionForSong());
    ASSERT_TRUE (j.value ("success", false)) << j.dump();
    EXPECT_DOUBLE_EQ ((double) j["songStart"], 2.0);
    const int roots[] = { 0, 9, 5, 7 };
    ASSERT_EQ (j["chords"].size(), 4u) << j.dump();
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (j["chords"][i]["rootNote"], roots[i]) << j.dump();
        // Chords are due at 2, 6, 10 and 14 s, as the clip starts at 2 s. Times found in audio may
        // be up to a second off, where MIDI times must match exactly.
        EXPECT_NEAR ((double) j["chords"][i]["time"], 2.0 + 4.0 * (double) i, 1.0) << j.dump();
    }
    EXPECT_EQ (j["keyRoot"], 0);
}
