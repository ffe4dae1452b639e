// Note edits addressed by id: stacked notes told apart by their occurrence,
// and batches of deletions, changes and additions that apply whole, as one
// undo step, or not at all.
#include "EditingTestSupport.h"
#include "editing/MidiNotes.h"
#include "sessions/MidiDocuments.h"

#include "daw/model/MidiList.h"

#include <gtest/gtest.h>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>

using namespace zorvi::test;
using json = nlohmann::ordered_json;

namespace
{
// Every test starts from one MIDI clip with three notes and goes through the engine's text
// interface: doc() and notes() read the state as JSON, apply() hands in a batch. notes() parses
// afresh on each call, so a result kept in a variable is a snapshot that later edits don't touch.
struct MidiNoteBatch : ::testing::Test
{
    TempFolder tmp;
    // The engine is made from the folder's path, so tmp has to be declared first. Members are
    // destroyed in reverse order, which also keeps the folder until the engine is gone.
    std::unique_ptr<ZorviEngine> engine = makeNullEngine (tmp.dir);
    std::string trackId, clipId;

    void SetUp() override
    {
        ASSERT_TRUE (engine->newSession());
        ASSERT_TRUE (engine->newMidiTrack());
        trackId = daw::getAudioTracks (*engine->getEdit())[0]->itemID.toString().toStdString();
        // A clip at 2 s (120 bpm): two identical stacked notes at 1 s into it, one more at 2 s.
        ASSERT_TRUE (engine->addMidiClipToTrack (trackId.c_str(), 2.0,
                                                 R"({"notes":[{"pitch":60,"startTime":1,"length":0.5,"velocity":100},)"
                                                 R"({"pitch":60,"startTime":1,"length":0.5,"velocity":100},)"
                                                 R"({"pitch":64,"startTime":2,"length":0.5,"velocity":90}],"clipLength":4})"));
        clipId = doc()["clips"][0]["clipId"].get<std::string>();
        // This closes the undo step that made the clip. Without it a test's first edit could join
        // that step, and one undo would remove the notes along with the edit.
        engine->getEdit()->getUndoManager().beginNewTransaction();
    }

    json doc() { return json::parse (engine->getMidiDataForTrack (trackId.c_str())); }
    json notes() { return doc()["clips"][0]["notes"]; }
    bool apply (const std::string& edits) { return engine->applyMidiNoteEdits (clipId.c_str(), edits.c_str()); }
};
} // namespace

TEST_F (MidiNoteBatch, TheOccurrenceSuffixAddressesTheSecondOfTwoStackedNotes)
{
    // An id of this form is pitch, start in the clip with six decimals, and velocity. "#2" picks
    // the second of the notes that share all three.
    ASSERT_TRUE (engine->editMidiNote (clipId.c_str(), "60_1.000000_100#2", 1.0, 0.5, 60, 30));
    auto n = notes();
    ASSERT_EQ (n.size(), 3u);
    EXPECT_EQ (n[0]["velocity"], 100) << "the first stays";
    EXPECT_EQ (n[1]["velocity"], 30);
    EXPECT_FALSE (engine->deleteMidiNote (clipId.c_str(), "60_1.000000_100#2")) << "only one is left at velocity 100";
    EXPECT_TRUE (engine->deleteMidiNote (clipId.c_str(), "60_1.000000_30"));
    // One note with velocity 100 is still there, so these two ids are refused for their suffix and
    // not for want of a note. Occurrences count from 1, which makes "#0" as wrong as "#x".
    EXPECT_FALSE (engine->deleteMidiNote (clipId.c_str(), "60_1.000000_100#x")) << "a suffix that is no count is refused";
    EXPECT_FALSE (engine->deleteMidiNote (clipId.c_str(), "60_1.000000_100#0"));
}

