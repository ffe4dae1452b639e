// links: korimbale_app_engine korimbale_bridge korimbale_engine bench_juce_main
// 200 volume, pan and mute actions of the assistant over a 50-track session
// on the null device, through the executor, the mixer and the real bridge.
// The goal: the batch under 2 s, and no step of the executor on the message
// thread over 16 ms (counter "longest_step_ms").
#include "EngineBindings.h"
#include "ViewModels/ActionExecutor.h"
#include "ViewModels/MixerViewModel.h"
#include "support/MessageLoopTiming.h"
#include "testing/NullDeviceOptions.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
using namespace korimbale;
using bench::pumpUntil;
using bench::TimingScheduler;

void BM_MixingActionsOverFiftyTracks (benchmark::State& state)
{
    const auto folder = juce::File::createTempFile ("assistant-actions-bench");
    folder.createDirectory();
    {
        auto options = zorvi::nullDeviceEngineOptions (folder);
        ZorviEngineManager manager (EngineEntryPoints::withBindings ([options] { return zorvi::bridge::makeEngineBindings (options); }));
        manager.newSession();
        EditViewModel edit;
        edit.setEngineManager (manager);
        MixerViewModel::Services services;
        services.meterTimer = nullptr;
        MixerViewModel mixer (nullptr, services);
        mixer.setEngineManager (manager);
        for (int i = 0; i < 50; ++i)
            manager.newAudioTrack();
        pumpUntil ([&] { return edit.tracks->size() == 50 && mixer.tracks->size() == 50; }, 20000);

        std::vector<AIAction> actions;
        for (int i = 0; i < 200; ++i)
        {
            const auto track = std::to_string (i % 50 + 1);
            json::Json p;
            if (i % 3 == 0)
                p = { { "operation", "set_volume" }, { "trackIdentifier", track }, { "volumeValue", -(double) (i % 24) } };
            else if (i % 3 == 1)
                p = { { "operation", "pan_track" }, { "trackIdentifier", track }, { "panDirection", i % 2 == 0 ? "left" : "right" }, { "panAmount", "30%" } };
            else
                p = { { "operation", i % 2 == 0 ? "mute_track" : "unmute_track" }, { "trackIdentifier", track } };
            actions.push_back ({ AIAction::ActionType::mixingOperation, p, 1.0 });
        }

        TimingScheduler scheduler;
        ActionExecutor executor (&manager, &mixer, &edit, ActionExecutor::Services { scheduler, Analytics::shared() });
        std::size_t failures = 0;
        for (auto _ : state)
        {
            scheduler.longestMs = 0.0;
            bool done = false;
            const auto began = std::chrono::steady_clock::now();
            executor.executeActions (actions, std::nullopt)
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
BENCHMARK (BM_MixingActionsOverFiftyTracks)->Unit (benchmark::kMillisecond)->Iterations (3);
} // namespace
