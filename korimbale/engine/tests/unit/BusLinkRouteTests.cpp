// A track's link to a bus says where it plays: it follows every change of
// the track's output (the output menu, undo and redo, a copy of the track)
// in the undo step of that change, and a session keeps only a true one.
#include "EngineTestSupport.h"

#include "daw/model/DisconnectedOutput.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace zorvi::test;
using json = nlohmann::ordered_json;

namespace
{
/** A regular track sent to Bus1 (received by an aux track, or by none) and
    then given an output from its output menu. */
struct BusLinkFollowsRoute : ::testing::Test, NullEngineFixture
{
    BusLinkFollowsRoute() : NullEngineFixture (4, 4) {}
    std::string regular = [this] {
        auto t = edit().insertNewAudioTrack (daw::TrackInsertPoint::getEndOfTracks (edit()), nullptr, true);
        return t->itemID.toString().toStdString();
    }();
    std::string aux = daw::getAudioTracks (edit())[0]->itemID.toString().toStdString();
    json input (const std::string& id) { return json::parse (engine->getInputForTrack (id.c_str())); }
    daw::Track* track (const std::string& id) { return edit().findTrackForID (daw::EditItemID::fromString (id)); }
    json output (const std::string& id) { return json::parse (engine->getOutputForTrack (id.c_str())); }
    std::vector<std::string> sendersOf (const char* bus) { return engine->getBusMap().at (bus).inputTracks; }
    std::string deviceName() { return engine->getDeviceManager()->getWaveOutputDevices()[0]->getName().toStdString(); }
    /** The Edit's next change is an undo step of its own, as the next gesture's is. */
    void nextGesture() { edit().getUndoManager().beginNewTransaction(); }
};
} // namespace

TEST_F (BusLinkFollowsRoute, AnOutputChosenFromTheMenuAfterABusTakesTheLinkAwayInItsUndoStep)
{
    struct Case
    {
        const char* choice;
        bool received; // an aux track takes its input from Bus1
    };
    std::vector<Case> cases;
    for (const bool received : { true, false })
        for (const char* choice : { "device", "None", "", "No Output" })
            cases.push_back ({ choice, received });
    for (const auto& c : cases)
    {
        const auto choice = std::string (c.choice) == "device" ? deviceName() : std::string (c.choice);
        SCOPED_TRACE ("'" + choice + "', " + (c.received ? "Bus1 received by an aux track" : "Bus1 received by none"));
        auto* t = track (regular);
        ASSERT_TRUE (engine->setTrackInputFromBus (aux.c_str(), c.received ? "Bus1" : "Bus2"));
        nextGesture();
        ASSERT_TRUE (engine->setTrackOutputToBus (regular.c_str(), "Bus1"));
        ASSERT_EQ (output (regular)["busOutput"]["busName"], "Bus1");
        const auto routed = t->getOutput().getDestinationTrack();
        EXPECT_EQ (routed, c.received ? track (aux) : nullptr);

        nextGesture();
        engine->setOutputForTrack (regular.c_str(), choice.c_str());
        EXPECT_TRUE (output (regular)["busOutput"].is_null()) << "the strip no longer reads Bus1";
        EXPECT_EQ (engine->getTrackOutputBus (regular.c_str()), "{}");
        EXPECT_TRUE (sendersOf ("Bus1").empty());
        EXPECT_FALSE (t->state.hasProperty ("busOutput")) << "a save keeps no link";
        EXPECT_EQ (t->getOutput().getDestinationTrack(), nullptr) << "the track plays where the menu sent it";

        // An aux track that takes Bus1 later leaves the track where it plays.
        const auto later = json::parse (engine->createAuxTrack ("Later"))["auxTrackId"].get<std::string>();
        ASSERT_TRUE (engine->setTrackInputFromBus (later.c_str(), "Bus1"));
        EXPECT_EQ (t->getOutput().getDestinationTrack(), nullptr) << "no bus pulls the track back";
        ASSERT_TRUE (engine->setTrackInputFromBus (later.c_str(), "Bus3"));
        edit().getUndoManager().clearUndoHistory();

        // Undo brings the route and the link back together, redo takes both again.
        nextGesture();
        ASSERT_TRUE (engine->setTrackOutputToBus (regular.c_str(), "Bus1"));
        nextGesture();
        engine->setOutputForTrack (regular.c_str(), choice.c_str());
        ASSERT_TRUE (engine->undo());
        EXPECT_EQ (output (regular)["busOutput"]["busName"], "Bus1");
        EXPECT_EQ (sendersOf ("Bus1"), std::vector<std::string> { regular });
        EXPECT_EQ (t->getOutput().getDestinationTrack(), routed);
        EXPECT_FALSE (daw::isOutputDisconnected (*t));
        ASSERT_TRUE (engine->redo());
        EXPECT_TRUE (output (regular)["busOutput"].is_null());
        EXPECT_TRUE (sendersOf ("Bus1").empty());
        ASSERT_TRUE (engine->undo());
        ASSERT_TRUE (engine->undo()) << "the link's own step";
        EXPECT_TRUE (output (regular)["busOutput"].is_null());
        EXPECT_TRUE (sendersOf ("Bus1").empty());

        edit().getUndoManager().clearUndoHistory();
        engine->setOutputForTrack (regular.c_str(), "None");
        engine->setOutputForTrack (aux.c_str(), "None");
    }
}

