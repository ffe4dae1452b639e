// links: korimbale_app_core bench_juce_main
//
// What the auto-mix costs to listen. The capture's share of the audio
// thread for a 128-frame block at 48 kHz (goal: under 1 % of the block's
// 2.67 ms, that is under 26.7 us), and the worker's conversion of a batch
// of such blocks to 16 kHz beside it (not on the audio thread; the batch
// includes one wake-up of the worker). Both in wall time, as "budget_percent". The listen report of a full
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
    // The time taken over the blocks' own length, in percent.
    state.counters["budget_percent"] = benchmark::Counter ((double) state.iterations() * blockSeconds / 100.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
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
    state.counters["budget_percent"] = benchmark::Counter ((double) state.iterations() * blocksPerBatch * blockSeconds / 100.0,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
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

BENCHMARK (AudioThreadPerBlock)->UseRealTime();
BENCHMARK (WorkerConversionPerBlock)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (ListenReportOfFourSeconds)->Unit (benchmark::kMillisecond)->UseRealTime();
