// Playback with worker threads on JACK's dummy backend (the server is started
// by scripts/test; JACK_DEFAULT_SERVER names it): ten seconds of a session
// of many tracks, for each number of workers, with
// - no allocation on the audio thread or the workers;
// - no wait: the audio thread never sleeps inside the engine's part of a
//   callback, nor a worker inside a block's job (a lock taken by another
//   thread, a file read, a sleep: each is a voluntary context switch of the
//   thread, counted by the kernel whatever the machine's load; a page fault
//   may sleep too, the system paging or reclaiming memory on a busy machine,
//   so the callbacks in which the thread faulted are left out and counted);
// - the engine's processor time per block, on the audio thread, well inside
//   the block's duration on average. Processor time is what the engine's
//   work costs; a preempted thread uses none, so it holds on a loaded machine
//   too. The wall-clock time of a callback does not: a thread without
//   real-time scheduling is preempted for whole time slices on a busy
//   machine, so the callbacks that ran longer than their block are reported,
//   not failed on;
// - the transport keeping pace with the device;
// - no dropout the device reports, when the audio thread runs with real-time
//   scheduling. A server without it (as scripts/test starts it, for machines
//   that grant none) misses its own deadlines whenever the machine is busy,
//   with or without this client, so its dropouts are reported then.
#include "../unit/PlaybackTestSupport.h"
#include "JackDevice.h"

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

#include <algorithm>
#include <cmath>
#include <ctime>
#include <iostream>

#include <sched.h>

using namespace daw;
using namespace daw::test;
using daw::testing::AllocationCounter;
using daw::testing::ThreadWaitCounter;

