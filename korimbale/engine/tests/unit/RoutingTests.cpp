// Track input and output routing on a four-in, four-out null device.
#include "EngineTestSupport.h"

#include "daw/model/DisconnectedOutput.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace zorvi::test;
using json = nlohmann::ordered_json;

namespace
{
// Routes tracks through the engine's string-based calls and checks the result in the JSON it
// reports, in the edit's own track outputs and in the opened device channels. The fixture builds a
// null engine with four inputs and four outputs and holds the IDs of two tracks, one regular and
// one aux, which the tests connect to devices, to buses and to each other. Routing stays in force
// from one call to the next, so the order of steps inside a test matters.
struct Routing : ::testing::Test, NullEngineFixture
{
    Routing() : NullEngineFixture (4, 4) {}
    // Inserted at the end, so index 0 stays with the track the edit already had. The initialiser
    // uses edit(), which works here because the NullEngineFixture base is constructed before the
    // members.
    std::string regular = [this] {
        auto t = edit().insertNewAudioTrack (daw::TrackInsertPoint::getEndOfTracks (edit()), nullptr, true);
        return t->itemID.toString().toStdString();
    }();
    // Kept as text like regular, because the engine calls take track IDs as C strings.
    std::string aux = daw::getAudioTracks (edit())[0]->itemID.toString().toStdString();
    // The index counts devices, not channels: 0 is the pair on channels 0 and 1, 1 the pair on
    // channels 2 and 3. There is no range check, so the device must exist.
    std::string waveId (int i) { return engine->getDeviceManager()->getWaveInputDevices()[(size_t) i]->getDeviceID().toStdString(); }
    // Asks the engine again on each call, so an expectation sees the state after the latest
    // change.
    json input (const std::string& id) { return json::parse (engine->getInputForTrack (id.c_str())); }
};
} // namespace

TEST_F (Routing, DeviceListsLabelEveryChannelWithItsSelector)
{
    const auto inputs = json::parse (engine->getAvailableInputs());
    ASSERT_GE (inputs.size(), 2u);
    // The second stereo pair starts at channel 2. indexInDevice counts from 0 while the label
    // counts from 1, hence index 2 with "Input 3".
    const auto& second = inputs[1];
    EXPECT_EQ (second["deviceType"], "wave");
    EXPECT_EQ (second["channelCount"], 2);
    EXPECT_EQ (second["isStereoPair"], true);
    ASSERT_EQ (second["channels"].size(), 2u);
    EXPECT_EQ (second["channels"][0]["indexInDevice"], 2);
    EXPECT_EQ (second["channels"][0]["label"], "Input 3");
    EXPECT_EQ (second["channels"][1]["label"], "Input 4");
    // A selector is the device ID, "#" and the zero-based channel index, so "Input 4" ends in
    // "#3".
    EXPECT_EQ (second["channels"][1]["selector"], waveId (1) + "#3");
    std::vector<std::string> keys;
    for (auto it = second.begin(); it != second.end(); ++it)
        keys.push_back (it.key());
    // The order of keys can be compared because json is ordered_json here; the plain
    // nlohmann::json would return them sorted by name.
    EXPECT_EQ (keys, (std::vector<std::string> { "name", "deviceID", "enabled", "deviceType", "channelCount", "isStereoPair", "channels" }));

    const auto outputs = json::parse (engine->getAvailableOutputs());
    ASSERT_GE (outputs.size(), 2u);
    EXPECT_EQ (outputs[0]["channels"][0].dump(), R"({"indexInDevice":0,"channelType":"L"})");
}

TEST_F (Routing, OutputChoicesOfferOnlyTheFirstPairAndBusesForRegularTracks)
{
    const auto regularChoices = json::parse (engine->getAvailableOutputsForTrack (regular.c_str()));
    // One hardware pair, then None and Master, then ten buses: 13 entries. The second output pair
    // exists in the device list but is not offered.
    ASSERT_EQ (regularChoices.size(), 1u + 2u + 10u);
    EXPECT_EQ (regularChoices[0]["alias"], "Out 1 + 2");
    EXPECT_EQ (regularChoices[0]["channelSet"]["size"], 2);
    EXPECT_EQ (regularChoices[1].dump(), R"({"name":"None","alias":"None","deviceID":"none","enabled":true,"deviceType":"bus"})");
    EXPECT_EQ (regularChoices[2]["deviceID"], "master");
    EXPECT_EQ (regularChoices[3]["name"], "Bus1");
    // Bus10 comes straight after Bus1, so the buses are sorted as text and not by number.
    EXPECT_EQ (regularChoices[4]["name"], "Bus10");

    const auto auxChoices = json::parse (engine->getAvailableOutputsForTrack (aux.c_str()));
    EXPECT_EQ (auxChoices.size(), 1u) << "aux tracks get hardware outputs only";

    const auto auxInputs = json::parse (engine->getAvailableInputsForTrack (aux.c_str()));
    const auto regularInputs = json::parse (engine->getAvailableInputsForTrack (regular.c_str()));
    EXPECT_EQ (auxInputs.size(), regularInputs.size() + 12u) << "None, Master and ten buses";
    // The hardware inputs come first in both lists, so the size of the regular list is the index
    // of the first bus entry. Unlike the output choice, this entry has no alias.
    EXPECT_EQ (auxInputs[regularInputs.size()].dump(), R"({"name":"None","deviceID":"none","enabled":true,"deviceType":"bus"})");
}