TEST_F (MidiNoteBatch, ABatchAppliesWholeAsOneUndoStep)
{
    ASSERT_TRUE (apply (R"({"delete":["60_1.000000_100#2"],)"
                        R"("change":[{"noteId":"64_2.000000_90","startTime":3.0,"length":0.25,"pitch":65,"velocity":40}],)"
                        R"("add":[{"startTime":0.5,"length":0.5,"pitch":72,"velocity":33}]})"));
    auto n = notes();
    ASSERT_EQ (n.size(), 3u);
    // Sorting by pitch makes the checks independent of the order in the document. The batch should
    // leave one note each at 60, 65 and 72, so no entry overwrites another. The counts are
    // asserted first because operator[] would create a missing entry.
    std::map<int, json> byPitch;
    for (auto& note : n)
        byPitch[note["pitch"].get<int>()] = note;
    ASSERT_EQ (byPitch.count (65), 1u);
    EXPECT_NEAR (byPitch[65]["startTime"].get<double>(), 5.0, 1e-6) << "3 s into the clip at 2 s";
    EXPECT_NEAR (byPitch[65]["length"].get<double>(), 0.25, 1e-6);
    EXPECT_EQ (byPitch[65]["velocity"], 40);
    ASSERT_EQ (byPitch.count (72), 1u);
    EXPECT_EQ (byPitch[72]["velocity"], 33) << "an added note keeps its velocity";
    // Times go in relative to the clip and come out relative to the Edit: 0.5 s in the batch plus
    // the clip's start at 2 s is 2.5 s.
    EXPECT_NEAR (byPitch[72]["startTime"].get<double>(), 2.5, 1e-6);

    engine->getEdit()->getUndoManager().beginNewTransaction();
    ASSERT_TRUE (engine->undo());
    n = notes();
    ASSERT_EQ (n.size(), 3u);
    EXPECT_EQ (n[0]["pitch"], 60);
    EXPECT_EQ (n[1]["pitch"], 60);
    EXPECT_EQ (n[2]["pitch"], 64) << "one undo takes the whole batch back";
}

TEST_F (MidiNoteBatch, ABatchWithOneBadPartChangesNothing)
{
    const auto before = notes().dump();
    // The first three batches begin with a deletion that would work alone, so they show that no
    // valid part is applied before a bad one is found. The rest break one rule each: velocity from
    // 1, start from 0, length above 0, finite numbers. A change that uses noteId must also name
    // its start, unlike the changes by uid in the next test.
    const char* const refused[] = {
        R"({"delete":["60_1.000000_100","61_1.000000_100"]})",                                                // a note that is not there
        R"({"delete":["60_1.000000_100","60_1.000000_100"]})",                                                // one note named twice
        R"({"delete":["60_1.000000_100"],"add":[{"startTime":0.5,"length":0.5,"pitch":128,"velocity":33}]})", // pitch out of range
        R"({"add":[{"startTime":0.5,"length":0.5,"pitch":60,"velocity":0}]})",                                // a silent note
        R"({"add":[{"startTime":-1,"length":0.5,"pitch":60,"velocity":10}]})",
        R"({"add":[{"startTime":0.5,"length":0,"pitch":60,"velocity":10}]})",
        R"({"change":[{"noteId":"64_2.000000_90","startTime":1e400,"length":0.5,"pitch":60,"velocity":10}]})",
        R"({"change":[{"noteId":"64_2.000000_90","length":0.5,"pitch":60,"velocity":10}]})",
        R"([1,2])",
        R"({"delete":)",
    };
    for (const auto* edits : refused)
    {
        EXPECT_FALSE (apply (edits)) << edits;
        EXPECT_EQ (notes().dump(), before) << edits;
    }
    EXPECT_FALSE (engine->applyMidiNoteEdits ("", "{}"));
    EXPECT_FALSE (engine->applyMidiNoteEdits (clipId.c_str(), nullptr));
}

