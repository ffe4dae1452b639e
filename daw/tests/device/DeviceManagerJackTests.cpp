// The device manager on a real driver: JACK's dummy backend, started by
// scripts/test (JACK_DEFAULT_SERVER names it). Opens the device, checks the
// wave devices made of its channel pairs, aliases, the audio thread reaching
// the clients and the output processor, and the change broadcasts.
#include "daw/devices/DeviceManager.h"
#include "../unit/DeviceTestSupport.h"
#include "JackDevice.h"

#include <gtest/gtest.h>

namespace
{

using namespace daw;

using daw::test::pumpMessagesUntil;

// Gives each test its own DeviceManager on an open JACK device, destroyed with the fixture after
// the test body. A failed assertion or a skip in SetUp keeps the body from running, so the tests
// use dm and its current device without checking them. Objects local to a test die before dm does,
// so what a test registers with dm it must take off again before it returns.
class JackDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SKIP_JACK_UNDER_TSAN();
        DeviceManager::Options o;
        o.useHardwareDeviceTypes = true;
        o.scanMidiDevices = false;
        dm = std::make_unique<DeviceManager> (o);
        dm->initialise (2, 2);
        dm->deviceManager.setCurrentAudioDeviceType ("JACK", true);
        // Choosing the type may leave no device open. The devices are then named outright, and the
        // type has to scan before it can list their names. Without a type object the setup stays
        // unnamed and the assertion on d decides.
        if (dm->getCurrentAudioDevice() == nullptr)
        {
            auto* type = dm->deviceManager.getCurrentDeviceTypeObject();
            juce::AudioDeviceManager::AudioDeviceSetup setup;
            if (type != nullptr)
            {
                type->scanForDevices();
                setup.outputDeviceName = type->getDeviceNames (false)[0];
                setup.inputDeviceName = type->getDeviceNames (true)[0];
            }
            setup.useDefaultInputChannels = setup.useDefaultOutputChannels = true;
            dm->deviceManager.setAudioDeviceSetup (setup, true);
        }
        auto* d = dm->getCurrentAudioDevice();
        ASSERT_NE (d, nullptr) << "no JACK server: is JACK_DEFAULT_SERVER running?";
        ASSERT_EQ (d->getTypeName(), juce::String ("JACK"));
        // Rebuilds the wave devices now, so the tests can read the lists without pumping messages
        // first.
        dm->rescanWaveDeviceList();
    }

    std::unique_ptr<DeviceManager> dm;
};

TEST_F (JackDeviceTest, OpensWithChannelPairsAndAliases)
{
    auto* d = dm->getCurrentAudioDevice();
    EXPECT_GT (d->getCurrentSampleRate(), 0.0);
    EXPECT_DOUBLE_EQ (dm->getSampleRate(), d->getCurrentSampleRate());
    const int outs = d->getOutputChannelNames().size();
    ASSERT_GE (outs, 2);

    dm->setAllWaveOutputsToStereoPair();
    dm->setAllWaveInputsToStereoPair();
    // Rounded up, so an odd last channel counts too: 2 outputs make 1 device, 3 make 2.
    ASSERT_EQ (dm->getNumWaveOutDevices(), (outs + 1) / 2);
    auto* first = dm->getWaveOutDevice (0);
    EXPECT_TRUE (first->isStereoPair());
    EXPECT_EQ (first->getLeftChannel(), 0);
    EXPECT_EQ (first->getRightChannel(), 1);

    // The engine's start-up routine: alias the first pair, keep only it enabled.
    for (auto* w : dm->getWaveOutputDevices())
    {
        const bool isFirst = w->getChannels().size() == 2 && w->getLeftChannel() == 0 && w->getRightChannel() == 1;
        if (isFirst)
            w->setAlias ("Out 1 + 2");
        dm->setWaveOutChannelsEnabled (w->getChannels(), isFirst);
    }
    // The alias and the enabled state must survive this rescan. The checks after it fetch the
    // devices again by index and no longer use first.
    dm->rescanWaveDeviceList();
    EXPECT_EQ (dm->getWaveOutDevice (0)->getAlias(), juce::String ("Out 1 + 2"));
    EXPECT_TRUE (dm->getWaveOutDevice (0)->isEnabled());
    for (int i = 1; i < dm->getNumWaveOutDevices(); ++i)
        EXPECT_FALSE (dm->getWaveOutDevice (i)->isEnabled());

    dm->setAllWaveOutputsToNoStereoPair();
    EXPECT_EQ (dm->getNumWaveOutDevices(), outs);
}

TEST_F (JackDeviceTest, TheAudioThreadReachesClientsAndTheOutputProcessor)
{
    struct Client : AudioCallbackClient
    {
        void audioDeviceAboutToStart (double, int, int, int) override {}
        void renderAudio (const float* const*, int, float* const* out, int numOut, int n) noexcept override
        {
            for (int ch = 0; ch < numOut; ++ch)
                juce::FloatVectorOperations::fill (out[ch], 0.25f, n);
            ++renders;
        }
        std::atomic<int> renders { 0 };
    } client;

    std::atomic<int> calls { 0 };
    std::atomic<float> seen { 0.0f };
    dm->addAudioCallbackClient (&client);
    // The lambda runs with the audio callback and holds references to calls and seen. It stores
    // seen before it raises calls, so the wait on calls also waits for the sample; n > 0 keeps l[n
    // - 1] inside the block.
    dm->setGlobalOutputAudioProcessor (std::make_unique<OutputCallbackProcessor> (
        [&] (const float* l, const float*, int n, double rate) {
            if (n > 0 && rate > 0)
                seen = l[n - 1];
            ++calls;
        }));

    EXPECT_TRUE (pumpMessagesUntil ([&] { return client.renders.load() > 5 && calls.load() > 5; }));
    EXPECT_FLOAT_EQ (seen.load(), 0.25f);

    // Both come off while client, calls and seen still exist.
    dm->setGlobalOutputAudioProcessor (nullptr);
    dm->removeAudioCallbackClient (&client);
    // Read after the removal: a block still reaching the client during the sleep would raise the
    // count.
    const int after = client.renders.load();
    juce::Thread::sleep (50);
    EXPECT_EQ (client.renders.load(), after);
}

TEST_F (JackDeviceTest, ClosingAndReopeningTheDeviceIsBroadcast)
{
    struct Counter : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int count = 0;
    } counter;
    dm->addChangeListener (&counter);
    // Delivers what opening the device left pending, so that it is not counted as news of the
    // close.
    daw::test::pumpMessages();
    counter.count = 0;

    const int devicesBefore = dm->getNumWaveOutDevices();
    ASSERT_GT (devicesBefore, 0);
    dm->deviceManager.closeAudioDevice();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return counter.count > 0; }));
    EXPECT_EQ (dm->getNumWaveOutDevices(), 0);

    counter.count = 0;
    dm->deviceManager.restartLastAudioDevice();
    // A broadcast may arrive before the wave devices are back, so the wait is for both.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return counter.count > 0 && dm->getNumWaveOutDevices() == devicesBefore; }));
    dm->removeChangeListener (&counter);
}

} // namespace