namespace
{

// What the clients around the playback context measure of its part of
// each callback (only the audio thread writes; read once playback stopped).
struct CallbackMeasures
{
    std::atomic<int> blocks { 0 };
    std::atomic<bool> realtime { false };
    std::atomic<bool> measuring { false };
    // Of the measured blocks.
    std::atomic<int> measured { 0 };
    std::atomic<int> blocksThatWaited { 0 };
    std::atomic<int> longerThanTheirBlock { 0 };
    std::atomic<double> processorSeconds { 0.0 }, longestProcessor { 0.0 }, longestWall { 0.0 };
    double budget = 1.0; // seconds of a block
    // The start of the current callback, for the closing client.
    double wallStart = 0.0, processorStart = 0.0;
    ThreadWaitCounter::Usage usageAtStart;
    std::atomic<int> blocksWithFaults { 0 };
};

double secondsOf (clockid_t clock)
{
    timespec t {};
    clock_gettime (clock, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

// Device clients around the playback context: the first arms the allocation
// counter on the audio thread and starts the measures, the last disarms it
// and takes them, so exactly the context's part of each callback (and its
// workers') is counted.
struct ArmClient final : AudioCallbackClient
{
    bool arm;
    CallbackMeasures& m;
    ArmClient (bool shouldArm, CallbackMeasures& measures) : arm (shouldArm),
                                                             m (measures) {}
    void audioDeviceAboutToStart (double, int, int, int) override {}
    void renderAudio (const float* const*, int, float* const*, int, int) noexcept override
    {
        if (arm)
        {
            if (m.blocks.fetch_add (1, std::memory_order_relaxed) == 0)
            {
                const int policy = sched_getscheduler (0);
                m.realtime.store (policy == SCHED_FIFO || policy == SCHED_RR, std::memory_order_relaxed);
            }
            m.usageAtStart = ThreadWaitCounter::usageSoFar();
            m.processorStart = secondsOf (CLOCK_THREAD_CPUTIME_ID);
            m.wallStart = secondsOf (CLOCK_MONOTONIC);
            AllocationCounter::armed = true;
            return;
        }
        AllocationCounter::armed = false;
        const double wall = secondsOf (CLOCK_MONOTONIC) - m.wallStart;
        const double processor = secondsOf (CLOCK_THREAD_CPUTIME_ID) - m.processorStart;
        const auto usage = ThreadWaitCounter::usageSoFar();
        if (! m.measuring.load (std::memory_order_relaxed))
            return;
        m.measured.fetch_add (1, std::memory_order_relaxed);
        // As ThreadWaitCounter counts the workers' waits.
        if (usage.faults != m.usageAtStart.faults)
            m.blocksWithFaults.fetch_add (1, std::memory_order_relaxed);
        else if (usage.switches != m.usageAtStart.switches)
            m.blocksThatWaited.fetch_add (1, std::memory_order_relaxed);
        if (wall > m.budget)
            m.longerThanTheirBlock.fetch_add (1, std::memory_order_relaxed);
        m.processorSeconds.store (m.processorSeconds.load (std::memory_order_relaxed) + processor, std::memory_order_relaxed);
        m.longestProcessor.store (std::max (m.longestProcessor.load (std::memory_order_relaxed), processor), std::memory_order_relaxed);
        m.longestWall.store (std::max (m.longestWall.load (std::memory_order_relaxed), wall), std::memory_order_relaxed);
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
    CallbackMeasures measures;
    ArmClient armer { true, measures }, disarmer { false, measures };

    void SetUp() override
    {
        SKIP_JACK_UNDER_TSAN();
        juce::String error;
        devices = test::openJackOutputs (error);
        auto& adm = devices->getAudioDeviceManager();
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

TEST_P (JackPlaybackWorkers, TenSecondsWithoutDropoutAllocationOrWait)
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
    measures.budget = ctx->getBlockSize() / ctx->getSampleRate();

    transport.play (false);
    pumpMessagesFor (300); // the graph reaches the audio thread, the read-ahead fills
    AllocationCounter::reset();
    ThreadWaitCounter::reset();
    const int xrunsBefore = device->getXRunCount();
    const int blocksBefore = measures.blocks.load();
    const double startedAt = transport.getPosition().inSeconds();
    measures.measuring.store (true);

    pumpMessagesFor (10000);

    measures.measuring.store (false);
    const int xruns = device->getXRunCount() - xrunsBefore;
    const long allocations = AllocationCounter::count();
    const long workerWaits = ThreadWaitCounter::count();
    const double played = transport.getPosition().inSeconds() - startedAt;
    const int blocks = measures.blocks.load() - blocksBefore;
    transport.stop();
    ctx->getMasterLevels().removeClient (meter);
    pumpMessagesFor (50); // no callback is measuring any more

    const int measured = measures.measured.load();
    const double meanProcessorShare = measured > 0 ? measures.processorSeconds.load() / measured / measures.budget : 1.0;
    ::testing::Test::RecordProperty ("dropouts", xruns);
    ::testing::Test::RecordProperty ("callbacks_longer_than_their_block", measures.longerThanTheirBlock.load());
    ::testing::Test::RecordProperty ("mean_processor_share_permille", (int) std::lround (1000.0 * meanProcessorShare));
    std::cout << measured << " blocks of " << std::lround (measures.budget * 1.0e6) << " us: processor time "
              << std::lround (100.0 * meanProcessorShare) << " % of a block on average, at most "
              << std::lround (100.0 * measures.longestProcessor.load() / measures.budget) << " %; wall-clock time at most "
              << std::lround (100.0 * measures.longestWall.load() / measures.budget) << " %, "
              << measures.longerThanTheirBlock.load() << " callbacks longer than their block; "
              << measures.blocksWithFaults.load() << " callbacks and " << ThreadWaitCounter::jobsWithFaults.load()
              << " workers' jobs with page faults\n";

    if (measures.realtime.load())
        EXPECT_EQ (xruns, 0) << "dropouts the device reported";
    else
        std::cout << "the JACK server runs without real-time scheduling: " << xruns << " dropouts reported, not counted\n";
    EXPECT_EQ (allocations, 0) << "allocations on the audio thread and its workers";
    EXPECT_EQ (measures.blocksThatWaited.load(), 0) << "callbacks in which the audio thread slept waiting for something";
    EXPECT_EQ (workerWaits, 0) << "waits of the workers inside a block's job";
    EXPECT_LT (meanProcessorShare, 0.25) << "the engine's processor time per block against the block's duration";
    EXPECT_GT (blocks, 0);
    EXPECT_GT (measured, 0);
    // The device's own clock: a server on a busy machine may fall behind the
    // wall clock, but the transport moves by exactly what the device rendered.
    const double blockSeconds = ctx->getBlockSize() / ctx->getSampleRate();
    EXPECT_NEAR (played, blocks * blockSeconds, 2.0 * blockSeconds) << "the transport kept up with the device";
    EXPECT_GT (played, 5.0);
    EXPECT_GT (meter.getAndClearAudioLevel (0).dB, -40.0f) << "the tracks were heard";
}

INSTANTIATE_TEST_SUITE_P (Workers, JackPlaybackWorkers, ::testing::Values (0, 1, WorkerPool::defaultNumWorkers()));

} // namespace
