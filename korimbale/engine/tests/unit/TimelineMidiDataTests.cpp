// The MIDI-track document: clips, notes on the Edit's beat and time lines,
// the tick grid, and ids that address the notes through the note edits.
#include "EditingTestSupport.h"
#include "editing/MidiNotes.h"
#include "sessions/MidiDocuments.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace zorvi::test;
using json = nlohmann::ordered_json;

namespace
{
std::vector<std::string> keysOf (const json& o)
{
    std::vector<std::string> k;
    for (auto& [key, v] : o.items())
        k.push_back (key);
    return k;
}

struct MidiDataFixture : ::testing::Test
{
    TempFolder tmp;
    std::unique_ptr<ZorviEngine> engine = makeNullEngine (tmp.dir);
    daw::AudioTrack* track = nullptr;
    std::string trackId;

    void SetUp() override
    {
        ASSERT_TRUE (engine->newSession());
        ASSERT_TRUE (engine->newMidiTrack());
        track = daw::getAudioTracks (*engine->getEdit())[0];
        trackId = track->itemID.toString().toStdString();
    }
    json data() { return json::parse (engine->getMidiDataForTrack (trackId.c_str())); }
};
} // namespace

TEST_F (MidiDataFixture, ListsMidiClipsAndTheirNotes)
{
    ASSERT_TRUE (writeSineWav (tmp.dir.getChildFile ("a.wav"), 44100.0, 0.5));
    ASSERT_TRUE (engine->loadAudioToTrack (trackId.c_str(), "a.wav", tmp.dir.getFullPathName().toRawUTF8(), 6.0));
    // At 120 bpm: 0.75 s = 1.5 beats, 0.125 s = 0.25 beat.
    ASSERT_TRUE (engine->addMidiClipToTrack (trackId.c_str(), 2.0, R"([{"pitch":60,"startTime":0,"length":0.5,"velocity":100},{"pitch":64,"startTime":0.75,"length":0.125}])"));
    ASSERT_TRUE (engine->addMidiClipToTrack (trackId.c_str(), 0.0, R"([{"pitch":67,"startTime":0,"length":0.0714285714285714}])"));

    const auto doc = data();
    EXPECT_EQ (keysOf (doc), (std::vector<std::string> { "trackId", "trackName", "tags", "loopStart", "loopEnd", "loopStartAbs", "loopEndAbs", "clips", "numClips" }));
    EXPECT_EQ (doc["numClips"], 2u);
    EXPECT_EQ (doc["tags"], json::array ({ "midi" }));
    EXPECT_EQ (doc["loopEnd"], 8.0);

    const auto& clip = doc["clips"][0];
    EXPECT_EQ (keysOf (clip), (std::vector<std::string> { "clipId", "startTime", "endTime", "sourceDuration", "isLooping", "numNotes", "notes" }));
    EXPECT_EQ (clip["startTime"], 2.0);
    EXPECT_EQ (clip["numNotes"], 2);
    const auto& first = clip["notes"][0];
    EXPECT_EQ (keysOf (first), (std::vector<std::string> { "index", "noteId", "pitch", "velocity", "startBeat", "endBeat", "lengthBeats", "startTime",
                                                           "endTime", "length", "startBarsBeats", "endBarsBeats", "startBars", "startBeats",
                                                           "startTicks", "endBars", "endBeats", "endTicks", "isOnGrid" }));
    EXPECT_EQ (first["noteId"], "60_2.000000_100");
    EXPECT_EQ (first["startBeat"], 4.0);
    EXPECT_EQ (first["endBeat"], 5.0);
    EXPECT_EQ (first["startTime"], 2.0);
    EXPECT_EQ (first["startBarsBeats"], "2|1|000");
    EXPECT_EQ (first["endBarsBeats"], "2|2|000");

    const auto& second = clip["notes"][1];
    EXPECT_EQ (second["index"], 1);
    EXPECT_EQ (second["startBeat"], 5.5);
    EXPECT_EQ (second["lengthBeats"], 0.25);
    EXPECT_EQ (second["startBarsBeats"], "2|2|480");
    EXPECT_EQ (second["startTicks"], 480);
    EXPECT_EQ (second["isOnGrid"], true);

    // A seventh of a beat lies off the tick grid: no bar keys.
    const auto& off = doc["clips"][1]["notes"][0];
    EXPECT_EQ (off["isOnGrid"], false);
    EXPECT_EQ (off.count ("startBarsBeats"), 0u);
    EXPECT_EQ (keysOf (off).size(), 11u);
}

