#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// A picture of an envelope from its four parameters, redrawn 15 times a second.
class ADSRDisplay : public juce::Component,
                    private juce::Timer
{
public:
    ADSRDisplay (juce::AudioProcessorValueTreeState&, const juce::String& attackId, const juce::String& decayId,
                 const juce::String& sustainId, const juce::String& releaseId);
    ~ADSRDisplay() override = default;

    // The four segment widths (attack, decay, sustain, release) for a drawing
    // area of width w, filling it exactly.
    static std::array<float, 4> segmentWidths (float w, float attack, float decay, float release);

    void paint (juce::Graphics&) override;

private:
    void timerCallback() override { repaint(); }
    float read (const juce::String& id) const;

    juce::AudioProcessorValueTreeState& parameters;
    juce::String attackId, decayId, sustainId, releaseId;
};
