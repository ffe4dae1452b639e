// In playback, a plain track (one audio clip, a fader and a meter) has no
// block of its own: its clip's frames go from the read-ahead ring (or the
// file's decoded copy) straight into the sum that takes it. What comes out,
// and what each track's meter sees block by block, must be the very samples
// and peaks that going through every track's own buffer gives.
#include "PlaybackTestSupport.h"
#include "PluginTestSupport.h"

#include <juce_graphics/juce_graphics.h>
#include "daw/model/Edit.h"
#include "daw/playback/DecodedSources.h"
#include "daw/playback/GuideNotes.h"
#include "daw/playback/PluginGraphAdapter.h"
#include "daw/playback/RenderGraph.h"
#include "daw/plugins/BuiltInEffects.h"
#include "daw/plugins/DefaultPlugins.h"
#include "daw/plugins/LevelMeasurer.h"
#include "daw/rt/AllocationCounter.h"
#include "daw/rt/WorkerPool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

using namespace daw;
using namespace daw::test;
using daw::testing::AllocationCounter;

namespace
{
constexpr double rate = 44100.0;
constexpr int block = 128;

// Four sources: two too long to be held decoded (each clip reads them through
// its read-ahead ring, one 16-bit stereo, one 16-bit mono) and two short ones
// played from their decoded copies (float, stereo and mono).
struct Sources
{
    TempFolder tmp;
    juce::File longStereo, longMono, shortStereo, shortMono;

    Sources()
    {
        const int longFrames = (int) (DecodedSources::perFileBytes / sizeof (float)) + 1;
        longStereo = write ("long-stereo.wav", 2, longFrames / 2 + 1, 16, 1);
        longMono = write ("long-mono.wav", 1, longFrames, 16, 2);
        shortStereo = write ("short-stereo.wav", 2, (int) rate, 32, 3);
        shortMono = write ("short-mono.wav", 1, (int) (rate * 0.4), 32, 4);
    }

