#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

// Five clickable cells, one per oscillator waveform, bound to an integer
// waveform parameter: a click sets it, any change of it repaints the strip.
//
// A change can arrive on the audio thread (host automation, a program change),
// where posting a message would allocate and lock: the listener only raises a
// flag, and the strip's own message-thread timer repaints when it is up.
class WaveformSelector : public juce::Component,
                         private juce::AudioProcessorValueTreeState::Listener,
                         private juce::Timer
{
public:
    static const char* const labels[5];

    WaveformSelector (juce::AudioProcessorValueTreeState&, const juce::String& parameterID);
    ~WaveformSelector() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override {}

    int getCurrentWaveform() const noexcept { return currentWaveform; }
    // The cell under x for the current width.
    int cellAt (float x) const noexcept;
    // The icon's value at t (0..1) for a waveform index.
    static float shape (int waveform, float t) noexcept;

private:
    void parameterChanged (const juce::String&, float) override;
    void timerCallback() override;
    void drawWaveform (juce::Graphics&, juce::Rectangle<float> cell, int waveform, bool selected);

    juce::AudioProcessorValueTreeState& parameterTree;
    juce::String parameterID;
    int currentWaveform = 0;
    std::atomic<bool> changed { false };
};
