// links: korimbale_engine_core bench_juce_main
//
// Cost of the engine's own effect processors: one stereo 128-frame block at
// 48 kHz of noise through each, with settings that keep every part busy (the
// stutter gating an eighth-note pattern, the ring modulator at 1 kHz, the
// compressor's three bands compressing, both distortions shaping). Reports
// the time per block as a share of the block's duration ("realtime_share").
#include "core/BuiltInProcessors.h"

#include <benchmark/benchmark.h>

#include <random>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 128;

void setNative (juce::AudioProcessor& p, const juce::String& id, float v)
{
    for (auto* param : p.getParameters())
        if (auto* r = dynamic_cast<juce::RangedAudioParameter*> (param); r != nullptr && r->getParameterID() == id)
            r->setValueNotifyingHost (r->convertTo0to1 (v));
}

template <typename Processor>
void runBlocks (benchmark::State& state, std::initializer_list<std::pair<const char*, float>> settings)
{
    Processor p;
    for (const auto& [id, v] : settings)
        setNative (p, id, v);
    p.prepareToPlay (rate, block);
    juce::AudioBuffer<float> noise (2, block), work (2, block);
    std::mt19937 gen (5);
    std::uniform_real_distribution<float> d (-0.5f, 0.5f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < block; ++i)
            noise.setSample (c, i, d (gen));
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        work.makeCopyOf (noise, true);
        p.processBlock (work, midi);
        benchmark::DoNotOptimize (work.getReadPointer (0));
        benchmark::ClobberMemory();
    }
    state.counters["realtime_share"] = benchmark::Counter ((double) state.iterations() * block / rate,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void Stutter (benchmark::State& s)
{
    runBlocks<zorvi::Zorvi_StutterAudioProcessor> (s, { { "PATTERN", 5.0f }, { "NOTEVAL", 4.0f } });
}
void RingModulator (benchmark::State& s)
{
    runBlocks<zorvi::RingModulationAudioProcessor> (s, { { "depth", 1.0f }, { "carrierfrequency", 1000.0f } });
}
void ThreeBandCompressor (benchmark::State& s)
{
    runBlocks<zorvi::SimpleMBCompAudioProcessor> (
        s, { { "Threshold Low Band", -30.0f }, { "Threshold Mid Band", -30.0f }, { "Threshold High Band", -30.0f } });
}
void Distortion (benchmark::State& s) { runBlocks<zorvi::Zorvi_DistortionAudioProcessor> (s, { { "drive", 8.0f } }); }
void ChowDistortion (benchmark::State& s) { runBlocks<zorvi::ChowAudioProcessor> (s, {}); }
} // namespace

BENCHMARK (Stutter);
BENCHMARK (RingModulator);
BENCHMARK (ThreeBandCompressor);
BENCHMARK (Distortion);
BENCHMARK (ChowDistortion);
