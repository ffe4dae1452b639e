// MIDI clips from notes documents, note edits by id, and quantising.
#include "EditingTestSupport.h"
#include "editing/MidiNotes.h"

#include "daw/model/MidiList.h"
#include "editing/MidiTimes.h"

#include <gtest/gtest.h>

#include <limits>

using namespace zorvi::test;

namespace
{
// Checks the path from a notes document to a MIDI clip, and then adding, editing, deleting and
// quantising the notes in it. Notes have no stored id here: callers name one as
// pitch_start_velocity, with the start in seconds from the clip start, so an edit or a quantise
// changes the id that the next call must use. Clips store beats while documents and ids speak in
// seconds, and the tests read notes back through the same conversion helper. The last tests repeat
// the work on a bare Edit or track without the engine wrapper.
struct MidiFixture : ::testing::Test
{
    TempFolder tmp;
    std::unique_ptr<ZorviEngine> engine = makeNullEngine (tmp.dir);
    daw::AudioTrack* track = nullptr;
    std::string trackId;

    void SetUp() override
    {
        ASSERT_TRUE (engine->newSession()); // 120 bpm: a beat is 0.5 s
        ASSERT_TRUE (engine->newMidiTrack());
        // A new session has no audio tracks of its own, so index 0 is the MIDI track just made.
        // The Edit owns it, and the pointer is good only while this session lives.
        track = daw::getAudioTracks (*engine->getEdit())[0];
        trackId = track->itemID.toString().toStdString();
    }

    // Gives null both for a track without clips and for a last clip of another kind.
    daw::MidiClip* lastClip() { return track->getClips().isEmpty() ? nullptr : dynamic_cast<daw::MidiClip*> (track->getClips().getLast().get()); }
    // Needs a MIDI clip at the end of the track, since the pointer is used without a test.
    std::string lastClipId() { return lastClip()->itemID.toString().toStdString(); }

    // Start, length (seconds from the clip start), pitch and velocity of each note.
    struct N
    {
        double start, length;
        int pitch, velocity;
        // Compares the doubles exactly, which works only because notesOf rounds them first.
        bool operator== (const N&) const = default;
    };
    // Start and end are converted on their own and the length is their difference, so a tempo
    // change inside the clip is counted correctly. Rounding to a microsecond removes the noise of
    // going from seconds to beats and back, so 0.30000000000000004 equals 0.3.
    std::vector<N> notesOf (daw::MidiClip& c)
    {
        std::vector<N> out;
        for (auto* n : c.getSequence().getNotes())
        {
            const double s = zorvi::noteSecondsFromClipStart (c, n->getStartBeat());
            const double e = zorvi::noteSecondsFromClipStart (c, n->getEndBeat());
            out.push_back ({ std::round (s * 1e6) / 1e6, std::round ((e - s) * 1e6) / 1e6, n->getNoteNumber(), n->getVelocity() });
        }
        return out;
    }
};
} // namespace

