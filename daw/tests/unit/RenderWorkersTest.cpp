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
#include "daw/render/Renderer.h"
#include "daw/rt/WorkerPool.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace daw;
using namespace daw::test;

namespace
{

constexpr double rate = 44100.0;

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
                   + 0.05f * (float) ((n * 7919 + c * 104729) % 2001 - 1000) / 1000.0f;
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

bool sameBits (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}

TEST (RenderWorkers, EveryWorkerCountRendersTheSameSamplesAsOneThread)
{
    WorkersSession s;
    for (int blockSize : { 512, 300 })
    {
        SCOPED_TRACE (blockSize);
        const auto single = s.render (0, blockSize);
        ASSERT_EQ (single.getNumSamples(), (int) (3.0 * rate));
        EXPECT_GT (single.getMagnitude (0, 0, single.getNumSamples()), 0.1f) << "the session sounds";
        for (int workers : { 1, 3, WorkerPool::defaultNumWorkers() })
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
        auto renderWith = [&] (int blocksPerSpan, WorkerPool* workers) {
            juce::String error;
            auto copy = createEditFromXml (s.pe.engine, s.edit->toXmlString(), error, Edit::EditRole::forRendering);
            EXPECT_NE (copy, nullptr) << error;
            GraphBuildOptions options;
            options.sampleRate = rate;
            options.blockSize = 512;
            options.blocksPerSpan = blocksPerSpan;
            useEditPlugins (*copy, options);
            auto graph = RenderGraph::build (*copy, options);
            EXPECT_EQ (graph->getSpanSize(), withSharedRack ? 512 : 512 * blocksPerSpan);
            // Calls that are no whole number of blocks or spans.
            juce::AudioBuffer<float> out (2, (int) rate * 2);
            for (int at = 0; at < out.getNumSamples(); at += 3000)
                graph->process (at, true, at == 0, out, at, std::min (3000, out.getNumSamples() - at), workers);
            graph.reset();
            releasePluginCache (*copy);
            return out;
        };

        const auto oneByOne = renderWith (1, nullptr);
        EXPECT_GT (oneByOne.getMagnitude (0, 0, oneByOne.getNumSamples()), 0.1f);
        WorkerPool workers (3);
        EXPECT_TRUE (sameBits (renderWith (8, nullptr), oneByOne));
        EXPECT_TRUE (sameBits (renderWith (8, &workers), oneByOne));
        EXPECT_TRUE (sameBits (renderWith (3, &workers), oneByOne));
    }
}

} // namespace