TEST_F (Routing, InputSelectorsResolveToTheirDeviceAndChannel)
{
    EXPECT_EQ (input (regular)["waveInput"], nullptr);
    EXPECT_EQ (input (regular)["midiInput"], nullptr);
    EXPECT_EQ (input (regular)["busInput"], nullptr);

    const auto second = engine->getDeviceManager()->getWaveInputDevices()[1]->getName().toStdString();
    struct Case
    {
        std::string selector;
        std::string wantDevice;
    };
    // Labels match without regard to case or the space. A "#" index may be the channel number on
    // the whole interface, as "#3" is, or a position inside the pair, as "#0" is for the second
    // device.
    const Case cases[] = {
        { "Input 3", second },
        { "input3", second },
        { "INPUT 4", second },
        { waveId (1) + "#3", second },
        { waveId (1) + "#0", second }, // below the device's channel count
        { waveId (0) + "#1", engine->getDeviceManager()->getWaveInputDevices()[0]->getName().toStdString() },
        { second, second }, // the exact name
    };
    // The input is not cleared between cases. The last case leaves the second device selected, and
    // the check with an unknown name further down relies on that.
    for (auto& c : cases)
    {
        engine->setInputForTrack (regular.c_str(), c.selector.c_str());
        const auto j = input (regular);
        // Must stop the test when the input is null, since looking up "name" in a const JSON null
        // throws.
        ASSERT_TRUE (j["waveInput"].is_object()) << c.selector;
        EXPECT_EQ (j["waveInput"]["name"], c.wantDevice) << c.selector;
        EXPECT_EQ (j["hasLiveInputs"], true);
    }

    // An unknown name changes nothing; "None" clears.
    engine->setInputForTrack (regular.c_str(), "No such input");
    EXPECT_EQ (input (regular)["waveInput"]["name"], second);
    engine->setInputForTrack (regular.c_str(), "None");
    EXPECT_EQ (input (regular)["waveInput"], nullptr);
    // The input is already empty here, so this checks that a null selector is accepted and selects
    // nothing.
    engine->setInputForTrack (regular.c_str(), nullptr);
    EXPECT_EQ (input (regular)["waveInput"], nullptr);

    // Opening a stereo input on channels 2/3 opens those channels.
    engine->setInputForTrack (regular.c_str(), "Input 3");
    // A bit set with one bit per channel of the interface. "Input 3" names one channel, yet bits 2
    // and 3 must both be set because the device is a pair.
    const auto open = engine->getDeviceManager()->getAudioDeviceManager().getAudioDeviceSetup().inputChannels;
    EXPECT_TRUE (open[2]);
    EXPECT_TRUE (open[3]);
}