TEST_F (MidiFixture, NotesDocumentsGiveClipsOfTheRightLength)
{
    struct Case
    {
        const char* json;
        // The length the clip must end up with, which can differ from the clipLength in the
        // document.
        double clipLength;
        std::vector<N> notes;
    };
    // Row by row: a clipLength past the last note is kept (8), one that is too short grows to the
    // end of the last note (1.5 + 1 = 2.5), and without one that end decides. "duration" stands in
    // for a missing or non-numeric "length". With neither, a note lasts until the next later
    // start, or 0.5 s if there is none, so two notes at 1 both get 0.5. A first start of -0.5
    // shifts all notes by 0.5. Velocity defaults to 80, and no notes give a clip of one second.
    const std::vector<Case> cases {
        { R"({"clipLength":8,"notes":[{"pitch":60,"startTime":0,"length":1},{"pitch":62,"startTime":1.5,"length":1}]})", 8.0, { { 0, 1, 60, 80 }, { 1.5, 1, 62, 80 } } },
        { R"({"clipLength":1,"notes":[{"pitch":60,"startTime":0,"length":1},{"pitch":62,"startTime":1.5,"length":1}]})", 2.5, { { 0, 1, 60, 80 }, { 1.5, 1, 62, 80 } } },
        { R"({"notes":[{"pitch":60,"startTime":0,"length":1},{"pitch":62,"startTime":1.5,"duration":1}]})", 2.5, { { 0, 1, 60, 80 }, { 1.5, 1, 62, 80 } } },
        { R"([{"pitch":60,"startTime":0},{"pitch":61,"startTime":1},{"pitch":62,"startTime":1}])", 1.5, { { 0, 1, 60, 80 }, { 1, 0.5, 61, 80 }, { 1, 0.5, 62, 80 } } },
        { R"([{"pitch":60,"startTime":-0.5,"length":1},{"pitch":62,"startTime":0.5,"length":1,"velocity":100}])", 2.0, { { 0, 1, 60, 80 }, { 1, 1, 62, 100 } } },
        { R"([{"pitch":0,"startTime":0,"velocity":0,"length":2},{"pitch":127,"startTime":0,"velocity":127,"length":1,"name":"x"}])", 2.0, { { 0, 2, 0, 0 }, { 0, 1, 127, 127 } } },
        { R"([{"pitch":60,"startTime":0,"length":"long","duration":2}])", 2.0, { { 0, 2, 60, 80 } } },
        { R"([])", 1.0, {} },
        { R"({"notes":[]})", 1.0, {} },
        { R"({"clipLength":3})", 3.0, {} },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.json);
        // The clips pile up at 4 s on the same track, so each round compares with its own count.
        const int before = track->getClips().size();
        ASSERT_TRUE (engine->addMidiClipToTrack (trackId.c_str(), 4.0, c.json));
        ASSERT_EQ (track->getClips().size(), before + 1);
        auto* clip = lastClip();
        EXPECT_EQ (clip->getName(), "MIDI Clip");
        EXPECT_DOUBLE_EQ (clip->getPosition().getStart().inSeconds(), 4.0);
        EXPECT_NEAR (clip->getPosition().getLength().inSeconds(), c.clipLength, 1e-9);
        EXPECT_EQ (notesOf (*clip), c.notes);
    }

    // A null document acts like an empty list. The clip before it was 3 s long, so reading 1 s
    // also shows that a new clip was made.
    ASSERT_TRUE (engine->addMidiClipToTrack (trackId.c_str(), 0.0, nullptr));
    EXPECT_NEAR (lastClip()->getPosition().getLength().inSeconds(), 1.0, 1e-9);

    // Taken once for all refusals below; the comparison at the end of the test fails if even one
    // of them left a clip behind.
    const int before = track->getClips().size();
    for (const char* bad : { "{not json", "[{\"pitch\":60,", "nul" })
        EXPECT_FALSE (engine->addMidiClipToTrack (trackId.c_str(), 0.0, bad)) << bad;
    // Text that parses but is no notes document, and notes that are no notes,
    // are refused whole: they once became an empty one-second clip or lost
    // their bad notes silently.
    for (const char* bad : { "null", "42", "true", R"("just text")", "{}", R"({"notes":{}})", R"({"notes":"[]"})", R"({"clipLength":"3"})",
                             R"({"notes":[{"pitch":60,"startTime":0}],"clipLength":null})",
                             R"([{"pitch":60.0,"startTime":0}])", R"([{"pitch":60.5,"startTime":0}])", R"([{"pitch":"60","startTime":0}])",
                             R"([{"pitch":true,"startTime":0}])", R"([{"pitch":[60],"startTime":0}])", R"([{"pitch":null,"startTime":0}])",
                             R"([{"startTime":0}])", R"([{"pitch":60}])", R"([{"pitch":60,"startTime":"0"}])",
                             R"([{"pitch":60,"startTime":0},"x"])", R"([{"pitch":60,"startTime":0},7])", R"([[{"pitch":60,"startTime":0}]])",
                             R"([{"pitch":60,"startTime":0,"velocity":"loud"}])", R"([{"pitch":60,"startTime":0,"velocity":100.5}])",
                             R"([{"pitch":60,"startTime":1e400}])", R"([{"pitch":60,"startTime":0,"length":-1e400}])" })
        EXPECT_FALSE (engine->addMidiClipToTrack (trackId.c_str(), 0.0, bad)) << bad;
    // Out of range: refused, never clamped (128 used to become 127) or wrapped (2^31 and 2^64-1 became 0).
    for (const char* number : { "-1", "128", "255", "2147483648", "-2147483649", "4294967296", "9223372036854775807", "18446744073709551615",
                                "100000000000000000000" })
    {
        // The number is pasted in as text, because some of the values fit no 64-bit integer. The
        // other fields stay valid, so only the number under test can cause the refusal.
        const std::string pitch = std::string (R"([{"pitch":)") + number + R"(,"startTime":0,"length":1}])";
        const std::string velocity = std::string (R"([{"pitch":60,"startTime":0,"length":1,"velocity":)") + number + "}]";
        EXPECT_FALSE (engine->addMidiClipToTrack (trackId.c_str(), 0.0, pitch.c_str())) << pitch;
        EXPECT_FALSE (engine->addMidiClipToTrack (trackId.c_str(), 0.0, velocity.c_str())) << velocity;
    }
    // "[]" is a document that was accepted above, so only the track id is at fault.
    for (const char* badTrack : { (const char*) nullptr, "", "0", "x", "31337" })
        EXPECT_FALSE (engine->addMidiClipToTrack (badTrack, 0.0, "[]"));
    EXPECT_EQ (track->getClips().size(), before);
}

