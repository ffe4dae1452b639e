// links: korimbale_app_core korimbale_bridge_fake bench_juce_main
//
// The assistant's music context of a session of 100 tracks x 20 clips, on the
// fake bridge in virtual time:
//  - a build without analysis and without plug-in information (goal: under
//    10 ms), counting the longest turn of the main queue it takes;
//  - the summary and the system prompt of that snapshot (goal: under 5 ms).

#include "Engine/EngineEntryPoints.h"
#include "Engine/ZorviEngineManager.h"
#include "Utils/Reactive/ManualScheduler.h"
#include "ViewModels/MusicContextBuilder.h"
#include "testing/FakeZorviEngineBindings.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
using namespace korimbale;

// Makes a synthetic session and measures how the context builder and its text output cope with it.
// Session wires a real manager to fake bindings and a manually driven queue; nothing posted to
// that queue runs until runAll() is called, so both the constructor and build() must drain it
// before their results can be used. The first benchmark times whole builds, the second times the
// text made from one finished build. The track and clip counts set here are what the first
// benchmark checks its result against.
SessionContext largeSession (int trackCount, int clipsPerTrack)
{
    SessionContext c;
    for (int t = 0; t < trackCount; ++t)
    {
        c.tracks.emplace_back (t, "Track " + std::to_string (t + 1), t % 2 == 0 ? TrackType::audio : TrackType::midi, 0.8f, 0.0f, 0.5f, 0.5f, false,
                               false, false, std::nullopt, 2, 100 + t);
        for (int k = 0; k < clipsPerTrack; ++k)
        {
            // Clips start every 6 s and last 4 s, so clip k = 5 covers 30 to 34 s and the last, k
            // = 19, covers 114 to 118 s.
            const float start = (float) k * 6.0f;
            c.allClips.emplace_back ("c" + std::to_string (t) + "_" + std::to_string (k), t, "Clip " + std::to_string (k + 1), start, 4.0f, start + 4.0f,
                                     std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, false, 0.0, 0.0, 0, 0,
                                     std::nullopt, std::nullopt, k == 0);
        }
    }
    c.selectedClips = { c.allClips.front() };
    c.selectedTrackIndices = { 0, 3 };
    c.cursorTrackIndex = 3;
    // Falls inside clip k = 5 of the cursor's track, not in a gap between clips.
    c.cursorPosition = 33.3;
    return c;
}

struct SilentAnalytics final : Analytics
{
    void track (const std::string&, const json::OrderedJson&) override {}
};

/** Runs each turn of the manual queue and keeps the longest. */
struct TimedQueue
{
    ManualScheduler queue;
    double longestTurnMs = 0.0;

    void runAll()
    {
        // Work that a turn posts is picked up by a later pass; the loop ends at the first pass
        // that finds nothing to run, and that empty pass is not counted.
        for (;;)
        {
            const auto start = std::chrono::steady_clock::now();
            const int ran = queue.runPending();
            const auto ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
            if (ran == 0)
                return;
            // A pass may run several turns, and each then counts with the mean of the pass: 4
            // turns in 8 ms enter as 2 ms.
            longestTurnMs = std::max (longestTurnMs, ms / ran);
        }
    }
};

struct Session
{
    TimedQueue timed;
    std::shared_ptr<zorvi::bridge::testing::FakeZorviEngineBindings> fake = std::make_shared<zorvi::bridge::testing::FakeZorviEngineBindings>();
    NotificationCenter centre;
    InMemorySettingsStore store;
    EnvUserDefaults settings { store, "bench.example" };
    SilentAnalytics analytics;
    juce::File folder = juce::File::createTempFile ("korimbale-bench");
    RootedPlatformPaths paths { folder };
    // Declared after the queue, centre, settings, analytics and paths it is given, so it is
    // destroyed before them.
    std::unique_ptr<ZorviEngineManager> manager;
    SessionContext context = largeSession (100, 20);

    Session()
    {
        // Set before the manager exists, so that the fake already answers with this tempo during
        // the start-up turns run below.
        fake->on.getBpm = zorvi::bridge::testing::returns (124.0f);
        manager = std::make_unique<ZorviEngineManager> (EngineEntryPoints::withBindings ([this] { return fake; }),
                                                        ZorviEngineManager::Services { timed.queue, timed.queue, centre, settings, analytics, paths, [] { return true; } });
        timed.runAll();
    }
    ~Session() { folder.deleteRecursively(); }

    // Starts the build and drains the queue before returning. The callback writes to the local
    // variable out, and the builder is a local too, so runAll() must finish while both are alive.
    // The result stays empty if the callback gives no context.
    std::optional<MusicContext> build()
    {
        const MusicContextBuilder builder (manager.get(), nullptr, {}, std::string ("Bench"));
        std::optional<MusicContext> out;
        builder.buildContext (context, true, false, assistant::StepContext::on (timed.queue)).start ([&] (std::optional<MusicContext> c) { out = std::move (c); });
        timed.runAll();
        return out;
    }
};

void BM_BuildWithoutAnalysisOrPlugins (benchmark::State& state)
{
    Session s;
    for (auto _ : state)
    {
        auto context = s.build();
        benchmark::DoNotOptimize (context);
        // 100 tracks with 20 clips each give 2000; another count means that the time belongs to a
        // different amount of work.
        if (! context || context->allClips.size() != 2000)
            state.SkipWithError ("the build did not give 2000 clips");
    }
    state.counters["longest_turn_ms"] = s.timed.longestTurnMs;
}
BENCHMARK (BM_BuildWithoutAnalysisOrPlugins)->Unit (benchmark::kMillisecond);

void BM_SummaryAndSystemPrompt (benchmark::State& state)
{
    Session s;
    const auto context = s.build();
    // Detaches any installed logger, so lines logged in the loop do not reach it; JUCE then sends
    // them to its default debug output.
    juce::Logger::setCurrentLogger (nullptr);
    std::size_t bytes = 0;
    for (auto _ : state)
    {
        const auto summary = context->contextSummary();
        const auto prompt = context->systemPrompt();
        // Using both sizes keeps the two strings from being optimised away; the counter shows the
        // last iteration's total.
        bytes = summary.size() + prompt.size();
        benchmark::DoNotOptimize (bytes);
    }
    state.counters["bytes"] = (double) bytes;
}
BENCHMARK (BM_SummaryAndSystemPrompt)->Unit (benchmark::kMillisecond);
} // namespace
