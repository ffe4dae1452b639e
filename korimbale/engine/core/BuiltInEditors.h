#pragma once
// The engine's own editors for the edit engine's built-in plug-ins, on the
// shared kit of core/EditorKit.h. Each keeps a reference to its plug-in and
// watches it: once the plug-in announces its deletion the editor detaches
// every attachment and freezes its displays, so a window still showing it
// never reaches the plug-in again.
#include "core/EditorKit.h"
#include "core/SessionAudio.h"
#include "core/SpectrumProbe.h"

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

/** The four-band equaliser: the response of each band and of all four over
    a live spectrum of the equaliser's output, band handles dragged for
    frequency and gain (Shift: a quarter of the speed), the wheel for Q, and
    the selected band's knobs. The spectrum comes from a capture the editor
    owns and hands to the equaliser as its output tap: opening the editor
    changes nothing in the Edit. */
class EqualiserEditor final : public BuiltInEditor, private juce::Timer
{
public:
    explicit EqualiserEditor (daw::EqualiserPlugin&);
    ~EqualiserEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    juce::Rectangle<float> getPlotArea() const noexcept;
    juce::Point<float> getBandPosition (int band) const;
    int hitTestBand (juce::Point<float>) const;
    double computeCombinedDB (double frequency) const;
    int getSelectedBand() const noexcept { return selectedBand; }
    SciFiKnob& knob (int band, int which) { return *knobs[(size_t) (band * 3 + which)]; }
    SpectrumCapture& getCapture() noexcept { return capture; }

    SciFiToggle phaseToggle { "Phase Invert" };

private:
    void timerCallback() override;
    void detachAll() override;
    void selectBand (int);
    void setBandFromPosition (int band, juce::Point<float>);
    double rate() const;
    std::array<double, 4> bandValues (int band) const;
    static double bandDb (const juce::IIRCoefficients&, double frequency, double rate);
    juce::IIRCoefficients coefficientsFor (int band, double rate) const;
    void paintSpectrum (juce::Graphics&, juce::Rectangle<float> plot);
    void paintResponseCurve (juce::Graphics&, juce::Rectangle<float> plot);

    daw::EqualiserPlugin& eq;
    int selectedBand = 1, draggingBand = -1, hoverBand = -1;
    juce::Point<float> mouseDownPosition, dragStartHandle;
    SpectrumCapture capture;
    std::array<std::unique_ptr<SciFiKnob>, 12> knobs;
    std::array<SciFiLookAndFeel, 4> bandLookAndFeels;
    std::vector<std::unique_ptr<AutoParamAttachment>> attachments;
    std::unique_ptr<CachedBoolAttachment> phaseAttachment;
    std::vector<float> smoothedSpectrum = std::vector<float> (1024, -90.0f);
    juce::Rectangle<float> analyserArea;
    bool tapped = false;
};

/** Which of the engine's own editors a plug-in has: null for a plug-in
    without one (the caller falls back to a generic editor). The editor has
    set its own size. The sampler's takes the files dropped on it in through
    the door in `soundDoor` (core/SessionAudio.h). Message thread. */
struct BuiltInPluginEditorFactory
{
    static std::unique_ptr<juce::Component> createEditorFor (daw::Plugin&, std::shared_ptr<const SoundDoorSlot> soundDoor = {});
};
} // namespace zorvi::editors
