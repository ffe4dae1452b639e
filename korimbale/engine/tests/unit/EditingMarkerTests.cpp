// Section markers: listing, numbers given and given again, edits, refusals.
#include "EditingTestSupport.h"
#include "editing/Markers.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace zorvi::test;

namespace
{
// Drives the section markers twice, first through the engine with a null device and then through
// the free functions on a bare Edit. Each fixture test starts from a fresh session, adds markers,
// keeps the id text that comes back and uses it for later edits and removals. Results are read
// from the JSON listing, not from the Edit, so the listing format is under test as well. An empty
// id or false is the sign of a refusal.
struct MarkerFixture : ::testing::Test
{
    TempFolder tmp;
    // Declared after tmp so that it is destroyed first, while its folder still exists.
    std::unique_ptr<ZorviEngine> engine = makeNullEngine (tmp.dir);
    void SetUp() override { ASSERT_TRUE (engine->newSession()); }
    nlohmann::json markers() { return nlohmann::json::parse (engine->getMarkers()); }
};
} // namespace

TEST_F (MarkerFixture, ListsMarkersWithSortedKeys)
{
    EXPECT_EQ (engine->getMarkers(), "[]");
    const auto intro = engine->addMarker ("Intro", 0.0, 4.0);
    const auto chorus = engine->addMarker ("Chorus", 5.0, 2.0); // bar 2, beat 2 at 120 bpm
    ASSERT_FALSE (intro.empty());
    ASSERT_FALSE (chorus.empty());

    const auto text = engine->getMarkers();
    // The names used here hold no space, so a space could only come from the formatting: the JSON
    // must be compact.
    EXPECT_EQ (text.find (' '), std::string::npos);
    // Plain nlohmann::json sorts keys by itself and would hide a wrong order; ordered_json keeps
    // the order of the text.
    const auto list = nlohmann::ordered_json::parse (text);
    ASSERT_EQ (list.size(), 2u);
    std::vector<std::string> keys;
    for (auto& [k, v] : list[0].items())
        keys.push_back (k);
    EXPECT_EQ (keys, (std::vector<std::string> { "bars", "beats", "clipId", "end", "length", "markerID", "name", "position", "syncType" }));
    EXPECT_EQ (list[0]["clipId"], intro);
    EXPECT_EQ (list[0]["bars"], 0);
    EXPECT_EQ (list[0]["beats"], 0.0);
    EXPECT_EQ (list[0]["markerID"], 1);
    EXPECT_EQ (list[0]["end"], 4.0);
    EXPECT_EQ (list[1]["name"], "Chorus");
    EXPECT_EQ (list[1]["markerID"], 2);
    // Bars and beats count from zero: 5 s at 120 bpm is 10 beats, two full bars of four and 2
    // beats over.
    EXPECT_EQ (list[1]["bars"], 2);
    EXPECT_EQ (list[1]["beats"], 2.0);
    EXPECT_EQ (list[1]["position"], 5.0);
    EXPECT_EQ (list[1]["length"], 2.0);
    EXPECT_EQ (list[1]["syncType"], "barsBeats");
}

TEST_F (MarkerFixture, NumbersAreReusedAndEmptyNamesKeepTheDefault)
{
    const auto a = engine->addMarker ("A", 0.0, 1.0);
    engine->addMarker ("B", 2.0, 1.0);
    ASSERT_TRUE (engine->removeMarker (a.c_str()));
    // Removing A freed number 1 while B still holds 2, so this marker takes 1, and the empty name
    // leaves "Marker 1".
    const auto c = engine->addMarker ("", 4.0, 1.0);
    ASSERT_FALSE (c.empty());
    const auto list = markers();
    ASSERT_EQ (list.size(), 2u);
    // Found by id, so the test doesn't depend on where the listing puts a marker with a reused
    // number.
    const auto& added = list[0]["clipId"] == c ? list[0] : list[1];
    EXPECT_EQ (added["markerID"], 1);
    EXPECT_EQ (added["name"], "Marker 1");
    EXPECT_FALSE (engine->removeMarker (a.c_str())) << "already gone";
}

