#pragma once
// A Linkwitz-Riley crossover into two bands.
#include <juce_audio_basics/juce_audio_basics.h>
#include "daw/plugins/dsp/Smoothing.h"

namespace daw::dsp
{
//==============================================================================
/** A fourth-order Linkwitz-Riley split of two TPT Butterworth stages; the high
    band is the first stage's all-pass minus the low band. */
class Crossover
{
public:
    int numChannels = 2;
    double sampleRate = 44100.0;
    LinearSmoothedValue frequency;

    /** `in` may be either output: each sample is read before it is written.
        Processes min(numChannels, channels of all three) channels. */
    void processSmoothed (int n, const juce::AudioBuffer<float>& in, juce::AudioBuffer<float>& low, juce::AudioBuffer<float>& high) noexcept;

private:
    struct State
    {
        float s1 = 0, s2 = 0, s3 = 0, s4 = 0;
    };
    std::array<State, 2> states {};
    float g = 0, h = 1;
    void coefficients (float f) noexcept;
};
} // namespace daw::dsp
