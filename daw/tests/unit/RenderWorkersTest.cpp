// Rendering with worker threads: the same file to the bit as the render on
// one thread, for a session with folders, a bus, plug-in chains, a rack
// used on several tracks and automation.
#include "PlaybackTestSupport.h"
#include "PluginTestSupport.h"

#include <juce_graphics/juce_graphics.h>
#include "daw/model/Edit.h"
#include "daw/plugins/BuiltInEffects.h"
#include "daw/plugins/DefaultPlugins.h"
#include "daw/plugins/DynamicsAndEqPlugins.h"
#include "daw/plugins/PluginCache.h"
#include "daw/plugins/Rack.h"
#include "daw/playback/PluginGraphAdapter.h"
#include "daw/playback/RenderGraph.h"
#include "daw/playback/SampleTime.h"
#include "daw/render/RenderPlan.h"
#include "daw/render/Renderer.h"
#include "daw/rt/WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>

#include <unistd.h>

using namespace daw;
using namespace daw::test;

namespace
{

constexpr double rate = 44100.0;

// How the sessions below are rendered: the graph's options, and its plan's
// (one step a span: no plan, the graph's own schedule).
struct RenderOptions
{
    GraphBuildOptions graph;
    RenderPlan::Options plan = [] {
        RenderPlan::Options o;
        o.stepsPerSpan = 1;
        return o;
    }();
};

/** The session of `xml` rendered through a graph of its own, built with
    `options` and the edit's plug-ins, and its plan if it has one: frames
    [0, frames) in calls of `call` frames, on `workers` (null: this thread
    alone), into a block of `channels` channels that held something else
    before. `built` sees the graph and the plan (or null) before the first
    call, `beforeCall` runs before each call (its number), `onCopy` sees the
    copy before its graph is built. */
juce::AudioBuffer<float> renderInCalls (EngineContext& engine, const juce::String& xml, RenderOptions options, int frames,
                                        int call, WorkerPool* workers,
                                        const std::function<void (const RenderGraph&, const RenderPlan*)>& built,
                                        const std::function<void (int)>& beforeCall = {}, int channels = 2,
                                        const std::function<void (Edit&)>& onCopy = {})
{
    juce::String error;
    auto copy = createEditFromXml (engine, xml, error, Edit::EditRole::forRendering);
    EXPECT_NE (copy, nullptr) << error;
    if (onCopy)
        onCopy (*copy);
    options.graph.sampleRate = rate;
    useEditPlugins (*copy, options.graph);
    auto graph = RenderGraph::build (*copy, options.graph);
    auto plan = RenderPlan::make (*graph, 0, frames, options.plan).plan;
    built (*graph, plan.get());
    juce::AudioBuffer<float> out (channels, frames);
    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill (out.getWritePointer (ch), 0.5f, frames);
    for (int at = 0, n = 0; at < frames; at += call, ++n)
    {
        if (beforeCall)
            beforeCall (n);
        if (plan != nullptr)
            plan->process (at, true, at == 0, out, at, std::min (call, frames - at), workers);
        else
            graph->process (at, true, at == 0, out, at, std::min (call, frames - at), workers);
    }
    plan.reset();
    graph.reset();
    releasePluginCache (*copy);
    return out;
}

struct WorkersSession
{
    TempFolder tmp;
    PluginTestEngine pe;
    std::unique_ptr<Edit> edit = pe.newEdit();
    int sourceCount = 0;

    juce::File source (double hz, int channels)
    {
        const auto f = tmp.file ("src" + juce::String (sourceCount++) + ".wav");
        return writeWav (f, rate, channels, (int) (rate * 4), [=] (int c, int n) {
            const double t = n / rate;
            // A tone with an edge on it, so the effects have something to do.
            return (c == 0 ? 0.3f : 0.25f) * (float) std::sin (2.0 * std::numbers::pi * hz * (c + 1) * t)
                   + 0.05f * (float) (((long long) n * 7919 + c * 104729) % 2001 - 1000) / 1000.0f;
        });
    }

    AudioTrack::Ptr track (Track* parent, int index)
    {
        auto t = edit->insertNewAudioTrack (parent != nullptr ? TrackInsertPoint (parent, nullptr) : TrackInsertPoint::getEndOfTracks (*edit),
                                            nullptr, true);
        t->insertWaveClip ("c", source (110.0 * (1 + index % 7), 1 + index % 2),
                           { TimeRange (TimePosition::fromSeconds (0.05 * (index % 5)), TimeDuration::fromSeconds (3.5)), {} });
        auto& list = getPluginList (*t);
        switch (index % 6)
        {
            case 0:
                list.insertPlugin (ChorusPlugin::create(), 0);
                break;
            case 1:
                list.insertPlugin (DelayPlugin::create(), 0);
                break;
            case 2:
                list.insertPlugin (CompressorPlugin::create(), 0);
                break;
            case 3:
                list.insertPlugin (PhaserPlugin::create(), 0);
                break;
            case 4:
                list.insertPlugin (EqualiserPlugin::create(), 0);
                break;
            default:
                list.insertPlugin (LowPassPlugin::create(), 0);
                break;
        }
        auto* vol = getVolumePlugin (*t);
        vol->setPan (-0.8f + 0.1f * (float) (index % 17));
        if (index % 3 == 0)
        {
            // A fader that moves over the render.
            vol->volParam->getCurve().addPoint (TimePosition::fromSeconds (0.2), 0.3f, 0.0f);
            vol->volParam->getCurve().addPoint (TimePosition::fromSeconds (2.0), 0.9f, 0.3f);
        }
        return t;
    }

