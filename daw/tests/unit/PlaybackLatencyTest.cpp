// Plug-in latency in the graph: every path to a mix point is delayed to the
// slowest one there, offline and on the null device, bypassed or not; the
// playhead and recorded takes follow what is heard; a latency that changes
// while playing is picked up by a new graph.
#include "LatentTestPlugin.h"
#include "LatencyTestSupport.h"

#include <juce_graphics/juce_graphics.h>
#include "daw/model/Edit.h"
#include "daw/playback/EditPlaybackContext.h"
#include "daw/playback/TransportControl.h"
#include "daw/plugins/PluginCache.h"
#include "daw/plugins/PluginList.h"
#include "daw/render/Renderer.h"
#include "daw/rt/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace daw;
using namespace daw::test;

namespace
{

// Where the impulse of a track's clip comes out: the sample of the largest
// value, and that value (each track's impulse is 0.25, so two that coincide
// make 0.5 at one sample).
struct Peak
{
    int at = -1;
    float value = 0.0f;
};

Peak findPeak (const juce::AudioBuffer<float>& b, int channel = 0)
{
    Peak p;
    for (int i = 0; i < b.getNumSamples(); ++i)
        if (std::abs (b.getSample (channel, i)) > std::abs (p.value))
            p = { i, b.getSample (channel, i) };
    return p;
}

struct LatencyFixture : ::testing::Test
{
    TempFolder tmp;
    NullDeviceEdit env { "PlaybackLatencyTest" };
    Edit& edit = *env.edit;
    static constexpr int impulseAt = 4000; // samples into each clip's file

    LatencyFixture()
    {
        daw::test::TestDelayPlugin::delaySamples = 1000;
        env.plugins->createBuiltInType<daw::test::TestDelayPlugin>();
    }
    ~LatencyFixture() override { getTransport (edit).stop(); }

    AudioTrack::Ptr addImpulseTrack (const juce::String& name)
    {
        auto t = edit.insertNewAudioTrack (TrackInsertPoint::getEndOfTracks (edit), nullptr, true);
        auto f = writeWav (tmp.file (name + ".wav"), env.rate, 1, (int) env.rate,
                           [] (int, int n) { return n == impulseAt ? 0.25f : 0.0f; });
        t->insertWaveClip (name, f, { TimeRange (TimePosition(), TimeDuration::fromSeconds (1.0)), {} });
        return t;
    }

    Plugin::Ptr addDelay (Track& t) { return getPluginList (t).insertPlugin (delayElement(), 0); }

    juce::AudioBuffer<float> render (double seconds) { return renderFromStart (edit, tmp.file ("render.wav"), env.rate, seconds); }

