// links: daw bench_juce_main
//
// Offline render speed of the edit engine: 64 stereo tracks, each a 3-minute
// generated clip through volume and pan and a level meter, rendered to a
// 32-bit WAV. Prints the seconds taken to the file being complete (the
// render's report) and the multiple of real time.
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_graphics/juce_graphics.h>
#include "daw/model/Edit.h"
#include "daw/engine/Engine.h"
#include "daw/plugins/DefaultPlugins.h"
#include "daw/plugins/PluginCache.h"
#include "daw/plugins/PluginManager.h"
#include "daw/render/Renderer.h"
#include "support/RenderTimed.h"
#include "support/SineSource.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <iostream>

namespace
{
constexpr double rate = 44100.0;
constexpr double seconds = 180.0;
constexpr int numTracks = 64;
// Tracks take these files in turn by index modulo 4, so 16 of the 64 tracks share each one.
constexpr int numSourceFiles = 4;

juce::File makeSource (const juce::File& dir, int index)
{
    // A file already there is reused by name alone, with its length and rate unchecked. After
    // changing rate or seconds, empty the folder first, or old sources go into the mix.
    const auto f = dir.getChildFile ("source" + juce::String (index) + ".wav");
    return f.existsAsFile() ? f : bench::writeSineSource (dir, index, rate, seconds);
}

void BM_RenderOffline64Tracks (benchmark::State& state)
{
    // The folder name is fixed so that a later run finds the sources again.
    auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("korimbale-bench-render");
    dir.createDirectory();
    std::vector<juce::File> sources;
    for (int i = 0; i < numSourceFiles; ++i)
        sources.push_back (makeSource (dir, i));

    daw::Engine engine ("RenderOfflineBench");
    auto plugins = std::make_shared<daw::PluginManager>();
    plugins->initialise();
    engine.setPluginManager (plugins);
    daw::Edit edit (daw::Edit::Options { engine, daw::createEmptyEdit (engine), {} });
    for (int i = 0; i < numTracks; ++i)
    {
        auto t = edit.insertNewAudioTrack (daw::TrackInsertPoint::getEndOfTracks (edit), nullptr, true);
        t->insertWaveClip ("clip", sources[(size_t) (i % numSourceFiles)],
                           { daw::TimeRange (daw::TimePosition(), daw::TimeDuration::fromSeconds (seconds)), {} });
        // Gains cycle through -18 to -12 dB in 1 dB steps; track 9 gets -18 + 2 = -16 dB.
        daw::getVolumePlugin (*t)->setVolumeDb (-18.0f + (float) (i % 7));
        // Pan runs evenly from -1 at track 0 to +1 at track 63. The divisor means numTracks must
        // be at least 2.
        daw::getVolumePlugin (*t)->setPan (-1.0f + 2.0f * (float) i / (numTracks - 1));
    }

    daw::Renderer::Parameters p (edit);
    p.destFile = dir.getChildFile ("mix.wav");
    p.time = daw::TimeRange (daw::TimePosition(), daw::TimeDuration::fromSeconds (seconds));
    p.bitDepth = 32;
    p.sampleRateForAudio = rate;
    p.blockSizeForAudio = 512;

    for (auto _ : state)
    {
        p.destFile.deleteFile();
        const auto timed = bench::renderTimed (p);
        const auto& result = timed.result;
        const double took = timed.completeSeconds;
        // Leaving the loop with break, not return, still reaches the deletion of the mix below.
        if (! result.succeeded)
        {
            state.SkipWithError (result.error.toRawUTF8());
            break;
        }
        // Manual timing needs this call in each iteration; building the edit and deleting the old
        // mix stay out of the figure.
        state.SetIterationTime (took);
        state.counters["seconds"] = took;
        // A render that takes 9 s gives 180 / 9 = 20.
        state.counters["x_realtime"] = seconds / took;
        std::cout << "rendered " << seconds << " s of " << numTracks << " tracks in " << took << " s: "
                  << seconds / took << " x real time\n";
    }
    // Only the mix goes; the sources stay for the next run.
    p.destFile.deleteFile();
}
BENCHMARK (BM_RenderOffline64Tracks)->Unit (benchmark::kSecond)->Iterations (1)->UseManualTime();
} // namespace
