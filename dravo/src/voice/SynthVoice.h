#pragma once

#include "dsp/ADSREnvelope.h"
#include "dsp/LFO.h"
#include "dsp/MultiModeFilter.h"
#include "dsp/Oscillator.h"
#include "voice/Waveshaper.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

// The one sound of the synth engine: every note, every channel.
class SynthSound : public juce::SynthesiserSound
{
public:
    bool appliesToNote (int) override { return true; }
    bool appliesToChannel (int) override { return true; }
};

// One synth voice: two banks of eight unison oscillators, sub and noise,
// shaper and filter on the mid signal, two envelopes, two LFOs and glide.
// Audio thread only; allocates nothing.
class SynthVoice : public juce::SynthesiserVoice
{
public:
    // The "synth_osc_mode" values.
    enum OscMode : int
    {
        Mix = 0,
        Ring = 1,
        AM = 2,
        FM = 3
    };

    static constexpr int maxUnison = 8;

    SynthVoice();

    bool canPlaySound (juce::SynthesiserSound*) override;
    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*, int currentPitchWheelPosition) override;
    void stopNote (float velocity, bool allowTailOff) override;
    void pitchWheelMoved (int) override {}
    void controllerMoved (int, int) override {}
    void renderNextBlock (juce::AudioBuffer<float>&, int startSample, int numSamples) override;
    using juce::SynthesiserVoice::renderNextBlock;

    void prepare (double sampleRate);

    void updateParams (Oscillator::Waveform osc1Wave, Oscillator::Waveform osc2Wave,
                       float osc1Level, float osc2Level, float osc2Detune, float oscMix, int oscMode,
                       MultiModeFilter::Mode filterMode, float cutoff, float resonance, float filterEnvAmount,
                       float filterDrive, Waveshaper::Type shaperType, float shaperDrive,
                       ADSREnvelope::Parameters ampEnv, ADSREnvelope::Parameters filterEnv,
                       float lfo1Rate, LFO::Shape lfo1Shape, float lfo1Depth, LFO::Destination lfo1Dest,
                       float lfo2Rate, LFO::Shape lfo2Shape, float lfo2Depth, LFO::Destination lfo2Dest,
                       int unisonCount, float unisonDetune, float unisonSpread,
                       float subLevel, int subOctave, float noiseLevel,
                       bool glideOn, float glideTimeMs, bool legato,
                       int osc1Table, float osc1Position, int osc2Table, float osc2Position);

    void setLastNoteFrequency (float hz) noexcept { lastNoteFrequency = hz; }

    // What only changes with the modulation (the pitch ratios, the filter's
    // coefficient, the unison pan gains) is computed exactly at both ends of
    // each stretch of this many samples and stepped linearly in between, so
    // the power functions and the tangent run twice per stretch rather than
    // on every sample of every voice. 1 computes them on every sample.
    static constexpr int defaultControlInterval = 32;
    static constexpr int maxControlInterval = 64;
    void setControlInterval (int samples) noexcept;

    // For tests and the engine.
    float getCurrentFrequency() const noexcept { return currentFrequency; }
    float getTargetFrequency() const noexcept { return targetFrequency; }
    const Oscillator& getOsc1 (int copy) const noexcept { return osc1[static_cast<size_t> (copy)]; }
    const Oscillator& getOsc2 (int copy) const noexcept { return osc2[static_cast<size_t> (copy)]; }

private:
    // The per-sample values of one stretch that the envelopes, the LFOs and
    // the glide produce before any audio is computed.
    struct ControlFrame
    {
        float frequency, modPitch, modCutoff, modAmp, modPosition, modDetune, modSpread, filterEnvelope, ampEnvelope;
    };

    // Renders `count` samples of one stretch, or fewer when the note ends in
    // it; answers whether the note goes on.
    bool renderStretch (float* outL, float* outR, int count, float unisonGain) noexcept;
    float cutoffFor (const ControlFrame&) const noexcept;
    void tuneBanks (float frequency, float pitchRatio, float ratio2) noexcept;
    void updateUnisonTables() noexcept;
    void panGains (float spread, std::array<float, 8>& left, std::array<float, 8>& right) const noexcept;

    std::array<Oscillator, maxUnison> osc1, osc2;
    int unisonCount = 1;
    float unisonDetune = 20.0f;
    float unisonSpread = 0.5f;
    Oscillator sub;
    float subLevel = 0.0f;
    int subOctave = 0;
    juce::Random noise;
    float noiseLevel = 0.0f;
    ADSREnvelope ampEnvelope, filterEnvelope;
    MultiModeFilter filter;
    LFO lfo1, lfo2;
    Waveshaper shaper;
    int oscMode = Mix;
    float targetFrequency = 440.0f;
    float currentFrequency = 440.0f;
    float lastNoteFrequency = 0.0f;
    bool glideOn = false;
    float glideTime = 200.0f;
    bool legato = false;
    float glideCoefficient = 1.0f;
    double sampleRate = 44100.0;
    float velocity = 0.0f;
    float osc1Level = 1.0f, osc2Level = 0.0f, oscMix = 0.5f;
    float baseCutoff = 5000.0f, filterEnvAmount = 0.0f;
    int lfo1Destination = 1, lfo2Destination = 1;
    float osc2Detune = 0.0f;
    float osc1Position = 0.0f, osc2Position = 0.0f;

    int controlInterval = defaultControlInterval;
    std::array<ControlFrame, maxControlInterval> frames {};

    // Derived once per block from the unison settings.
    std::array<float, maxUnison> unisonFactors {};
    std::array<float, maxUnison> basePanLeft {}, basePanRight {};
};