    juce::File write (const char* name, int channels, int frames, int bits, int seed) const
    {
        const auto f = tmp.file (name);
        juce::AudioBuffer<float> b (channels, frames);
        for (int c = 0; c < channels; ++c)
            for (int n = 0; n < frames; ++n)
                b.setSample (c, n, 0.45f * (float) std::sin (2.0 * std::numbers::pi * 131.0 * seed * (c + 1) * n / rate) + 0.04f * (float) (((long long) n * 7919 + c * 104729 + seed) % 2001 - 1000) / 1000.0f);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> w (
            wav.createWriterFor (f.createOutputStream().release(), rate, (unsigned) channels, bits, {}, 0));
        w->writeFromAudioSampleBuffer (b, 0, frames);
        return f;
    }
};

AudioTrack::Ptr addPlain (Edit& edit, const juce::File& f, double start, double length, double offset, float clipDb,
                          float faderDb, float pan)
{
    auto t = edit.insertNewAudioTrack (TrackInsertPoint::getEndOfTracks (edit), nullptr, true);
    auto clip = t->insertWaveClip ("c", f, { TimeRange (TimePosition::fromSeconds (start), TimeDuration::fromSeconds (length)), TimeDuration::fromSeconds (offset) });
    clip->setGainDB (clipDb);
    getVolumePlugin (*t)->setVolumeDb (faderDb);
    getVolumePlugin (*t)->setPan (pan);
    return t;
}

// The four sources on tracks of their own, with their clips' edges inside
// blocks, gains and pans; the short mono file ends before its clip does.
std::vector<AudioTrack::Ptr> addFour (Edit& edit, const Sources& s)
{
    return { addPlain (edit, s.longStereo, 0.0113, 0.4, 0.1, -2.0f, -6.0f, -0.6f),
             addPlain (edit, s.longMono, 0.0, 0.2371, 0.0, 1.5f, -3.5f, 0.4f),
             addPlain (edit, s.shortStereo, 0.0503, 0.5, 0.3, 0.0f, -9.0f, 0.0f),
             addPlain (edit, s.shortMono, 0.0, 0.5, 0.25, -4.0f, 2.0f, 0.9f) };
}

struct Played
{
    juce::AudioBuffer<float> out;
    std::vector<float> peaks; // per block, per audio track, per channel: its meter's level in dB
};

struct Session
{
    const char* name;
    std::function<void (Edit&, const Sources&)> build;
    int plainTracks; // the tracks that take the straight way
    // Message thread, before the block of this index (the edit being played).
    std::function<void (Edit&, int block)> beforeBlock;
    std::optional<std::pair<double, double>> loop; // seconds
    int stoppedBlocks = 0;                         // the transport stopped for the first blocks
};

// Plays the session through a real-time graph (read-ahead thread, guide
// notes for every audio track as playback gives them) block by block, as
// the playback context drives it: a block that crosses the loop's end is
// played in two parts, the second from the loop's start.
Played play (PluginTestEngine& pe, const juce::String& xml, const Session& setup, bool straight, WorkerPool* workers)
{
    Played played;
    juce::String error;
    auto edit = createEditFromXml (pe.engine, xml, error);
    EXPECT_NE (edit, nullptr) << error;
    if (edit == nullptr)
        return played;
    ReadAheadThread readAhead ("plain-tracks read-ahead");
    readAhead.startThread();
    GraphBuildOptions options;
    options.sampleRate = rate;
    options.blockSize = block;
    options.readAheadThread = &readAhead;
    options.fusePlainTracks = straight;
    useEditPlugins (*edit, options);
    const auto tracks = getAudioTracks (*edit);
    std::vector<std::unique_ptr<TrackGuideNotes>> notes;
    std::vector<std::unique_ptr<LevelMeasurer::Client>> meters;
    for (auto* t : tracks)
    {
        notes.push_back (std::make_unique<TrackGuideNotes>());
        options.guideNotes.push_back ({ t->itemID, notes.back().get() });
        meters.push_back (std::make_unique<LevelMeasurer::Client>());
        getLevelMeterPlugin (*t)->measurer.addClient (*meters.back());
    }

    auto graph = RenderGraph::build (*edit, options);
    EXPECT_EQ (graph->getNumFusedTracks(), straight ? setup.plainTracks : 0);
    SamplePosition loopStart = 0, loopEnd = 0;
    if (setup.loop)
    {
        loopStart = firstSampleAtOrAfter (setup.loop->first, rate);
        loopEnd = firstSampleAtOrAfter (setup.loop->second, rate);
        graph->prepareForLoop (loopStart, loopEnd);
    }
    graph->primeAt (0);

    // Within the frames primed (a third of a second), so no block waits on
    // the read-ahead thread however fast the blocks come.
    constexpr int numBlocks = 90;
    played.out.setSize (2, numBlocks * block);
    juce::AudioBuffer<float> out (2, block);
    SamplePosition pos = 0;
    bool jumped = true;
    for (int b = 0; b < numBlocks; ++b)
    {
        if (setup.beforeBlock)
            setup.beforeBlock (*edit, b);
        const bool playing = b >= setup.stoppedBlocks;
        {
            AllocationCounter::ScopedArm arm;
            int done = 0;
            while (done < block)
            {
                int n = block - done;
                if (playing && setup.loop && pos < loopEnd)
                    n = (int) std::min<SamplePosition> (n, loopEnd - pos);
                graph->process (pos, playing, jumped, out, done, n, workers);
                jumped = false;
                done += n;
                if (playing)
                    pos += n;
                if (setup.loop && pos >= loopEnd)
                {
                    pos = loopStart;
                    jumped = true;
                }
            }
        }
        for (int ch = 0; ch < 2; ++ch)
            played.out.copyFrom (ch, b * block, out, ch, 0, block);
        for (auto& m : meters)
            for (int ch = 0; ch < 2; ++ch)
                played.peaks.push_back (m->getAndClearAudioLevel (ch).dB);
    }
    graph.reset();
    for (int k = 0; k < tracks.size(); ++k)
        getLevelMeterPlugin (*tracks[k])->measurer.removeClient (*meters[(size_t) k]);
    readAhead.stopThread (2000);
    releasePluginCache (*edit);
    return played;
}

TEST (PlaybackPlainTracks, MixedStraightIntoTheirSumsTheyPlayAndMeterAsThroughTheirOwnBuffers)
{
    Sources sources;
    PluginTestEngine pe;
    const Session setups[] {
        { "mono and stereo, ring and decoded copy, edges inside blocks, the transport stopped first",
          [] (Edit& e, const Sources& s) { addFour (e, s); },
          4,
          {},
          {},
          5 },
        { "faders and pans moved while playing glide through the track's block",
          [] (Edit& e, const Sources& s) { addFour (e, s); },
          4,
          [] (Edit& e, int b) {
              const auto tracks = getAudioTracks (e);
              if (b == 12)
                  getVolumePlugin (*tracks[0])->setVolumeDb (-20.0f);
              if (b == 30)
                  getVolumePlugin (*tracks[1])->setPan (-0.8f);
              if (b == 31)
                  getVolumePlugin (*tracks[3])->setVolumeDb (-1.0f);
          },
          {} },
        { "muted and soloed: only what is heard is mixed",
          [] (Edit& e, const Sources& s) {
              auto t = addFour (e, s);
              t[0]->setMute (true);
              t[1]->setSolo (true);
              t[2]->setSolo (true);
              t[3]->setMute (true);
          },
          2,
          {},
          {} },
        { "a track with a plug-in and a bus take their blocks; what feeds the bus is mixed into it",
          [] (Edit& e, const Sources& s) {
              auto t = addFour (e, s);
              getPluginList (*t[0]).insertPlugin (DelayPlugin::create(), 0);
              auto bus = e.insertNewAudioTrack (TrackInsertPoint::getEndOfTracks (e), nullptr, true);
              getVolumePlugin (*bus)->setVolumeDb (-4.0f);
              EXPECT_TRUE (t[1]->getOutput().setOutputToTrack (bus.get()));
              EXPECT_TRUE (t[2]->getOutput().setOutputToTrack (bus.get()));
          },
          3,
          {},
          {} },
        { "the loop goes round inside a block",
          [] (Edit& e, const Sources& s) { addFour (e, s); },
          4,
          {},
          std::pair { 0.02, 0.1737 } },
        { "many tracks: the master's sums in groups",
          [] (Edit& e, const Sources& s) {
              const juce::File files[] { s.longStereo, s.longMono, s.shortStereo, s.shortMono };
              for (int i = 0; i < 21; ++i)
                  addPlain (e, files[i % 4], 0.003 * i, 0.3 - 0.004 * i, 0.01 * i, -1.0f * (float) (i % 5),
                            -12.0f + 0.5f * (float) i, -1.0f + 0.1f * (float) i);
          },
          21,
          {},
          {} },
    };

    WorkerPool workers (3), playbackWorkers (3, WorkerPool::Priority::realtimeBelowCaller);
    for (const auto& setup : setups)
    {
        SCOPED_TRACE (setup.name);
        auto edit = pe.newEdit();
        setup.build (*edit, sources);
        const auto xml = edit->toXmlString();
        edit.reset();

        AllocationCounter::reset();
        const auto throughBuffers = play (pe, xml, setup, false, nullptr);
        ASSERT_EQ (throughBuffers.out.getNumSamples(), 90 * block);
        EXPECT_GT (throughBuffers.out.getMagnitude (0, 0, throughBuffers.out.getNumSamples()), 0.05f) << "the session sounds";
        const auto straight = play (pe, xml, setup, true, nullptr);
        EXPECT_TRUE (sameBits (straight.out, throughBuffers.out));
        EXPECT_EQ (straight.peaks, throughBuffers.peaks) << "every meter sees the same peaks";
        EXPECT_EQ (AllocationCounter::count(), 0) << "the blocks allocate nothing";
        // On workers too: they take the sums, and with them the plain tracks.
        const auto shared = play (pe, xml, setup, true, &workers);
        EXPECT_TRUE (sameBits (shared.out, throughBuffers.out));
        EXPECT_EQ (shared.peaks, throughBuffers.peaks);
        // And handed off to real-time workers by a caller at normal priority
        // (this test's thread), as a device thread the system did not raise.
        const auto handedOff = play (pe, xml, setup, true, &playbackWorkers);
        EXPECT_TRUE (sameBits (handedOff.out, throughBuffers.out));
        EXPECT_EQ (handedOff.peaks, throughBuffers.peaks);
    }
}

} // namespace
