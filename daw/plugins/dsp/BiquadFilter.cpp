/*
 * Filters one channel in place, with z1 and z2 carrying the state from block to block.
 * setCoefficients stores a new target, and processSamplesSmoothed walks current towards it sample
 * by sample; processSamples uses target directly and leaves the ramp alone.
 */
#include "daw/plugins/dsp/BiquadFilter.h"
#include "daw/plugins/dsp/DspMath.h"

#include <cmath>
#include <complex>

namespace daw::dsp
{
using namespace detail;

//==============================================================================
void BiquadFilter::setSmoothingDuration (double rate, double seconds) noexcept
{
    smoothingCountdown = -1;
    smoothingSamples = (int) std::floor (rate * seconds);
}

void BiquadFilter::setCoefficients (const juce::IIRCoefficients& c) noexcept
{
    const std::array<float, 5> next { c.coefficients[0], c.coefficients[1], c.coefficients[2], c.coefficients[3], c.coefficients[4] };
    if (next == target)
        return;
    target = next;
    // -1 means no coefficients have come in since the duration was set, so the first set applies
    // at once. A finished ramp ends at 0, and later sets glide from current.
    if (smoothingCountdown == -1)
        current = next;
    smoothingCountdown = smoothingSamples;
}

namespace
{
inline float biquadStep (const std::array<float, 5>& c, float& z1, float& z2, float x) noexcept
{
    // A NaN let in here would stay in z1 and z2 and spoil the output from then on.
    if (! std::isfinite (x))
        x = 0.0f;
    const float y = c[0] * x + z1;
    z1 = z2 + c[1] * x - c[3] * y;
    z2 = c[2] * x - c[4] * y;
    return y;
}
} // namespace

void BiquadFilter::processSamples (float* data, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        data[i] = biquadStep (target, z1, z2, data[i]);
}

void BiquadFilter::processSamplesSmoothed (float* data, int n) noexcept
{
    if (smoothingCountdown <= 0)
        return processSamples (data, n);
    const int r = juce::jmin (smoothingCountdown, n);
    std::array<float, 5> step;
    // Dividing by what is left lets a ramp span blocks: with 441 to go and 256 samples, 185 remain
    // for the next call.
    for (size_t k = 0; k < 5; ++k)
        step[k] = (target[k] - current[k]) / (float) smoothingCountdown;
    for (int i = 0; i < r; ++i)
    {
        data[i] = biquadStep (current, z1, z2, data[i]);
        for (size_t k = 0; k < 5; ++k)
            current[k] += step[k];
    }
    smoothingCountdown -= r;
    // Drops the rounding error of the added steps.
    if (smoothingCountdown < 1)
        current = target;
    processSamples (data + r, n - r);
}

double BiquadFilter::getResponse (double x) const noexcept
{
    const std::complex<double> z = std::polar (1.0, -2.0 * pi * x);
    return std::abs (((double) target[0] + (double) target[1] * z + (double) target[2] * z * z)
                     / (1.0 + (double) target[3] * z + (double) target[4] * z * z));
}
} // namespace daw::dsp
