#pragma once

#include "gui/components/PadGrid.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

class DravoProcessor;

// The selected pad's sample with a playhead.
class SampleWaveformDisplay : public juce::Component
{
public:
    ~SampleWaveformDisplay() override = default;

    void setBuffer (const juce::AudioBuffer<float>*);
    const juce::AudioBuffer<float>* getBuffer() const noexcept { return buffer; }
    void setPlayheadPosition (float);
    float getPlayheadPosition() const noexcept { return playheadPosition; }
    void paint (juce::Graphics&) override;

private:
    const juce::AudioBuffer<float>* buffer = nullptr;
    float playheadPosition = -1.0f;
};

// The drum machine's page: the pad grid, and beside it the selected pad's
// name, sample and volume, pan and pitch knobs.
//
// The sample store keeps its decoded buffers for its whole life, so the view's
// pointer stays valid across re-prepares; the panel still refetches it once
// the store reports its samples loaded (a window opened before the first
// prepare). A pad's delayed note-off goes through a safe pointer: when the
// panel has gone by then, its destructor has already sent the note-off.
class DrumPanel : public juce::Component
{
public:
    explicit DrumPanel (DravoProcessor&);
    ~DrumPanel() override;

    void updatePadActivity();
    void onPadSelected (int pad);
    void rebindPadControls();
    void updateWaveform();
    void triggerPad (int pad, float velocity);

    int getSelectedPad() const noexcept { return selectedPad; }
    PadGrid& getPadGrid() noexcept { return padGrid; }
    SampleWaveformDisplay& getWaveformDisplay() noexcept { return waveformDisplay; }
    juce::Slider& getVolKnob() noexcept { return volKnob; }
    juce::Slider& getPanKnob() noexcept { return panKnob; }
    juce::Slider& getPitchKnob() noexcept { return pitchKnob; }
    juce::String getPadName() const { return padNameLabel.getText(); }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void setupSlider (juce::Slider&, const juce::String& name);
    void sendNoteOff (int pad);

    DravoProcessor& processor;
    PadGrid padGrid;
    SampleWaveformDisplay waveformDisplay;
    juce::Slider volKnob, panKnob, pitchKnob;
    juce::Label volLabel { {}, "VOL" }, panLabel { {}, "PAN" }, pitchLabel { {}, "PITCH" };
    juce::Label padNameLabel { {}, "Pad 1" };
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> volAttachment, panAttachment, pitchAttachment;
    int selectedPad = 0;
    int lastKit = -1;
    bool samplesWereLoaded = false;
    std::array<int, 16> pendingNoteOffs {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DrumPanel)
};
