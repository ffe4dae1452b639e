/*
 * Runs each sample through an optional tanh drive and then a state-variable filter built on two
 * trapezoidal integrators. The cutoff and resonance setters clamp their value and rebuild the
 * coefficients that process reads. setSampleRate only stores the rate, so updateCoefficients or
 * one of those two setters has to follow it.
 */
#include "dsp/MultiModeFilter.h"

#include <algorithm>
#include <cmath>

void MultiModeFilter::setCutoff (float hz) noexcept
{
    cutoff = std::clamp (hz, 20.0f, 20000.0f);
    updateCoefficients();
}

void MultiModeFilter::setResonance (float r) noexcept
{
    resonance = std::clamp (r, 0.0f, 1.0f);
    updateCoefficients();
}

void MultiModeFilter::setDrive (float d) noexcept
{
    drive = std::clamp (d, 0.0f, 1.0f);
    if (drive > 0.001f)
    {
        driveGain = 1.0f + 19.0f * drive;
        // Scales the curve so that an input of 1 still leaves as 1, since tanh (driveGain) is
        // divided by itself.
        driveCompensation = 1.0f / std::tanh (driveGain);
    }
    else
    {
        driveGain = 1.0f;
        driveCompensation = 1.0f;
    }
}

float MultiModeFilter::coefficientFor (float hz) const noexcept
{
    // At 40 kHz and below the fixed 20 kHz ceiling reaches Nyquist, where the
    // tangent blows up and the filter turns unstable: the frequency that the
    // coefficients use is therefore also held just below half the rate.
    const double effective = std::min (static_cast<double> (std::clamp (hz, 20.0f, 20000.0f)), 0.49 * sampleRate);
    return static_cast<float> (std::tan (3.141592653589793 * effective / sampleRate));
}

void MultiModeFilter::updateCoefficients() noexcept
{
    setCoefficient (coefficientFor (cutoff));
}

void MultiModeFilter::setCoefficient (float gain) noexcept
{
    g = gain;
    // The damping falls from 2 at no resonance to 0 at full resonance, where the loop no longer
    // loses energy.
    k = 2.0f - 2.0f * resonance;
    a1 = 1.0f / (1.0f + g * (g + k));
    a2 = g * a1;
    a3 = g * a2;
}

float MultiModeFilter::process (float x) noexcept
{
    if (drive > 0.001f)
        x = std::tanh (x * driveGain) * driveCompensation;

    const float d = x - ic2eq;
    const float bp = std::fma (a1, ic1eq, a2 * d);
    const float lp = std::fma (a3, d, std::fma (a2, ic1eq, ic2eq));
    // Both outputs above need the old states, so the integrators move on only now.
    ic1eq = 2.0f * bp - ic1eq;
    ic2eq = 2.0f * lp - ic2eq;

    switch (mode)
    {
        case Mode::HighPass:
            return x - k * bp - lp;
        case Mode::BandPass:
            return bp;
        case Mode::LowPass:
        default:
            return lp;
    }
}
