// links: dravo_shared PkgConfig::FLUIDSYNTH
//
// Offline rendering speed of the instrument: 60 s of 16-note chords through the
// whole processor, once per engine, reported as a multiple of real time; and
// the same MIDI through FluidSynth alone with the same SoundFont, to see what
// the SoundFont engine adds on top of the library. BM_SoundFontEngineVsFluidSynth
// runs both in alternating rounds and prints the engine's time as a multiple of
// the library's: with the engine's reverb at 0 (the work both do) and at the
// preset's own mix. FluidSynth loads a SoundFont on OpenMP threads that then
// spin for a while; OMP_WAIT_POLICY=passive in the environment keeps them
// from competing with the measured thread on a busy machine.
//
// BM_Synth16Voices* give the synth engine sixteen voices, so every note of the
// chords sounds on a voice of its own. With the modulation's power functions
// and the filter's tangent computed per 32-sample stretch rather than per
// sample (load 25 to 27, median of three interleaved rounds): Supersaw Lead
// 5.8 to 10.9 times real time, FM Bell 8.1 to 15.9, Vorsk Bass (filter
// envelope and LFO) 9.0 to 14.5; with the engine's eight voices Supersaw Lead
// 12.4 to 19.0 and FM Bell 17.4 to 26.7.
//
// On the shared 15-core machine (load about 15), 60 s of Stereo Grand chords:
// FluidSynth alone 0.70 s without its reverb and 0.87 s with it; the engine
// 0.72 s with its reverb at 0 and 0.92 s at the preset's mix, 1.05 times
// FluidSynth with its reverb (1.25 before the room's lines stopped dividing
// to wrap).
#include "DravoProcessor.h"
#include "ParameterIDs.h"
#include "engine/SF2Engine.h"

#include <benchmark/benchmark.h>
#include <fluidsynth.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr double seconds = 60.0;
constexpr int chordEverySamples = 96000;  // a new chord every 2 s
constexpr int chordLengthSamples = 72000; // held 1.5 s

struct Event
{
    int sample;
    int note;
    bool on;
};

// 16-note chords: the pads' notes for drums, a spread voicing otherwise.
std::vector<Event> chords (bool drums)
{
    std::vector<Event> events;
    const int total = int (seconds * sampleRate);
    for (int start = 0; start < total; start += chordEverySamples)
        for (int k = 0; k < 16; ++k)
        {
            const int note = drums ? 36 + k : 41 + 2 * k + (start / chordEverySamples) % 3;
            events.push_back ({ start, note, true });
            events.push_back ({ start + chordLengthSamples, note, false });
        }
    std::stable_sort (events.begin(), events.end(), [] (const Event& a, const Event& b) { return a.sample < b.sample; });
    return events;
}

double renderThroughProcessor (int program, bool drums, std::optional<float> samplerReverb = std::nullopt,
                               int synthVoices = 0)
{
    juce::ScopedJuceInitialiser_GUI juce;
    DravoProcessor processor;
    if (synthVoices > 0)
        processor.getSynthEngine().setNumVoices (synthVoices);
    processor.setPlayConfigDetails (0, 2, sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    processor.setCurrentProgram (program);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    // One silent block applies the preset (and switches the engine) before
    // the clock starts; a reverb mix given here then overrides the preset's.
    processor.processBlock (buffer, midi);
    if (samplerReverb)
        if (auto* p = processor.getAPVTS().getParameter (ParameterIDs::samplerReverb))
            p->setValueNotifyingHost (p->convertTo0to1 (*samplerReverb));

    const auto events = chords (drums);
    size_t next = 0;
    const int total = int (seconds * sampleRate);

    const auto t0 = std::chrono::steady_clock::now();
    for (int pos = 0; pos < total; pos += blockSize)
    {
        midi.clear();
        for (; next < events.size() && events[next].sample < pos + blockSize; ++next)
        {
            const auto& e = events[next];
            midi.addEvent (e.on ? juce::MidiMessage::noteOn (1, e.note, juce::uint8 (100))
                                : juce::MidiMessage::noteOff (1, e.note),
                           e.sample - pos);
        }
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - t0).count();
}

void runEngine (benchmark::State& state, int program, bool drums, int synthVoices = 0)
{
    double elapsed = 0.0;
    for (auto _ : state)
    {
        elapsed = renderThroughProcessor (program, drums, std::nullopt, synthVoices);
        state.SetIterationTime (elapsed);
    }
    state.counters["x_realtime"] = seconds / elapsed;
}

void BM_ProcessorDrums (benchmark::State& state) { runEngine (state, 50, true); }     // Dubstep Riddim A
void BM_ProcessorSampler (benchmark::State& state) { runEngine (state, 100, false); } // Stereo Grand
void BM_ProcessorSynth (benchmark::State& state) { runEngine (state, 9, false); }     // Supersaw Lead
void BM_ProcessorSynthFM (benchmark::State& state) { runEngine (state, 210, false); } // FM Bell
// Every note of the chords on a voice of its own: the synth's cost per voice.
void BM_Synth16Voices (benchmark::State& state) { runEngine (state, 9, false, 16); }       // Supersaw Lead
void BM_Synth16VoicesFM (benchmark::State& state) { runEngine (state, 210, false, 16); }   // FM Bell
void BM_Synth16VoicesSweep (benchmark::State& state) { runEngine (state, 16, false, 16); } // a filter envelope and LFO

// The same chords through FluidSynth alone, its chorus off and its reverb
// off or on, on the same SoundFont's program 0; the seconds the rendering
// took, or nothing without a SoundFont.
std::optional<double> renderFluidSynthAlone (bool reverb = false)
{
    const auto file = SF2Engine::findSoundFontFile();
    if (! file.existsAsFile())
        return std::nullopt;

    fluid_set_log_function (FLUID_PANIC, nullptr, nullptr);
    fluid_set_log_function (FLUID_ERR, nullptr, nullptr);
    fluid_set_log_function (FLUID_WARN, nullptr, nullptr);
    fluid_settings_t* settings = new_fluid_settings();
    fluid_settings_setnum (settings, "synth.sample-rate", sampleRate);
    fluid_settings_setint (settings, "synth.reverb.active", reverb ? 1 : 0);
    fluid_settings_setint (settings, "synth.chorus.active", 0);
    fluid_settings_setint (settings, "synth.cpu-cores", 1);
    fluid_synth_t* synth = new_fluid_synth (settings);
    const int id = fluid_synth_sfload (synth, file.getFullPathName().toRawUTF8(), 1);
    fluid_synth_program_select (synth, 0, id, 0, 0);

    const auto events = chords (false);
    std::vector<float> left (blockSize), right (blockSize);
    size_t next = 0;
    const int total = int (seconds * sampleRate);

    const auto t0 = std::chrono::steady_clock::now();
    for (int pos = 0; pos < total; pos += blockSize)
    {
        // Split at the events, as the SoundFont engine does.
        int done = 0;
        for (; next < events.size() && events[next].sample < pos + blockSize; ++next)
        {
            const auto& e = events[next];
            const int at = e.sample - pos;
            if (at > done)
            {
                fluid_synth_write_float (synth, at - done, left.data(), done, 1, right.data(), done, 1);
                done = at;
            }
            if (e.on)
                fluid_synth_noteon (synth, 0, e.note, 100);
            else
                fluid_synth_noteoff (synth, 0, e.note);
        }
        if (done < blockSize)
            fluid_synth_write_float (synth, blockSize - done, left.data(), done, 1, right.data(), done, 1);
        benchmark::DoNotOptimize (left.data());
    }
    const double elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - t0).count();

    delete_fluid_synth (synth);
    delete_fluid_settings (settings);
    return elapsed;
}

