// Live notes of a recording track, and a session load that disarms every track.
#include "EditingTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace zorvi::test;

namespace
{
using LiveNotesFixture = MidiTrackFixture;
} // namespace

// Reading the live notes also consumes them: each call returns the events since the previous one,
// and a call with nothing new returns an empty array.
TEST_F (LiveNotesFixture, RecordedNotesAreHandedOutOnceInOrder)
{
    const char* id = trackId.c_str();
    ASSERT_TRUE (engine->setupVirtualMidiRecording (id));
    EXPECT_EQ (engine->getLiveMidiNotes (id), "[]") << "armed but not recording";
    ASSERT_TRUE (engine->startMidiRecording (id));
    pumpMessagesFor (200);
    ASSERT_TRUE (engine->sendMidiNoteOn (id, 2, 62, 100.0f / 127.0f));
    ASSERT_TRUE (engine->sendMidiControlChange (id, 0, 1, 10));
    pumpMessagesFor (100);
    const auto first = nlohmann::json::parse (engine->getLiveMidiNotes (id));
    // The size is asserted before indexing, because reading past the end of a const JSON array is
    // undefined.
    ASSERT_EQ (first.size(), 1u) << "the control change is not a note event";
    EXPECT_EQ (first[0]["pitch"], 62);
    EXPECT_EQ (first[0]["velocity"], 100);
    EXPECT_EQ (first[0]["isNoteOn"], true);
    // Channels go in counted from 0 and come out counted from 1, so the 2 sent above reads as 3.
    EXPECT_EQ (first[0]["channel"], 3);
    EXPECT_GE (first[0]["startTime"].get<double>(), 0.0);
    EXPECT_TRUE (first[0].contains ("isOnGrid"));
    // The bars-and-beats position is present exactly when the event is marked as on the grid.
    EXPECT_EQ (first[0]["isOnGrid"].get<bool>(), first[0].contains ("startBarsBeats"));

    ASSERT_TRUE (engine->sendMidiNoteOff (id, 2, 62));
    ASSERT_TRUE (engine->sendMidiNoteOn (id, 2, 64, 0.0f));
    const auto second = nlohmann::json::parse (engine->getLiveMidiNotes (id));
    ASSERT_EQ (second.size(), 2u) << "only what came since the first call";
    for (auto& e : second)
    {
        EXPECT_EQ (e["isNoteOn"], false) << "a note-on of velocity 0 counts as a note-off";
        EXPECT_EQ (e["velocity"], 0);
    }
    EXPECT_EQ (second[0]["pitch"], 62);
    EXPECT_EQ (second[1]["pitch"], 64);
    // Start times depend on real timing, so only their order is checked, not their values.
    EXPECT_GE (second[0]["startTime"].get<double>(), first[0]["startTime"].get<double>());
    EXPECT_EQ (engine->getLiveMidiNotes (id), "[]");
    ASSERT_TRUE (engine->stopMidiRecording (id));
}

TEST_F (LiveNotesFixture, BadIdsAnswerAnEmptyArray)
{
    auto folder = engine->getEdit()->insertNewFolderTrack (daw::TrackInsertPoint::getEndOfTracks (*engine->getEdit()), nullptr);
    const auto folderId = folder->itemID.toString().toStdString();
    // The cast gives the list a single element type; a bare nullptr beside the strings would not
    // deduce.
    for (const char* bad : { (const char*) nullptr, "", "abc", "999999", folderId.c_str() })
        EXPECT_EQ (engine->getLiveMidiNotes (bad), "[]") << (bad ? bad : "null");
    engine->destroySession();
    // This id belonged to a real track until the session was destroyed, so the empty answer here
    // comes from the missing Edit rather than a bad id.
    EXPECT_EQ (engine->getLiveMidiNotes (trackId.c_str()), "[]");
}

TEST_F (LiveNotesFixture, UnarmingTurnsRecordingOffButKeepsTheInput)
{
    ASSERT_TRUE (engine->setupVirtualMidiRecording (trackId.c_str()));
    ASSERT_TRUE (engine->isArmed (trackId.c_str()));
    engine->unarmAllTracks();
    EXPECT_FALSE (engine->isArmed (trackId.c_str()));
    // The input still feeds the track; only recording is off, so arming works again.
    EXPECT_TRUE (engine->armTrack (trackId.c_str()));
    EXPECT_TRUE (engine->isArmed (trackId.c_str()));
    engine->destroySession();
    engine->unarmAllTracks(); // harmless without an Edit
}

TEST_F (LiveNotesFixture, NoTrackOfALoadedSessionIsArmed)
{
    // A second track that is never armed lets the loop at the end cover both kinds.
    ASSERT_TRUE (engine->newMidiTrack());
    ASSERT_TRUE (engine->setupVirtualMidiRecording (trackId.c_str()));
    ASSERT_TRUE (engine->isArmed (trackId.c_str()));
    // The session text is taken while the track is armed; taken after disarming, it would prove
    // nothing about the load.
    const auto xml = engine->getSession();
    ASSERT_TRUE (engine->loadEdit (xml.c_str()));
    const auto tracks = daw::getAudioTracks (*engine->getEdit());
    // The fixture's track and the added one make two; asserting it keeps the loop below from
    // passing over an empty list.
    ASSERT_EQ (tracks.size(), 2u);
    // The armed track keeps its id through the load, so this asks of that very track.
    EXPECT_NE (daw::findTrackForID (*engine->getEdit(), daw::EditItemID::fromString (trackId)), nullptr);
    EXPECT_FALSE (engine->isArmed (trackId.c_str()));
    for (auto* t : tracks)
        EXPECT_FALSE (engine->isArmed (t->itemID.toString().toRawUTF8())) << t->itemID.toString();
}
