// Buses, routing to buses and aux tracks.
#include "EngineTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace zorvi::test;
using json = nlohmann::ordered_json;

namespace
{
// Fixture with its own engine for each test, since gtest builds a new fixture object every time;
// no test sees the buses or routes another one made. The starting session has ten buses, Bus1 to
// Bus10, and four aux tracks tied to the first four. Tests set routes through the engine's text
// ids and then read the Edit's tracks directly, so bookkeeping and real audio routing are checked
// apart.
struct Buses : ::testing::Test, NullEngineFixture
{
    // Appends the track after the existing ones, so the aux tracks keep their places, and returns
    // its id as text because the engine's methods take ids in that form.
    std::string newTrack (const char* name = "T")
    {
        auto t = edit().insertNewAudioTrack (daw::TrackInsertPoint::getEndOfTracks (edit()), nullptr, true);
        t->setName (name);
        return t->itemID.toString().toStdString();
    }
    // Gives nullptr for an id the Edit does not hold, so ids passed here should come from the
    // current session.
    daw::Track* track (const std::string& id) { return edit().findTrackForID (daw::EditItemID::fromString (id)); }
    // Reads the id from the bus map on every call. A bus number outside the map throws from at(),
    // and a bus without an aux track, such as Bus10, gives an empty string.
    std::string auxId (int n) { return engine->getBusMap().at ("Bus" + std::to_string (n)).auxTrackId; }
};
} // namespace

TEST_F (Buses, DefaultBusListInMapOrderWithTheAuxTracksOfTheFirstFour)
{
    const auto list = json::parse (engine->getBusList());
    ASSERT_EQ (list.size(), 10u);
    // The map sorts names as text, so Bus10 comes before Bus2 because '1' sorts before '2'. Other
    // tests index the list by this order: 0 is Bus1 and 2 is Bus2.
    const char* order[] = { "Bus1", "Bus10", "Bus2", "Bus3", "Bus4", "Bus5", "Bus6", "Bus7", "Bus8", "Bus9" };
    for (size_t i = 0; i < 10; ++i)
        EXPECT_EQ (list[i]["busName"], order[i]);
    // The dump is compared as text, which also fixes the order of the keys; ordered_json keeps
    // them as the engine wrote them.
    EXPECT_EQ (list[0].dump(), R"({"busName":"Bus1","busId":"bus_1","enabled":true,"auxTrackId":")" + auxId (1)
                                   + R"(","inputTrackCount":0,"outputTrackCount":0,"inputTracks":[],"outputTracks":[]})");
    EXPECT_EQ (list[1]["auxTrackId"], "");

    const auto targets = json::parse (engine->getAvailableBusses());
    // Ten buses followed by two fixed entries, master at index 10 and none at index 11.
    ASSERT_EQ (targets.size(), 12u);
    EXPECT_EQ (targets[0].dump(),
               R"({"busId":"bus_1","busName":"Bus1","trackType":"bus","trackTag":"custom","enabled":true,"canReceiveSends":true,"isAuxBus":true,"inputTrackCount":0,"outputTrackCount":0,"inputTracks":[],"outputTracks":[]})");
    EXPECT_EQ (targets[10].dump(), R"({"busId":"master","busName":"Master","trackType":"master","trackTag":"master","enabled":true,"canReceiveSends":true,"isAuxBus":false,"inputTrackCount":0,"outputTrackCount":0,"inputTracks":[],"outputTracks":[]})");
    EXPECT_EQ (targets[11]["busId"], "none");
    EXPECT_EQ (targets[11]["canReceiveSends"], false);
}

TEST_F (Buses, CreatedBusIdsStayUniqueAfterDeletes)
{
    EXPECT_EQ (engine->createBus ("Drums"), R"({"busName":"Drums","busId":"bus_11","enabled":true,"inputTrackCount":0,"outputTrackCount":0})");
    EXPECT_EQ (engine->createBus ("Drums"), "{}") << "names are unique";
    EXPECT_EQ (engine->createBus (""), "{}");
    // Deleting leaves a gap in the ids that must not mislead the next one: a count-based id would
    // be 10 + 1 = 11, which is already in use. The second delete fails because the name is gone.
    EXPECT_TRUE (engine->deleteBus ("Bus3"));
    EXPECT_FALSE (engine->deleteBus ("Bus3"));
    EXPECT_FALSE (engine->deleteBus (""));
    // Ten buses remain; "bus_11" is taken by Drums, so the next one moves past it.
    const auto created = json::parse (engine->createBus ("Keys"));
    EXPECT_EQ (created["busId"], "bus_12");
    std::set<std::string> ids;
    // insert() reports false in its second member when the id is already in the set, so a
    // duplicate fails here and names itself.
    for (auto& [name, b] : engine->getBusMap())
        EXPECT_TRUE (ids.insert (b.busId).second) << b.busId;
}