    explicit WorkersSession (bool withSharedRack = true)
    {
        // Two folders, one inside the other, with tracks in each.
        auto outer = edit->insertNewFolderTrack (TrackInsertPoint::getEndOfTracks (*edit), nullptr);
        auto inner = edit->insertNewFolderTrack (TrackInsertPoint (outer.get(), nullptr), nullptr);
        int index = 0;
        for (int i = 0; i < 4; ++i)
            track (inner.get(), index++);
        for (int i = 0; i < 4; ++i)
            track (outer.get(), index++);
        getPluginList (*outer).insertPlugin (CompressorPlugin::create(), 0);

        // A bus: a track of its own (with its own clip) that others feed.
        auto bus = track (nullptr, index++);
        getPluginList (*bus).insertPlugin (DelayPlugin::create(), 0);
        for (int i = 0; i < 5; ++i)
            EXPECT_TRUE (track (nullptr, index++)->getOutput().setOutputToTrack (bus.get()));

        // One rack (with a delay, whose state carries from block to block) on three tracks.
        if (withSharedRack)
        {
            auto rack = getPluginCache (*edit).getRackList().addNewRack ("shared");
            rack->getPluginList().insertPlugin (DelayPlugin::create(), -1);
            rack->getPluginList().insertPlugin (VCAPlugin::create(), -1);
            for (int i = 0; i < 3; ++i)
                getPluginList (*track (nullptr, index++)).insertPlugin (RackInstance::create (*rack), 0);
        }

        // Plain tracks to the master.
        for (int i = 0; i < 12; ++i)
            track (nullptr, index++);
    }

