// The audio thread never allocates: the device callback (clients, clipping,
// the output processor) and the built-in plug-ins' processing, counted with
// the allocation hook of this test program.
#include "PluginTestSupport.h"

#include "daw/devices/DeviceManager.h"
#include "daw/rt/AllocationCounter.h"
#include "daw/plugins/DefaultPlugins.h"
#include "daw/plugins/Rack.h"

namespace
{

using namespace daw;
using daw::testing::AllocationCounter;

// Writes a rising ramp that repeats every 50 samples, from -0.9 at i = 0 to 0.864 at i = 49. It
// overwrites its outputs and keeps no phase, so each block starts again at -0.9.
struct SineClient : AudioCallbackClient
{
    void audioDeviceAboutToStart (double, int, int, int) override {}
    void renderAudio (const float* const*, int, float* const* out, int numOut, int n) noexcept override
    {
        for (int ch = 0; ch < numOut; ++ch)
            for (int i = 0; i < n; ++i)
                out[ch][i] = 0.9f * (float) ((i % 50) - 25) / 25.0f;
    }
};

TEST (DeviceRealtime, TheDeviceCallbackDoesNotAllocate)
{
    DeviceManager::Options o;
    // With only the null device there is no hardware to wait for: the test runs each callback
    // itself, on its own thread, through processBlock.
    o.useHardwareDeviceTypes = false;
    o.useNullDevice = true;
    o.scanMidiDevices = false;
    DeviceManager dm (o);
    ASSERT_TRUE (dm.initialise (2, 2).isEmpty());
    auto* null = dm.getNullDevice();
    ASSERT_NE (null, nullptr);

    SineClient a, b;
    dm.addAudioCallbackClient (&a);
    dm.addAudioCallbackClient (&b);
    dm.enableOutputClipping (true);
    std::atomic<int> calls { 0 };
    dm.setGlobalOutputAudioProcessor (std::make_unique<OutputCallbackProcessor> ([&] (const float*, const float*, int, double) { ++calls; }));

    const int n = null->getCurrentBufferSizeSamples();
    juce::AudioBuffer<float> in (2, n), out (2, n);
    in.clear();
    null->processBlock (&in, out); // warm-up: JUCE sizes its own scratch once

    AllocationCounter::reset();
    {
        AllocationCounter::ScopedArm arm;
        for (int i = 0; i < 20; ++i)
            null->processBlock (&in, out);
    }
    EXPECT_EQ (AllocationCounter::count(), 0);
    // One warm-up block and 20 counted ones: the output processor ran once in each, so its path
    // was part of what was counted.
    EXPECT_EQ (calls.load(), 21);
    // The clients are declared after dm and destroyed before it, so they have to be taken out
    // here.
    dm.removeAudioCallbackClient (&a);
    dm.removeAudioCallbackClient (&b);
}

TEST (PluginRealtime, BuiltInPluginsProcessWithoutAllocating)
{
    daw::test::PluginTestEngine env;
    auto edit = env.newEdit();
    auto track = daw::test::addTrack (*edit);
    auto& list = getPluginList (*track);

    auto rackType = getPluginCache (*edit).getRackList().addNewRack ("r");
    rackType->getPluginList().insertPlugin (VCAPlugin::create(), -1);
    list.insertPlugin (RackInstance::create (*rackType), 0);
    // Also inserted at index 0, which puts it ahead of the rack instance.
    list.insertPlugin (VCAPlugin::create(), 0);
    auto* vol = getVolumePlugin (*track);
    // The curve spans 10 s and the blocks below start between 0 and 4.9 s, so the volume is
    // automated throughout the count.
    vol->volParam->getCurve().addPoint (TimePosition::fromSeconds (0.0), 0.2f, 0.0f);
    vol->volParam->getCurve().addPoint (TimePosition::fromSeconds (10.0), 0.9f, 0.5f);
    LevelMeasurer::Client client;
    getLevelMeterPlugin (*track)->measurer.addClient (client);

    auto plugins = list.getPlugins();
    juce::AudioBuffer<float> buf (2, 512);
    for (auto* p : plugins)
        p->baseClassInitialise ({ 48000.0, 512, {} });

    // Runs the plug-ins in list order over the one buffer, each working on what the one before
    // left there. A block covers 512 / 48000 s, about 10.7 ms.
    auto runAll = [&] (double t) {
        PluginRenderContext rc;
        rc.destBuffer = &buf;
        rc.bufferNumSamples = 512;
        rc.editTime = TimeRange (TimePosition::fromSeconds (t), TimePosition::fromSeconds (t + 512 / 48000.0));
        rc.isPlaying = true;
        for (auto* p : plugins)
            p->applyToBufferWithAutomation (rc);
    };

    daw::test::fillConstant (buf, 0.5f);
    // A first pass outside the count, so that work done only once on first use is not counted.
    runAll (0.0);
    AllocationCounter::reset();
    {
        AllocationCounter::ScopedArm arm;
        for (int i = 0; i < 50; ++i)
        {
            // Refilled each time because the plug-ins work in place; otherwise their gains would
            // pile up over the 50 passes.
            daw::test::fillConstant (buf, 0.5f);
            runAll (i * 0.1);
        }
    }
    EXPECT_EQ (AllocationCounter::count(), 0);
    // Shows that signal reached the meter, so the zero count does not come from an idle chain.
    EXPECT_GT (client.getAndClearAudioLevel (0).dB, -100.0f);
    getLevelMeterPlugin (*track)->measurer.removeClient (client);
}

} // namespace
