/*
 * Saves the unprocessed block on construction and blends it back into the processed one on
 * destruction, so the processing belongs between the two. The state outlives the scope and carries
 * the gain ramps from block to block; its numChannels has to be set before prepare, which sizes
 * the dry copy by it.
 */
#include "daw/plugins/dsp/WetDryMix.h"
#include <cmath>

namespace daw::dsp
{
void WetDryMixState::prepare (double sampleRate, int blockSize)
{
    dryGain.reset (0.01, sampleRate);
    wetGain.reset (0.01, sampleRate);
    if (dryBuffer.getNumChannels() != numChannels || dryBuffer.getNumSamples() != blockSize)
        dryBuffer.setSize (numChannels, blockSize);
}

ScopedWetDryMix::ScopedWetDryMix (WetDryMixState& s, float m, juce::AudioBuffer<float>& b) noexcept
    : state (s),
      mix (m),
      buffer (b),
      channels (juce::jmin (b.getNumChannels(), s.dryBuffer.getNumChannels()))
{
    // Bounded by the prepared size, so the copy stays inside the dry buffer.
    const int n = juce::jmin (buffer.getNumSamples(), state.dryBuffer.getNumSamples());
    for (int c = 0; c < channels; ++c)
    {
        if (buffer.hasBeenCleared())
        {
            if (! state.dryBuffer.hasBeenCleared())
                state.dryBuffer.clear (c, 0, n);
        }
        else
        {
            state.dryBuffer.copyFrom (c, 0, buffer, c, 0, n);
        }
    }
}

ScopedWetDryMix::~ScopedWetDryMix()
{
    // A mix of 0.5 gives both gains 0.707, whose squares add up to 1; a mix of 0 gives wet 0 and
    // dry 1.
    const float wet = std::sin (mix * 1.5707963267948966f), dry = std::sin ((1.0f - mix) * 1.5707963267948966f);
    state.dryGain.setTarget (dry);
    state.wetGain.setTarget (wet);
    const int n = juce::jmin (buffer.getNumSamples(), state.dryBuffer.getNumSamples());
    // The views share the buffers' samples, so the gains act in place.
    juce::AudioBuffer<float> wetView (buffer.getArrayOfWritePointers(), channels, 0, n);
    juce::AudioBuffer<float> dryView (state.dryBuffer.getArrayOfWritePointers(), channels, 0, n);
    applySmoothedGainToBuffer (state.wetGain, wetView);
    applySmoothedGainToBuffer (state.dryGain, dryView);
    if (n == 0 || state.dryBuffer.hasBeenCleared())
        return;
    for (int c = 0; c < channels; ++c)
        buffer.addFrom (c, 0, state.dryBuffer, c, 0, n);
}
} // namespace daw::dsp
