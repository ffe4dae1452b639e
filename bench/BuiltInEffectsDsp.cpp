// links: daw
//
// Cost of the built-in effects' kernels: one stereo 512-frame block at
// 48 kHz of noise through each, with settings that keep every part of it
// busy (a sweeping chorus and phaser, a delay with feedback, a filter
// gliding between two cutoffs, the pitch shifter up a fifth). Reports the
// time per block as a share of the block's duration ("realtime_share").
#include "daw/plugins/ChorusDsp.h"
#include "daw/plugins/CutoffFilterDsp.h"
#include "daw/plugins/FeedbackDelayDsp.h"
#include "daw/plugins/GrainPitchShifter.h"
#include "daw/plugins/PhaserDsp.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

struct Noise
{
    Noise() : left (block),
              right (block)
    {
        std::mt19937 gen (5);
        std::uniform_real_distribution<float> d (-0.5f, 0.5f);
        for (int i = 0; i < block; ++i)
        {
            left[(size_t) i] = d (gen);
            right[(size_t) i] = d (gen);
        }
    }
    void refill (std::vector<float>& l, std::vector<float>& r) const
    {
        l = left;
        r = right;
    }
    std::vector<float> left, right;
};

template <typename Fn>
void runBlocks (benchmark::State& state, Fn&& process)
{
    static const Noise noise;
    std::vector<float> l (block), r (block);
    float* ch[2] = { l.data(), r.data() };
    for (auto _ : state)
    {
        noise.refill (l, r);
        process (ch);
        benchmark::DoNotOptimize (l.data());
        benchmark::ClobberMemory();
    }
    state.counters["realtime_share"] = benchmark::Counter ((double) state.iterations() * block / rate,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void Chorus (benchmark::State& state)
{
    daw::effects::ChorusDsp dsp;
    dsp.prepare (rate);
    daw::effects::ChorusDsp::Settings s { 10.0f, 2.0f, 1.0f, 0.5f };
    dsp.reset (s);
    runBlocks (state, [&] (float* const* ch) { dsp.process (ch, 2, block, s); });
}

void Phaser (benchmark::State& state)
{
    daw::effects::PhaserDsp dsp;
    dsp.prepare (rate);
    daw::effects::PhaserDsp::Settings s { 1.0f, 2.0f, 0.7f };
    dsp.reset (s);
    runBlocks (state, [&] (float* const* ch) { dsp.process (ch, 2, block, s); });
}

void Delay (benchmark::State& state)
{
    daw::effects::FeedbackDelayDsp dsp;
    dsp.prepare (rate, (int) (2.0 * rate));
    daw::effects::FeedbackDelayDsp::Settings s { 7200, 0.5f, 0.3f };
    dsp.reset (s);
    runBlocks (state, [&] (float* const* ch) { dsp.process (ch, 2, block, s); });
}

void Filter (benchmark::State& state)
{
    daw::effects::CutoffFilterDsp dsp;
    dsp.prepare (rate);
    dsp.reset (500.0f, false);
    bool high = false;
    runBlocks (state, [&] (float* const* ch) {
        high = ! high;
        dsp.process (ch, 2, block, high ? 8000.0f : 500.0f, false);
    });
}

void PitchShift (benchmark::State& state)
{
    daw::effects::GrainPitchShifter dsp;
    dsp.prepare (rate);
    const double ratio = std::pow (2.0, (double) state.range (0) / 12.0);
    runBlocks (state, [&] (float* const* ch) { dsp.process (ch, 2, block, ratio); });
}
} // namespace

BENCHMARK (Chorus);
BENCHMARK (Phaser);
BENCHMARK (Delay);
BENCHMARK (Filter);
BENCHMARK (PitchShift)->Arg (0)->Arg (7)->Arg (-12)->Arg (24);
BENCHMARK_MAIN();
