/*
 * Stores samples in a ring and reads between them. DelayBuffer wraps a SampleHistory, shifting its
 * delays by one and holding them inside length.
 */
#include "daw/plugins/dsp/DelayLine.h"
#include "daw/plugins/dsp/DspMath.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace daw::dsp
{
using namespace detail;

void SampleHistory::prepare (int minCapacity)
{
    // A power of two lets the mask wrap indices, negative ones too: 45 becomes 64 slots with mask
    // 63.
    data.assign ((size_t) nextPowerOfTwo (std::max (8, minCapacity)), 0.0f);
    mask = (int) data.size() - 1;
    head = 0;
}

void SampleHistory::clear() noexcept
{
    std::fill (data.begin(), data.end(), 0.0f);
}

float SampleHistory::atFractional (double delay) const noexcept
{
    const int i = (int) delay;
    const float t = (float) (delay - i);
    // With a delay below 1, i - 1 would wrap round to the oldest sample.
    return hermite (at (i - 1), at (i), at (i + 1), at (i + 2), t);
}

void DelayBuffer::prepare (float rate, float seconds)
{
    sampleRate = rate;
    length = juce::jmax (2, (int) std::ceil (rate * seconds));
    history.prepare (length);
}

float DelayBuffer::read (float d) const noexcept
{
    d = juce::jlimit (1.0f, (float) (length - 1), d);
    // For d = 2.25, k is 2 and f is 0.25.
    const int k = (int) d;
    const float f = d - (float) k;
    // k back counts the sample written last as 1; the history counts it as 0.
    return (1.0f - f) * history.at (k - 1) + f * history.at (k);
}
} // namespace daw::dsp
