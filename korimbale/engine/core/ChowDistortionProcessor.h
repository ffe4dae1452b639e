/*
 * Declares a processor that keeps raw pointers to its parameters for the audio loop, while the
 * JUCE base class owns the parameters themselves.
 */
#pragma once
// The engine's own the Chow distortion: one-sided compression or rectification (type "ChowDistortionWrapperPlugin").
#include "core/ProcessorBase.h"

namespace zorvi
{
class ChowAudioProcessor : public BuiltInProcessorBase, private juce::AudioProcessorParameter::Listener
{
public:
    ChowAudioProcessor();
    ~ChowAudioProcessor() override;

    const juce::String getName() const override { return "CHOW Distortion"; }
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;

    // Has to match the number of rows in chowPrograms, which setCurrentProgram and getProgramName
    // check against.
    int getNumPrograms() override { return 5; }
    int getCurrentProgram() override { return currentProgram; }
    void setCurrentProgram (int) override;
    const juce::String getProgramName (int) override;

    /** 10^(dB/20) above -100 dB, exactly 0 at -100 dB and below. */
    static float dbToGain (float dB) noexcept;

private:
    // Nothing to do on a change, since processBlock reads the parameters itself.
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool) override {}

    // Set in the constructor by addParameter, which takes ownership: do not delete these.
    juce::AudioParameterFloat* threshold;
    juce::AudioParameterFloat* ratio;
    juce::AudioParameterFloat* inGain;
    juce::AudioParameterFloat* outGain;
    juce::AudioParameterBool* flip;
    juce::AudioParameterBool* rect;
    int currentProgram = 0;
};
} // namespace zorvi
