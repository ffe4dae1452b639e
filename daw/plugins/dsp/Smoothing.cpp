/*
 * Works out the glide's coefficient and applies a ramped gain to a block in place, moving the ramp
 * on by the samples it covers.
 */
#include "daw/plugins/dsp/Smoothing.h"
#include "daw/plugins/dsp/DspMath.h"

#include <algorithm>

namespace daw::dsp
{
void Glide::setTime (double sampleRate, double seconds) noexcept
{
    // After this time about 63% of the distance is covered: 0.01 s at 48000 Hz gives 480 samples
    // and a coeff near 0.00208. The floor of 1 keeps the division below finite.
    const double samples = std::max (1.0, seconds * sampleRate);
    coeff = (float) (1.0 - std::exp (-1.0 / samples));
}

void applySmoothedGainToBuffer (LinearSmoothedValue& gain, juce::AudioBuffer<float>& buffer) noexcept
{
    const int n = buffer.getNumSamples();
    const int r = gain.countdown >= 1 ? juce::jmin (n, gain.countdown) : 0;
    const bool touch = buffer.getNumChannels() > 0 && ! buffer.hasBeenCleared();
    if (r >= 1)
    {
        const float start = gain.currentValue;
        const float end = gain.currentValue + gain.step * (float) r;
        // The ramp moves on even when there is nothing to multiply, so silent blocks do not delay
        // it.
        gain.countdown -= r;
        gain.currentValue = end;
        if (touch)
            for (int c = 0; c < buffer.getNumChannels(); ++c)
            {
                auto* d = buffer.getWritePointer (c);
                for (int i = 0; i < r; ++i)
                    d[i] *= start + (float) i * (end - start) / (float) r;
            }
    }
    if (n - r >= 1 && touch)
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            juce::FloatVectorOperations::multiply (buffer.getWritePointer (c, r), gain.target, n - r);
}
} // namespace daw::dsp