void BM_FluidSynthAlone (benchmark::State& state)
{
    double elapsed = 0.0;
    for (auto _ : state)
    {
        const auto t = renderFluidSynthAlone();
        if (! t)
        {
            state.SkipWithError ("no SoundFont found");
            return;
        }
        elapsed = *t;
        state.SetIterationTime (elapsed);
    }
    state.counters["x_realtime"] = seconds / elapsed;
}

double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// Stereo Grand is program 0 of bank 0, what the FluidSynth-alone run plays.
// Rounds alternate the four runs, so a change in the machine's load falls
// on all of them; each ratio is the median of the rounds' ratios.
void BM_SoundFontEngineVsFluidSynth (benchmark::State& state)
{
    constexpr int rounds = 9;
    constexpr int stereoGrand = 100;
    for (auto _ : state)
    {
        std::vector<double> alone, aloneReverb, dry, preset, dryRatio, presetRatio, reverbRatio;
        for (int r = 0; r < rounds; ++r)
        {
            const auto t = renderFluidSynthAlone();
            const auto withReverb = renderFluidSynthAlone (true);
            if (! t || ! withReverb)
            {
                state.SkipWithError ("no SoundFont found");
                return;
            }
            alone.push_back (*t);
            aloneReverb.push_back (*withReverb);
            dry.push_back (renderThroughProcessor (stereoGrand, false, 0.0f));
            preset.push_back (renderThroughProcessor (stereoGrand, false));
            dryRatio.push_back (dry.back() / alone.back());
            presetRatio.push_back (preset.back() / alone.back());
            reverbRatio.push_back (preset.back() / aloneReverb.back());
        }
        state.SetIterationTime (median (dry));
        state.counters["fluidsynth_ms"] = 1000.0 * median (alone);
        state.counters["fluidsynth_reverb_ms"] = 1000.0 * median (aloneReverb);
        state.counters["engine_reverb_off_ms"] = 1000.0 * median (dry);
        state.counters["engine_preset_ms"] = 1000.0 * median (preset);
        state.counters["ratio_reverb_off"] = median (dryRatio);
        state.counters["ratio_preset_reverb"] = median (presetRatio);
        // Both with their reverbs on: the goal is at most 1.1.
        state.counters["ratio_both_reverb"] = median (reverbRatio);
        state.counters["ratio_reverb_off_min"] = *std::min_element (dryRatio.begin(), dryRatio.end());
        state.counters["ratio_reverb_off_max"] = *std::max_element (dryRatio.begin(), dryRatio.end());
    }
}
} // namespace

BENCHMARK (BM_ProcessorDrums)->UseManualTime()->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ProcessorSampler)->UseManualTime()->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ProcessorSynth)->UseManualTime()->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ProcessorSynthFM)->UseManualTime()->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_Synth16Voices)->UseManualTime()->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_Synth16VoicesFM)->UseManualTime()->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_Synth16VoicesSweep)->UseManualTime()->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_FluidSynthAlone)->UseManualTime()->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SoundFontEngineVsFluidSynth)->UseManualTime()->Iterations (1)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