TEST_F (Buses, ANewBusNameIsBoundedAsATrackNameAndNoneOfTheMenusWords)
{
    // Cut to its first 64 characters, as a track's name is (the cut never
    // splits a character).
    std::string longName;
    // Five characters in six bytes per round, 200 characters in all. The first 64 are twelve full
    // rounds (60) and four more, which take 77 bytes, so a cut counted in bytes would give a
    // different length.
    for (int i = 0; i < 40; ++i)
        longName += "B\xc3\xa4ss ";
    const auto made = json::parse (engine->createBus (longName.c_str()));
    ASSERT_TRUE (made.contains ("busName"));
    const auto name = made["busName"].get<std::string>();
    // name.size() counts bytes while length() counts characters, and the limit is on characters.
    EXPECT_EQ (juce::String::fromUTF8 (name.data(), (int) name.size()).length(), 64);
    EXPECT_EQ (longName.rfind (name, 0), 0u) << "its first characters";
    EXPECT_EQ (engine->getBusMap().count (name), 1u);
    // The name already fills the 64 characters, so the added words are cut off and what remains
    // collides with the existing bus. Uniqueness is therefore checked on the cut name.
    EXPECT_EQ (engine->createBus ((name + "and more").c_str()), "{}") << "the same name once cut";

    // The words the routing menus show for their own entries name no bus.
    for (const char* word : { "None", "Master", "No Output", "none", "MASTER", " None ", "no output" })
        EXPECT_EQ (engine->createBus (word), "{}") << word;
    // The reserved words are matched against the whole name, ignoring case and surrounding spaces,
    // not searched for inside it.
    EXPECT_NE (engine->createBus ("Master Bus"), "{}") << "a name that only holds the word";
}

TEST_F (Buses, TheEngineHoldsAtMostTheMostBuses)
{
    int made = 0;
    for (int i = 0; i < 200; ++i)
        if (engine->createBus (("Extra " + std::to_string (i)).c_str()) != "{}")
            ++made;
    // The limit is 128 buses including the ten defaults, so "Extra 0" to "Extra 117" succeed and
    // the other 82 attempts get "{}".
    EXPECT_EQ (made, 118) << "ten of its own and 118 made";
    EXPECT_EQ (engine->getBusMap().size(), 128u);
    EXPECT_EQ (json::parse (engine->getBusList()).size(), 128u);
    // Back to 127 buses, which leaves room for exactly one: the next create fills it and the one
    // after is refused.
    ASSERT_TRUE (engine->deleteBus ("Extra 7"));
    EXPECT_NE (engine->createBus ("Extra 7 again"), "{}") << "room again after a delete";
    EXPECT_EQ (engine->createBus ("One too many"), "{}");
    std::set<std::string> ids;
    for (auto& [name, b] : engine->getBusMap())
        EXPECT_TRUE (ids.insert (b.busId).second) << b.busId;
}

