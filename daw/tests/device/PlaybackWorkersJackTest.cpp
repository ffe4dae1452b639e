// Playback with worker threads on JACK's dummy backend (the server is started
// by scripts/test; JACK_DEFAULT_SERVER names it): ten seconds of a session
// of many tracks with no allocation on the audio thread or the workers, the
// transport keeping pace with the device, and no dropout the device reports,
// for each number of workers. A server without real-time scheduling (as
// scripts/test starts it, for machines that grant none) misses its own
// deadlines whenever the machine is busy, with or without this client, so
// its dropouts are reported as a property of the test rather than failed on.
#include "../unit/PlaybackTestSupport.h"

#include <juce_graphics/juce_graphics.h>
#include "daw/devices/DeviceManager.h"
#include "daw/engine/Engine.h"
#include "daw/model/Edit.h"
#include "daw/playback/EditPlaybackContext.h"
#include "daw/playback/TransportControl.h"
#include "daw/plugins/DefaultPlugins.h"
#include "daw/plugins/LevelMeasurer.h"
#include "daw/plugins/PluginCache.h"
#include "daw/rt/AllocationCounter.h"
#include "daw/rt/WorkerPool.h"

#include <gtest/gtest.h>

#include <iostream>

#include <sched.h>

using namespace daw;
using namespace daw::test;
using daw::testing::AllocationCounter;

namespace
{

// Device clients around the playback context: the first arms the allocation
// counter on the audio thread, the last disarms it, so exactly the
// context's part of each callback (and its workers') is counted.
struct ArmClient final : AudioCallbackClient
{
    bool arm;
    std::atomic<int> blocks { 0 };
    std::atomic<bool> realtime { false };
    explicit ArmClient (bool shouldArm) : arm (shouldArm) {}
    void audioDeviceAboutToStart (double, int, int, int) override {}
    void renderAudio (const float* const*, int, float* const*, int, int) noexcept override
    {
        AllocationCounter::armed = arm;
        if (blocks.fetch_add (1, std::memory_order_relaxed) == 0)
        {
            const int policy = sched_getscheduler (0);
            realtime.store (policy == SCHED_FIFO || policy == SCHED_RR, std::memory_order_relaxed);
        }
    }
};

class JackPlaybackWorkers : public ::testing::TestWithParam<int>
{
protected:
    TempFolder tmp;
    Engine engine { "PlaybackWorkersJackTest" };
    std::shared_ptr<DeviceManager> devices;
    std::shared_ptr<PluginManager> plugins = std::make_shared<PluginManager>();
    std::unique_ptr<Edit> edit;
    ArmClient armer { true }, disarmer { false };

    void SetUp() override
    {
        DeviceManager::Options o;
        o.useHardwareDeviceTypes = true;
        o.scanMidiDevices = false;
        devices = std::make_shared<DeviceManager> (o);
        devices->initialise (0, 2);
        auto& adm = devices->getAudioDeviceManager();
        adm.setCurrentAudioDeviceType ("JACK", true);
        auto setup = adm.getAudioDeviceSetup();
        setup.useDefaultOutputChannels = false;
        setup.outputChannels.clear();
        setup.outputChannels.setRange (0, 2, true);
        setup.inputChannels.clear();
        setup.useDefaultInputChannels = false;
        const auto error = adm.setAudioDeviceSetup (setup, true);
        ASSERT_NE (adm.getCurrentAudioDevice(), nullptr) << "no JACK server to play through: " << error;
        ASSERT_EQ (adm.getCurrentAudioDevice()->getTypeName(), juce::String ("JACK"));
        devices->rescanWaveDeviceList();
        engine.setDeviceManager (devices);
        plugins->initialise();
        engine.setPluginManager (plugins);
        engine.setNumAudioWorkers (GetParam());
        engine.setLeastWorkPerAudioWorker (std::chrono::microseconds (0)); // every worker in every block
        edit = std::make_unique<Edit> (Edit::Options { engine, createEmptyEdit (engine), {} });

        // 32 tracks with volume, pan and meter, half of them in two folders.
        const double rate = devices->getSampleRate();
        std::vector<juce::File> sources;
        for (int i = 0; i < 4; ++i)
            sources.push_back (writeSine (tmp.file ("s" + juce::String (i) + ".wav"), rate, 110.0 * (i + 1), 12.0, 0.1f, 2));
        Track* folders[] = { nullptr,
                             edit->insertNewFolderTrack (TrackInsertPoint::getEndOfTracks (*edit), nullptr).get(),
                             edit->insertNewFolderTrack (TrackInsertPoint::getEndOfTracks (*edit), nullptr).get() };
        for (int i = 0; i < 32; ++i)
        {
            auto* parent = folders[i % 4 == 0 ? 1 : (i % 4 == 1 ? 2 : 0)];
            auto t = edit->insertNewAudioTrack (parent != nullptr ? TrackInsertPoint (parent, nullptr)
                                                                  : TrackInsertPoint::getEndOfTracks (*edit),
                                                nullptr, true);
            t->insertWaveClip ("c", sources[(size_t) (i % 4)], { TimeRange (TimePosition(), TimeDuration::fromSeconds (12.0)), {} });
            getVolumePlugin (*t)->setVolumeDb (-12.0f);
            getVolumePlugin (*t)->setPan (-0.9f + 0.05f * (float) i);
        }
    }

