// links: korimbale_app_engine korimbale_bridge korimbale_engine bench_juce_main
// The assistant's song from a loop (the pop structure: ten sections, the loop
// pasted into nine, clips switched off for contrast) over 16 MIDI tracks with
// 4 clips each in the loop, on the null device, through the executor, the
// edit view model and the real bridge, its pauses included. The goal: under
// 3 s, and no step of the executor on the message thread over 16 ms (counter
// "longest_step_ms").
#include "EngineBindings.h"
#include "ViewModels/ActionExecutor.h"
#include "ViewModels/EditViewModel.h"
#include "support/MessageLoopTiming.h"
#include "testing/NullDeviceOptions.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
using namespace korimbale;
using bench::pumpUntil;
using bench::TimingScheduler;

void BM_SongFromALoopOverSixteenTracks (benchmark::State& state)
{
    const auto folder = juce::File::createTempFile ("assistant-arrangement-bench");
    folder.createDirectory();
    {
        auto options = zorvi::nullDeviceEngineOptions (folder);
        ZorviEngineManager manager (EngineEntryPoints::withBindings ([options] { return zorvi::bridge::makeEngineBindings (options); }));
        EditViewModel edit;
        edit.isGridMode = false;
        edit.setEngineManager (manager);
        TimingScheduler scheduler;
        ActionExecutor executor (&manager, nullptr, &edit, ActionExecutor::Services { scheduler, Analytics::shared() });
        const char* names[] = { "Drums", "Bass", "Vocals", "Keys" };
        std::size_t failures = 0;
        for (auto _ : state)
        {
            state.PauseTiming();
            manager.newSession();
            if (auto engine = manager.getEngineInstance())
                engine->setBpm (120.0f);
            for (int i = 0; i < 16; ++i)
                manager.newMidiTrack();
            pumpUntil ([&] { return edit.tracks->size() == 16; }, 20000);
            for (std::size_t i = 0; i < 16; ++i)
            {
                const auto id = std::to_string (edit.tracks.get()[i].engineTrackId);
                if (auto engine = manager.getEngineInstance())
                    engine->setTrackName (id, std::string (names[i % 4]) + " " + std::to_string (i + 1));
                for (int k = 0; k < 4; ++k)
                    manager.addMidiClipToTrack (id, 2.0 * k, R"({"notes":[{"pitch":60,"startTime":0.0,"velocity":100,"length":0.5}]})", 2.0);
            }
            manager.refreshTimeline();
            pumpUntil ([&] { return edit.clips->size() == 64; }, 20000);
            SessionContext context;
            context.tracks = edit.tracks.get();
            context.allClips = edit.clips.get();
            const std::vector<AIAction> actions { { AIAction::ActionType::arrangementOperation,
                                                    json::Json { { "operation", "build_arrangement_from_loop" }, { "genre", "pop" } }, 1.0 } };
            state.ResumeTiming();

            scheduler.longestMs = 0.0;
            bool done = false;
            const auto began = std::chrono::steady_clock::now();
            executor.executeActions (actions, context)
                .start (
                    [&] (std::vector<ActionResult> results) {
                        for (const auto& r : results)
                            failures += r.success ? 0 : 1;
                        done = true;
                    },
                    [&] (std::exception_ptr) { done = true; });
            const auto firstStepMs = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - began).count();
            scheduler.longestMs = std::max (scheduler.longestMs, firstStepMs);
            pumpUntil ([&] { return done; }, 60000);
            state.counters["longest_step_ms"] = scheduler.longestMs;
        }
        state.counters["failed_actions"] = (double) failures;
    }
    folder.deleteRecursively();
}
BENCHMARK (BM_SongFromALoopOverSixteenTracks)->Unit (benchmark::kMillisecond)->Iterations (2);
} // namespace
