// links: korimbale_app_engine korimbale_bridge korimbale_engine PkgConfig::BENCH_FFMPEG bench_juce_main
// A 10-minute stereo MP3 dropped below the lanes, through the edit view
// model and the real bridge on the null device: the copy into the session
// runs off the message thread, the new track and its clip on it. The goal:
// no step on the message thread over 16 ms (counter "longest_step_ms"; the
// drop's own call counts as a step). "import_ms" is the whole import, from
// the drop to the clip on its lane.
#include "EngineBindings.h"
#include "ViewModels/EditViewModel.h"
#include "../korimbale/app/tests/support/EncodedAudio.h" // the tests' own encoder
#include "support/MessageLoopTiming.h"
#include "testing/NullDeviceOptions.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <optional>

namespace
{
using namespace korimbale;
using bench::pumpUntil;
using bench::TimingScheduler;

void BM_DropATenMinuteMp3 (benchmark::State& state)
{
    const auto folder = juce::File::createTempFile ("import-bench");
    folder.createDirectory();
    const auto mp3 = folder.getChildFile ("Long Take.mp3");
    if (const auto error = test::encodeSine (mp3, "mp3", "libmp3lame", 44100, 2, 600.0); ! error.empty())
    {
        state.SkipWithError (error.c_str());
        return;
    }
    {
        auto options = zorvi::nullDeviceEngineOptions (folder.getChildFile ("engine"));
        ZorviEngineManager manager (EngineEntryPoints::withBindings ([options] { return zorvi::bridge::makeEngineBindings (options); }));
        TimingScheduler scheduler;
        EditViewModel edit (EditViewModel::Services { scheduler });
        edit.setEngineManager (manager);
        std::size_t failures = 0;
        for (auto _ : state)
        {
            state.PauseTiming();
            manager.newSession();
            edit.timelineContent().setSessionURL (folder.getChildFile ("Sessions/Song.dravoedit"));
            folder.getChildFile ("Sessions").deleteRecursively();
            pumpUntil ([&] { return edit.tracks->empty(); }, 20000);
            state.ResumeTiming();

            scheduler.longestMs = 0.0;
            std::optional<bool> placed;
            const auto began = std::chrono::steady_clock::now();
            edit.handleDroppedFiles ({ mp3 }, 0.0, std::nullopt, [&placed] (bool p) { placed = p; });
            const auto dropMs = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - began).count();
            // Every message the thread handles meanwhile is timed, the
            // engine's and the facade's as well as the view model's.
            double longestMessageMs = 0.0;
            const auto end = juce::Time::getMillisecondCounter() + 120000u;
            while (! (placed.has_value() && ! edit.clips->empty()) && juce::Time::getMillisecondCounter() < end)
            {
                const auto t0 = std::chrono::steady_clock::now();
                const bool handled = juce::dispatchNextMessageOnSystemQueue (true);
                longestMessageMs = std::max (longestMessageMs, std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - t0).count());
                if (! handled)
                    juce::Thread::sleep (1);
            }
            state.counters["import_ms"] = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - began).count();
            state.counters["longest_step_ms"] = std::max ({ scheduler.longestMs, dropMs, longestMessageMs });
            failures += placed.value_or (false) && edit.clips->size() == 1 ? 0 : 1;
        }
        state.counters["failed_imports"] = (double) failures;
    }
    folder.deleteRecursively();
}
BENCHMARK (BM_DropATenMinuteMp3)->Unit (benchmark::kMillisecond)->Iterations (2)->UseRealTime();
} // namespace
