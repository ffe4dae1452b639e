/*
 * Builds a DravoProcessor that is ready to render, runs blocks through it, and reads or writes its
 * parameters by ID. makeProcessor comes first, since it prepares the processor for the block size
 * renderBlocks uses. Parameter values are passed in plain units and normalised only where the
 * host-notifying setter needs it.
 */
#pragma once

#include "DravoProcessor.h"
#include "ParameterIDs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace dravotest
{
inline constexpr double sampleRate = 48000.0;
inline constexpr int blockSize = 512;

inline std::unique_ptr<DravoProcessor> makeProcessor (int channels = 2)
{
    auto p = std::make_unique<DravoProcessor>();
    // No inputs; layout and rate go in before prepareToPlay so that it sees the final channel
    // count.
    p->setPlayConfigDetails (0, channels, sampleRate, blockSize);
    p->prepareToPlay (sampleRate, blockSize);
    return p;
}

inline void render (DravoProcessor& p, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    p.processBlock (buffer, midi);
}

// Renders `blocks` blocks of silence input with no MIDI.
inline void renderBlocks (DravoProcessor& p, int blocks = 1, int channels = 2)
{
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    for (int i = 0; i < blocks; ++i)
        p.processBlock (buffer, midi);
}

inline juce::RangedAudioParameter& param (DravoProcessor& p, const juce::String& id)
{
    auto* parameter = p.getAPVTS().getParameter (id);
    // An unknown ID throws with its name, so the failure says which one instead of dereferencing
    // null.
    if (parameter == nullptr)
        throw std::runtime_error (("no parameter " + id).toStdString());
    return *parameter;
}

inline float value (DravoProcessor& p, const juce::String& id)
{
    return p.getAPVTS().getRawParameterValue (id)->load();
}

inline void set (DravoProcessor& p, const juce::String& id, float plainValue)
{
    auto& parameter = param (p, id);
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (plainValue));
}

inline double rms (const juce::AudioBuffer<float>& b, int channel)
{
    double sum = 0.0;
    for (int i = 0; i < b.getNumSamples(); ++i)
        sum += double (b.getSample (channel, i)) * b.getSample (channel, i);
    // An empty buffer gives sqrt (0 / 1) = 0.
    return std::sqrt (sum / std::max (1, b.getNumSamples()));
}
} // namespace dravotest
