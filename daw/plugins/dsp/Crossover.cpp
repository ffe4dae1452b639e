/*
 * Splits each channel into a low and a high band that add up to an all-pass of the input, so their
 * sum keeps its level across the spectrum. processSmoothed sets g and h through coefficients, then
 * runs two filter stages per sample on the channel's State, which carries over between blocks.
 */
#include "daw/plugins/dsp/Crossover.h"
#include "daw/plugins/dsp/DspMath.h"

#include <cmath>

namespace daw::dsp
{
using namespace detail;

//==============================================================================
void Crossover::coefficients (float f) noexcept
{
    // Held below the rate's half so that a stored 20 kHz stays stable at 22.05 kHz.
    const double fc = juce::jlimit (0.0, 0.49 * sampleRate, (double) f);
    // The tangent makes the cutoff land on fc despite the frequency warping of the bilinear
    // transform; h solves the feedback loop within the sample.
    g = (float) std::tan (pi * fc / sampleRate);
    h = 1.0f / (1.0f + sqrt2f * g + g * g);
}

void Crossover::processSmoothed (int n, const juce::AudioBuffer<float>& in, juce::AudioBuffer<float>& low, juce::AudioBuffer<float>& high) noexcept
{
    const int chans = std::min ({ numChannels, (int) states.size(), in.getNumChannels(), low.getNumChannels(), high.getNumChannels() });
    auto sample = [this] (State& s, float x, float& lo, float& hi) noexcept {
        const float hp1 = (x - (g + sqrt2f) * s.s1 - s.s2) * h;
        const float bp1 = s.s1 + g * hp1;
        s.s1 = bp1 + g * hp1;
        const float lp1 = s.s2 + g * bp1;
        s.s2 = lp1 + g * bp1;
        // The second stage filters the first one's low output, which makes the slope 24 dB per
        // octave.
        const float hp2 = (lp1 - (g + sqrt2f) * s.s3 - s.s4) * h;
        const float bp2 = s.s3 + g * hp2;
        s.s3 = bp2 + g * hp2;
        const float lp2 = s.s4 + g * bp2;
        s.s4 = lp2 + g * bp2;
        lo = lp2;
        hi = hp1 - sqrt2f * bp1 + lp1 - lp2;
    };
    if (! frequency.isRamping())
    {
        // A steady frequency needs the tangent just once a block.
        coefficients (frequency.target);
        if (chans < 1 || n < 1)
            return;
        for (int c = 0; c < chans; ++c)
        {
            const float* x = in.getReadPointer (c);
            float* lo = low.getWritePointer (c);
            float* hi = high.getWritePointer (c);
            for (int i = 0; i < n; ++i)
            {
                float l, hgh;
                sample (states[(size_t) c], x[i], l, hgh);
                lo[i] = l;
                hi[i] = hgh;
            }
        }
        return;
    }
    // Samples form the outer loop so that next() is called once per frame and the channels share
    // one cutoff.
    for (int i = 0; i < n; ++i)
    {
        coefficients (frequency.next());
        for (int c = 0; c < chans; ++c)
        {
            float l, hgh;
            sample (states[(size_t) c], in.getReadPointer (c)[i], l, hgh);
            low.getWritePointer (c)[i] = l;
            high.getWritePointer (c)[i] = hgh;
        }
    }
}
} // namespace daw::dsp