TEST_F (MidiFixture, NoteIdsMatchWithinATenthOfAMillisecond)
{
    // The clip starts at 2 s, yet the ids below say 0.75: they count from the clip start, not from
    // the start of the Edit.
    ASSERT_TRUE (engine->addMidiClipToTrack (trackId.c_str(), 2.0, R"([{"pitch":64,"startTime":0.75,"length":0.5,"velocity":90}])"));
    const auto clip = lastClipId();
    // 0.7502 is 0.2 ms away from the note and misses; 0.75005 further down is 0.05 ms away and
    // hits.
    EXPECT_FALSE (engine->deleteMidiNote (clip.c_str(), "64_0.7502_90"));
    EXPECT_FALSE (engine->deleteMidiNote (clip.c_str(), "64_0.75_91"));
    EXPECT_FALSE (engine->deleteMidiNote (clip.c_str(), "64_0.75_90_1")) << "four fields";
    EXPECT_FALSE (engine->deleteMidiNote (clip.c_str(), "64_0.75"));
    EXPECT_FALSE (engine->deleteMidiNote (clip.c_str(), nullptr));
    EXPECT_FALSE (engine->deleteMidiNote ("0", "64_0.75_90"));
    EXPECT_FALSE (engine->deleteMidiNote (trackId.c_str(), "64_0.75_90")) << "a track id is no clip";
    EXPECT_EQ (lastClip()->getSequence().getNotes().size(), 1);
    // Without a new transaction the undo below could also take back the insertion of the clip.
    engine->getEdit()->getUndoManager().beginNewTransaction();
    EXPECT_TRUE (engine->deleteMidiNote (clip.c_str(), "64_0.75005_90"));
    EXPECT_TRUE (lastClip()->getSequence().getNotes().isEmpty());
    EXPECT_TRUE (engine->undo());
    // The clip must still be there after the undo, or the next line would use a null pointer.
    ASSERT_NE (lastClip(), nullptr);
    EXPECT_EQ (lastClip()->getSequence().getNotes().size(), 1);
}

TEST_F (MidiFixture, AddAndEditNotes)
{
    ASSERT_TRUE (engine->addMidiClipToTrack (trackId.c_str(), 1.0, "[]"));
    const auto clip = lastClipId();
    // The call takes no velocity, so the note gets 80, and that number becomes part of its id.
    ASSERT_TRUE (engine->addMidiNote (clip.c_str(), 0.25, 0.5, 67));
    EXPECT_EQ (notesOf (*lastClip()), (std::vector<N> { { 0.25, 0.5, 67, 80 } }));
    EXPECT_FALSE (engine->addMidiNote ("987654", 0.0, 1.0, 60));
    EXPECT_FALSE (engine->addMidiNote (clip.c_str(), std::nan (""), 1.0, 60));

    // The id and the other values are good, so only the velocity, one step outside 0 to 127 on
    // either side, can be refused.
    for (int v : { 128, -1 })
        EXPECT_FALSE (engine->editMidiNote (clip.c_str(), "67_0.25_80", 0.0, 1.0, 60, v)) << v;
    EXPECT_FALSE (engine->editMidiNote (clip.c_str(), "67_0.3_80", 0.0, 1.0, 60, 10));
    // A refused edit must not leave some of its values behind: the note is the same in all four
    // fields.
    EXPECT_EQ (notesOf (*lastClip()), (std::vector<N> { { 0.25, 0.5, 67, 80 } }));
    // The time in an id is read as a number, so trailing zeros don't matter. Velocity 0 is a real
    // value and must not fall back to 80.
    ASSERT_TRUE (engine->editMidiNote (clip.c_str(), "67_0.250000_80", 0.5, 0.25, 69, 0));
    EXPECT_EQ (notesOf (*lastClip()), (std::vector<N> { { 0.5, 0.25, 69, 0 } }));
    // The old id is dead after the edit; the note now answers to its new pitch, start and
    // velocity.
    EXPECT_TRUE (engine->deleteMidiNote (clip.c_str(), "69_0.5_0"));
}

