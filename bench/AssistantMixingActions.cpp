// links: korimbale_app_engine korimbale_bridge korimbale_engine bench_juce_main
// The assistant's mixing actions over a 50-track session on the null device,
// through the executor, the mixer and the real bridge:
// - 200 volume, pan and mute actions given as actions;
// - one reply of 200 action lines (levels, pans, mutes, solos), read by the
//   reply parser and the table of actions; the whole reply is one undo step
//   (counter "undo_steps" 1: one engine undo brings every track back).
// The goals: each batch under 2 s, and no step of the executor on the message
// thread over 16 ms (counter "longest_step_ms").
#include "Assistant/AIResponseParser.h"
#include "EngineBindings.h"
#include "ViewModels/ActionExecutor.h"
#include "ViewModels/MixerViewModel.h"
#include "support/MessageLoopTiming.h"
#include "testing/NullDeviceOptions.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>

namespace
{
using namespace korimbale;
using bench::pumpUntil;
using bench::TimingScheduler;

/** A new session of 50 audio tracks, shown in the arrangement and the mixer, for `body`. */
void withFiftyTracks (const char* name, const std::function<void (ZorviEngineManager&, EditViewModel&, MixerViewModel&)>& body)
{
    const auto folder = juce::File::createTempFile (name);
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
        bench::pumpFor (200);
        body (manager, edit, mixer);
    }
    folder.deleteRecursively();
}

/** One batch through the executor, timed; the longest step on the message thread goes to the counter. */
void runBatch (benchmark::State& state, ActionExecutor& executor, TimingScheduler& scheduler, const std::vector<AIAction>& actions, std::size_t& failures)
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

void BM_MixingActionsOverFiftyTracks (benchmark::State& state)
{
    withFiftyTracks ("assistant-actions-bench", [&state] (ZorviEngineManager& manager, EditViewModel& edit, MixerViewModel& mixer) {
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
            runBatch (state, executor, scheduler, actions, failures);
        state.counters["failed_actions"] = (double) failures;
    });
}
BENCHMARK (BM_MixingActionsOverFiftyTracks)->Unit (benchmark::kMillisecond)->Iterations (3);

std::string replyOfTwoHundredLines()
{
    std::string reply = "Balancing the mix.\n";
    for (int i = 0; i < 200; ++i)
    {
        const auto track = std::to_string (i % 50 + 1);
        switch (i % 4)
        {
            case 0:
                reply += "ACTION: mixing_operation|set_volume|" + track + "|-" + std::to_string (i % 24) + "\n";
                break;
            case 1:
                reply += "ACTION: mixing_operation|pan_track|" + track + "|30%|" + (i % 8 == 1 ? "left" : "right") + "\n";
                break;
            case 2:
                reply += "ACTION: mixing_operation|mute_track|" + track + "\n";
                break;
            default:
                reply += "ACTION: mixing_operation|solo_track|" + track + "\n";
                break;
        }
    }
    return reply;
}

/** What the mixer shows of every track, to tell the session before from after. */
std::string strips (ZorviEngineBindings& engine, const std::vector<Track>& tracks)
{
    std::string out;
    for (const auto& t : tracks)
    {
        const auto id = std::to_string (t.engineTrackId);
        out += std::to_string (engine.getVolume (id)) + "/" + std::to_string (engine.getPan (id)) + (engine.isMuted (id) ? "m" : "") + (engine.isSoloed (id) ? "s" : "")
               + ";";
    }
    return out;
}

void BM_OneReplyOfTwoHundredActionsIsOneUndoStep (benchmark::State& state)
{
    withFiftyTracks ("assistant-reply-bench", [&state] (ZorviEngineManager& manager, EditViewModel& edit, MixerViewModel& mixer) {
        auto engine = manager.getEngineInstance();
        const auto actions = AIResponseParser::extractActions (replyOfTwoHundredLines());
        TimingScheduler scheduler;
        ActionExecutor executor (&manager, &mixer, &edit, ActionExecutor::Services { scheduler, Analytics::shared() });
        std::size_t failures = 0;
        double undoSteps = 0.0;
        for (auto _ : state)
        {
            const auto before = strips (*engine, edit.tracks.get());
            runBatch (state, executor, scheduler, actions, failures);

            // Outside the timing: how many undos bring the session back.
            state.PauseTiming();
            int steps = 0;
            while (steps < 300 && strips (*engine, edit.tracks.get()) != before && engine->undo())
                ++steps;
            undoSteps = strips (*engine, edit.tracks.get()) == before ? steps : -1.0;
            bench::pumpFor (100);
            state.ResumeTiming();
        }
        state.counters["failed_actions"] = (double) failures;
        state.counters["undo_steps"] = undoSteps;
    });
}
BENCHMARK (BM_OneReplyOfTwoHundredActionsIsOneUndoStep)->Unit (benchmark::kMillisecond)->Iterations (3);
} // namespace
