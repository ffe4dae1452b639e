#pragma once
// An equal-power wet/dry mix around the processing of a block.
#include <juce_audio_basics/juce_audio_basics.h>
#include "daw/plugins/dsp/Smoothing.h"

namespace daw::dsp
{
/** The dry copy and the two gains of an equal-power wet/dry mix. */
struct WetDryMixState
{
    int numChannels = 2;
    juce::AudioBuffer<float> dryBuffer;
    LinearSmoothedValue dryGain, wetGain;
    void prepare (double sampleRate, int blockSize);
};

/** Keeps a dry copy of the block; at the end of its scope cross-fades the
    processed block with it (wet sin(mix pi/2), dry sin((1 - mix) pi/2)). */
class ScopedWetDryMix
{
public:
    ScopedWetDryMix (WetDryMixState&, float mix, juce::AudioBuffer<float>&) noexcept;
    ~ScopedWetDryMix();

private:
    WetDryMixState& state;
    const float mix;
    juce::AudioBuffer<float>& buffer;
    const int channels;
    JUCE_DECLARE_NON_COPYABLE (ScopedWetDryMix)
};
} // namespace daw::dsp