TEST_F (MidiFixture, NoteTimesUseOneConversionUnderATempoChange)
{
    // 120 bpm for the first two seconds, then 60: a clip across the change.
    engine->getEdit()->getTempoSequence().insertTempo (daw::BeatPosition::fromBeats (4.0), 60.0, 0.0f);
    // The change comes at beat 4, which is 2 s, so the clip from 1 s has one second at 120 bpm
    // before it. The first note ends exactly on the change and the second lies wholly after it.
    ASSERT_TRUE (engine->addMidiClipToTrack (trackId.c_str(), 1.0, R"([{"pitch":60,"startTime":0.5,"length":0.5},{"pitch":62,"startTime":2.0,"length":1.0}])"));
    const auto clip = lastClipId();
    EXPECT_EQ (notesOf (*lastClip()), (std::vector<N> { { 0.5, 0.5, 60, 80 }, { 2.0, 1.0, 62, 80 } }));
    // Stored beats: 0.5 s at 120 bpm is 1 beat; 2 s from the clip start is
    // Edit time 3 s = beat 4 + 1 beat at 60 bpm, so beat 5 - 2 = 3.
    EXPECT_DOUBLE_EQ (lastClip()->getSequence().getNotes()[1]->getStartBeat().inBeats(), 3.0);

    // 1.5 s into the clip is Edit time 2.5 s, half a beat past the change. The calls below find
    // their notes only if adding, editing, deleting and quantising all convert time the same way.
    ASSERT_TRUE (engine->addMidiNote (clip.c_str(), 1.5, 0.5, 64));
    EXPECT_TRUE (engine->editMidiNote (clip.c_str(), "64_1.5_80", 1.75, 0.5, 64, 80));
    EXPECT_TRUE (engine->deleteMidiNote (clip.c_str(), "62_2_80"));
    // The note is at beat 1 of the clip, already on the grid; quantising it still counts as
    // success.
    EXPECT_TRUE (engine->quantizeNotes (clip.c_str(), R"(["60_0.5_80"])", "1 beat", 1.0f, false));
}

