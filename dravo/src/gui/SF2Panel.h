#pragma once

#include "gui/components/SpectrumAnalyzer.h"

#include <juce_audio_processors/juce_audio_processors.h>

class DravoProcessor;

// The SoundFont sampler's page: the program's General MIDI family and name,
// the volume and reverb knobs, and the output spectrum.
class SF2Panel : public juce::Component,
                 private juce::Timer
{
public:
    explicit SF2Panel (DravoProcessor&);
    ~SF2Panel() override;

    void updateInstrumentDisplay();
    static juce::String getCategoryForProgram (int program);
    // The name shown for a program of a bank: the SoundFont's own name of that
    // bank's preset (a variation bank has names of its own), else bank 0's.
    juce::String nameForProgram (int program, int bank) const;

    juce::String getCategoryText() const { return categoryLabel.getText(); }
    juce::String getNameText() const { return nameLabel.getText(); }
    juce::Slider& getVolumeKnob() noexcept { return volumeKnob; }
    juce::Slider& getReverbKnob() noexcept { return reverbKnob; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

private:
    void setupSlider (juce::Slider&, const juce::String& name);
    int readInt (const juce::String& id) const;

    DravoProcessor& processor;
    juce::Label categoryLabel, nameLabel;
    juce::Slider volumeKnob, reverbKnob;
    juce::Label volumeCaption { {}, "VOLUME" }, reverbCaption { {}, "REVERB" };
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> volumeAttachment, reverbAttachment;
    SpectrumAnalyzer spectrumAnalyzer;
    int lastShownProgram = -1;
    int lastShownBank = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SF2Panel)
};
