// links: korimbale_engine_core bench_juce_main
// The engine's 50 ms timer with every audio track metered and a level
// callback on each: it runs on the message thread while the user works, so
// one tick must take a small share of its 50 ms.
#include "EngineBenchOptions.h"
#include "ZorviEngine.h"

#include "daw/plugins/DefaultPlugins.h"
#include "daw/plugins/PluginCache.h"

#include <benchmark/benchmark.h>

namespace
{
void BM_MeterTimerTick (benchmark::State& state)
{
    const auto folder = juce::File::createTempFile ("engine-meter-bench");
    folder.createDirectory();
    {
        auto o = bench::nullDeviceEngineOptions (folder);
        ZorviEngine engine (o);
        auto& edit = *engine.getEdit();
        const int tracks = (int) state.range (0);
        while (daw::getAudioTracks (edit).size() < tracks)
            edit.insertNewAudioTrack (daw::TrackInsertPoint::getEndOfTracks (edit), nullptr, true);

        int calls = 0;
        for (auto* t : daw::getAudioTracks (edit))
            engine.setTrackLevelMeterCallback (t->itemID.toString().toStdString(),
                                               [&calls] (const std::string&, float, float, float, float) { ++calls; });
        engine.setCurrentTimeCallback ([] (float) {});
        engine.setIsPlayingCallback ([] (bool) {});
        engine.initializeLevelMeterClients();

        juce::AudioBuffer<float> block (2, 128);
        float level = 0.1f;
        for (auto _ : state)
        {
            state.PauseTiming();
            // Every track's meter moves, so every tick reports every track.
            level = level > 0.5f ? 0.1f : level * 1.5f;
            block.clear();
            block.setSample (0, 0, level);
            block.setSample (1, 0, level);
            for (auto* t : daw::getAudioTracks (edit))
                if (auto* lm = daw::getLevelMeterPlugin (*t))
                    lm->measurer.processBuffer (block, 0, 128);
            state.ResumeTiming();
            engine.reportMeters();
        }
        state.counters["reports_per_tick"] = (double) calls / (double) state.iterations();
    }
    folder.deleteRecursively();
}
BENCHMARK (BM_MeterTimerTick)->Arg (16)->Arg (100)->Arg (390)->Unit (benchmark::kMicrosecond);
} // namespace
