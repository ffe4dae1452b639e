/*
 * Turns equaliser settings into running filters. createMZTiStage designs a digital section from an
 * analog prototype, realise converts it to state-variable coefficients, and processStage runs
 * those over samples while carrying the state between calls. Filter keeps a flat vector of stages,
 * four per channel. Its setParams only stores smoother targets and types, and the design itself
 * happens in StateVariableFilter while audio is processed. Call setNumChannels first, then set
 * sampleRate and the smoothing duration, because setParams hands both targets and rate to stages
 * that must already exist.
 */
#include "daw/plugins/dsp/FilterDesign.h"
#include "daw/plugins/dsp/DspMath.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace daw::dsp
{
using namespace detail;

//==============================================================================
namespace AudioFilter
{
namespace
{
// Coefficients of (c0 + c1 s + c2 s^2) / (1 + d1 s + d2 s^2), with s scaled so that the corner
// lies at 1. The constant term of the denominator is fixed at 1, which mapQuadratic and
// analogPower rely on.
struct Prototype
{
    double c0 = 1, c1 = 0, c2 = 0, d1 = 0, d2 = 0;
};

Prototype prototype (int type, double gainDb, double qIn)
{
    // A is the square root of the linear gain, so the bell's centre gain (A / Q) / (1 / (A * Q))
    // comes to A * A. At +12 dB, A is about 2 and the peak about 4.
    const double A = std::pow (10.0, gainDb / 40.0);
    const double sA = std::sqrt (A);
    // A Q of 0 divides by zero in most rows; the smallest Q any owner offers is 0.1.
    const double Q = qIn > 0.025 && finite (qIn) ? qIn : 0.025;
    // r and w only serve the two 6 dB per octave rows. With a positive Q they give (1 + s) / (1 +
    // w s + s^2), and without one the plain 1 / (1 + s). At Q = 0.7071 w is 2, the extra root
    // cancels and both forms agree.
    const double r = qIn > 0.0 ? 1.0 : 0.0;
    const double w = qIn > 0.0 ? 1.0 / (0.7071067811865476 * Q) : 1.0;
    switch (type)
    {
        case bell:
            return { 1, A / Q, 1, 1 / (A * Q), 1 };
        case lowShelf:
            return { A * A, A * sA / Q, A, sA / Q, A };
        case highShelf:
            return { 1, sA / Q, A, sA / (A * Q), 1 / A };
        case lowPass:
            return { 1, 0, 0, 1 / Q, 1 };
        case highPass:
            return { 0, 0, 1, 1 / Q, 1 };
        case lowPass1:
            return { 1, r, 0, w, r };
        case highPass1:
            return { 0, 1, r, w, r };
        case lowShelf1:
            return { A * A, 1, 0, 1, 0 };
        case highShelf1:
            return { 1, A * A, 0, 1, 0 };
        case allPass:
            return { 1, -1 / Q, 1, 1 / Q, 1 };
        case allPass1:
            return { 1, -1, 0, 1, 0 };
        case bandPass:
            return { 0, 1 / Q, 0, 1 / Q, 1 };
        case notch:
            return { 1, 0, 1, 1 / Q, 1 };
        // An unknown type gives a flat response of 1.
        default:
            return { 1, 0, 0, 0, 0 };
    }
}

/** Maps the roots of p2 s^2 + p1 s + p0 by z = exp(root * wc) into (1, x1, x2). */
void mapQuadratic (double p0, double p1, double p2, double wc, double& x1, double& x2)
{
    // Only root positions survive this mapping, not the overall gain. A high-pass numerator (0, 0,
    // 1) has both roots at s = 0, so both land on z = 1 and the result is (1, -2, 1).
    if (p2 != 0.0)
    {
        const double D = p1 * p1 - 4.0 * p0 * p2;
        if (D >= 0.0)
        {
            const double z1 = std::exp (-(p1 + std::sqrt (D)) / (2.0 * p2) * wc);
            const double z2 = std::exp (-(p1 - std::sqrt (D)) / (2.0 * p2) * wc);
            x1 = -(z1 + z2);
            x2 = z1 * z2;
        }
        else
        {
            // A complex pair becomes a radius and an angle. With p0 = p1 = p2 = 1, D is -3, rho is
            // exp(-0.5 wc) and theta is 0.866 wc.
            const double rho = std::exp (-p1 / (2.0 * p2) * wc);
            const double theta = std::sqrt (-D) / (2.0 * p2) * wc;
            x1 = -2.0 * rho * std::cos (theta);
            x2 = rho * rho;
        }
    }
    else if (p1 != 0.0)
    {
        x1 = -std::exp (-(p0 / p1) * wc);
        x2 = 0.0;
    }
    else
    {
        // No roots at all, as in a low-pass numerator: the polynomial stays at 1.
        x1 = x2 = 0.0;
    }
}

// Squared magnitude of the section without its correction, written in sin^2 of half the angle so
// that no complex arithmetic is needed. At f = 0 it reduces to the squared ratio of the
// coefficient sums.
double digitalPower (const BiquadParam& d, double f, double sampleRate)
{
    const double s = std::sin (pi * f / sampleRate);
    const double phi = s * s;
    const double num = 16.0 * d.b0 * d.b2 * phi * phi + (d.b0 + d.b1 + d.b2) * (d.b0 + d.b1 + d.b2)
                       - 4.0 * (d.b0 * d.b1 + 4.0 * d.b0 * d.b2 + d.b1 * d.b2) * phi;
    const double den = 16.0 * d.a2 * phi * phi + (1.0 + d.a1 + d.a2) * (1.0 + d.a1 + d.a2) - 4.0 * (d.a1 + 4.0 * d.a2 + d.a1 * d.a2) * phi;
    return num / den;
}

double analogPower (const Prototype& p, double f, double frequency)
{
    const double W = f / frequency;
    const double re = p.c0 - p.c2 * W * W, im = p.c1 * W;
    const double dre = 1.0 - p.d2 * W * W, dim = p.d1 * W;
    return (re * re + im * im) / (dre * dre + dim * dim);
}
} // namespace

void createMZTiStage (BiquadParam& out, double frequency, double gainDb, double q, int type, double sampleRate)
{
    // Starting from the default section means that the early return below leaves a pass-through.
    out = {};
    if (! (sampleRate > 0.0) || ! finite (frequency) || ! finite (gainDb))
        return;
    // Below 1 Hz (a glide starting from 0) every root maps onto z = 1 and the
    // state-variable form has no solution; above 0.49 of the rate the fit
    // points lie below the corner and the correction runs away.
    frequency = juce::jlimit (1.0, 0.49 * sampleRate, frequency);
    const auto p = prototype (type, gainDb, q);
    const double wc = 2.0 * pi * frequency / sampleRate;
    mapQuadratic (p.c0, p.c1, p.c2, wc, out.b1, out.b2);
    // The numerator is scaled to a leading 1, so the level of the prototype is missing here. The
    // correction below restores it together with the shape.
    out.b0 = 1.0;
    if (p.d2 == 0.0)
    {
        out.a1 = p.d1 != 0.0 ? -std::exp (-wc / p.d1) : 0.0;
        out.a2 = 0.0;
    }
    else
    {
        mapQuadratic (1.0, p.d1, p.d2, wc, out.a1, out.a2);
    }

    // The magnitude the correction must have at f to bring the section onto the prototype. It
    // reads out, so both quadratics have to be in place before the first call.
    auto G = [&] (double f) { return std::sqrt (analogPower (p, f, frequency) / digitalPower (out, f, sampleRate)); };
    // The fit points are near 0 Hz and at 60 and 120 degrees of the unit circle, where the cosines
    // are simple enough for a closed solution. If all three ratios are 1, then k1 = 0, k2 = (3 -
    // sqrt(9)) / 6 = 0 and k0 = 1, which changes nothing.
    const double G0 = G (sampleRate / 44100.0), G1 = G (sampleRate / 6.0), G2 = G (sampleRate / 3.0);
    // A fit without a real solution takes the nearest real one (the root of
    // zero) rather than NaN; a ratio that is not finite (a zero of the
    // digital response at a fit point) leaves the section uncorrected.
    const double k1 = (G0 - std::sqrt (juce::jmax (0.0, G0 * G0 + 2.0 * G2 * G2 - 2.0 * G1 * G1))) / 2.0;
    const double k2 = (3.0 * (G0 - k1) - std::sqrt (juce::jmax (0.0, 12.0 * G1 * G1 - 3.0 * (G0 + k1) * (G0 + k1)))) / 6.0;
    const double k0 = G0 - k1 - k2;
    if (finite (k0) && finite (k1) && finite (k2))
    {
        out.k0 = k0;
        out.k1 = k1;
        out.k2 = k2;
        out.correctionOn = true;
        // The fit knows magnitudes only, so it loses the sign. Here the zero maps to exp(wc),
        // above 1, which makes 1 + b1 negative at 0 Hz, and negating the correction brings the
        // gain there back to +1.
        if (type == allPass1)
        {
            out.k0 = -out.k0;
            out.k1 = -out.k1;
            out.k2 = -out.k2;
        }
    }
}

double analogMagnitude (double f, double frequency, double gainDb, double q, int type)
{
    return std::sqrt (analogPower (prototype (type, gainDb, q), f, frequency));
}

double digitalMagnitude (const BiquadParam& d, double f, double sampleRate)
{
    const std::complex<double> z = std::polar (1.0, -2.0 * pi * f / sampleRate);
    auto h = (d.b0 + d.b1 * z + d.b2 * z * z) / (1.0 + d.a1 * z + d.a2 * z * z);
    if (d.correctionOn)
        h *= d.k0 + d.k1 * z + d.k2 * z * z;
    return std::abs (h);
}

SvfParams realise (const BiquadParam& p) noexcept
{
    SvfParams s;
    // g and k reproduce the poles, and the three mixes below reproduce the numerator from its
    // values at z = 1 and z = -1 and from b0 - b2. With all of a1, a2, b1, b2 at 0 and b0 at 1
    // this gives g = 1, k = 2, h = 0.25 and mixes 1, 2, 1, the defaults of SvfParams.
    const float g = (float) std::sqrt ((1.0 + p.a1 + p.a2) / (1.0 - p.a1 + p.a2));
    const float k = (float) (2.0 * (1.0 - p.a2) / std::sqrt ((1.0 + p.a2) * (1.0 + p.a2) - p.a1 * p.a1));
    if (! std::isfinite (g) || ! std::isfinite (k) || g <= 0.0f)
        return s; // the identity
    const SvfParams identity;
    const double D = 1.0 + (double) g * ((double) g + (double) k);
    s.g = g;
    s.k = k;
    s.h = (float) (1.0 / D);
    s.mixHP = (float) ((p.b0 - p.b1 + p.b2) * D / 4.0);
    s.mixBP = (float) ((p.b0 - p.b2) * D / (2.0 * g));
    s.mixLP = (float) ((p.b0 + p.b1 + p.b2) * D / (4.0 * (double) g * (double) g));
    s.k0 = (float) p.k0;
    s.k1 = (float) p.k1;
    s.k2 = (float) p.k2;
    s.correctionOn = p.correctionOn;
    for (float v : { s.h, s.mixHP, s.mixBP, s.mixLP, s.k0, s.k1, s.k2 })
        if (! std::isfinite (v))
            return identity; // a design whose roots overflow (Q near 0)
    return s;
}

void processStage (SvfState& st, const SvfParams& p, float* out, const float* in, int n) noexcept
{
    if (out == nullptr || in == nullptr)
        return;
    const float gk = p.g + p.k;
    for (int i = 0; i < n; ++i)
    {
        const float x = in[i];
        // The high-pass output depends on the band and low outputs of the same sample. Multiplying
        // by h, which is 1 / (1 + g (g + k)), solves that loop without a delay.
        const float hp = (x - gk * st.s1 - st.s2) * p.h;
        const float bp = p.g * hp + st.s1;
        const float lp = p.g * bp + st.s2;
        // Both integrator states are updated after bp and lp have been read from the old ones.
        st.s1 = 2.0f * bp - st.s1;
        st.s2 = 2.0f * lp - st.s2;
        out[i] = p.mixLP * lp + p.mixHP * hp + p.mixBP * bp;
    }
    if (p.correctionOn)
        for (int i = 0; i < n; ++i)
        {
            // The correction remembers its uncorrected input, so y is saved before out[i] is
            // overwritten.
            const float y = out[i];
            out[i] = p.k0 * y + p.k1 * st.x1 + p.k2 * st.x2;
            st.x2 = st.x1;
            st.x1 = y;
        }
}
} // namespace AudioFilter

int filterTypeForShape (int shape) noexcept
{
    using namespace AudioFilter;
    switch (shape)
    {
        case 0:
            return lowPass;
        case 1:
            return lowShelf;
        case 2:
            return bell;
        case 3:
            return bandPass;
        case 4:
            return notch;
        case 5:
            return highShelf;
        case 6:
            return highPass;
        default:
            return bell;
    }
}

void StateVariableFilter::setSmoothingDuration (double rate, double seconds) noexcept
{
    // reset takes the duration first and the rate second, the reverse of this method.
    for (auto* s : { &frequency, &q, &gain })
        s->reset (seconds, rate);
}

void StateVariableFilter::design (float f, float g, float qv) noexcept
{
    AudioFilter::BiquadParam d;
    // The gain is linear: 1 is flat, and 0 or less becomes a finite -100 dB, since an infinite
    // value would make createMZTiStage return a pass-through.
    const float gainDb = g > 0.0f ? juce::jmax (20.0f * std::log10 (g), -100.0f) : -100.0f;
    AudioFilter::createMZTiStage (d, f, gainDb, qv, type, sampleRate);
    params = AudioFilter::realise (d);
    // Later designs keep the state, so the signal carries on while the coefficients move.
    if (! designed)
    {
        state = {}; // the stage count changes from 0 to 1: the state starts from rest
        designed = true;
    }
}

void StateVariableFilter::processSamples (float* data, int n) noexcept
{
    // Takes one step from each smoother for the whole block, which is right only while none of
    // them is ramping.
    const float f = frequency.next(), g = gain.next(), qv = q.next();
    design (f, g, qv);
    AudioFilter::processStage (state, params, data, data, n);
    paramsChanged = false;
}

void StateVariableFilter::processSamplesSmoothed (float* data, int n) noexcept
{
    // paramsChanged sends the block after a type change through the per-sample loop even when
    // nothing glides. That loop runs a full design for each sample, so it is much the dearer path.
    if (! paramsChanged && ! frequency.isRamping() && ! gain.isRamping() && ! q.isRamping())
        return processSamples (data, n);
    for (int i = 0; i < n; ++i)
    {
        const float f = frequency.next(), g = gain.next(), qv = q.next();
        design (f, g, qv);
        AudioFilter::processStage (state, params, data + i, data + i, 1);
    }
    paramsChanged = false;
}

void Filter::setNumChannels (int n)
{
    // Rebuilding discards settings, filter states and smoothing durations, so setSmoothingDuration
    // and setParams have to follow.
    channelParams.assign ((size_t) juce::jmax (0, n), BandParams {});
    stages.assign ((size_t) (stagesPerChannel * juce::jmax (0, n)), StateVariableFilter {});
}

void Filter::setSmoothingDuration (double rate, double seconds) noexcept
{
    for (auto& s : stages)
        s.setSmoothingDuration (rate, seconds);
}

void Filter::setParams (int channel, const BandParams& p) noexcept
{
    if (channel < 0 || channel >= getNumChannels())
        return;
    auto& current = channelParams[(size_t) channel];
    // Repeating the same setting costs only this comparison.
    if (current == p)
        return;
    current = p;
    const int type = filterTypeForShape (p.shape);
    // All four stages receive the full setting, including those the slope leaves idle. Each
    // running stage applies the whole gain, so a bell with gain 2 (6 dB) at slope 1 reaches 12 dB.
    for (int k = 0; k < stagesPerChannel; ++k)
    {
        auto& s = stages[(size_t) (channel * stagesPerChannel + k)];
        if (s.type != type)
        {
            s.type = type;
            s.paramsChanged = true;
        }
        s.sampleRate = sampleRate;
        s.frequency.setTarget (p.frequency);
        s.gain.setTarget (p.gain);
        s.q.setTarget (p.q);
    }
}

void Filter::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const int chans = juce::jmin (buffer.getNumChannels(), getNumChannels());
    for (int c = 0; c < chans; ++c)
    {
        const auto& p = channelParams[(size_t) c];
        // slope is the number of running stages minus one. The limit of 3 keeps the index inside
        // this channel's group: channel 1 owns stages 4 to 7. A skipped channel passes through
        // unchanged and its stages keep their state.
        if (! p.enabled || p.slope < 0 || p.slope > 3)
            continue;
        for (int k = 0; k <= p.slope; ++k)
            stages[(size_t) (c * stagesPerChannel + k)].processSamplesSmoothed (buffer.getWritePointer (c), buffer.getNumSamples());
    }
}
} // namespace daw::dsp
