/*
 * Multiplies each channel of the audio by a low-frequency to audio-rate carrier. The constructor
 * builds three parameters from the layout function, and processBlock reads them once per block,
 * steps a phase kept in the object from sample to sample and turns it into a gain through
 * carrier(). prepareToPlay has to run first for the real sample rate to count. The settings travel
 * as a binary form of the parameter tree's XML.
 */
#include "core/RingModulationProcessor.h"

#include <cmath>

namespace zorvi
{
using namespace processorDetail;

namespace
{
const juce::StringArray& waveformNames()
{
    static const juce::StringArray names { "Sine", "Triangle", "Sawtooth (rising)", "Sawtooth (falling)",
                                           "Square", "Square with sloped edges" };
    return names;
}

juce::AudioProcessorValueTreeState::ParameterLayout ringModulationLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    auto twoDecimals = [] (float v, int) { return juce::String (v, 2); };
    auto number = [] (const juce::String& t) { return t.getFloatValue(); };
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { "depth", 0 }, "Depth", juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f, juce::String(),
        juce::AudioProcessorParameter::genericParameter, twoDecimals, number));
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { "carrierfrequency", 0 }, "Carrier frequency", juce::NormalisableRange<float> (10.0f, 1000.0f),
        200.0f, "Hz", juce::AudioProcessorParameter::genericParameter, twoDecimals, number));
    // The range's step of 1 yields whole values 0 to 5, which serve as indices into waveformNames:
    // 3 shows as "Sawtooth (falling)". That list must therefore stay in the order of the Waveform
    // enum, and both must grow together with the range's upper end.
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { "carrierwaveform", 0 }, "Carrier waveform", juce::NormalisableRange<float> (0.0f, 5.0f, 1.0f),
        0.0f, juce::String(), juce::AudioProcessorParameter::genericParameter,
        [] (float v, int) { return waveformNames()[(int) v]; },
        [] (const juce::String& t) { return (float) waveformNames().indexOf (t); }));
    return layout;
}
} // namespace

// The three pointers are looked up in the finished tree, so the ids here must equal those in the
// layout; getParameter returns null for an unknown id.
RingModulationAudioProcessor::RingModulationAudioProcessor()
    : parameters (*this, nullptr, "RingModulation", ringModulationLayout()),
      depth (parameters.getParameter ("depth")),
      frequency (parameters.getParameter ("carrierfrequency")),
      waveform (parameters.getParameter ("carrierwaveform"))
{
}

float RingModulationAudioProcessor::carrier (int w, float phase) noexcept
{
    switch (w)
    {
        case sine:
            return 0.5f + 0.5f * std::sin (juce::MathConstants<float>::twoPi * phase);
        case triangle:
            // Starts at 0.5 like the sine, peaks at 1 for phase 0.25, falls to 0 at 0.75 and
            // climbs back to 0.5, so it meets itself at the wrap.
            if (phase < 0.25f)
                return 0.5f + 2.0f * phase;
            if (phase < 0.75f)
                return 1.0f - 2.0f * (phase - 0.25f);
            return 2.0f * (phase - 0.75f);
        case sawtoothRising:
            return phase < 0.5f ? phase + 0.5f : phase - 0.5f;
        case sawtoothFalling:
            return phase < 0.5f ? 0.5f - phase : 1.5f - phase;
        case square:
            return phase < 0.5f ? 0.0f : 1.0f;
        case squareSloped:
            if (phase < 0.48f)
                return 1.0f;
            // Each edge takes 0.02 of a cycle, hence the slope of 50: at phase 0.49 the value is 1
            // - 50 * 0.01 = 0.5.
            if (phase < 0.5f)
                return 1.0f - 50.0f * (phase - 0.48f);
            if (phase < 0.98f)
                return 0.0f;
            return 50.0f * (phase - 0.98f);
        default:
            return 0.0f;
    }
}

void RingModulationAudioProcessor::prepareToPlay (double sampleRate, int)
{
    phase = 0.0f;
    inverseSampleRate = (float) (1.0 / sampleRate);
}

void RingModulationAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    // The parameters' own atomics: the audio thread never reads a plain
    // float that another thread writes.
    const float d = nativeValue (*depth);
    const float f = nativeValue (*frequency);
    const int w = (int) nativeValue (*waveform);
    const float step = f * inverseSampleRate;
    const int channels = buffer.getNumChannels();
    auto* const* data = buffer.getArrayOfWritePointers();
    float p = phase;
    for (int k = 0; k < buffer.getNumSamples(); ++k)
    {
        // The carrier is stretched from 0..1 to -1..1 and mixed with a constant 1 by depth. At
        // depth 0.5 the gain runs from 0 to 1; at depth 1 it runs from -1 to 1, and at depth 0 it
        // stays 1.
        const float gain = (1.0f - d) + d * (2.0f * carrier (w, p) - 1.0f);
        for (int c = 0; c < channels; ++c)
            data[c][k] *= gain;
        p += step;
        if (p >= 1.0f)
            p -= 1.0f;
    }
    phase = p;
}

void RingModulationAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = parameters.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void RingModulationAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml != nullptr && xml->hasTagName (parameters.state.getType()))
        parameters.replaceState (juce::ValueTree::fromXml (*xml));
}
} // namespace zorvi
