// links: korimbale_engine
//
// The application's mix export: the engine renders its loop range, master
// plug-ins included, to a new 32-bit WAV and reports on the message thread.
// The session is the one RenderOffline renders through the edit engine alone
// (64 stereo tracks, each a 3-minute generated clip through volume and pan),
// here in the engine's own session on the null device, with sources at the
// device rate so no resampling is measured. Timed from the call to the
// report heard on the message thread; prints the seconds taken and the
// multiple of real time. The engine's log lines go to /dev/null while it runs.
//
// On the shared 8-core development machine (RelWithDebInfo), at the null
// device's 48 kHz: 5.6 s per render over three (4.6 to 6.1 s), 32 x real
// time; RenderOffline took 4.05 s (44 x real time at 44.1 kHz) just before.
#include "EngineLogAside.h"
#include "support/SineStemSession.h"
#include "EngineBenchOptions.h"
#include "ZorviEngine.h"

#include "daw/playback/TransportControl.h"
#include "daw/plugins/DefaultPlugins.h"
#include "daw/plugins/PluginCache.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <memory>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
constexpr double seconds = 180.0;
constexpr int numTracks = 64;
constexpr int numSourceFiles = 4;
constexpr juce::uint32 renderTimeoutMs = 10 * 60 * 1000;

std::ostream* report = &std::cout;

/** The benchmark's files (about 200 MB), gone when it ends however it ends. */
struct TempFolder
{
    juce::File dir = juce::File::createTempFile ("engine-render-bench");
    TempFolder() { dir.createDirectory(); }
    ~TempFolder() { dir.deleteRecursively(); }
};

void BM_EngineRenderMix64Tracks (benchmark::State& state)
{
    TempFolder tmp;
    const auto& folder = tmp.dir;
    // Session temp files are cleared under the data folder: keep it ours.
    ::setenv ("XDG_DATA_HOME", folder.getFullPathName().toRawUTF8(), 1);
    auto o = bench::nullDeviceEngineOptions (folder);
    ZorviEngine engine (o);
    if (! engine.newSession())
    {
        state.SkipWithError ("no session");
        return;
    }
    if (const auto problem = bench::addSineStemTracks (engine, folder, numTracks, numSourceFiles, seconds))
    {
        state.SkipWithError (problem->c_str());
        return;
    }
    auto& edit = *engine.getEdit();
    const double rate = bench::deviceRate (engine);
    daw::getTransport (edit).setLoopRange ({ daw::TimePosition(), daw::TimePosition::fromSeconds (seconds) });

    const auto exports = folder.getChildFile ("exports");
    exports.createDirectory();
    const auto mix = exports.getChildFile ("Mix.wav");
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    double total = 0;
    int rendered = 0;
    for (auto _ : state)
    {
        mix.deleteFile(); // so every render writes Mix.wav again
        int heard = -1;
        const auto start = std::chrono::steady_clock::now();
        const bool started = engine.renderMix ("Mix", ".wav", exports.getFullPathName().toRawUTF8(),
                                               [&heard] (bool ok) { heard = ok ? 1 : 0; });
        const auto until = juce::Time::getMillisecondCounter() + renderTimeoutMs;
        while (started && heard < 0 && juce::Time::getMillisecondCounter() < until)
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
        const double took = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        if (! started || heard != 1)
        {
            state.SkipWithError (heard < 0 && started ? "no report within the time limit" : "render failed");
            break;
        }
        // A render that reported success must have written the whole range.
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (mix));
        if (reader == nullptr || std::abs ((double) reader->lengthInSamples - seconds * rate) > 1.0)
        {
            state.SkipWithError ("the rendered file does not cover the loop range");
            break;
        }
        state.SetIterationTime (took);
        total += took;
        ++rendered;
        *report << "rendered " << seconds << " s of " << numTracks << " tracks at " << rate << " Hz in " << took << " s: "
                << seconds / took << " x real time\n";
    }
    if (rendered > 0)
    {
        state.counters["seconds"] = total / rendered;
        state.counters["x_realtime"] = seconds * rendered / total;
        state.counters["sample_rate"] = rate;
    }
}
BENCHMARK (BM_EngineRenderMix64Tracks)->Unit (benchmark::kSecond)->Iterations (3)->UseManualTime();
} // namespace

int main (int argc, char** argv) { return bench::runWithEngineLogAside (argc, argv, report); }
