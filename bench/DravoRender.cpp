// links: dravo_shared PkgConfig::FLUIDSYNTH
//
// Offline rendering speed of the instrument: 60 s of 16-note chords through the
// whole processor, once per engine, reported as a multiple of real time; and
// the same MIDI through FluidSynth alone with the same SoundFont, to see what
// the SoundFont engine adds on top of the library.
#include "DravoProcessor.h"
#include "ParameterIDs.h"
#include "engine/SF2Engine.h"

#include <benchmark/benchmark.h>
#include <fluidsynth.h>

#include <chrono>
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

double renderThroughProcessor (int program, bool drums)
{
    juce::ScopedJuceInitialiser_GUI juce;
    DravoProcessor processor;
    processor.setPlayConfigDetails (0, 2, sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    processor.setCurrentProgram (program);

    const auto events = chords (drums);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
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

void runEngine (benchmark::State& state, int program, bool drums)
{
    double elapsed = 0.0;
    for (auto _ : state)
    {
        elapsed = renderThroughProcessor (program, drums);
        state.SetIterationTime (elapsed);
    }
    state.counters["x_realtime"] = seconds / elapsed;
}

void BM_ProcessorDrums (benchmark::State& state) { runEngine (state, 50, true); }     // Dubstep Riddim A
void BM_ProcessorSampler (benchmark::State& state) { runEngine (state, 100, false); } // Stereo Grand
void BM_ProcessorSynth (benchmark::State& state) { runEngine (state, 9, false); }     // Supersaw Lead
void BM_ProcessorSynthFM (benchmark::State& state) { runEngine (state, 210, false); } // FM Bell

void BM_FluidSynthAlone (benchmark::State& state)
{
    const auto file = SF2Engine::findSoundFontFile();
    if (! file.existsAsFile())
    {
        state.SkipWithError ("no SoundFont found");
        return;
    }

    double elapsed = 0.0;
    for (auto _ : state)
    {
        fluid_set_log_function (FLUID_PANIC, nullptr, nullptr);
        fluid_set_log_function (FLUID_ERR, nullptr, nullptr);
        fluid_set_log_function (FLUID_WARN, nullptr, nullptr);
        fluid_settings_t* settings = new_fluid_settings();
        fluid_settings_setnum (settings, "synth.sample-rate", sampleRate);
        fluid_settings_setint (settings, "synth.reverb.active", 0);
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
        elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime (elapsed);

        delete_fluid_synth (synth);
        delete_fluid_settings (settings);
    }
    state.counters["x_realtime"] = seconds / elapsed;
}
} // namespace

BENCHMARK (BM_ProcessorDrums)->UseManualTime()->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ProcessorSampler)->UseManualTime()->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ProcessorSynth)->UseManualTime()->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ProcessorSynthFM)->UseManualTime()->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_FluidSynthAlone)->UseManualTime()->Iterations (1)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
