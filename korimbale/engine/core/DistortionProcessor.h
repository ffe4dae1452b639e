#pragma once
// The engine's own the distortion: drive into a soft or a hard clip (type "ZorviDistortionWrapperPlugin").
#include "core/ProcessorBase.h"

namespace zorvi
{
class Zorvi_DistortionAudioProcessor : public BuiltInProcessorBase
{
public:
    Zorvi_DistortionAudioProcessor();

    const juce::String getName() const override { return "Zorvi_Distortion"; }
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;

    static float softClip (float x) noexcept;
    /** The hard curve's ceiling is 0.75, not 1. */
    static float hardClip (float x) noexcept;

private:
    juce::AudioParameterFloat* drive;
    juce::AudioParameterChoice* type;
    float (*shape) (float) noexcept = softClip;
};
} // namespace zorvi
