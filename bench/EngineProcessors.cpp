// links: korimbale_engine_core bench_juce_main
//
// Cost of the engine's own effect processors: one stereo 128-frame block at
// 48 kHz of noise through each, with settings that keep every part busy (the
// stutter gating an eighth-note pattern, the ring modulator at 1 kHz, the
// compressor's three bands compressing, both distortions shaping), and of the
// set of nine effects on an Edit's master (the equalisers' bands cutting and
// boosting, the chorus and phaser sweeping, the delay feeding back, the gate
// and limiter working). The engine's own processors are measured twice: alone,
// and as a track runs them, inside their plug-in wrapper (which hands the
// mirrored parameters over each block); the spectrum probe and the wrapper
// without a processor are measured as plug-ins too. Reports the time per block as a share of the
// block's duration ("realtime_share").
#include "core/BuiltInProcessors.h"
#include "core/EffectSetPlugins.h"
#include "core/ProcessorWrapper.h"
#include "core/SpectrumProbe.h"

#include "daw/engine/Engine.h"
#include "daw/model/Edit.h"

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

/** One of the set of nine, on its own Edit, every block a little further on
    the timeline (the tempo-synced ones follow it). */
template <typename Plugin>
void runPlugin (benchmark::State& state, std::initializer_list<std::pair<const char*, float>> settings)
{
    daw::Engine engine ("EngineProcessorsBench");
    daw::Edit edit (daw::Edit::Options { engine, daw::createEmptyEdit (engine), {} });
    juce::ValueTree element ("PLUGIN");
    element.setProperty ("type", Plugin::xmlTypeName, nullptr);
    daw::Plugin::Ptr p = new Plugin (daw::PluginCreationInfo { edit, element, true });
    for (const auto& [id, v] : settings)
        p->getAutomatableParameterByID (id)->setParameter (v, juce::dontSendNotification);
    p->baseClassInitialise ({ rate, block, {} });
    juce::AudioBuffer<float> noise (2, block), work (2, block);
    std::mt19937 gen (5);
    std::uniform_real_distribution<float> d (-0.5f, 0.5f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < block; ++i)
            noise.setSample (c, i, d (gen));
    double t = 0.0;
    for (auto _ : state)
    {
        work.makeCopyOf (noise, true);
        daw::PluginRenderContext rc;
        rc.destBuffer = &work;
        rc.bufferNumSamples = block;
        rc.isPlaying = true;
        rc.editTime = { daw::TimePosition::fromSeconds (t), daw::TimePosition::fromSeconds (t + block / rate) };
        t += block / rate;
        p->applyToBufferWithAutomation (rc);
        benchmark::DoNotOptimize (work.getReadPointer (0));
        benchmark::ClobberMemory();
    }
    state.counters["realtime_share"] = benchmark::Counter ((double) state.iterations() * block / rate,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    p->baseClassDeinitialise();
}

using namespace zorvi::plugins;
void Gate (benchmark::State& s) { runPlugin<GatePlugin> (s, { { "threshold", -12.0f } }); }
void Limiter (benchmark::State& s) { runPlugin<LimiterPlugin> (s, { { "gain", 12.0f } }); }
void DJEQ (benchmark::State& s) { runPlugin<DJEQPlugin> (s, { { "bass", 0.9f }, { "treble", 0.5f } }); }
void DJFilter (benchmark::State& s) { runPlugin<DJFilterPlugin> (s, { { "freq", -0.5f }, { "mix", 0.7f } }); }
void Equaliser3Band (benchmark::State& s) { runPlugin<Equaliser3BandPlugin> (s, { { "gain1", 6.0f }, { "gain2", -6.0f }, { "gain3", 3.0f } }); }
void Equaliser8Band (benchmark::State& s) { runPlugin<Equaliser8BandPlugin> (s, { { "gain2lm", 6.0f }, { "gain3lm", -6.0f } }); }
void ChorusEffect (benchmark::State& s) { runPlugin<ChorusEffectPlugin> (s, { { "rateSyncOff", 2.0f } }); }
void Phaser (benchmark::State& s) { runPlugin<PhaserEffectPlugin> (s, { { "stages", 12.0f }, { "mix", 0.5f } }); }
void StereoDelay (benchmark::State& s) { runPlugin<StereoDelayPlugin> (s, { { "feedbackL", 50.0f }, { "mix", 0.5f } }); }
void StutterPlugin (benchmark::State& s) { runPlugin<zorvi::ZorviStutterWrapperPlugin> (s, { { "PATTERN", 5.0f }, { "NOTEVAL", 4.0f } }); }
void RingModulationPlugin (benchmark::State& s)
{
    runPlugin<zorvi::RingModulationWrapperPlugin> (s, { { "depth", 1.0f }, { "carrierfrequency", 1000.0f } });
}
void ThreeBandCompressorPlugin (benchmark::State& s)
{
    runPlugin<zorvi::SimpleMBCompWrapperPlugin> (
        s, { { "Threshold Low Band", -30.0f }, { "Threshold Mid Band", -30.0f }, { "Threshold High Band", -30.0f } });
}
void DistortionPlugin (benchmark::State& s) { runPlugin<zorvi::ZorviDistortionWrapperPlugin> (s, { { "drive", 8.0f } }); }
void ChowDistortionPlugin (benchmark::State& s) { runPlugin<zorvi::ChowDistortionWrapperPlugin> (s, {}); }
void EmptyWrapperPlugin (benchmark::State& s) { runPlugin<zorvi::JUCEAudioProcessorWrapper> (s, {}); }
void SpectrumProbe (benchmark::State& s) { runPlugin<zorvi::SpectrumProbePlugin> (s, {}); }
} // namespace

BENCHMARK (Gate);
BENCHMARK (Limiter);
BENCHMARK (DJEQ);
BENCHMARK (DJFilter);
BENCHMARK (Equaliser3Band);
BENCHMARK (Equaliser8Band);
BENCHMARK (ChorusEffect);
BENCHMARK (Phaser);
BENCHMARK (StereoDelay);
BENCHMARK (Stutter);
BENCHMARK (RingModulator);
BENCHMARK (ThreeBandCompressor);
BENCHMARK (Distortion);
BENCHMARK (ChowDistortion);
BENCHMARK (StutterPlugin);
BENCHMARK (RingModulationPlugin);
BENCHMARK (ThreeBandCompressorPlugin);
BENCHMARK (DistortionPlugin);
BENCHMARK (ChowDistortionPlugin);
BENCHMARK (EmptyWrapperPlugin);
BENCHMARK (SpectrumProbe);