TEST_F (MarkerFixture, EditChangesOnlyWhatIsGiven)
{
    const auto id = engine->addMarker ("Verse", 2.0, 3.0);
    // A negative position and a length of zero both mean "leave as it is".
    ASSERT_TRUE (engine->editMarker (id.c_str(), "Bridge", -1.0, 0.0));
    auto m = markers()[0];
    EXPECT_EQ (m["name"], "Bridge");
    EXPECT_EQ (m["position"], 2.0);
    EXPECT_EQ (m["length"], 3.0);

    ASSERT_TRUE (engine->editMarker (id.c_str(), "", 8.0, 0.0));
    m = markers()[0];
    EXPECT_EQ (m["name"], "Bridge");
    EXPECT_EQ (m["position"], 8.0);
    EXPECT_EQ (m["length"], 3.0);

    // A null name and a NaN position also count as not given, so only the length changes.
    ASSERT_TRUE (engine->editMarker (id.c_str(), nullptr, std::nan (""), 1.5));
    m = markers()[0];
    EXPECT_EQ (m["position"], 8.0);
    EXPECT_EQ (m["length"], 1.5);
}

TEST_F (MarkerFixture, RefusesIdsThatAreNoMarker)
{
    ASSERT_TRUE (engine->newMidiTrack());
    auto* track = daw::getAudioTracks (*engine->getEdit())[0];
    auto clip = track->insertMIDIClip (daw::TimeRange (daw::TimePosition::fromSeconds (0.0), daw::TimePosition::fromSeconds (1.0)));
    // A real clip id that belongs to a MIDI clip: finding a clip is not enough, it has to be a
    // marker.
    const auto clipId = clip->itemID.toString().toStdString();
    for (const char* bad : { (const char*) nullptr, "", "0", "x", "99999", clipId.c_str() })
    {
        EXPECT_FALSE (engine->removeMarker (bad));
        EXPECT_FALSE (engine->editMarker (bad, "n", 1.0, 1.0));
    }
    // The MIDI clip must have survived being passed to removeMarker.
    EXPECT_EQ (track->getClips().size(), 1);
    EXPECT_EQ (engine->addMarker ("x", std::nan (""), 1.0), "");

    engine->destroySession();
    EXPECT_EQ (engine->getMarkers(), "[]");
    EXPECT_EQ (engine->addMarker ("x", 0.0, 1.0), "");
}

// The marker functions need nothing but an Edit: no engine, no device.
TEST (MarkersOverAnEdit, WorkWithoutAnEngine)
{
    // Must outlive the Edit built on it, so it is declared first.
    daw::Engine dawEngine { "MarkerTests" };
    auto edit = std::make_unique<daw::Edit> (daw::Edit::Options { dawEngine, daw::createEmptyEdit (dawEngine), {} });
    EXPECT_EQ (zorvi::getMarkers (*edit), "[]");
    const auto id = zorvi::addMarker (*edit, "Verse", 2.0, 4.0);
    ASSERT_FALSE (id.empty());
    EXPECT_EQ (zorvi::addMarker (*edit, "Late", std::nan (""), 1.0), "");

    EXPECT_TRUE (zorvi::editMarker (*edit, id.c_str(), "Bridge", 6.0, 2.0));
    const auto list = nlohmann::json::parse (zorvi::getMarkers (*edit));
    ASSERT_EQ (list.size(), 1u);
    EXPECT_EQ (list[0]["name"], "Bridge");
    EXPECT_EQ (list[0]["position"], 6.0);
    EXPECT_EQ (list[0]["length"], 2.0);

    EXPECT_TRUE (zorvi::removeMarker (*edit, id.c_str()));
    EXPECT_FALSE (zorvi::removeMarker (*edit, id.c_str()));
    EXPECT_EQ (zorvi::getMarkers (*edit), "[]");
}
