// links: daw
//
// Loading and saving a large Edit: 400 audio tracks with 50 wave clips each
// (with fades, gains and the default plug-ins). Prints the time of each
// operation and the peak memory of the process.

#include "daw/model/Edit.h"
#include "daw/engine/Engine.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <sys/resource.h>

#include <cstdio>

namespace
{

// Builds one session in memory, turns it into XML once and feeds that text to three benchmarks.
// The engine and the XML live in function statics made on first use, so the first benchmark to run
// pays for both before its timed loop starts, and the later ones share them. main() runs the
// registered benchmarks under a JUCE initialiser and reads the memory peak last, so the figure
// covers the building of the XML as well as every benchmark that ran.
constexpr int numTracks = 400;
constexpr int clipsPerTrack = 50;

daw::Engine& getEngine()
{
    static daw::Engine engine ("ModelLoadSave");
    return engine;
}

const juce::String& getLargeEditXml()
{
    static const juce::String xml = [] {
        auto& engine = getEngine();
        daw::Edit edit (daw::Edit::Options { engine, daw::createEmptyEdit (engine), {}, daw::Edit::EditRole::forExamining });

        for (int t = 0; t < numTracks; ++t)
        {
            auto track = edit.insertNewAudioTrack (daw::TrackInsertPoint::getEndOfTracks (edit), nullptr, true);
            track->setName ("Track " + juce::String (t + 1));
            track->setTags ({ "audio" });

            for (int c = 0; c < clipsPerTrack; ++c)
            {
                // Clips start every 4 s and last 3.5 s, which leaves a gap of 0.5 s between
                // neighbours: clip 1 runs from 4 to 7.5 s and clip 49, the last, from 196 to 199.5
                // s.
                const daw::ClipPosition pos { daw::TimeRange (daw::TimePosition::fromSeconds (c * 4.0),
                                                              daw::TimeDuration::fromSeconds (3.5)),
                                              daw::TimeDuration::fromSeconds (0.25) };
                // The file name depends on c alone, so all 400 tracks name the same 50 paths.
                auto clip = track->insertWaveClip ("take " + juce::String (c), juce::File ("/audio/take_" + juce::String (c) + ".wav"), pos);
                clip->setFadeIn (daw::TimeDuration::fromSeconds (0.1));
                clip->setFadeOut (daw::TimeDuration::fromSeconds (0.2));
                clip->setGainDB (-3.0f);
            }
        }
        return edit.toXmlString();
    }();
    return xml;
}

// The Edit goes out of scope at the end of each iteration while the clock runs, so the time
// includes destroying it.
void BM_LoadEdit (benchmark::State& state)
{
    const auto& xml = getLargeEditXml();
    for (auto _ : state)
    {
        juce::String error;
        auto edit = daw::createEditFromXml (getEngine(), xml, error);
        if (edit == nullptr)
            state.SkipWithError (error.toRawUTF8());
        benchmark::DoNotOptimize (edit.get());
    }
    state.counters["clips"] = numTracks * clipsPerTrack;
    state.counters["MB_xml"] = (double) xml.getNumBytesAsUTF8() / (1024.0 * 1024.0);
}

// Each iteration writes the same loaded Edit to the same temporary file, so MB_file, read after
// the loop, is the size left by the last write.
void BM_SaveEdit (benchmark::State& state)
{
    juce::String error;
    auto edit = daw::createEditFromXml (getEngine(), getLargeEditXml(), error);
    juce::TemporaryFile file (".dravoedit");

    for (auto _ : state)
    {
        if (! daw::EditFileOperations (*edit).writeToFile (file.getFile()))
            state.SkipWithError ("save failed");
    }
    state.counters["MB_file"] = (double) file.getFile().getSize() / (1024.0 * 1024.0);
}

void BM_LoadFromFile (benchmark::State& state)
{
    juce::String error;
    auto edit = daw::createEditFromXml (getEngine(), getLargeEditXml(), error);
    juce::TemporaryFile file (".dravoedit");
    daw::EditFileOperations (*edit).writeToFile (file.getFile());
    // Frees the source Edit before the timed loop; from here on the file alone carries the
    // session.
    edit.reset();

    for (auto _ : state)
    {
        auto loaded = daw::loadEditFromFile (getEngine(), file.getFile());
        benchmark::DoNotOptimize (loaded.get());
    }
}

BENCHMARK (BM_LoadEdit)->Unit (benchmark::kMillisecond)->Iterations (5);
BENCHMARK (BM_LoadFromFile)->Unit (benchmark::kMillisecond)->Iterations (5);
BENCHMARK (BM_SaveEdit)->Unit (benchmark::kMillisecond)->Iterations (5);

} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in kilobytes, so one division by 1024 yields MB.
    std::printf ("Peak memory (ru_maxrss): %.1f MB\n", (double) usage.ru_maxrss / 1024.0);
    return 0;
}