    EditPlaybackContext& play() { return playFromStart (env); }
};

// Two impulses at the same time on two tracks, one of them (or a folder
// above it) through the latent plug-in: a single peak of both at the master.
TEST_F (LatencyFixture, TracksStayAlignedAtTheMasterOfflineAndOnTheDevice)
{
    struct Case
    {
        const char* what;
        bool throughFolder, bypassed, latentOnBoth;
    };
    for (auto c : { Case { "one track latent", false, false, false },
                    Case { "the latent plug-in bypassed", false, true, false },
                    Case { "a bus of the slow track latent", true, false, false },
                    Case { "both latent alike", false, false, true } })
    {
        SCOPED_TRACE (c.what);
        for (auto* t : getAudioTracks (edit))
            edit.deleteTrack (t);
        auto slow = addImpulseTrack ("slow");
        auto plain = addImpulseTrack ("plain");
        Plugin::Ptr fx;
        if (c.throughFolder)
        {
            auto bus = edit.insertNewAudioTrack (TrackInsertPoint::getEndOfTracks (edit), nullptr, true);
            ASSERT_TRUE (slow->getOutput().setOutputToTrack (bus.get()));
            fx = addDelay (*bus);
        }
        else
        {
            fx = addDelay (*slow);
        }
        ASSERT_NE (fx, nullptr);
        if (c.latentOnBoth)
        {
            ASSERT_NE (addDelay (*plain), nullptr);
        }
        fx->setEnabled (! c.bypassed);

        // Offline: the file starts at the timeline's start, as heard.
        const auto offline = render (0.5);
        const auto p = findPeak (offline);
        EXPECT_EQ (p.at, impulseAt);
        EXPECT_NEAR (p.value, 0.5f, 1e-6) << "both impulses at one sample";

        // On the device: the graph's latency late, both together.
        auto& ctx = play();
        const int latency = ctx.getGraphLatencySamples();
        EXPECT_EQ (latency, 1000);
        const auto live = env.runBlocks ((impulseAt + latency) / env.block + 4);
        const auto q = findPeak (live);
        EXPECT_EQ (q.at, impulseAt + latency);
        EXPECT_NEAR (q.value, 0.5f, 1e-6);
        getTransport (edit).stop();
    }
}

TEST_F (LatencyFixture, BypassWhilePlayingKeepsTheDelay)
{
    auto slow = addImpulseTrack ("slow");
    addImpulseTrack ("plain");
    auto fx = addDelay (*slow);
    auto& ctx = play();
    env.runBlocks (2);
    fx->setEnabled (false); // no new graph: the step delays the audio itself
    const auto live = env.runBlocks ((impulseAt + 1000) / env.block + 4);
    const auto q = findPeak (live);
    EXPECT_EQ (q.at + 2 * env.block, impulseAt + 1000); // two blocks played before
    EXPECT_NEAR (q.value, 0.5f, 1e-6);
    EXPECT_EQ (ctx.getGraphLatencySamples(), 1000);
}

TEST_F (LatencyFixture, ThePlayheadShowsWhatIsHeard)
{
    auto slow = addImpulseTrack ("slow");
    addDelay (*slow);
    auto& transport = getTransport (edit);
    auto& ctx = play();
    const int latency = ctx.getGraphLatencySamples();
    ASSERT_EQ (latency, 1000);
    ASSERT_LT (env.block, latency);
    // Until the first sound arrives the playhead stays where play started.
    env.runBlocks (1);
    EXPECT_EQ (transport.getPosition().inSeconds(), 0.0);
    env.runBlocks (9);
    EXPECT_NEAR (transport.getPosition().inSeconds(), (10 * env.block - latency) / env.rate, 1e-9);
    // Stopped, it stays where it was heard.
    transport.stop();
    env.runBlocks (1);
    EXPECT_NEAR (transport.getPosition().inSeconds(), (10 * env.block - latency) / env.rate, 1e-9);
}

TEST_F (LatencyFixture, GoingRoundALoopThePlayheadStaysInsideItWithOrWithoutLatency)
{
    auto slow = addImpulseTrack ("slow");
    ASSERT_NE (addDelay (*slow), nullptr);
    auto& transport = getTransport (edit);
    transport.setLoopRange (TimeRange (TimePosition::fromSeconds (0.1), TimePosition::fromSeconds (0.2)));
    transport.looping = true;
    for (int latency : { 1000, 0 })
    {
        SCOPED_TRACE (latency);
        daw::test::TestDelayPlugin::delaySamples = latency;
        transport.stop();
        transport.ensureContextAllocated();
        restartPlayback (edit);
        transport.setPosition (TimePosition::fromSeconds (0.1));
        env.runBlocks (1);
        transport.play (false);
        ASSERT_EQ (transport.getCurrentPlaybackContext()->getGraphLatencySamples(), latency);
        double previous = 0.1;
        int wraps = 0;
        for (int b = 0; b < (int) (0.5 * env.rate) / env.block; ++b)
        {
            env.runBlocks (1);
            const double p = transport.getPosition().inSeconds();
            ASSERT_GE (p, 0.1 - 1e-9);
            ASSERT_LT (p, 0.2);
            if (p < previous)
                ++wraps;
            previous = p;
        }
        EXPECT_GE (wraps, 3) << "0.5 s round a 0.1 s loop";
    }
}

TEST_F (LatencyFixture, ALatencyThatChangesWhilePlayingGetsANewGraph)
{
    auto slow = addImpulseTrack ("slow");
    addImpulseTrack ("plain");
    addDelay (*slow);
    auto& ctx = play();
    ASSERT_EQ (ctx.getGraphLatencySamples(), 1000);
    const int builds = ctx.getNumGraphBuilds();
    daw::test::TestDelayPlugin::delaySamples = 300;
    for (int i = 0; i < 200 && ctx.getGraphLatencySamples() != 300; ++i)
        pumpMessagesFor (10);
    EXPECT_EQ (ctx.getGraphLatencySamples(), 300);
    EXPECT_GT (ctx.getNumGraphBuilds(), builds);

    getTransport (edit).stop();
    const auto offline = render (0.5);
    const auto p = findPeak (offline);
    EXPECT_EQ (p.at, impulseAt);
    EXPECT_NEAR (p.value, 0.5f, 1e-6);
}

// Two tracks of a steady level, one through the latent plug-in: at the
// master they sum to twice the level. When the latency changes while
// playing, the new graph's delays go on from the old graph's (the plain
// track's line-up delay, the bypassed plug-in's own delay), so the sum
// never dips: no gap on either track.
TEST_F (LatencyFixture, ALatencyChangeWhilePlayingLeavesNoGap)
{
    struct Case
    {
        int from, to;
        bool bypassed;
    };
    for (auto c : { Case { 1000, 300, false }, Case { 300, 1000, false }, Case { 1000, 300, true } })
    {
        SCOPED_TRACE (juce::String (c.from) + " to " + juce::String (c.to) + (c.bypassed ? ", bypassed" : ""));
        auto& transport = getTransport (edit);
        transport.stop();
        for (auto* t : getAudioTracks (edit))
            edit.deleteTrack (t);
        auto steady = [&] (const juce::String& name) {
            auto t = edit.insertNewAudioTrack (TrackInsertPoint::getEndOfTracks (edit), nullptr, true);
            auto f = writeWav (tmp.file (name + ".wav"), env.rate, 1, (int) env.rate, [] (int, int) { return 0.25f; });
            t->insertWaveClip (name, f, { TimeRange (TimePosition(), TimeDuration::fromSeconds (1.0)), {} });
            return t;
        };
        auto slow = steady ("slow" + juce::String (c.from) + juce::String ((int) c.bypassed));
        steady ("plain" + juce::String (c.from) + juce::String ((int) c.bypassed));
        daw::test::TestDelayPlugin::delaySamples = c.from;
        auto fx = addDelay (*slow);
        ASSERT_NE (fx, nullptr);
        fx->setEnabled (! c.bypassed);
        transport.ensureContextAllocated();
        restartPlayback (edit); // a graph of these tracks now, not when messages next run
        auto& ctx = play();
        ASSERT_EQ (ctx.getGraphLatencySamples(), c.from);
        // Past the first sound, and long enough for every delay to be full.
        const auto before = env.runBlocks (2 * std::max (c.from, c.to) / env.block + 4);
        ASSERT_NEAR (before.getSample (0, before.getNumSamples() - 1), 0.5f, 1e-6);

        daw::test::TestDelayPlugin::delaySamples = c.to;
        for (int i = 0; i < 200 && ctx.getGraphLatencySamples() != c.to; ++i)
            pumpMessagesFor (10);
        ASSERT_EQ (ctx.getGraphLatencySamples(), c.to);
        const auto after = env.runBlocks (2 * std::max (c.from, c.to) / env.block + 2);
        auto range = after.findMinMax (0, 0, after.getNumSamples());
        EXPECT_NEAR (range.getStart(), 0.5f, 1e-6) << "a track dropped out at the change";
        EXPECT_NEAR (range.getEnd(), 0.5f, 1e-6);
    }
}

TEST_F (LatencyFixture, TheCompensatedGraphDoesNotAllocateOnTheAudioThread)
{
    auto slow = addImpulseTrack ("slow");
    addImpulseTrack ("plain");
    auto fx = addDelay (*slow);
    play();
    env.runBlocks (4); // the graph is live
    juce::AudioBuffer<float> out (2, env.block);
    auto run = [&] (int blocks) {
        daw::testing::AllocationCounter::ScopedArm arm;
        for (int i = 0; i < blocks; ++i)
            env.devices->getNullDevice()->processBlock (nullptr, out);
    };
    daw::testing::AllocationCounter::reset();
    run (8);
    fx->setEnabled (false);
    run (8);
    EXPECT_EQ (daw::testing::AllocationCounter::count(), 0);
}

} // namespace