    juce::AudioBuffer<float> render (int workers, int blockSize)
    {
        Renderer::Parameters p (*edit);
        p.destFile = tmp.file ("w" + juce::String (workers) + "b" + juce::String (blockSize) + ".wav");
        p.time = TimeRange (TimePosition(), TimePosition::fromSeconds (3.0));
        p.bitDepth = 32;
        p.sampleRateForAudio = rate;
        p.blockSizeForAudio = blockSize;
        p.numWorkers = workers;
        const auto r = EditRenderer::renderBlocking (p);
        EXPECT_TRUE (r.succeeded) << r.error;
        pumpMessagesFor (10); // lets the render free its Edit copy
        return readWav (r.file);
    }
};

TEST (RenderWorkers, EveryWorkerCountRendersTheSameSamplesAsOneThread)
{
    WorkersSession s;
    for (int blockSize : { 512, 300 })
    {
        SCOPED_TRACE (blockSize);
        const auto single = s.render (0, blockSize);
        ASSERT_EQ (single.getNumSamples(), (int) (3.0 * rate));
        EXPECT_GT (single.getMagnitude (0, 0, single.getNumSamples()), 0.1f) << "the session sounds";
        // -1: the engine's workers, as many woken as each span has work for.
        for (int workers : { -1, 1, 3, WorkerPool::defaultNumWorkers() })
        {
            SCOPED_TRACE (workers);
            // Several runs: a race would show as a difference in one of them.
            for (int run = 0; run < 2; ++run)
                EXPECT_TRUE (sameBits (s.render (workers, blockSize), single)) << "run " << run;
        }
    }
}

// The render hands tracks over between threads once per span of blocks;
// every block is still processed on its own. Tracks that share a rack take
// their blocks in turn, so their graph runs one block per span.
TEST (RenderWorkers, BlocksRenderedInSpansSoundTheSameAsOneByOne)
{
    for (bool withSharedRack : { false, true })
    {
        SCOPED_TRACE (withSharedRack);
        WorkersSession s (withSharedRack);
        auto renderWith = [&] (int blocksPerSpan, WorkerPool* workers, int steps = 1) {
            RenderOptions options;
            options.graph.blockSize = 512;
            options.graph.blocksPerSpan = blocksPerSpan;
            options.plan.stepsPerSpan = steps;
            // Calls that are no whole number of blocks or spans.
            return renderInCalls (s.pe.engine, s.edit->toXmlString(), options, (int) rate * 2, 3000, workers,
                                  [&] (const RenderGraph& graph, const RenderPlan* plan) {
                                      EXPECT_EQ (graph.getSpanSize(), withSharedRack ? 512 : 512 * blocksPerSpan * steps);
                                      EXPECT_EQ (plan != nullptr ? plan->getStepsPerSpan() : 1, withSharedRack ? 1 : steps);
                                  });
        };

        const auto oneByOne = renderWith (1, nullptr);
        EXPECT_GT (oneByOne.getMagnitude (0, 0, oneByOne.getNumSamples()), 0.1f);
        WorkerPool workers (3);
        EXPECT_TRUE (sameBits (renderWith (8, nullptr), oneByOne));
        EXPECT_TRUE (sameBits (renderWith (8, &workers), oneByOne));
        EXPECT_TRUE (sameBits (renderWith (3, &workers), oneByOne));
        // Spans taken in steps, each track (through folders, a bus and plug-ins) its own in turn.
        for (auto [blocks, steps] : { std::pair { 8, 4 }, std::pair { 3, 5 }, std::pair { 1, 16 } })
        {
            SCOPED_TRACE (juce::String (blocks) + " blocks a step, steps " + juce::String (steps));
            EXPECT_TRUE (sameBits (renderWith (blocks, nullptr, steps), oneByOne));
            for (int run = 0; run < 2; ++run)
                EXPECT_TRUE (sameBits (renderWith (blocks, &workers, steps), oneByOne)) << "run " << run;
        }
    }
}

// Plain tracks (one clip, a fader and a meter) are mixed straight from
// their files' frames into the sums; the samples are the very ones that
// going through each track's own buffer gives, on any number of threads.
// The fixture has what the one pass must get right (16-bit and float files,
// mono and stereo, clip gains and offsets, pans, clips that start and end
// inside a block and a span) and what sends a block back the usual way (a
// fade, a moving fader, a file at another rate).
TEST (RenderWorkers, PlainTracksMixedInOnePassSoundTheSameAsThroughTheirBuffers)
{
    TempFolder tmp;
    PluginTestEngine pe;
    auto edit = pe.newEdit();
    auto source = [&] (int index, int channels, int bits, double fileRate) {
        return writeWav (
            tmp.file ("plain" + juce::String (index) + ".wav"), fileRate, channels, (int) (fileRate * 2.5),
            [=] (int c, int n) {
                return 0.4f * (float) std::sin (2.0 * std::numbers::pi * 97.0 * (index + 1) * (c + 1) * n / fileRate)
                       + 0.03f * (float) (((long long) n * 7919 + c * 104729 + index) % 2001 - 1000) / 1000.0f;
            },
            bits);
    };
    auto plain = [&] (Track* parent, int index, int channels, int bits, double start, double length, double offset,
                      double fileRate = rate) {
        auto t = edit->insertNewAudioTrack (parent != nullptr ? TrackInsertPoint (parent, nullptr) : TrackInsertPoint::getEndOfTracks (*edit),
                                            nullptr, true);
        auto clip = t->insertWaveClip ("c", source (index, channels, bits, fileRate),
                                       { TimeRange (TimePosition::fromSeconds (start), TimeDuration::fromSeconds (length)),
                                         TimeDuration::fromSeconds (offset) });
        clip->setGainDB (-7.0f + 1.7f * (float) index);
        auto* vol = getVolumePlugin (*t);
        vol->setVolumeDb (-13.0f + 2.3f * (float) index);
        vol->setPan (-0.9f + 0.17f * (float) index);
        return std::pair { t, clip };
    };

    // Ten to the master (more than one group of its sum), two in a folder.
    int index = 0;
    plain (nullptr, index++, 2, 16, 0.0, 1.9, 0.0);
    plain (nullptr, index++, 1, 16, 0.0131, 0.77, 0.25);     // starts in a block, ends in a span
    plain (nullptr, index++, 2, 32, 0.4, 1.0, 0.1);          // float frames
    plain (nullptr, index++, 1, 24, 0.0, 1.5, 0.0);          // float frames from 24 bits
    plain (nullptr, index++, 2, 16, 1.2345, 0.5, 0.333);     // in the middle of the render
    plain (nullptr, index++, 2, 16, 0.0, 1.6, 0.0, 22050.0); // another rate: the usual way
    auto faded = plain (nullptr, index++, 2, 16, 0.1, 1.4, 0.0);
    faded.second->setFadeIn (TimeDuration::fromSeconds (0.3));
    faded.second->setFadeOut (TimeDuration::fromSeconds (0.2));
    auto moving = plain (nullptr, index++, 2, 16, 0.0, 1.9, 0.05);
    getVolumePlugin (*moving.first)->volParam->getCurve().addPoint (TimePosition::fromSeconds (0.3), 0.4f, 0.0f);
    getVolumePlugin (*moving.first)->volParam->getCurve().addPoint (TimePosition::fromSeconds (1.1), 0.85f, 0.0f);
    plain (nullptr, index++, 1, 16, 0.05, 1.8, 0.0);
    plain (nullptr, index++, 2, 16, 0.7, 0.4, 1.0);
    auto folder = edit->insertNewFolderTrack (TrackInsertPoint::getEndOfTracks (*edit), nullptr);
    plain (folder.get(), index++, 2, 16, 0.2, 1.1, 0.0);
    plain (folder.get(), index++, 1, 16, 0.0, 0.9, 0.5);

    const auto xml = edit->toXmlString();
    auto renderWith = [&] (bool fuse, int blockSize, WorkerPool* workers, int steps = 1) {
        RenderOptions options;
        options.graph.blockSize = blockSize;
        options.graph.blocksPerSpan = 16384 / blockSize;
        options.graph.fusePlainTracks = fuse;
        options.plan.stepsPerSpan = steps;
        return renderInCalls (pe.engine, xml, options, (int) (rate * 2), 20000, workers, [&] (const RenderGraph& graph, const RenderPlan* plan) {
            EXPECT_EQ (graph.getNumFusedTracks(), fuse ? index : 0);
            EXPECT_EQ (plan != nullptr ? plan->getStepsPerSpan() : 1, steps);
        });
    };

    WorkerPool workers (3);
    for (int blockSize : { 512, 300 })
    {
        SCOPED_TRACE (blockSize);
        const auto general = renderWith (false, blockSize, nullptr);
        EXPECT_GT (general.getMagnitude (0, 0, general.getNumSamples()), 0.1f) << "the session sounds";
        EXPECT_TRUE (sameBits (renderWith (true, blockSize, nullptr), general));
        EXPECT_TRUE (sameBits (renderWith (true, blockSize, &workers), general));
        EXPECT_TRUE (sameBits (renderWith (false, blockSize, &workers), general));
        for (int steps : { 3, 16 })
        {
            SCOPED_TRACE (steps);
            EXPECT_TRUE (sameBits (renderWith (true, blockSize, &workers, steps), general));
            EXPECT_TRUE (sameBits (renderWith (false, blockSize, &workers, steps), general));
        }
    }
}

// In steps, the master of a mix it sums itself (a few plain tracks) takes
// its steps alone beside the tracks; of a larger one, each step once its
// sums have it. Either way the same samples as one span at a time, on one
// thread, with the master's own chain (its fader moving) in between.
TEST (RenderWorkers, SpansTakenInStepsSoundTheSameOnAnyNumberOfThreads)
{
    for (int tracks : { 3, 20 })
    {
        SCOPED_TRACE (juce::String (tracks) + " tracks");
        TempFolder tmp;
        PluginTestEngine pe;
        auto edit = pe.newEdit();
        for (int i = 0; i < tracks; ++i)
        {
            auto t = edit->insertNewAudioTrack (TrackInsertPoint::getEndOfTracks (*edit), nullptr, true);
            const auto f = writeSine (tmp.file ("t" + juce::String (i) + ".wav"), rate, 110.0 * (i + 1), 1.0 + 0.1 * i, 0.2f, 1 + i % 2);
            t->insertWaveClip ("c", f, { TimeRange (TimePosition::fromSeconds (0.01 * i), TimeDuration::fromSeconds (1.0 + 0.1 * i)), {} });
            getVolumePlugin (*t)->setVolumeDb (-3.0f - (float) i);
        }
        auto* master = getMasterVolumePlugin (*edit);
        ASSERT_NE (master, nullptr);
        master->volParam->getCurve().addPoint (TimePosition::fromSeconds (0.2), 0.5f, 0.0f);
        master->volParam->getCurve().addPoint (TimePosition::fromSeconds (1.7), 0.9f, 0.0f);
        const auto xml = edit->toXmlString();
        std::atomic<bool> abandon { false };
        auto renderWith = [&] (int steps, WorkerPool* workers, int channels = 2) {
            RenderOptions options;
            options.graph.blockSize = 256;
            options.graph.blocksPerSpan = 4;
            options.plan.stepsPerSpan = steps;
            options.plan.abandon = &abandon;
            return renderInCalls (
                pe.engine, xml, options, (int) (rate * 3.1), 7000, workers,
                [&] (const RenderGraph&, const RenderPlan* plan) { EXPECT_EQ (plan != nullptr ? plan->getStepsPerSpan() : 1, steps); }, {},
                channels);
        };
        const auto single = renderWith (1, nullptr);
        EXPECT_GT (single.getMagnitude (0, 0, single.getNumSamples()), 0.05f) << "the session sounds";
        for (int threads : { 1, 3, 7 })
        {
            WorkerPool workers (threads);
            for (int steps : { 2, 5, 16 })
            {
                SCOPED_TRACE (juce::String (threads) + " workers, steps " + juce::String (steps));
                EXPECT_TRUE (sameBits (renderWith (steps, nullptr), single));
                EXPECT_TRUE (sameBits (renderWith (steps, &workers), single));
            }
            // Abandoned, the threads take no more of a span's steps, and the unfinished span is silence.
            abandon = true;
            const auto abandoned = renderWith (16, &workers);
            EXPECT_EQ (abandoned.getMagnitude (0, 0, abandoned.getNumSamples()), 0.0f);
            abandon = false;
        }
        // Into a block of one channel (the master's span copied into it) or
        // of four (written straight into its first two, the rest cleared).
        WorkerPool workers (3);
        for (int channels : { 1, 4 })
        {
            SCOPED_TRACE (juce::String (channels) + " channels out");
            const auto out = renderWith (5, &workers, channels);
            const int n = single.getNumSamples();
            ASSERT_EQ (out.getNumSamples(), n);
            for (int ch = 0; ch < channels; ++ch)
            {
                SCOPED_TRACE (ch);
                if (ch < 2)
                    EXPECT_EQ (std::memcmp (out.getReadPointer (ch), single.getReadPointer (ch), sizeof (float) * (size_t) n), 0);
                else
                    EXPECT_EQ (out.getMagnitude (ch, 0, n), 0.0f);
            }
        }
    }
}

// A sum of plain tracks read from mapped 16-bit files has each step's frames
// mixed in chunks by whichever threads come: the same samples as one span at
// a time on one thread, whatever the tracks, their channels and their
// faders, and a sum with a track of another kind (an effect) is not shared
// out. Past 64 tracks the sums are of more tracks and the master adds them
// chunk by chunk; where one of them is not shared out, the sums of those
// sums are shared out too. Abandoned in the middle, the span that was going
// is silence; a file cut short while mapped reads as silence from the cut
// on, on any thread.
TEST (RenderWorkers, SumsSharedOutByFramesSoundTheSameAsOneThread)
{
    enum class Fader
    {
        steady,
        ramped,  // automation over several steps: the fader moves every block
        stepped, // a jump: steady, a short ramp in the middle of a step, steady again
    };
    struct Case
    {
        const char* what;
        int tracks;
        int channels; // 1, 2, or 0 for both in turn
        Fader fader;
        bool effect; // the second track has an effect: its sum is not shared out
        int splitSums;
        bool masterInChunks; // every sum the master sums is shared out, so the master's sum is added in chunks
    };
    const Case cases[] {
        { "16 stereo tracks, steady faders", 16, 2, Fader::steady, false, 2, true },
        { "9 mono tracks (a sum of one)", 9, 1, Fader::steady, false, 2, true },
        { "20 tracks, mono and stereo, a fader ramped", 20, 0, Fader::ramped, false, 3, true },
        { "12 tracks, a fader that jumps", 12, 0, Fader::stepped, false, 2, true },
        { "16 tracks, one with an effect", 16, 2, Fader::steady, true, 1, false },
        // More than 64: sums of 16 (of 32 past 256), which the master adds
        // as they are, each chunk in turn.
        { "72 stereo tracks, five sums", 72, 2, Fader::steady, false, 5, true },
        { "264 mono tracks, nine sums of 32, a fader that jumps", 264, 1, Fader::stepped, false, 9, true },
        // With a track that is not plain, sums of 8, which the master sums
        // in sums of sums, shared out too (nine sums in eight and one).
        { "72 tracks, mono and stereo, a fader ramped, one with an effect", 72, 0, Fader::ramped, true, 10, true },
    };
    constexpr int blockSize = 256, blocksPerSpan = 32, steps = 4;
    const int length = (int) (rate * 2.3);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TempFolder tmp;
        PluginTestEngine pe;
        auto edit = pe.newEdit();
        auto stem = [&] (int i, int channels) {
            // Written again after a cut (writeWav deletes the file first: a stream on it would add to its end).
            const int frames = (int) (rate * (1.6 + 0.05 * i));
            return writeWav (
                tmp.file ("stem" + juce::String (i) + ".wav"), rate, channels, frames,
                [i] (int ch, int n) {
                    return 0.3f * (float) std::sin (2.0 * std::numbers::pi * 73.0 * (i + 1) * (ch + 1) * n / rate)
                           + 0.02f * (float) (((long long) n * 7919 + ch * 104729 + i) % 2001 - 1000) / 1000.0f;
                },
                16);
        };
        std::vector<juce::File> files;
        for (int i = 0; i < c.tracks; ++i)
        {
            auto t = edit->insertNewAudioTrack (TrackInsertPoint::getEndOfTracks (*edit), nullptr, true);
            files.push_back (stem (i, c.channels != 0 ? c.channels : 1 + i % 2));
            // Clips that start and end inside blocks, one (the last) longer than its file.
            t->insertWaveClip ("c", files.back(), { TimeRange (TimePosition::fromSeconds (0.0031 * i), TimeDuration::fromSeconds (i + 1 == c.tracks ? 2.2 : 1.5)), {} });
            auto* vol = getVolumePlugin (*t);
            vol->setVolumeDb (-9.0f - 0.7f * (float) i);
            vol->setPan (-0.8f + 0.09f * (float) i);
            if (i == 3 && c.fader == Fader::ramped)
            {
                vol->volParam->getCurve().addPoint (TimePosition::fromSeconds (0.25), 0.3f, 0.0f);
                vol->volParam->getCurve().addPoint (TimePosition::fromSeconds (1.4), 0.9f, 0.0f);
            }
            if (i == 3 && c.fader == Fader::stepped)
            {
                vol->volParam->getCurve().addPoint (TimePosition::fromSeconds (0.61), 0.4f, 0.0f);
                vol->volParam->getCurve().addPoint (TimePosition::fromSeconds (0.6101), 0.8f, 0.0f);
            }
            if (i == 1 && c.effect)
                getPluginList (*t).insertPlugin (LowPassPlugin::create(), 0);
        }
        const auto xml = edit->toXmlString();

        std::atomic<bool> abandon { false };
        // Renders [0, length) in calls of 20000 frames; `beforeCall` runs
        // before each (after the graph is built, so after the files are mapped).
        auto renderWith = [&] (int spanSteps, WorkerPool* workers, const std::function<void (int)>& beforeCall = {},
                               const std::function<void (Edit&)>& onCopy = {}) {
            RenderOptions options;
            options.graph.blockSize = blockSize;
            options.graph.blocksPerSpan = blocksPerSpan;
            options.plan.stepsPerSpan = spanSteps;
            // Steps of 8192 frames in 11 chunks, the last a part one (and
            // fewer, odd or even, in a call's last step).
            options.plan.chunkFrames = 3 * blockSize;
            options.plan.abandon = &abandon;
            return renderInCalls (
                pe.engine, xml, options, length, 20000, workers,
                [&] (const RenderGraph&, const RenderPlan* plan) {
                    EXPECT_EQ (plan != nullptr ? plan->getNumSharedSums() : 0, spanSteps > 1 ? c.splitSums : 0);
                    EXPECT_EQ (plan != nullptr && plan->addsMasterInChunks(), spanSteps > 1 && c.masterInChunks);
                },
                beforeCall, 2, onCopy);
        };

        const auto single = renderWith (1, nullptr);
        EXPECT_GT (single.getMagnitude (0, 0, length), 0.05f) << "the session sounds";
        for (int threads : { 3, 7 })
        {
            SCOPED_TRACE (juce::String (threads) + " workers");
            WorkerPool workers (threads);
            EXPECT_TRUE (sameBits (renderWith (steps, nullptr), single));
            EXPECT_TRUE (sameBits (renderWith (steps, &workers), single));
            EXPECT_TRUE (sameBits (renderWith (steps, &workers), single)) << "again: no chunk is left over from a render";

            // Raised after the first call: it is as before, the rest silence.
            const auto abandoned = renderWith (steps, &workers, [&] (int call) { abandon = call > 0; });
            abandon = false;
            for (int ch = 0; ch < 2; ++ch)
            {
                EXPECT_EQ (0, std::memcmp (abandoned.getReadPointer (ch), single.getReadPointer (ch), sizeof (float) * 20000));
                EXPECT_EQ (abandoned.findMinMax (ch, 20000, length - 20000), juce::Range<float>());
            }
        }

        // A meter someone reads (a render of the Edit on show rather than of
        // a copy) sees the same peaks, shared out or not.
        auto metered = [&] (int spanSteps, WorkerPool* workers) {
            LevelMeasurer::Client client;
            renderWith (spanSteps, workers, {}, [&] (Edit& copy) {
                EXPECT_TRUE (getLevelMeterPlugin (*getAudioTracks (copy)[2])->measurer.addClient (client));
            });
            return std::pair { client.getAudioLevel (0), client.getAudioLevel (1) };
        };
        const auto meteredSingle = metered (1, nullptr);
        EXPECT_GT (meteredSingle.first, -40.0f) << "the meter heard the track";
        {
            WorkerPool workers (3);
            EXPECT_EQ (metered (steps, &workers), meteredSingle);
        }

        // The first stem cut to a third of its frames after the first call:
        // the same on one thread and shared out, and not what the whole file gives.
        auto cutFirstStem = [&] (int call) {
            if (call != 1)
                return;
            const auto frames = (juce::int64) (rate * 1.6);
            const int channels = c.channels != 0 ? c.channels : 1;
            const auto dataStart = files[0].getSize() - frames * 2 * channels;
            ASSERT_EQ (::truncate (files[0].getFullPathName().toRawUTF8(), (off_t) (dataStart + frames / 3 * 2 * channels)), 0);
        };
        const auto cutSingle = renderWith (1, nullptr, cutFirstStem);
        files[0] = stem (0, c.channels != 0 ? c.channels : 1);
        WorkerPool workers (5);
        const auto cutShared = renderWith (steps, &workers, cutFirstStem);
        files[0] = stem (0, c.channels != 0 ? c.channels : 1);
        EXPECT_TRUE (sameBits (cutShared, cutSingle));
        EXPECT_FALSE (sameBits (cutShared, single));
    }
}

} // namespace