TEST_F (MidiFixture, QuantiseMovesStartsAndOptionallyEnds)
{
    // 0.3 s = 0.6 beat; length 0.2 s = 0.4 beat.
    ASSERT_TRUE (engine->addMidiClipToTrack (trackId.c_str(), 0.0, R"([{"pitch":60,"startTime":0.3,"length":0.2},{"pitch":62,"startTime":1.1,"length":0.01}])"));
    const auto clip = lastClipId();
    // One matching id is enough: the number, the malformed text and the id without a note are
    // passed over. Beat 0.6 goes to the nearest whole beat, 1.0.
    ASSERT_TRUE (engine->quantizeNotes (clip.c_str(), R"(["60_0.3_80", 5, "bad", "61_0_80"])", "1 beat", 1.0f, false));
    auto notes = lastClip()->getSequence().getNotes();
    EXPECT_DOUBLE_EQ (notes[0]->getStartBeat().inBeats(), 1.0);
    EXPECT_NEAR (notes[0]->getLengthBeats().inBeats(), 0.4, 1e-9) << "note-offs off: the length stays";

    // Note-offs on, the end rounding up onto the new start: 2/960 beat.
    // 1.1 s = beat 2.2; 1/2-beat grid: start 2.0, end rounds up to 2.5.
    ASSERT_TRUE (engine->quantizeNotes (clip.c_str(), R"(["62_1.1_80"])", "1/2 beat", 1.0f, true));
    notes = lastClip()->getSequence().getNotes();
    EXPECT_DOUBLE_EQ (notes[1]->getStartBeat().inBeats(), 2.0);
    // The note ends at 1.11 s, beat 2.22. The nearest half beat would be 2.0, so 2.5 shows that
    // ends round up while starts round to the nearest.
    EXPECT_DOUBLE_EQ (notes[1]->getLengthBeats().inBeats(), 0.5);

    // "1 bar" reads its digit only: one beat. No digits: refused above 0.
    ASSERT_TRUE (engine->addMidiNote (clip.c_str(), 0.2, 0.1, 70)); // beat 0.4
    ASSERT_TRUE (engine->quantizeNotes (clip.c_str(), R"(["70_0.2_80"])", "1 bar", 1.0f, false));
    // Beat 0.4 is nearer to 0 than to 1. The start is now 0, which is why the ids below read
    // 70_0_80.
    EXPECT_DOUBLE_EQ (lastClip()->getSequence().getNotes().getLast()->getStartBeat().inBeats(), 0.0);
    EXPECT_FALSE (engine->quantizeNotes (clip.c_str(), R"(["70_0_80"])", "bar", 1.0f, false));
    ASSERT_TRUE (engine->quantizeNotes (clip.c_str(), R"(["70_0_80"])", "bar", 0.0f, false)) << "proportion 0 only rounds to ticks";

    // The id and the grid are valid, so the proportion alone is refused; it has to lie in 0 to 1
    // and be a number.
    for (float p : { 1.5f, -0.1f, std::nanf ("") })
        EXPECT_FALSE (engine->quantizeNotes (clip.c_str(), R"(["70_0_80"])", "1 beat", p, false)) << p;
    EXPECT_FALSE (engine->quantizeNotes (clip.c_str(), "[not json", "1 beat", 1.0f, false));
    EXPECT_FALSE (engine->quantizeNotes (clip.c_str(), "{}", "1 beat", 1.0f, false));
    // An empty list is well formed but names no note, and that counts as failure just like a list
    // in which no id matches.
    EXPECT_FALSE (engine->quantizeNotes (clip.c_str(), "[]", "1 beat", 1.0f, false));
    EXPECT_FALSE (engine->quantizeNotes (clip.c_str(), R"(["1_9_9"])", "1 beat", 1.0f, false)) << "nothing quantised";
    // A null grid fails even though the id matches a note.
    EXPECT_FALSE (engine->quantizeNotes (clip.c_str(), R"(["70_0_80"])", nullptr, 1.0f, false));
}

TEST_F (MidiFixture, QuantiseWithTheEndRoundingOntoTheStartKeepsATinyNote)
{
    // Start 0.9 beat (0.45 s) with a length of 0.05 beat: nearest grid start
    // 1.0, the end 0.95 rounds up to 1.0, so F is not after S.
    ASSERT_TRUE (engine->addMidiClipToTrack (trackId.c_str(), 0.0, R"([{"pitch":60,"startTime":0.45,"length":0.025}])"));
    // The id gives seconds while the grid works in beats: 0.45 s is beat 0.9 at 120 bpm.
    ASSERT_TRUE (engine->quantizeNotes (lastClipId().c_str(), R"(["60_0.45_80"])", "1 beat", 1.0f, true));
    auto* n = lastClip()->getSequence().getNotes()[0].get();
    EXPECT_DOUBLE_EQ (n->getStartBeat().inBeats(), 1.0);
    // Start and end both land on beat 1.0, which would leave a length of zero. The note is given
    // 2/960 beat instead, about 1 ms at 120 bpm.
    EXPECT_DOUBLE_EQ (n->getLengthBeats().inBeats(), 2.0 / 960.0);
}

