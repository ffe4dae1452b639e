/*
 * Declares a ring modulator whose parameter tree is public, while the phase and the cached
 * parameter pointers stay private to the audio code.
 */
#pragma once
// The engine's own the ring modulator: six carrier waveforms (type "RingModulationWrapperPlugin").
#include "core/ProcessorBase.h"

namespace zorvi
{
class RingModulationAudioProcessor : public BuiltInProcessorBase
{
public:
    RingModulationAudioProcessor();

    enum Waveform
    {
        // The numbering from 0 is the value of the "carrierwaveform" parameter, so reordering
        // these entries changes what saved settings select.
        sine,
        triangle,
        sawtoothRising,
        sawtoothFalling,
        square,
        squareSloped
    };
    /** The carrier (0..1) of waveform `w` at phase 0 <= phase < 1. */
    static float carrier (int w, float phase) noexcept;

    const juce::String getName() const override { return "Ring Modulation"; }
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void getStateInformation (juce::MemoryBlock&) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    float getPhase() const noexcept { return phase; }
    // Declared ahead of the pointers below because members are built in declaration order and
    // those pointers are fetched from this tree.
    juce::AudioProcessorValueTreeState parameters;

private:
    juce::RangedAudioParameter* depth;
    juce::RangedAudioParameter* frequency;
    juce::RangedAudioParameter* waveform;
    float phase = 0.0f, inverseSampleRate = 1.0f / 44100.0f;
};
} // namespace zorvi
