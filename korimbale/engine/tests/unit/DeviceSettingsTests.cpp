// Audio device settings on the null device.
#include "EngineTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace zorvi::test;
using json = nlohmann::ordered_json;

namespace
{
// Runs the engine on a null device and asks it for rates, buffer sizes, device names and stereo
// pairs. The lists come back as JSON text, which the tests parse with ordered_json so that key
// order can be checked too. Channel layout is read back from the device manager after the engine
// has changed it.
struct DeviceSettings : ::testing::Test, NullEngineFixture
{
    // The stereo pair test relies on these counts: four outputs show up as two pairs.
    DeviceSettings() : NullEngineFixture (4, 4) {}
};
} // namespace

TEST_F (DeviceSettings, RatesAndBufferSizesOfTheCurrentDevice)
{
    EXPECT_EQ (engine->getSampleRate(), (int) sampleRate());
    const auto rates = json::parse (engine->getAvailableSampleRates());
    ASSERT_FALSE (rates.empty());
    // Holds only for a number written as a float, such as 48000.0; a plain 48000 would parse as an
    // integer.
    EXPECT_TRUE (rates[0].is_number_float());

    const auto sizes = json::parse (engine->getAvailableBufferSizes());
    ASSERT_FALSE (sizes.empty());
    for (auto& s : sizes)
    {
        const int n = s["samples"];
        // At 48000 Hz, 512 samples would give 10.667 ms here and "512 samples (10.7 ms)" as the
        // display text.
        EXPECT_NEAR ((double) s["latencyMs"], n / sampleRate() * 1000.0, 1e-9);
        EXPECT_EQ (s["display"], (juce::String (n) + " samples (" + juce::String (n / sampleRate() * 1000.0, 1) + " ms)").toStdString());
    }
    EXPECT_EQ (std::vector<std::string> ({ "samples", "latencyMs", "display" }),
               (std::vector<std::string> { sizes[0].begin().key(), std::next (sizes[0].begin()).key(), std::next (sizes[0].begin(), 2).key() }));

    const int current = engine->getBufferSize();
    EXPECT_GT (current, 0);
    EXPECT_TRUE (engine->setBufferSize (512));
    EXPECT_EQ (engine->getBufferSize(), 512);
    for (int bad : { 0, -64 })
        EXPECT_FALSE (engine->setBufferSize (bad)) << bad;
    // The refused sizes must leave the last accepted one in force.
    EXPECT_EQ (engine->getBufferSize(), 512);

    // Comes last because it takes away the Edit.
    engine->replaceEdit (nullptr);
    EXPECT_EQ (engine->getSampleRate(), 0) << "no Edit: 0 even with an open device";
}

TEST_F (DeviceSettings, DeviceNamesListsAndChoices)
{
    EXPECT_EQ (engine->getAudioOutputDevice(), "Null Device");
    EXPECT_EQ (engine->getAudioInputDevice(), "Null Device");
    const auto outs = json::parse (engine->getAvailableAudioOutputDevices());
    ASSERT_EQ (outs.size(), 1u) << "one entry per distinct name";
    // Comparing the dumped text pins the key order along with the values.
    EXPECT_EQ (outs[0].dump(), R"({"name":"Null Device","deviceID":"Null Device","enabled":true,"deviceType":"wave","isDefault":true})");
    EXPECT_EQ (json::parse (engine->getAvailableAudioInputDevices()).size(), 1u);

    EXPECT_FALSE (engine->setAudioInputDevice (""));
    EXPECT_FALSE (engine->setAudioInputDevice (nullptr));
    EXPECT_FALSE (engine->setAudioOutputDevice ("No Such Device")) << "JUCE's refusal is answered";
}

TEST_F (DeviceSettings, StereoPairsByIdOrNameAndPerChannel)
{
    auto* dm = engine->getDeviceManager();
    auto outs = dm->getWaveOutputDevices();
    ASSERT_EQ (outs.size(), 2u);
    // Id and name are copied into strings, so the pointers passed below stay valid whatever
    // happens to the device list.
    const auto firstId = outs[0]->getDeviceID().toStdString();
    const auto firstName = outs[0]->getName().toStdString();
    EXPECT_TRUE (engine->isAudioOutputStereoPair (firstId.c_str()));
    EXPECT_TRUE (engine->isAudioOutputStereoPair (firstName.c_str())) << "found by name as well";
    EXPECT_FALSE (engine->isAudioOutputStereoPair ("nothing"));
    EXPECT_FALSE (engine->isAudioOutputStereoPair (""));

    // Splitting the second output pair makes two mono devices.
    const auto secondId = outs[1]->getDeviceID().toStdString();
    EXPECT_TRUE (engine->setAudioOutputChannelStereoPair (secondId.c_str(), 1, false));
    EXPECT_EQ (dm->getWaveOutputDevices().size(), 3u);
    // Channels are counted from 0 across the whole device, so 3 is the second half of the pair
    // just split.
    EXPECT_FALSE (dm->isDeviceOutChannelStereo (3));

    struct Case
    {
        int index;
        bool ok;
    };
    const auto inId = dm->getWaveInputDevices()[0]->getDeviceID().toStdString();
    // The index picks a channel within the pair, so only 0 and 1 are accepted.
    const Case cases[] = { { -1, false }, { 0, true }, { 1, true }, { 2, false } };
    for (auto& c : cases)
        EXPECT_EQ (engine->setAudioInputChannelStereoPair (inId.c_str(), c.index, true), c.ok) << c.index;

    const auto in0 = dm->getWaveInputDevices()[0]->getDeviceID().toStdString();
    EXPECT_TRUE (engine->setAudioInputStereoPair (in0.c_str(), false));
    // The id is read again after the split, so the question goes to the device that now comes
    // first.
    EXPECT_FALSE (engine->isAudioInputStereoPair (dm->getWaveInputDevices()[0]->getDeviceID().toRawUTF8()));
}
