// links: daw
//
// The edit engine's mix of a folder of stems, the engine's half of
// bench/mix-vs-ecasound: every WAV file in --stems=DIR (by name) on a track
// of its own, fader at --fader-db=DB (0 dB) and pan centred, rendered from 0 to the end of
// the longest to --out=FILE (32-bit float WAV at the first stem's rate, 512
// frames a block). Prints "render_seconds <s>", the time from the render call
// to the file being complete, "cpu_seconds <s>", the processor time all the
// process's threads spent in that call, and "setup_seconds <s>", the time before it
// (start-up, reading the stems' headers, building the Edit). With --compare=FILE (another mix of the same
// stems, the peer's), also "null_peak_db <dB>": the largest difference
// between the two, sample by sample. --workers=N sets the threads that help
// the render thread with the tracks (0: the render thread alone; default:
// one fewer than the cores).
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_graphics/juce_graphics.h>
#include "daw/engine/Engine.h"
#include "daw/model/Edit.h"
#include "daw/plugins/DefaultPlugins.h"
#include "daw/plugins/PluginCache.h"
#include "daw/plugins/PluginManager.h"
#include "daw/render/Renderer.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <iostream>
#include <memory>

namespace
{
const auto programStart = std::chrono::steady_clock::now();
juce::File stemsDir, outFile, compareFile;
float faderDb = 0.0f;
int workers = -1;

double cpuSeconds()
{
    rusage u {};
    getrusage (RUSAGE_SELF, &u);
    auto seconds = [] (const timeval& t) { return (double) t.tv_sec + (double) t.tv_usec * 1.0e-6; };
    return seconds (u.ru_utime) + seconds (u.ru_stime);
}

// The largest difference between two files' samples, over the longer one
// (frames past the end of the shorter count as 0); negative when unreadable.
double largestDifference (const juce::File& a, const juce::File& b)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> ra (formats.createReaderFor (a)), rb (formats.createReaderFor (b));
    if (ra == nullptr || rb == nullptr)
        return -1.0;
    const int channels = (int) std::max (ra->numChannels, rb->numChannels);
    const auto length = std::max (ra->lengthInSamples, rb->lengthInSamples);
    constexpr int block = 65536;
    juce::AudioBuffer<float> x (channels, block), y (channels, block);
    double largest = 0.0;
    for (juce::int64 at = 0; at < length; at += block)
    {
        const int n = (int) std::min<juce::int64> (block, length - at);
        x.clear();
        y.clear();
        ra->read (&x, 0, n, at, true, true);
        rb->read (&y, 0, n, at, true, true);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
                largest = std::max (largest, (double) std::abs (x.getSample (ch, i) - y.getSample (ch, i)));
    }
    return largest;
}

void BM_MixStems (benchmark::State& state)
{
    auto stems = stemsDir.findChildFiles (juce::File::findFiles, false, "*.wav");
    stems.sort();
    if (stems.isEmpty())
    {
        state.SkipWithError ("no stems: give --stems=DIR with WAV files in it");
        return;
    }

    daw::Engine engine ("MixStemsBench");
    auto plugins = std::make_shared<daw::PluginManager>();
    plugins->initialise();
    engine.setPluginManager (plugins);
    daw::Edit edit (daw::Edit::Options { engine, daw::createEmptyEdit (engine), {} });

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    double rate = 0.0, longest = 0.0;
    for (const auto& f : stems)
    {
        std::unique_ptr<juce::AudioFormatReader> r (formats.createReaderFor (f));
        if (r == nullptr || r->sampleRate <= 0)
        {
            state.SkipWithError (("unreadable stem: " + f.getFullPathName()).toRawUTF8());
            return;
        }
        if (rate == 0.0)
            rate = r->sampleRate;
        const double seconds = (double) r->lengthInSamples / r->sampleRate;
        longest = std::max (longest, seconds);
        auto t = edit.insertNewAudioTrack (daw::TrackInsertPoint::getEndOfTracks (edit), nullptr, true);
        t->insertWaveClip (f.getFileNameWithoutExtension(), f,
                           { daw::TimeRange (daw::TimePosition(), daw::TimeDuration::fromSeconds (seconds)), {} });
        daw::getVolumePlugin (*t)->setVolumeDb (faderDb);
        daw::getVolumePlugin (*t)->setPan (0.0f);
    }

    daw::Renderer::Parameters p (edit);
    p.destFile = outFile;
    p.time = daw::TimeRange (daw::TimePosition(), daw::TimeDuration::fromSeconds (longest));
    p.bitDepth = 32;
    p.sampleRateForAudio = rate;
    p.blockSizeForAudio = 512;
    p.numWorkers = workers;

    for (auto _ : state)
    {
        p.destFile.deleteFile();
        const auto start = std::chrono::steady_clock::now();
        std::cout << "setup_seconds " << std::chrono::duration<double> (start - programStart).count() << "\n";
        const double cpuStart = cpuSeconds();
        const auto result = daw::EditRenderer::renderBlocking (p);
        const double took = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        const double cpu = cpuSeconds() - cpuStart;
        if (! result.succeeded)
        {
            state.SkipWithError (result.error.toRawUTF8());
            return;
        }
        state.SetIterationTime (took);
        state.counters["tracks"] = stems.size();
        state.counters["x_realtime"] = longest / took;
        std::cout << "render_seconds " << took << "\n";
        std::cout << "cpu_seconds " << cpu << "\n";
    }

    if (compareFile != juce::File())
    {
        const double d = largestDifference (outFile, compareFile);
        if (d < 0.0)
            std::cout << "null_peak_db unreadable\n";
        else
            std::cout << "null_peak_db " << juce::Decibels::gainToDecibels (d, -200.0) << "\n";
    }
}
} // namespace

static juce::File argFile (const juce::String& option)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (option.fromFirstOccurrenceOf ("=", false, false));
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    // Our own options first; the rest are Google Benchmark's.
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i)
    {
        const juce::String a (argv[i]);
        if (a.startsWith ("--stems="))
            stemsDir = argFile (a);
        else if (a.startsWith ("--out="))
            outFile = argFile (a);
        else if (a.startsWith ("--fader-db="))
            faderDb = a.fromFirstOccurrenceOf ("=", false, false).getFloatValue();
        else if (a.startsWith ("--workers="))
            workers = a.fromFirstOccurrenceOf ("=", false, false).getIntValue();
        else if (a.startsWith ("--compare="))
            compareFile = argFile (a);
        else
            rest.push_back (argv[i]);
    }
    if (outFile == juce::File())
        outFile = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("korimbale-mix-stems.wav");

    int n = (int) rest.size();
    benchmark::RegisterBenchmark ("BM_MixStems", BM_MixStems)->Unit (benchmark::kSecond)->Iterations (1)->UseManualTime();
    benchmark::Initialize (&n, rest.data());
    if (benchmark::ReportUnrecognizedArguments (n, rest.data()))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