// The note edits need nothing but an Edit: no engine, no device.
TEST (MidiNotesOverAnEdit, WorkWithoutAnEngine)
{
    // The Edit refers to this engine, so it must be destroyed after the Edit.
    daw::Engine dawEngine { "MidiNoteTests" };
    auto edit = std::make_unique<daw::Edit> (daw::Edit::Options { dawEngine, daw::createEmptyEdit (dawEngine), {} });
    auto track = edit->insertNewAudioTrack (daw::TrackInsertPoint (nullptr, nullptr), nullptr);
    ASSERT_NE (track, nullptr);
    auto clip = track->insertMIDIClip ("Riff", daw::TimeRange (daw::TimePosition::fromSeconds (2.0), daw::TimePosition::fromSeconds (4.0)));
    ASSERT_NE (clip, nullptr);
    const auto id = clip->itemID.toString().toStdString();
    // Bound before there are any notes; the checks below read each change through this one
    // reference.
    const auto& notes = clip->getSequence().getNotes();

    // An id that belongs to no clip gives a null pointer, which the caller has to test.
    EXPECT_EQ (zorvi::findMidiClip (*edit, "987654", "test"), nullptr);
    ASSERT_TRUE (zorvi::addMidiNote (*edit, id.c_str(), 0.5, 0.25, 64));
    ASSERT_EQ (notes.size(), 1);
    // The 80 in the id is the default velocity from addMidiNote; the edit sets all four values at
    // once.
    EXPECT_TRUE (zorvi::editMidiNote (*edit, id.c_str(), "64_0.5_80", 1.0, 0.5, 65, 100));
    EXPECT_EQ (notes[0]->getNoteNumber(), 65);
    EXPECT_EQ (notes[0]->getVelocity(), 100);
    // The note must stay at 1 s here, because the last delete looks for it under the same id.
    EXPECT_TRUE (zorvi::quantizeNotes (*edit, id.c_str(), R"(["65_1_100"])", "1 beat", 1.0f, false));
    // Right pitch and velocity but half a second off, so nothing is deleted and the next call
    // still finds the note.
    EXPECT_FALSE (zorvi::deleteMidiNote (*edit, id.c_str(), "65_1.5_100"));
    EXPECT_TRUE (zorvi::deleteMidiNote (*edit, id.c_str(), "65_1_100"));
    EXPECT_EQ (notes.size(), 0);
}

// A clip from a notes document needs nothing but the track of an Edit.
TEST (MidiClipOverAnEdit, WorksWithoutAnEngine)
{
    daw::Engine dawEngine { "MidiClipTests" };
    auto edit = std::make_unique<daw::Edit> (daw::Edit::Options { dawEngine, daw::createEmptyEdit (dawEngine), {} });
    auto track = edit->insertNewAudioTrack (daw::TrackInsertPoint (nullptr, nullptr), nullptr);
    ASSERT_NE (track, nullptr);

    // The first note lasts until the second starts, the last one 0.5 s.
    ASSERT_TRUE (zorvi::addMidiClip (*track, 1.5, R"({"clipLength":4,"notes":[{"pitch":60,"startTime":0},{"pitch":62,"startTime":1,"velocity":90}]})"));
    ASSERT_EQ (track->getClips().size(), 1);
    auto* clip = dynamic_cast<daw::MidiClip*> (track->getClips()[0].get());
    ASSERT_NE (clip, nullptr);
    EXPECT_EQ (clip->getName(), "MIDI Clip");
    EXPECT_DOUBLE_EQ (clip->getPosition().getStart().inSeconds(), 1.5);
    // The notes end at 1.5 s, so the longer clipLength from the document decides.
    EXPECT_DOUBLE_EQ (clip->getPosition().getLength().inSeconds(), 4.0);
    const auto& notes = clip->getSequence().getNotes();
    ASSERT_EQ (notes.size(), 2);
    // The first note has no length and runs to the start of the second at 1 s; the second has no
    // follower and gets 0.5 s, ending at 1.5. Only the second gives a velocity, so the first gets
    // 80.
    const struct
    {
        int pitch, velocity;
        double start, end;
    } expected[] = { { 60, 80, 0.0, 1.0 }, { 62, 90, 1.0, 1.5 } };
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ (notes[i]->getNoteNumber(), expected[i].pitch) << i;
        EXPECT_EQ (notes[i]->getVelocity(), expected[i].velocity) << i;
        // Compared with a small tolerance, because the seconds were stored as beats and converted
        // back.
        EXPECT_NEAR (zorvi::noteSecondsFromClipStart (*clip, notes[i]->getStartBeat()), expected[i].start, 1e-9) << i;
        EXPECT_NEAR (zorvi::noteSecondsFromClipStart (*clip, notes[i]->getEndBeat()), expected[i].end, 1e-9) << i;
    }

    // Refused: a time before zero or not finite, a text that is not JSON;
    // none of them adds a clip.
    for (double bad : { -1.0, std::nan (""), std::numeric_limits<double>::infinity() })
        EXPECT_FALSE (zorvi::addMidiClip (*track, bad, "[]")) << bad;
    // The start time is fine here, so the broken text alone causes the refusal.
    EXPECT_FALSE (zorvi::addMidiClip (*track, 0.0, "[{"));
    EXPECT_EQ (track->getClips().size(), 1);
}
