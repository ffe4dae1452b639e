/*
 * Multiplies the audio by a drive gain, then bends every sample with a soft or hard clipping
 * curve, reading both settings once per block so a change waits for the next one.
 */
#include "core/DistortionProcessor.h"

#include <cmath>

namespace zorvi
{
using namespace processorDetail;

Zorvi_DistortionAudioProcessor::Zorvi_DistortionAudioProcessor()
{
    addParameter (drive = new juce::AudioParameterFloat ({ "drive", 1 }, "Drive",
                                                         juce::NormalisableRange<float> (0.0f, 10.0f), 5.0f));
    // The order counts: processBlock takes index 1 as the hard curve.
    addParameter (type = new juce::AudioParameterChoice ({ "type", 1 }, "Type",
                                                         juce::StringArray { "Soft Clipping", "Hard Clipping" }, 0));
}

float Zorvi_DistortionAudioProcessor::softClip (float x) noexcept { return std::tanh (x); }
float Zorvi_DistortionAudioProcessor::hardClip (float x) noexcept { return juce::jlimit (-0.75f, 0.75f, x); }

void Zorvi_DistortionAudioProcessor::prepareToPlay (double, int) { shape = softClip; }

void Zorvi_DistortionAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    const float d = drive->get();
    const int t = (int) std::lround ((float) type->getIndex());
    // Gain goes before the curve: at drive 5 a sample of 0.1 becomes 0.5 and passes the hard curve
    // unchanged, while 0.2 becomes 1.0 and is held at 0.75.
    buffer.applyGain (d);
    shape = t == 1 ? hardClip : softClip;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        auto* s = buffer.getWritePointer (c);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            s[i] = shape (s[i]);
    }
}
} // namespace zorvi
