#pragma once
// The engine's own editors for the edit engine's built-in plug-ins, on the
// shared kit of core/EditorKit.h. Each keeps a reference to its plug-in and
// watches it: once the plug-in announces its deletion the editor detaches
// every attachment and freezes its displays, so a window still showing it
// never reaches the plug-in again.
#include "core/EditorKit.h"

#include "daw/plugins/BuiltInEffects.h"
#include "daw/plugins/DynamicsAndEqPlugins.h"

#include <memory>

namespace zorvi::editors
{
class PhaserEditor final : public BuiltInEditor
{
public:
    explicit PhaserEditor (daw::PhaserPlugin&);
    void resized() override;

    SciFiKnob depth { "Depth", {}, 0.0, 1.0, 0.01 }, rate { "Rate", " Hz", 0.0, 10.0, 0.01 }, feedback { "Feedback", {}, -1.0, 1.0, 0.01 };

private:
    void detachAll() override;
    CachedValueAttachment<float> depthAttachment, rateAttachment, feedbackAttachment;
};

/** The two chorus LFOs, easing towards the plug-in's settings. */
class ChorusLfoDisplay final : public juce::Component, private juce::Timer
{
public:
    explicit ChorusLfoDisplay (daw::ChorusPlugin&);
    ~ChorusLfoDisplay() override;
    void paint (juce::Graphics&) override;
    void freeze()
    {
        alive = false;
        stopTimer();
    }
    /** One 30 Hz step (the timer's). */
    void timerCallback() override;

    float smoothedDepth = 0, smoothedSpeed = 0, smoothedWidth = 0, smoothedMix = 1;
    double phase = 0;

private:
    daw::ChorusPlugin& plugin;
    bool alive = true;
};

class ChorusEditor final : public BuiltInEditor
{
public:
    explicit ChorusEditor (daw::ChorusPlugin&);
    void resized() override;

    ChorusLfoDisplay display;
    SciFiKnob depth { "Depth", " ms", 0.0, 20.0, 0.1 }, speed { "Speed", " Hz", 0.0, 10.0, 0.01 }, width { "Width", {}, 0.0, 1.0, 0.01 },
        mix { "Mix", {}, 0.0, 1.0, 0.01 };

private:
    void detachAll() override;
    CachedValueAttachment<float> depthAttachment, speedAttachment, widthAttachment, mixAttachment;
};

class LowPassEditor final : public BuiltInEditor
{
public:
    explicit LowPassEditor (daw::LowPassPlugin&);
    void paint (juce::Graphics&) override;
    void resized() override;

    SciFiToggle highPass { "High-Pass" };
    SciFiKnob frequency { "Frequency", " Hz", 10.0, 22000.0, 1.0 };

private:
    void detachAll() override;
    daw::LowPassPlugin& lowPass;
    AutoParamAttachment frequencyAttachment;
    CachedStringToggleAttachment modeAttachment;
};

class PitchShiftEditor final : public BuiltInEditor
{
public:
    explicit PitchShiftEditor (daw::PitchShiftPlugin&);
    void resized() override;

    SciFiKnob semitones { "Semitones", " st", -24.0, 24.0, 0.01 };

private:
    void detachAll() override;
    AutoParamAttachment semitonesAttachment;
};

/** The compressor's static curve with its operating point. */
class CompressorCurve final : public juce::Component, private juce::Timer
{
public:
    explicit CompressorCurve (daw::CompressorPlugin&);
    ~CompressorCurve() override;
    void paint (juce::Graphics&) override;
    void freeze()
    {
        alive = false;
        stopTimer();
    }
    void timerCallback() override;

    float lastThreshold = 0, lastRatio = 0, smoothedReduction = 0;

private:
    daw::CompressorPlugin& plugin;
    bool alive = true;
};

class GainReductionMeter final : public juce::Component, private juce::Timer
{
public:
    explicit GainReductionMeter (daw::CompressorPlugin&);
    ~GainReductionMeter() override;
    void paint (juce::Graphics&) override;
    void freeze()
    {
        alive = false;
        stopTimer();
    }
    void timerCallback() override;

    float smoothedReduction = 0;

private:
    daw::CompressorPlugin& plugin;
    bool alive = true;
};

class CompressorEditor final : public BuiltInEditor
{
public:
    explicit CompressorEditor (daw::CompressorPlugin&);
    void resized() override;

    static juce::String thresholdText (double linear);
    static juce::String ratioText (double slope);

    CompressorCurve curve;
    GainReductionMeter meter;
    SciFiKnob threshold { "Threshold", {}, 0.01, 1.0, 0.001 }, ratio { "Ratio", {}, 0.0, 0.95, 0.01 },
        attack { "Attack", " ms", 0.3, 200.0, 0.1 }, release { "Release", " ms", 10.0, 300.0, 0.1 },
        output { "Output", " dB", -10.0, 24.0, 0.1 }, sidechainGain { "SC Gain", " dB", -24.0, 24.0, 0.1 };
    SciFiToggle sidechainTrigger { "SC Trigger" };

private:
    void detachAll() override;
    juce::CachedValue<bool> sidechainTriggerValue;
    AutoParamAttachment thresholdAttachment, ratioAttachment, attackAttachment, releaseAttachment, outputAttachment, sidechainAttachment;
    CachedBoolAttachment sidechainTriggerAttachment;
};

/** Which of the engine's own editors a plug-in has: null for a plug-in
    without one (the caller falls back to a generic editor). The editor has
    set its own size. Message thread. */
struct BuiltInPluginEditorFactory
{
    static std::unique_ptr<juce::Component> createEditorFor (daw::Plugin&);
};
} // namespace zorvi::editors