TEST_F (MidiNoteBatch, NotesAreNamedByTheirOwnIdsAndAChangeCarriesOnlyWhatItChanges)
{
    auto n = notes();
    ASSERT_EQ (n.size(), 3u);
    // The text id of a stacked note shifts when its twin is edited; the uid doesn't. It stays with
    // the note through changes and through undo.
    const auto first = n[0]["uid"].get<int>(), second = n[1]["uid"].get<int>(), third = n[2]["uid"].get<int>();
    EXPECT_NE (first, second) << "two notes alike, two ids";
    const auto lengthBeats = n[2]["lengthBeats"].get<double>();

    struct Case
    {
        std::string edits;
        std::function<void (const json&)> check;
    };
    // Each check compares with n, the notes before the edit, which the lambdas hold by reference.
    // This works because every case is undone before the next one runs.
    const std::vector<Case> cases {
        { R"({"change":[{"uid":)" + std::to_string (second) + R"(,"velocity":30}]})",
          [&] (const json& after) {
              EXPECT_EQ (after[0]["velocity"], 100) << "the one alike stays";
              EXPECT_EQ (after[1]["velocity"], 30);
              EXPECT_EQ (after[1]["startBeat"], n[1]["startBeat"]);
              EXPECT_EQ (after[1]["lengthBeats"], n[1]["lengthBeats"]);
          } },
        { R"({"change":[{"uid":)" + std::to_string (third) + R"(,"startTime":3.0,"pitch":65}]})",
          [&] (const json& after) {
              EXPECT_NEAR (after[2]["startTime"].get<double>(), 5.0, 1e-9);
              EXPECT_EQ (after[2]["pitch"], 65);
              // The length is compared exactly in beats, because an untouched length must not pass
              // through seconds and back, where rounding could alter it. Times that were given in
              // seconds are compared with a tolerance.
              EXPECT_EQ (after[2]["lengthBeats"].get<double>(), lengthBeats) << "a move keeps the length in beats exactly";
              EXPECT_EQ (after[2]["velocity"], 90);
          } },
        { R"({"change":[{"uid":)" + std::to_string (first) + R"(,"length":1.0}]})",
          [&] (const json& after) {
              EXPECT_EQ (after[0]["startBeat"], n[0]["startBeat"]) << "a resize keeps the start";
              EXPECT_NEAR (after[0]["length"].get<double>(), 1.0, 1e-9);
          } },
        { R"({"delete":[)" + std::to_string (second) + "]}",
          [&] (const json& after) {
              ASSERT_EQ (after.size(), 2u);
              EXPECT_EQ (after[0]["uid"], first) << "the other of the two alike stays";
          } },
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE (apply (c.edits)) << c.edits;
        const auto after = notes();
        c.check (after);
        engine->getEdit()->getUndoManager().beginNewTransaction();
        ASSERT_TRUE (engine->undo()) << c.edits;
        const auto undone = notes();
        ASSERT_EQ (undone.size(), 3u) << c.edits;
        // The dumps contain every field, the uid among them. An undone deletion therefore has to
        // bring the note back under its old id, or the ids taken at the top would no longer fit
        // the later cases.
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ (undone[i].dump(), n[i].dump()) << c.edits << ": undone, with the same id";
        // A new step begins after the undo, so that the next case's batch stands alone and its own
        // undo takes back nothing else.
        engine->getEdit()->getUndoManager().beginNewTransaction();
    }

    const auto before = notes().dump();
    // Refused are an unknown uid, one named twice, a uid that is text, a change that names nothing
    // to change, a negative uid and a negative start. The plain literals are wrapped in
    // std::string because all elements of the braced list must have one type.
    for (const auto& refused : { std::string (R"({"delete":[999]})"), R"({"delete":[)" + std::to_string (first) + "," + std::to_string (first) + "]}",
                                 std::string (R"({"change":[{"uid":"x","velocity":3}]})"), R"({"change":[{"uid":)" + std::to_string (first) + "}]}",
                                 std::string (R"({"delete":[-1]})"), R"({"change":[{"uid":)" + std::to_string (first) + R"(,"startTime":-1}]})" })
    {
        EXPECT_FALSE (apply (refused)) << refused;
        EXPECT_EQ (notes().dump(), before) << refused;
    }
}
