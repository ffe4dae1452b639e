// links: korimbale_app_engine korimbale_bridge korimbale_engine bench_juce_main
//
// A full music-context build (clip and song analysis, plug-in information)
// on the real engine's null device: 4 audio tracks with 8 s of generated
// chords and 4 MIDI tracks with a figure and a reverb each. The build runs on
// the message thread in pieces; the counter "longest_step_ms" is the longest
// piece (goal: under 16 ms, one frame); the time is the whole build, most of
// it waiting for the analysis threads.

#include "EngineBindings.h"
#include "Engine/EngineEntryPoints.h"
#include "Engine/ZorviEngineManager.h"
#include "ViewModels/EditViewModel.h"
#include "ViewModels/MusicContextBuilder.h"
#include "support/MessageLoopTiming.h"
#include "testing/NullDeviceOptions.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

namespace
{
using namespace korimbale;
using Steady = std::chrono::steady_clock;

// Sets up a complete session on a real engine, then times context builds while pumping the message
// loop by hand. Setup alternates between engine calls and short pumps, because the view model
// learns of new tracks through messages, and each following step needs the newest track's id. Each
// build is started on the message thread and then waited for by dispatching messages until its
// callback fires. Two measurements come out: the elapsed time of a whole build, and the longest
// single piece, gathered by the queue and by one measurement around the start.
double msSince (Steady::time_point start) { return std::chrono::duration<double, std::milli> (Steady::now() - start).count(); }

struct SilentAnalytics final : Analytics
{
    void track (const std::string&, const json::OrderedJson&) override {}
};

// Writes a major triad on the given MIDI note, the same in both channels. Note 69 is 440 Hz and 12
// notes make an octave, so root 57 gives 220 Hz, with 61 and 64 at about 277 and 330 Hz. Three
// sines of 0.1 stay within 0.3, well clear of clipping.
bool writeChords (const juce::File& file, int root)
{
    const double rate = 44100.0;
    juce::AudioBuffer<float> buffer (2, (int) (8.0 * rate));
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        double v = 0.0;
        for (int n : { root, root + 4, root + 7 })
            v += 0.1 * std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * std::pow (2.0, (n - 69) / 12.0) * i / rate);
        buffer.setSample (0, i, (float) v);
        buffer.setSample (1, i, (float) v);
    }
    // A JUCE FileOutputStream appends to a file that exists, so an old one has to go first.
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), rate, 2, 16, {}, 0));
    return writer != nullptr && writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

void BM_FullBuildOnTheEngine (benchmark::State& state)
{
    const auto folder = juce::File::createTempFile ("korimbale-context-bench");
    // The inner block below ends the lives of the manager, view model and bridge before the folder
    // they work in is deleted.
    folder.createDirectory();
    {
        NotificationCenter centre;
        InMemorySettingsStore store;
        EnvUserDefaults settings { store, "bench.example" };
        SilentAnalytics analytics;
        RootedPlatformPaths paths { folder.getChildFile ("user") };
        const auto options = zorvi::nullDeviceEngineOptions (folder.getChildFile ("engine"));
        ZorviEngineManager manager (EngineEntryPoints::withBindings ([options] { return zorvi::bridge::makeEngineBindings (options); }),
                                    ZorviEngineManager::Services { Scheduler::shared(), korimbale::Clock::shared(), centre, settings, analytics, paths, {} });
        MidiDataManager midi (Scheduler::shared());
        midi.setEngineManager (manager);
        EditViewModel vm (EditViewModel::Services { Scheduler::shared(), korimbale::Clock::shared(), centre, settings, analytics, midi, {}, [] { return 7u; } });
        manager.newSession();
        vm.setEngineManager (manager);
        auto bridge = manager.getEngineInstance();

        const auto audio = folder.getChildFile ("audio");
        audio.createDirectory();
        for (int t = 0; t < 4; ++t)
        {
            const auto name = "Chords " + std::to_string (t + 1) + ".wav";
            writeChords (audio.getChildFile (name), 57 + t * 2);
            manager.newAudioTrack();
            // Gives the new track time to reach vm.tracks; without it, back() could still be the
            // previous track, or the list could be empty for the first one.
            bench::pumpFor (100);
            bridge->loadAudioToTrack (std::to_string (vm.tracks->back().engineTrackId), name, audio.getFullPathName().toStdString(), 0.0);
        }
        for (int t = 0; t < 4; ++t)
        {
            manager.newMidiTrack();
            bench::pumpFor (100);
            const auto id = std::to_string (vm.tracks->back().engineTrackId);
            // Three notes of 0.5 follow one another from 0, so the figure ends at 1.5, inside the
            // clip's 4.0.
            manager.addMidiClipToTrack (id, 0.0, R"({"notes":[{"pitch":60,"startTime":0,"velocity":100,"length":0.5},{"pitch":64,"startTime":0.5,"velocity":100,"length":0.5},{"pitch":67,"startTime":1,"velocity":100,"length":0.5}]})", 4.0);
            bridge->addPluginToTrack (id, "Reverb");
        }
        vm.refreshTimeline();
        // Lets the refreshed timeline arrive before the session takes its tracks from the view
        // model.
        bench::pumpFor (300);

        SessionContext session;
        session.tracks = vm.tracks.get();
        const MusicContextBuilder builder (&manager, nullptr, vm.weakReference(), std::string ("Bench"));
        // Lives outside the loop, so longestMs is the maximum over all iterations.
        bench::TimingScheduler queue;
        std::size_t clips = 0;
        for (auto _ : state)
        {
            const auto start = Steady::now();
            // The outer optional tells whether the callback has run, the inner one whether it
            // brought a context. A build that ends without one therefore still ends the wait, and
            // counts 0 clips.
            std::optional<std::optional<MusicContext>> out;
            const auto firstPiece = Steady::now();
            builder.buildContext (session, false, true, assistant::StepContext::on (queue)).start ([&] (std::optional<MusicContext> c) { out = std::move (c); });
            // Whatever start() does before it returns runs outside the queue's own timing, so it
            // is measured here and merged into the same maximum.
            queue.longestMs = std::max (queue.longestMs, msSince (firstPiece));
            // The build's pieces arrive as messages on this thread, so blocking here would stall
            // it. The short sleep when none is pending leaves the processor to the analysis
            // threads.
            while (! out)
                if (! juce::dispatchNextMessageOnSystemQueue (true))
                    juce::Thread::sleep (1);
            clips = *out ? (*out)->allClips.size() : 0;
            // Google Benchmark expects seconds here, so 250 ms is passed as 0.25.
            state.SetIterationTime (msSince (start) / 1000.0);
        }
        state.counters["longest_step_ms"] = queue.longestMs;
        state.counters["clips"] = (double) clips;
    }
    // Runs messages still pending after the teardown before the folder goes.
    bench::pumpFor (200);
    folder.deleteRecursively();
}
// UseManualTime makes the benchmark report the times set in the loop, which include the waiting;
// CPU time of this thread would miss most of it.
BENCHMARK (BM_FullBuildOnTheEngine)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (3);
} // namespace