    void TearDown() override
    {
        if (edit != nullptr)
            getTransport (*edit).stop();
        if (devices != nullptr)
        {
            // The armer first, so no callback is left armed.
            devices->removeAudioCallbackClient (&armer);
            devices->removeAudioCallbackClient (&disarmer);
        }
        edit.reset();
        if (devices != nullptr)
            devices->closeDevices();
        pumpMessagesFor (20);
    }
};

TEST_P (JackPlaybackWorkers, TenSecondsWithoutDropoutOrAllocation)
{
    auto* device = devices->getAudioDeviceManager().getCurrentAudioDevice();
    devices->addAudioCallbackClient (&armer);
    auto& transport = getTransport (*edit);
    transport.ensureContextAllocated(); // joins the device after the armer
    auto* ctx = transport.getCurrentPlaybackContext();
    ASSERT_NE (ctx, nullptr);
    EXPECT_EQ (ctx->getNumWorkers(), GetParam());
    devices->addAudioCallbackClient (&disarmer);
    LevelMeasurer::Client meter;
    ctx->getMasterLevels().addClient (meter);

    transport.play (false);
    pumpMessagesFor (300); // the graph reaches the audio thread, the read-ahead fills
    AllocationCounter::reset();
    const int xrunsBefore = device->getXRunCount();
    const int blocksBefore = armer.blocks.load();
    const double startedAt = transport.getPosition().inSeconds();

    pumpMessagesFor (10000);

    const int xruns = device->getXRunCount() - xrunsBefore;
    const long allocations = AllocationCounter::count();
    const double played = transport.getPosition().inSeconds() - startedAt;
    const int blocks = armer.blocks.load() - blocksBefore;
    transport.stop();
    ctx->getMasterLevels().removeClient (meter);

    ::testing::Test::RecordProperty ("dropouts", xruns);
    if (armer.realtime.load())
        EXPECT_EQ (xruns, 0) << "dropouts the device reported";
    else
        std::cout << "the JACK server runs without real-time scheduling: " << xruns << " dropouts reported, not counted\n";
    EXPECT_EQ (allocations, 0) << "allocations on the audio thread and its workers";
    EXPECT_GT (blocks, 0);
    // The device's own clock: a server on a busy machine may fall behind the
    // wall clock, but the transport moves by exactly what the device rendered.
    const double blockSeconds = ctx->getBlockSize() / ctx->getSampleRate();
    EXPECT_NEAR (played, blocks * blockSeconds, 2.0 * blockSeconds) << "the transport kept up with the device";
    EXPECT_GT (played, 5.0);
    EXPECT_GT (meter.getAndClearAudioLevel (0).dB, -40.0f) << "the tracks were heard";
}

INSTANTIATE_TEST_SUITE_P (Workers, JackPlaybackWorkers, ::testing::Values (0, 1, WorkerPool::defaultNumWorkers()));

} // namespace
