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
        const auto f = tmp.file ("plain" + juce::String (index) + ".wav");
        const int frames = (int) (fileRate * 2.5);
        juce::AudioBuffer<float> b (channels, frames);
        for (int c = 0; c < channels; ++c)
            for (int n = 0; n < frames; ++n)
                b.setSample (c, n, 0.4f * (float) std::sin (2.0 * std::numbers::pi * 97.0 * (index + 1) * (c + 1) * n / fileRate) + 0.03f * (float) ((n * 7919 + c * 104729 + index) % 2001 - 1000) / 1000.0f);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> w (
            wav.createWriterFor (f.createOutputStream().release(), fileRate, (unsigned) channels, bits, {}, 0));
        w->writeFromAudioSampleBuffer (b, 0, frames);
        return f;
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
    auto renderWith = [&] (bool fuse, int blockSize, WorkerPool* workers) {
        juce::String error;
        auto copy = createEditFromXml (pe.engine, xml, error, Edit::EditRole::forRendering);
        EXPECT_NE (copy, nullptr) << error;
        GraphBuildOptions options;
        options.sampleRate = rate;
        options.blockSize = blockSize;
        options.blocksPerSpan = 16384 / blockSize;
        options.fusePlainTracks = fuse;
        useEditPlugins (*copy, options);
        auto graph = RenderGraph::build (*copy, options);
        EXPECT_EQ (graph->getNumFusedTracks(), fuse ? index : 0);
        juce::AudioBuffer<float> out (2, (int) (rate * 2));
        for (int at = 0; at < out.getNumSamples(); at += 20000)
            graph->process (at, true, at == 0, out, at, std::min (20000, out.getNumSamples() - at), workers);
        graph.reset();
        releasePluginCache (*copy);
        return out;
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
    }
}

} // namespace
