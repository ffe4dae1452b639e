// links: korimbale_app_core bench_juce_main
//
// What the auto-mix costs to listen. The capture's share of the audio
// thread for a 128-frame block at 48 kHz (goal: under 1 % of the block's
// 2.67 ms, that is under 26.7 us), and the worker's conversion of that block
// to 16 kHz beside it (not on the audio thread). The listen report of a full
// 4 s window (goal: under 50 ms).
#include "Assistant/ListenAnalysis.h"
#include "Assistant/MasterOutputCapture.h"

#include <benchmark/benchmark.h>

#include <cmath>

using namespace korimbale;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockFrames = 128;
constexpr double blockSeconds = blockFrames / rate;

std::vector<float> sineBlock (int frames, double hz, int offset)
{
    std::vector<float> b ((std::size_t) frames);
    for (int i = 0; i < frames; ++i)
        b[(std::size_t) i] = (float) (0.5 * std::sin (2.0 * 3.14159265358979 * hz * (offset + i) / rate));
    return b;
}

/** The audio thread's part: the closure the engine calls. */
void AudioThreadPerBlock (benchmark::State& state)
{
    MasterOutputCapture capture;
    capture.setTaking (true);
    const auto callback = capture.audioCallback();
    const auto left = sineBlock (blockFrames, 1000.0, 0), right = left;
    long n = 0;
    for (auto _ : state)
    {
        callback (left.data(), right.data(), blockFrames, rate);
        // A device's pace: the worker empties the FIFO every second of audio.
        if (++n % 375 == 0)
        {
            state.PauseTiming();
            capture.flush();
            state.ResumeTiming();
        }
    }
    state.counters["budget_fraction"] = benchmark::Counter ((double) state.iterations() * blockSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

/** The worker's part per block: resampled to 16 kHz and kept. */
void WorkerConversionPerBlock (benchmark::State& state)
{
    MasterOutputCapture capture;
    capture.setTaking (true);
    const int blocksPerBatch = 1000;
    std::vector<std::vector<float>> blocks;
    for (int b = 0; b < blocksPerBatch; ++b)
        blocks.push_back (sineBlock (blockFrames, 1000.0, b * blockFrames));
    for (auto _ : state)
    {
        for (const auto& b : blocks)
            capture.pushBlock (b.data(), b.data(), blockFrames, rate);
        capture.flush();
    }
    state.SetItemsProcessed (state.iterations() * blocksPerBatch);
    state.counters["per_block_us"] = benchmark::Counter ((double) state.iterations() * blocksPerBatch * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void ListenReportOfFourSeconds (benchmark::State& state)
{
    std::vector<std::int16_t> window (64000);
    for (std::size_t i = 0; i < window.size(); ++i)
        window[i] = (std::int16_t) (12000.0 * std::sin (2.0 * 3.14159265358979 * 440.0 * (double) i / 16000.0)
                                    + 4000.0 * std::sin (2.0 * 3.14159265358979 * 5500.0 * (double) i / 16000.0));
    for (auto _ : state)
        benchmark::DoNotOptimize (listen::computeListenAudioFeatures (window, 16000.0));
}
} // namespace

BENCHMARK (AudioThreadPerBlock);
BENCHMARK (WorkerConversionPerBlock)->Unit (benchmark::kMillisecond);
BENCHMARK (ListenReportOfFourSeconds)->Unit (benchmark::kMillisecond);
