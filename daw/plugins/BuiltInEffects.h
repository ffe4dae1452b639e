#pragma once

#include "daw/plugins/ChorusDsp.h"
#include "daw/plugins/CutoffFilterDsp.h"
#include "daw/plugins/FeedbackDelayDsp.h"
#include "daw/plugins/GrainPitchShifter.h"
#include "daw/plugins/PhaserDsp.h"
#include "daw/plugins/Plugin.h"

#include <atomic>

namespace daw
{

/**
    The engine's own effects: chorus, phaser, delay, low/high-pass filter and
    pitch shifter.

    Their settings are properties of their PLUGIN element (so sessions keep
    them and undo reaches them). Settings that are plain CachedValues are
    mirrored into atomics on the message thread whenever the element
    changes; the audio thread reads only those atomics and the parameters'
    current values, and holds every value it reads inside the range its DSP
    accepts, without writing anything back. Processing works on the first
    two channels of a buffer (mono or stereo); reset() may be called from
    any thread and takes effect at the start of the next block.
*/

//==============================================================================
/** A stereo chorus: two delay lines swept by slow sines. "depthMs" (ms of
    sweep above an 8 ms base, 3), "speedHz" (1), "width" (0..1: the right
    sine lags by width x half a cycle, 0.5), "mixProportion" (wet share, 0.5). */
class ChorusPlugin : public Plugin
{
public:
    static constexpr const char* xmlTypeName = "chorus";

    explicit ChorusPlugin (const PluginCreationInfo&);
    ~ChorusPlugin() override;

    static juce::ValueTree create();

    juce::String getName() const override { return "Chorus"; }
    juce::String getPluginType() override { return xmlTypeName; }
    juce::String getShortName (int) override { return "Chorus"; }

    void initialise (const PluginInitialisationInfo&) override;
    void deinitialise() override {}
    void reset() override;
    void applyToBuffer (const PluginRenderContext&) override;

    juce::CachedValue<float> depthMs, speedHz, width, mixProportion;

protected:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;

private:
    void mirrorSettings();
    effects::ChorusDsp::Settings readSettings() const noexcept;

    std::atomic<float> depthNow { 3.0f }, speedNow { 1.0f }, widthNow { 0.5f }, mixNow { 0.5f };
    std::atomic<bool> resetPending { false };
    bool prepared = false;
    effects::ChorusDsp dsp;
};

//==============================================================================
/** A six-stage phaser. "depth" (sweep depth; stored values outside 0..1 act
    as the nearest end, default 5), "rate" (Hz, 0.4), "feedback" (-1..1,
    held within +-0.9 by the DSP, 0.7). */
class PhaserPlugin : public Plugin
{
public:
    static constexpr const char* xmlTypeName = "phaser";

    explicit PhaserPlugin (const PluginCreationInfo&);
    ~PhaserPlugin() override;

    static juce::ValueTree create();

    juce::String getName() const override { return "Phaser"; }
    juce::String getPluginType() override { return xmlTypeName; }
    juce::String getShortName (int) override { return "Phaser"; }

    void initialise (const PluginInitialisationInfo&) override;
    void deinitialise() override {}
    void reset() override;
    void applyToBuffer (const PluginRenderContext&) override;

    juce::CachedValue<float> depth, rate, feedbackGain;

protected:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;

private:
    void mirrorSettings();
    effects::PhaserDsp::Settings readSettings() const noexcept;

    std::atomic<float> depthNow { 1.0f }, rateNow { 0.4f }, feedbackNow { 0.7f };
    std::atomic<bool> resetPending { false };
    bool prepared = false;
    effects::PhaserDsp dsp;
};

//==============================================================================
/** A stereo feedback delay. "length" (ms, 150; read as 1..2000), parameter
    "feedback" (dB, -30..0, -6) and parameter "mix proportion" (wet share,
    0..1, 0.3). A new length is reached by a 30 ms crossfade. */
class DelayPlugin : public Plugin
{
public:
    static constexpr const char* xmlTypeName = "delay";
    /** The longest delay the line holds; longer stored lengths act as this. */
    static constexpr int maxLengthMs = 2000;

    explicit DelayPlugin (const PluginCreationInfo&);
    ~DelayPlugin() override;

    static juce::ValueTree create();

    juce::String getName() const override { return "Delay"; }
    juce::String getPluginType() override { return xmlTypeName; }
    juce::String getShortName (int) override { return "Delay"; }

    void initialise (const PluginInitialisationInfo&) override;
    void deinitialise() override {}
    void reset() override;
    void applyToBuffer (const PluginRenderContext&) override;

    juce::CachedValue<int> lengthMs;
    AutomatableParameter::Ptr feedbackDb, mixProportion;

protected:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;

private:
    void mirrorSettings();
    effects::FeedbackDelayDsp::Settings readSettings() const noexcept;

    juce::CachedValue<float> feedbackValue, mixValue;
    std::atomic<int> lengthNow { 150 };
    std::atomic<bool> resetPending { false };
    bool prepared = false;
    effects::FeedbackDelayDsp dsp;
};

//==============================================================================
/** A 12 dB/octave filter: low-pass, or high-pass when "mode" is exactly
    "highpass". Parameter "frequency" (Hz, 10..22000, 4000; held below
    Nyquist by the DSP). */
class LowPassPlugin : public Plugin
{
public:
    static constexpr const char* xmlTypeName = "lowpass";

    explicit LowPassPlugin (const PluginCreationInfo&);
    ~LowPassPlugin() override;

    static juce::ValueTree create();

    juce::String getName() const override { return "Low/High-Pass Filter"; }
    juce::String getPluginType() override { return xmlTypeName; }
    juce::String getShortName (int) override { return "HP/LP"; }

    void initialise (const PluginInitialisationInfo&) override;
    void deinitialise() override {}
    void reset() override;
    void applyToBuffer (const PluginRenderContext&) override;

    juce::CachedValue<juce::String> mode;
    AutomatableParameter::Ptr frequency;

    /** True unless the mode is exactly "highpass". */
    bool isLowPass() const;

protected:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;

private:
    void mirrorSettings();
    float readFrequency() const noexcept;

    juce::CachedValue<float> frequencyValue;
    std::atomic<bool> highPassNow { false };
    std::atomic<bool> resetPending { false };
    bool prepared = false;
    effects::CutoffFilterDsp dsp;
};

//==============================================================================
/** Shifts the pitch by parameter "semitones up" (-24..24, 0) and keeps the
    timing; the output is delayed by getLatencySeconds(). At 0 semitones the
    audio passes unchanged apart from that delay. */
class PitchShiftPlugin : public Plugin
{
public:
    static constexpr const char* xmlTypeName = "pitchShifter";

    explicit PitchShiftPlugin (const PluginCreationInfo&);
    ~PitchShiftPlugin() override;

    static juce::ValueTree create();

    juce::String getName() const override { return "Pitch Shifter"; }
    // Paths name it by this ("vocals/Pitch/semitones").
    juce::String getShortName (int) override { return "Pitch"; }
    juce::String getPluginType() override { return xmlTypeName; }

    void initialise (const PluginInitialisationInfo&) override;
    void deinitialise() override {}
    void reset() override;
    void applyToBuffer (const PluginRenderContext&) override;
    double getLatencySeconds() override;

    AutomatableParameter::Ptr semitones;

private:
    juce::CachedValue<float> semitonesValue;
    std::atomic<bool> resetPending { false };
    bool prepared = false;
    effects::GrainPitchShifter dsp;
};

} // namespace daw