TEST_F (BusLinkFollowsRoute, AnOutputChosenAfterABusOpensUnlinkedInAFreshEngine)
{
    ASSERT_TRUE (engine->setTrackInputFromBus (aux.c_str(), "Bus1"));
    ASSERT_TRUE (engine->setTrackOutputToBus (regular.c_str(), "Bus1"));
    engine->setOutputForTrack (regular.c_str(), deviceName().c_str());
    const auto session = engine->getSession();

    NullEngineFixture fresh (4, 4);
    ASSERT_TRUE (fresh.engine->loadEdit (session.c_str()));
    const auto out = json::parse (fresh.engine->getOutputForTrack (regular.c_str()));
    EXPECT_TRUE (out["busOutput"].is_null());
    EXPECT_EQ (out["outputLevel"]["outputDeviceID"], fresh.engine->getDeviceManager()->getWaveOutputDevices()[0]->getDeviceID().toStdString());
    EXPECT_TRUE (fresh.engine->getBusMap().at ("Bus1").inputTracks.empty());
    EXPECT_EQ (json::parse (fresh.engine->getInputForTrack (aux.c_str()))["busInput"]["busName"], "Bus1") << "the aux track still receives it";
}

TEST_F (BusLinkFollowsRoute, ACopyKeepsAnOutputLinkOnlyWhereItsRouteIsTheBusAndReceivesFromNone)
{
    ASSERT_TRUE (engine->setTrackInputFromBus (aux.c_str(), "Bus1"));
    ASSERT_TRUE (engine->setTrackOutputToBus (regular.c_str(), "Bus1"));

    // Routed through the bus: the copy goes through it too, and says so.
    const auto copy = engine->duplicateTrack (regular.c_str());
    ASSERT_FALSE (copy.empty());
    EXPECT_EQ (track (copy)->getOutput().getDestinationTrack(), track (aux));
    EXPECT_EQ (output (copy)["busOutput"]["busName"], "Bus1");
    EXPECT_EQ (sendersOf ("Bus1"), (std::vector<std::string> { regular, copy }));

    // An aux track's copy: the bus still goes to its source alone.
    const auto auxCopy = engine->duplicateTrack (aux.c_str());
    ASSERT_FALSE (auxCopy.empty());
    EXPECT_TRUE (input (auxCopy)["busInput"].is_null());
    EXPECT_EQ (engine->getBusMap().at ("Bus1").outputTracks, std::vector<std::string> { aux });
    EXPECT_FALSE (track (auxCopy)->state.hasProperty ("busInput"));

    // A track whose element names a bus it does not play through (a session
    // written before the link followed the route): its copy keeps no link.
    auto* t = track (regular);
    t->getOutput().setOutputToDeviceID (engine->getDeviceManager()->getWaveOutputDevices()[0]->getDeviceID());
    const auto stale = engine->duplicateTrack (regular.c_str());
    ASSERT_FALSE (stale.empty());
    EXPECT_TRUE (output (stale)["busOutput"].is_null());
    EXPECT_FALSE (track (stale)->state.hasProperty ("busOutput"));
    EXPECT_EQ (sendersOf ("Bus1"), (std::vector<std::string> { regular, copy }));

    // Undoing the copy takes it out of the bus's senders.
    edit().getUndoManager().beginNewTransaction();
    t->getOutput().setOutputToTrack (track (aux));
    edit().getUndoManager().beginNewTransaction();
    const auto undone = engine->duplicateTrack (regular.c_str());
    ASSERT_EQ (sendersOf ("Bus1").size(), 3u);
    ASSERT_TRUE (engine->undo());
    EXPECT_EQ (track (undone), nullptr);
    EXPECT_EQ (sendersOf ("Bus1"), (std::vector<std::string> { regular, copy }));
}