namespace
{
// The spans a render across the mix hands back, into one buffer, and where it stops.
struct BufferSink final : RenderPlan::SpanSink
{
    BufferSink (int frames, int spanFrames) : out (2, frames),
                                              span (spanFrames),
                                              offered ((size_t) ((frames + spanFrames - 1) / spanFrames))
    {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (out.getWritePointer (ch), 0.5f, frames);
    }
    juce::AudioBuffer<float>* blockFor (int k, int numSamples) noexcept override
    {
        EXPECT_EQ (k, lent) << "lent in order";
        EXPECT_LE (k, handedBack + RenderPlan::kSpansLent) << "at most so many ahead";
        if (k == failAt)
            return nullptr;
        ++lent;
        float* const channels[] { out.getWritePointer (0, k * span), out.getWritePointer (1, k * span) };
        blocks.push_back (std::make_unique<juce::AudioBuffer<float>> (channels, 2, numSamples));
        return blocks.back().get();
    }
    // Offered frames are final: as the render in spans on one thread made them.
    void framesFinal (int k, int numSamples) noexcept override
    {
        ASSERT_LT ((size_t) k, offered.size());
        EXPECT_GT (numSamples, offered[(size_t) k].load()) << "more each time";
        EXPECT_LE (numSamples, std::min (span, out.getNumSamples() - k * span));
        offered[(size_t) k] = numSamples;
        if (reference != nullptr)
            for (int ch = 0; ch < 2; ++ch)
            {
                EXPECT_EQ (0, std::memcmp (out.getReadPointer (ch, k * span), reference->getReadPointer (ch, k * span), sizeof (float) * (size_t) numSamples))
                    << "span " << k << " offered up to " << numSamples;
            }
    }
    bool spanDone (int k, int numSamples) noexcept override
    {
        EXPECT_EQ (k, handedBack) << "handed back in order";
        EXPECT_EQ (numSamples, std::min (span, out.getNumSamples() - k * span));
        EXPECT_EQ (k < (int) offered.size() ? offered[(size_t) k].load() : 0, numSamples) << "offered whole before it is handed back";
        ++handedBack;
        if (onDone)
            onDone (k);
        return true;
    }
    juce::AudioBuffer<float> out;
    const int span;
    int lent = 0, handedBack = 0, failAt = -1;
    const juce::AudioBuffer<float>* reference = nullptr;
    std::vector<std::atomic<int>> offered; // per span, on whichever thread runs the chain
    std::function<void (int)> onDone;
    std::vector<std::unique_ptr<juce::AudioBuffer<float>>> blocks;
};
} // namespace