TEST_F (Routing, AuxTracksTakeBusesAsInputAndRefuseBusesAsOutput)
{
    engine->setInputForTrack (aux.c_str(), "Bus2");
    EXPECT_EQ (input (aux)["busInput"].dump(), R"({"busName":"Bus2","isAuxTrack":true})");
    // The same link read through a second call, which gives the bus ID "bus_2" for the name
    // "Bus2".
    EXPECT_EQ (json::parse (engine->getTrackInputBus (aux.c_str()))["busId"], "bus_2");
    engine->setInputForTrack (aux.c_str(), "None");
    EXPECT_EQ (input (aux)["busInput"]["busName"], "Bus2") << "None clears devices, not the bus";
    engine->setInputForTrack (aux.c_str(), "Master");
    // Compared as raw text, so key order and spacing count too. Master replaces Bus2 but has an
    // empty busId and is reported as not enabled.
    EXPECT_EQ (engine->getTrackInputBus (aux.c_str()), R"({"trackId":")" + aux + R"(","busName":"Master","busId":"","enabled":false})");

    engine->setOutputForTrack (aux.c_str(), "Master");
    engine->setOutputForTrack (aux.c_str(), "Bus3");
    auto* auxTrack = edit().findTrackForID (daw::EditItemID::fromString (aux));
    // Neither call may take effect: an aux track sent to a bus would no longer play to the default
    // device.
    EXPECT_TRUE (auxTrack->getOutput().outputsToDefaultDevice());

    // A regular track routed into the aux track ends at the device the aux track plays to.
    ASSERT_TRUE (engine->setTrackInputFromBus (aux.c_str(), "Bus4"));
    ASSERT_TRUE (engine->setTrackOutputToBus (regular.c_str(), "Bus4"));
    const auto out = json::parse (engine->getOutputForTrack (regular.c_str()));
    // outputDevice is found by following the chain from regular over Bus4 to aux and on to the
    // default device, while outputName below gives just the next step, the aux track.
    EXPECT_EQ (out["outputDevice"]["alias"], "Out 1 + 2");
    EXPECT_EQ (out["outputDevice"]["channelCount"], 2);
    EXPECT_EQ (out["outputLevel"]["outputName"], auxTrack->getName().toStdString());
    EXPECT_EQ (out["busOutput"].dump(), R"({"busName":"Bus4","isAuxTrack":false})");

    const auto deviceName = engine->getDeviceManager()->getWaveOutputDevices()[0]->getName().toStdString();
    engine->setOutputForTrack (regular.c_str(), deviceName.c_str());
    auto* regularTrack = edit().findTrackForID (daw::EditItemID::fromString (regular));
    // A device name takes the track off the bus and ties it to that device's ID, in place of the
    // default output.
    EXPECT_EQ (regularTrack->getOutput().getOutputDeviceID(), engine->getDeviceManager()->getWaveOutputDevices()[0]->getDeviceID());
    engine->setOutputForTrack (regular.c_str(), "Master");
    EXPECT_EQ (regularTrack->getOutput().getOutputDeviceID(), engine->getDeviceManager()->getWaveOutputDevices()[0]->getDeviceID())
        << "no device named Master: unchanged";
    engine->setOutputForTrack (regular.c_str(), "None");
    EXPECT_TRUE (regularTrack->getOutput().outputsToDefaultDevice());
}

TEST_F (Routing, NoOutputDisconnectsTheTrackAndDropsItsBusLink)
{
    const auto output = [&] (const std::string& id) { return json::parse (engine->getOutputForTrack (id.c_str())); };
    auto* regularTrack = edit().findTrackForID (daw::EditItemID::fromString (regular));
    auto* auxTrack = edit().findTrackForID (daw::EditItemID::fromString (aux));
    ASSERT_TRUE (engine->setTrackInputFromBus (aux.c_str(), "Bus4"));
    ASSERT_TRUE (engine->setTrackOutputToBus (regular.c_str(), "Bus4"));
    // Baseline while the chain regular, Bus4, aux, default device is intact.
    EXPECT_EQ (output (regular)["disconnected"], false);

    engine->setOutputForTrack (regular.c_str(), "No Output");
    EXPECT_TRUE (daw::isOutputDisconnected (*regularTrack));
    // The link lives in two places, the track's destination and the bus map's inputTracks. Both
    // have to be cleared, or the bus would still list a track that no longer feeds it.
    EXPECT_EQ (regularTrack->getOutput().getDestinationTrack(), nullptr);
    EXPECT_TRUE (output (regular)["busOutput"].is_null()) << "the bus no longer takes the track in";
    EXPECT_EQ (output (regular)["disconnected"], true);
    EXPECT_TRUE (output (regular)["outputDevice"].is_null());
    EXPECT_TRUE (engine->getBusMap().at ("Bus4").inputTracks.empty());

    // A track feeding a disconnected aux track ends nowhere as well.
    ASSERT_TRUE (engine->setTrackOutputToBus (regular.c_str(), "Bus4"));
    // Choosing a bus ends the disconnected state by itself; no "None" is needed in between.
    EXPECT_FALSE (daw::isOutputDisconnected (*regularTrack));
    engine->setOutputForTrack (aux.c_str(), "No Output");
    EXPECT_TRUE (daw::isOutputDisconnected (*auxTrack));
    // Nothing was changed on regular since the check above found it connected. The reported flag
    // comes from the end of its chain, which is now the disconnected aux track.
    EXPECT_EQ (output (regular)["disconnected"], true);

    // "None" is the default output again, and a device name routes to that device.
    engine->setOutputForTrack (aux.c_str(), "None");
    EXPECT_TRUE (auxTrack->getOutput().outputsToDefaultDevice());
    // Regular is connected again without a call of its own, since its chain reaches a device once
    // more.
    EXPECT_EQ (output (regular)["disconnected"], false);
    // Disconnected once more, so that the device name below is tested from that state and not from
    // the default output.
    engine->setOutputForTrack (aux.c_str(), "No Output");
    const auto deviceName = engine->getDeviceManager()->getWaveOutputDevices()[0]->getName().toStdString();
    engine->setOutputForTrack (aux.c_str(), deviceName.c_str());
    EXPECT_FALSE (daw::isOutputDisconnected (*auxTrack));
}