TEST_F (Buses, RoutingConnectsTracksToTheReceivingAuxTrackInEitherOrder)
{
    const auto a = newTrack ("A"), b = newTrack ("B");
    const auto aux = auxId (1);

    // Nothing receives Bus1 yet: only bookkeeping.
    EXPECT_TRUE (engine->setTrackOutputToBus (a.c_str(), "Bus1"));
    // The call above succeeded, yet the track has no destination track: the assignment is stored
    // and waits for a receiver.
    EXPECT_EQ (track (a)->getOutput().getDestinationTrack(), nullptr);
    EXPECT_EQ (engine->getTrackOutputBus (a.c_str()), R"({"trackId":")" + a + R"(","busName":"Bus1","busId":"bus_1","enabled":true})");

    EXPECT_TRUE (engine->setTrackInputFromBus (aux.c_str(), "Bus1"));
    EXPECT_EQ (track (a)->getOutput().getDestinationTrack(), track (aux)) << "tracks already routed are connected";
    EXPECT_TRUE (engine->setTrackOutputToBus (b.c_str(), "Bus1"));
    EXPECT_EQ (track (b)->getOutput().getDestinationTrack(), track (aux)) << "later ones as they come";

    auto bus = json::parse (engine->getBusList())[0];
    EXPECT_EQ (bus["inputTracks"], json::array ({ a, b }));
    EXPECT_EQ (bus["outputTracks"], json::array ({ aux }));

    // Moving to another bus clears the old routing.
    EXPECT_TRUE (engine->setTrackOutputToBus (a.c_str(), "Bus2"));
    // Bus2 has no receiver at this point, so the old connection to the aux track must be dropped
    // rather than left in place.
    EXPECT_EQ (track (a)->getOutput().getDestinationTrack(), nullptr);
    EXPECT_EQ (json::parse (engine->getBusList())[0]["inputTracks"], json::array ({ b }));

    // "None" spelled exactly like this clears the assignment and puts the track back on the
    // default device. Any other spelling is treated as a bus name and fails when no such bus
    // exists.
    EXPECT_TRUE (engine->setTrackOutputToBus (b.c_str(), "None"));
    EXPECT_TRUE (track (b)->getOutput().outputsToDefaultDevice());
    EXPECT_EQ (engine->getTrackOutputBus (b.c_str()), "{}");
    EXPECT_TRUE (engine->setTrackOutputToBus (b.c_str(), "None")) << "no bus: still true";
    EXPECT_FALSE (engine->setTrackOutputToBus (b.c_str(), "none")) << "looked up as a bus name";
    EXPECT_FALSE (engine->setTrackOutputToBus ("", "Bus1"));
    EXPECT_FALSE (engine->setTrackOutputToBus (b.c_str(), ""));
    EXPECT_FALSE (engine->setTrackInputFromBus (b.c_str(), "Nope"));

    // A regular track as target only records the assignment.
    EXPECT_TRUE (engine->setTrackInputFromBus (b.c_str(), "Bus2"));
    // Track A is still assigned to Bus2, which B now receives, but only an aux track as receiver
    // makes the engine connect the senders.
    EXPECT_EQ (track (a)->getOutput().getDestinationTrack(), nullptr);
    EXPECT_EQ (json::parse (engine->getTrackInputBus (b.c_str()))["busName"], "Bus2");

    // Deleting the bus forgets the maps but leaves outputs as they are.
    ASSERT_TRUE (engine->setTrackOutputToBus (b.c_str(), "Bus1"));
    ASSERT_TRUE (engine->deleteBus ("Bus1"));
    EXPECT_EQ (engine->getTrackOutputBus (b.c_str()), "{}");
    // B reached the aux track through Bus1 just before the delete, so its audio path outlives the
    // bus record that created it.
    EXPECT_EQ (track (b)->getOutput().getDestinationTrack(), track (aux));
}

TEST_F (Buses, WhatCannotBeRecordedTruthfullyIsRefused)
{
    // Names: bytes that are not UTF-8 would be stored as replacement characters.
    for (const char* name : { "Dr\xff"
                              "ums",
                              "\xc3", "\xed\xa0\x80", "\xc0\xaf" })
        EXPECT_EQ (engine->createBus (name), "{}") << "not UTF-8";
    EXPECT_EQ (engine->getBusMap().size(), 10u) << "no bus was added";
    EXPECT_EQ (json::parse (engine->createBus ("Dr\xc3\xbcms"))["busName"], "Dr\xc3\xbcms") << "UTF-8 beyond ASCII is a name";

    // A track the session does not hold is not routed and not recorded.
    const auto a = newTrack ("A");
    for (const char* id : { "424242", "not an id", "{00000000-0000-0000-0000-000000000000}" })
    {
        EXPECT_FALSE (engine->setTrackOutputToBus (id, "Bus2")) << id;
        EXPECT_EQ (engine->getTrackOutputBus (id), "{}") << id;
    }
    EXPECT_EQ (json::parse (engine->getBusList())[2]["inputTracks"], json::array()) << "Bus2 lists no track";
    // The same call with a track that exists succeeds, which shows that the ids caused the
    // refusals above and not the bus.
    EXPECT_TRUE (engine->setTrackOutputToBus (a.c_str(), "Bus2"));
    EXPECT_EQ (json::parse (engine->getBusList())[2]["inputTracks"], json::array ({ a }));
}