TEST_F (MidiDataFixture, IdsAddressTheNotesOnceTheClipStartIsTakenOff)
{
    engine->getEdit()->getTempoSequence().insertTempo (daw::BeatPosition::fromBeats (2.0), 90.0, 0.0f);
    ASSERT_TRUE (engine->addMidiClipToTrack (trackId.c_str(), 0.5, R"([{"pitch":60,"startTime":1.25,"length":0.5}])"));
    const auto doc = data();
    const auto id = doc["clips"][0]["notes"][0]["noteId"].get<std::string>();
    const double clipStart = doc["clips"][0]["startTime"];
    const auto parts = juce::StringArray::fromTokens (juce::String (id), "_", "");
    ASSERT_EQ (parts.size(), 3);
    EXPECT_NEAR (parts[1].getDoubleValue(), 1.75, 1e-6);
    const auto relative = parts[0] + "_" + juce::String (parts[1].getDoubleValue() - clipStart, 6) + "_" + parts[2];
    const auto clipId = doc["clips"][0]["clipId"].get<std::string>();
    EXPECT_TRUE (engine->deleteMidiNote (clipId.c_str(), relative.toRawUTF8()));
}

TEST_F (MidiDataFixture, BadTrackIdsGiveAnEmptyObject)
{
    auto folder = engine->getEdit()->insertNewFolderTrack (daw::TrackInsertPoint::getEndOfTracks (*engine->getEdit()), nullptr);
    const auto folderId = folder->itemID.toString().toStdString();
    for (const char* bad : { (const char*) nullptr, "", "abc", "0", "123456", folderId.c_str() })
        EXPECT_EQ (engine->getMidiDataForTrack (bad), "{}");
    engine->destroySession();
    EXPECT_EQ (engine->getMidiDataForTrack (trackId.c_str()), "{}");
}

// The documents need nothing but the track of an Edit (and, for the live
// notes, the MIDI inputs to read): no engine, no device.
TEST (MidiDocumentsOverAnEdit, WorkWithoutAnEngine)
{
    daw::Engine dawEngine { "MidiDocumentTests" };
    auto edit = std::make_unique<daw::Edit> (daw::Edit::Options { dawEngine, daw::createEmptyEdit (dawEngine), {} });
    auto track = edit->insertNewAudioTrack (daw::TrackInsertPoint (nullptr, nullptr), nullptr);
    ASSERT_NE (track, nullptr);
    ASSERT_TRUE (zorvi::addMidiClip (*track, 2.0, R"([{"pitch":60,"startTime":0,"length":0.5,"velocity":100}])"));

    // The caller's text comes back as the track id.
    const auto doc = json::parse (zorvi::midiDataForTrack (*track, "the caller's id"));
    EXPECT_EQ (doc["trackId"], "the caller's id");
    ASSERT_EQ (doc["numClips"], 1);
    const auto& clip = doc["clips"][0];
    EXPECT_DOUBLE_EQ (clip["startTime"].get<double>(), 2.0);
    ASSERT_EQ (clip["numNotes"], 1);
    EXPECT_EQ (clip["notes"][0]["pitch"], 60);
    EXPECT_EQ (clip["notes"][0]["velocity"], 100);

    // No playback context yet: no live notes to take.
    EXPECT_EQ (zorvi::takeLiveMidiNotes (*edit, track->itemID, {}), "[]");
}