// A mix of plain tracks with still faders rendered across the mix, through
// its sums (as the renderer takes it): the same bytes as in spans on one thread,
// on any number of threads; a mix of another kind is left to the spans,
// untouched; a cancel or a sink that fails stops it at a span's end.
TEST (RenderWorkers, PlainMixesAcrossTheMixSoundAsInSpans)
{
    enum class Kind
    {
        plain,
        curve,   // a fader with automation
        effect,  // a track with an effect
        metered, // a meter someone reads
        longClip // a clip longer than its file: its last blocks go through the reader
    };
    struct Case
    {
        const char* what;
        int tracks, channels; // channels 0: mono and stereo in turn
        Kind kind;
        bool across;
    };
    const Case cases[] {
        { "16 stereo tracks, clips that start and end inside blocks", 16, 2, Kind::plain, true },
        { "9 tracks, mono and stereo (a sum of one)", 9, 0, Kind::plain, true },
        { "72 stereo tracks, five sums of 16", 72, 2, Kind::plain, true },
        { "a fader with a curve", 12, 2, Kind::curve, false },
        { "a track with an effect", 12, 2, Kind::effect, false },
        { "a meter someone reads", 12, 2, Kind::metered, false },
        { "a clip longer than its file", 12, 2, Kind::longClip, false },
    };
    constexpr int blockSize = 256, blocksPerSpan = 32, steps = 4;
    const int length = (int) (rate * 2.3);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TempFolder tmp;
        PluginTestEngine pe;
        auto edit = pe.newEdit();
        for (int i = 0; i < c.tracks; ++i)
        {
            const int channels = c.channels != 0 ? c.channels : 1 + i % 2;
            const auto file = writeWav (
                tmp.file ("stem" + juce::String (i) + ".wav"), rate, channels, (int) (rate * (2.0 + 0.01 * i)),
                [i] (int ch, int n) {
                    return 0.3f * (float) std::sin (2.0 * std::numbers::pi * 61.0 * (i + 1) * (ch + 1) * n / rate)
                           + 0.02f * (float) (((long long) n * 7919 + ch * 104729 + i) % 2001 - 1000) / 1000.0f;
                },
                16);
            auto t = edit->insertNewAudioTrack (TrackInsertPoint::getEndOfTracks (*edit), nullptr, true);
            const bool tooLong = c.kind == Kind::longClip && i == 2;
            t->insertWaveClip ("c", file, { TimeRange (TimePosition::fromSeconds (0.0031 * i), TimeDuration::fromSeconds (tooLong ? 2.25 : 1.9)), {} });
            auto* vol = getVolumePlugin (*t);
            vol->setVolumeDb (-9.0f - 0.7f * (float) i);
            vol->setPan (-0.8f + 0.09f * (float) i);
            if (c.kind == Kind::curve && i == 3)
            {
                vol->volParam->getCurve().addPoint (TimePosition::fromSeconds (0.9), 0.4f, 0.0f);
                vol->volParam->getCurve().addPoint (TimePosition::fromSeconds (1.2), 0.8f, 0.0f);
            }
            if (c.kind == Kind::effect && i == 1)
                getPluginList (*t).insertPlugin (LowPassPlugin::create(), 0);
        }
        const auto xml = edit->toXmlString();

        std::atomic<bool> abandon { false };
        // A graph of the session's copy and its plan: `use` renders with them.
        auto withGraph = [&] (const std::function<void (RenderPlan&)>& use) {
            juce::String error;
            auto copy = createEditFromXml (pe.engine, xml, error, Edit::EditRole::forRendering);
            ASSERT_NE (copy, nullptr) << error;
            LevelMeasurer::Client client;
            if (c.kind == Kind::metered)
            {
                EXPECT_TRUE (getLevelMeterPlugin (*getAudioTracks (*copy)[2])->measurer.addClient (client));
            }
            GraphBuildOptions options;
            options.sampleRate = rate;
            options.blockSize = blockSize;
            options.blocksPerSpan = blocksPerSpan;
            useEditPlugins (*copy, options);
            auto graph = RenderGraph::build (*copy, options);
            RenderPlan::Options planOptions;
            planOptions.stepsPerSpan = steps;
            planOptions.abandon = &abandon;
            auto plan = RenderPlan::make (*graph, 0, length, planOptions).plan;
            ASSERT_NE (plan, nullptr);
            EXPECT_EQ (plan->rendersAcross(), c.across);
            use (*plan);
            plan.reset();
            graph.reset();
            releasePluginCache (*copy);
        };
        auto inSpans = [&] (RenderPlan& plan, juce::AudioBuffer<float>& out) {
            for (int at = 0; at < length; at += plan.getSpanSize())
                plan.process (at, true, at == 0, out, at, std::min (plan.getSpanSize(), length - at), nullptr);
        };
        juce::AudioBuffer<float> reference (2, length);
        withGraph ([&] (RenderPlan& plan) { inSpans (plan, reference); });
        EXPECT_GT (reference.getMagnitude (0, 0, length), 0.05f) << "the session sounds";
        const int span = blockSize * blocksPerSpan * steps;

        if (! c.across)
        {
            withGraph ([&] (RenderPlan& plan) {
                BufferSink sink (length, span);
                EXPECT_FALSE (plan.renderAcross (sink));
                EXPECT_EQ (sink.lent, 0);
                // Left as it was: the spans after it sound as ever.
                juce::AudioBuffer<float> after (2, length);
                inSpans (plan, after);
                EXPECT_TRUE (sameBits (after, reference));
            });
            continue;
        }
        for (int threads : { 0, 3, 7 })
        {
            SCOPED_TRACE (juce::String (threads) + " workers");
            std::unique_ptr<WorkerPool> workers (threads > 0 ? new WorkerPool (threads) : nullptr);
            for (int run = 0; run < 2; ++run)
                withGraph ([&] (RenderPlan& plan) {
                    BufferSink sink (length, span);
                    sink.reference = &reference;
                    EXPECT_TRUE (plan.renderAcross (sink, workers.get()));
                    EXPECT_EQ (sink.handedBack, (length + span - 1) / span);
                    EXPECT_TRUE (sameBits (sink.out, reference));
                });
            // Cancelled as the second span is handed back: it stops there,
            // what it handed back as it should be.
            withGraph ([&] (RenderPlan& plan) {
                BufferSink sink (length, span);
                sink.onDone = [&] (int k) { abandon = k == 1; };
                EXPECT_TRUE (plan.renderAcross (sink, workers.get()));
                abandon = false;
                EXPECT_EQ (sink.handedBack, 2);
                for (int ch = 0; ch < 2; ++ch)
                {
                    EXPECT_EQ (0, std::memcmp (sink.out.getReadPointer (ch), reference.getReadPointer (ch), sizeof (float) * (size_t) (2 * span)));
                }
            });
            // A sink that cannot lend the fourth span's block: the three before it are done, then it stops.
            withGraph ([&] (RenderPlan& plan) {
                BufferSink sink (length, span);
                sink.failAt = 3;
                EXPECT_TRUE (plan.renderAcross (sink, workers.get()));
                EXPECT_LE (sink.handedBack, 3);
                EXPECT_EQ (sink.lent, 3);
            });
        }
    }
}