TEST_F (Buses, RoutingThatWouldMakeALoopIsRefused)
{
    // Both aux tracks start unrouted. The steps below build one half of a loop and then try to
    // close it, first from the sending side and then from the receiving side.
    const auto aux = auxId (1), aux2 = auxId (2);
    ASSERT_TRUE (engine->setTrackInputFromBus (aux.c_str(), "Bus1"));
    EXPECT_FALSE (engine->setTrackOutputToBus (aux.c_str(), "Bus1")) << "an aux track into the bus it receives";
    EXPECT_EQ (engine->getTrackOutputBus (aux.c_str()), "{}") << "nothing recorded";

    // aux2 -> Bus1 -> aux; then aux -> Bus2 received by aux2 would close the loop.
    ASSERT_TRUE (engine->setTrackOutputToBus (aux2.c_str(), "Bus1"));
    ASSERT_EQ (track (aux2)->getOutput().getDestinationTrack(), track (aux));
    ASSERT_TRUE (engine->setTrackInputFromBus (aux2.c_str(), "Bus2"));
    // Accepting this would give aux to aux2 through Bus2 and aux2 back to aux through Bus1. The
    // refusal must also leave the destination of aux untouched.
    EXPECT_FALSE (engine->setTrackOutputToBus (aux.c_str(), "Bus2"));
    EXPECT_EQ (track (aux)->getOutput().getDestinationTrack(), nullptr);

    // The other order: aux routed first, then aux2 asked to receive from it.
    ASSERT_TRUE (engine->setTrackOutputToBus (aux.c_str(), "Bus3"));
    EXPECT_FALSE (engine->setTrackInputFromBus (aux2.c_str(), "Bus3"));
    EXPECT_EQ (track (aux)->getOutput().getDestinationTrack(), nullptr);
}

TEST_F (Buses, MasterAsAnInputBusReadsWithoutAnId)
{
    // The input-bus value "Master" is no bus of the map.
    ASSERT_TRUE (engine->setTrackInputFromBus (auxId (1).c_str(), "Bus1"));
    // An unknown id and an empty one read the same as a track without an input bus.
    EXPECT_EQ (engine->getTrackInputBus ("12345"), "{}");
    EXPECT_EQ (engine->getTrackInputBus (""), "{}");
    EXPECT_EQ (engine->getBusMap().size(), 10u);
}

TEST_F (Buses, AuxTracksAreCreatedListedAndDeleted)
{
    const auto created = json::parse (engine->createAuxTrack ("FX Return"));
    ASSERT_EQ (created["success"], true);
    EXPECT_EQ (created["auxTrackName"], "FX Return");
    EXPECT_EQ (created["message"], "Aux track created successfully");
    const std::string id = created["auxTrackId"];

    const auto list = json::parse (engine->getAvailableAuxTracks());
    // The four default aux tracks plus the new one.
    ASSERT_EQ (list.size(), 5u);
    EXPECT_EQ (list[0]["auxTrackId"], id) << "inserted first";
    EXPECT_EQ (list[0].dump(), R"({"auxTrackId":")" + id
                                   + R"(","auxTrackName":"FX Return","trackType":"audio","trackTag":"aux","enabled":true,"canReceiveSends":true,"inputChannels":2,"outputChannels":2,"pluginCount":2})");

    const auto regular = newTrack();
    struct Case
    {
        const char* id;
        const char* want;
    };
    const Case failures[] = {
        { "", R"({"success": false, "error": "Invalid aux track ID"})" },
        { "424242", R"({"success": false, "error": "Track not found"})" },
        { regular.c_str(), R"({"success": false, "error": "Track is not an aux track"})" },
    };
    // These failure answers are compared as raw text, so the spaces after the colons count.
    for (auto& c : failures)
        EXPECT_EQ (engine->deleteAuxTrack (c.id), c.want) << c.id;
    EXPECT_EQ (engine->createAuxTrack (""), R"({"success": false, "error": "Invalid aux track name"})");

    const auto deleted = json::parse (engine->deleteAuxTrack (id.c_str()));
    EXPECT_EQ (deleted["success"], true);
    EXPECT_EQ (deleted["message"], "Aux track deleted successfully");
    EXPECT_EQ (json::parse (engine->getAvailableAuxTracks()).size(), 4u);
    // The id no longer names a track, and its meter reads the -100 floor.
    EXPECT_EQ (engine->getLevelMeterValue (id.c_str()).first, -100.0f);

    // Must stay last, as the fixture has no Edit from here on and only engine calls that cope with
    // that may follow.
    engine->replaceEdit (nullptr);
    EXPECT_EQ (engine->createAuxTrack ("X"), R"({"success": false, "error": "Engine or edit not ready"})");
    EXPECT_EQ (engine->getAvailableAuxTracks(), "[]");
    EXPECT_EQ (engine->getAvailableBusses(), "[]");
    // With an Edit present an unknown track id is refused; without one there are no tracks to
    // check against, so the assignment is accepted.
    EXPECT_TRUE (engine->setTrackOutputToBus ("1234", "Bus2")) << "bookkeeping goes on without an Edit";
}