// The renderer takes a mix of plain tracks across the mix: its file holds what
// the graph makes in spans on one thread, from a range's start inside a
// block too, on the render thread alone and with workers.
TEST (RenderWorkers, TheRendererWritesAPlainMixAcrossTheMixAsTheSpansMakeIt)
{
    TempFolder tmp;
    PluginTestEngine pe;
    auto edit = pe.newEdit();
    for (int i = 0; i < 20; ++i)
    {
        const auto file = writeWav (
            tmp.file ("stem" + juce::String (i) + ".wav"), rate, 2, (int) (rate * 2.5),
            [i] (int ch, int n) { return 0.3f * (float) std::sin (2.0 * std::numbers::pi * 59.0 * (i + 1) * (ch + 1) * n / rate); }, 16);
        auto t = edit->insertNewAudioTrack (TrackInsertPoint::getEndOfTracks (*edit), nullptr, true);
        t->insertWaveClip ("c", file, { TimeRange (TimePosition::fromSeconds (0.0031 * i), TimeDuration::fromSeconds (2.4)), {} });
        getVolumePlugin (*t)->setVolumeDb (-12.0f - 0.5f * (float) i);
        getVolumePlugin (*t)->setPan (-0.9f + 0.09f * (float) i);
    }
    for (double from : { 0.0, 0.37 })
        for (int workers : { 0, 5 })
        {
            SCOPED_TRACE (juce::String (from) + " s on, " + juce::String (workers) + " workers");
            Renderer::Parameters p (*edit);
            p.destFile = tmp.file ("mix.wav");
            p.time = TimeRange (TimePosition::fromSeconds (from), TimePosition::fromSeconds (2.45));
            p.bitDepth = 32;
            p.sampleRateForAudio = rate;
            p.blockSizeForAudio = 512;
            p.numWorkers = workers;
            const auto r = EditRenderer::renderBlocking (p);
            ASSERT_TRUE (r.succeeded) << r.error;
            const auto written = readWav (r.file);

            const auto first = firstSampleAtOrAfter (from, rate);
            const int frames = (int) std::llround ((2.45 - from) * rate);
            ASSERT_EQ (written.getNumSamples(), frames);
            juce::String error;
            auto copy = createEditFromXml (pe.engine, edit->toXmlString(), error, Edit::EditRole::forRendering);
            ASSERT_NE (copy, nullptr) << error;
            GraphBuildOptions options;
            options.sampleRate = rate;
            options.blockSize = 512;
            useEditPlugins (*copy, options);
            auto graph = RenderGraph::build (*copy, options);
            juce::AudioBuffer<float> spans (2, frames);
            for (int at = 0; at < frames; at += graph->getSpanSize())
                graph->process (first + at, true, at == 0, spans, at, std::min (graph->getSpanSize(), frames - at), nullptr);
            graph.reset();
            releasePluginCache (*copy);
            EXPECT_GT (spans.getMagnitude (0, 0, frames), 0.05f) << "the mix sounds";
            EXPECT_TRUE (sameBits (written, spans));
        }
}
