/*
 * Implements the signal blocks that the effects share: smoothed gains, equaliser bands,
 * crossovers, wet/dry mixing, a low-frequency oscillator, delays, level meters, a dynamics
 * processor and a spectrum analyser. Equaliser settings pass from an analogue prototype through a
 * biquad design to a state-variable stage, and that stage is what filters the audio. Most blocks
 * follow one pattern: a setter stores targets, then the process call walks the ramps sample by
 * sample while they move and takes a cheaper path once they rest. Sample rates and ramp lengths
 * have to be set before processing, because several process calls return early or use empty
 * storage otherwise.
 */
#include "core/EffectSetBlocks.h"

#include "daw/plugins/DefaultPlugins.h"

#include <cmath>
#include <algorithm>
#include <complex>

namespace zorvi::plugins
{
namespace
{
constexpr double pi = juce::MathConstants<double>::pi;
constexpr float sqrt2f = 1.4142135f;

bool finite (double v) noexcept { return std::isfinite (v); }
} // namespace

// Multiplies the buffer by the gain ramp and advances the ramp by the block length. A countdown of
// 100 with a 64-sample block ramps over the whole block and leaves 36 steps for the next one; a
// countdown of 10 ramps over 10 samples and gives the other 54 the target gain.
void applySmoothedGainToBuffer (LinearSmoothedValue& gain, juce::AudioBuffer<float>& buffer) noexcept
{
    const int n = buffer.getNumSamples();
    const int r = gain.countdown >= 1 ? juce::jmin (n, gain.countdown) : 0;
    // A cleared buffer is left alone because getWritePointer would drop its cleared flag. The ramp
    // still advances below, so silence does not delay a gain change.
    const bool touch = buffer.getNumChannels() > 0 && ! buffer.hasBeenCleared();
    if (r >= 1)
    {
        const float start = gain.currentValue;
        const float end = gain.currentValue + gain.step * (float) r;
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
    // The tail uses target rather than the accumulated currentValue, so rounding in the steps does
    // not remain in the settled gain.
    if (n - r >= 1 && touch)
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            juce::FloatVectorOperations::multiply (buffer.getWritePointer (c, r), gain.target, n - r);
}

//==============================================================================
namespace AudioFilter
{
namespace
{
// Coefficients of (c0 + c1 s + c2 s^2) / (1 + d1 s + d2 s^2), with s scaled so that the corner
// frequency lies at 1. The defaults pass the signal unchanged.
struct Prototype
{
    double c0 = 1, c1 = 0, c2 = 0, d1 = 0, d2 = 0;
};

// Builds the analogue transfer function for a filter type. A is the square root of the linear
// gain, so a bell reaches A * A at its centre: the numerator there is A / Q, the denominator 1 /
// (A * Q). The shelves reach the same A * A at their boosted end and 1 at the other.
Prototype prototype (int type, double gainDb, double qIn)
{
    const double A = std::pow (10.0, gainDb / 40.0);
    const double sA = std::sqrt (A);
    // A Q of 0 divides by zero in most rows; the smallest Q any owner offers is 0.1.
    const double Q = qIn > 0.025 && finite (qIn) ? qIn : 0.025;
    // For lowPass1 and highPass1 a positive Q switches to a second-order form with resonance. At Q
    // = 0.7071 w becomes 2, the denominator is (1 + s)^2, and one factor cancels against the
    // numerator, which leaves the plain first-order filter. A Q of 0 or less selects that plain
    // form directly.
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
        default:
            return { 1, 0, 0, 0, 0 };
    }
}

/** Maps the roots of p2 s^2 + p1 s + p0 by z = exp(root * wc) into (1, x1, x2). */
void mapQuadratic (double p0, double p1, double p2, double wc, double& x1, double& x2)
{
    // The scale of the polynomial is dropped here, since the result has a leading 1;
    // createMZTiStage restores the level with its correction taps. For 0, 0, 1, the high-pass
    // numerator, both roots are 0 and map to z = 1, giving x1 = -2 and x2 = 1, a double zero at
    // DC.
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
            // A complex pair shares one radius and has opposite angles, so the product is rho
            // squared and the sum is twice the real part.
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
        x1 = x2 = 0.0;
    }
}

// Squared magnitude of the biquad alone, without the correction taps, because createMZTiStage uses
// it to work out those taps. Written in sin^2(pi f / sampleRate) it needs no complex arithmetic;
// at f = 0 it reduces to the squared ratio of the coefficient sums.
double digitalPower (const BiquadParam& d, double f, double sampleRate)
{
    const double s = std::sin (pi * f / sampleRate);
    const double phi = s * s;
    const double num = 16.0 * d.b0 * d.b2 * phi * phi + (d.b0 + d.b1 + d.b2) * (d.b0 + d.b1 + d.b2)
                       - 4.0 * (d.b0 * d.b1 + 4.0 * d.b0 * d.b2 + d.b1 * d.b2) * phi;
    const double den = 16.0 * d.a2 * phi * phi + (1.0 + d.a1 + d.a2) * (1.0 + d.a1 + d.a2) - 4.0 * (d.a1 + 4.0 * d.a2 + d.a1 * d.a2) * phi;
    return num / den;
}

// Squared magnitude of the prototype at f. The caller must pass a non-zero corner frequency, since
// f is divided by it.
double analogPower (const Prototype& p, double f, double frequency)
{
    const double W = f / frequency;
    const double re = p.c0 - p.c2 * W * W, im = p.c1 * W;
    const double dre = 1.0 - p.d2 * W * W, dim = p.d1 * W;
    return (re * re + im * im) / (dre * dre + dim * dim);
}
} // namespace

// Designs one stage by mapping the analogue poles and zeros to the z plane, then fitting a
// three-tap correction k0, k1, k2 so that the magnitude follows the analogue curve up to high
// frequencies. A bad rate, frequency or gain leaves the default parameters in out; Q is checked in
// prototype.
void createMZTiStage (BiquadParam& out, double frequency, double gainDb, double q, int type, double sampleRate)
{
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

    // The wanted correction gain at a frequency: analogue magnitude divided by that of the
    // uncorrected biquad.
    auto G = [&] (double f) { return std::sqrt (analogPower (p, f, frequency) / digitalPower (out, f, sampleRate)); };
    // The three fit points at 48 kHz are about 1.09 Hz, 8 kHz and 16 kHz. The lowest stands in for
    // DC but is not 0, because a high pass has no output at DC and the ratio would be 0 / 0. At a
    // sixth and a third of the rate the cosines are plus or minus one half, which turns the fit
    // into two quadratics.
    const double G0 = G (sampleRate / 44100.0), G1 = G (sampleRate / 6.0), G2 = G (sampleRate / 3.0);
    // A fit without a real solution takes the nearest real one (the root of
    // zero) rather than NaN; a ratio that is not finite (a zero of the
    // digital response at a fit point) leaves the section uncorrected.
    const double k1 = (G0 - std::sqrt (juce::jmax (0.0, G0 * G0 + 2.0 * G2 * G2 - 2.0 * G1 * G1))) / 2.0;
    const double k2 = (3.0 * (G0 - k1) - std::sqrt (juce::jmax (0.0, 12.0 * G1 * G1 - 3.0 * (G0 + k1) * (G0 + k1)))) / 6.0;
    // Makes the taps add up to G0, which is the correction's gain at DC.
    const double k0 = G0 - k1 - k2;
    if (finite (k0) && finite (k1) && finite (k2))
    {
        out.k0 = k0;
        out.k1 = k1;
        out.k2 = k2;
        out.correctionOn = true;
        // The zero of this type maps outside the unit circle, to exp(wc), so 1 - exp(wc) makes the
        // biquad negative at DC while the analogue filter is +1 there. The fit sees magnitudes and
        // misses the sign, so the taps are negated to restore the polarity.
        if (type == allPass1)
        {
            out.k0 = -out.k0;
            out.k1 = -out.k1;
            out.k2 = -out.k2;
        }
    }
}

// Response of the ideal analogue filter at f as a linear gain. The frequency is used as given,
// without the limits that createMZTiStage applies.
double analogMagnitude (double f, double frequency, double gainDb, double q, int type)
{
    return std::sqrt (analogPower (prototype (type, gainDb, q), f, frequency));
}

// Response of the finished design at f as a linear gain, correction taps included. Here z stands
// for a delay of one sample, hence the negative angle.
double digitalMagnitude (const BiquadParam& d, double f, double sampleRate)
{
    const std::complex<double> z = std::polar (1.0, -2.0 * pi * f / sampleRate);
    auto h = (d.b0 + d.b1 * z + d.b2 * z * z) / (1.0 + d.a1 * z + d.a2 * z * z);
    if (d.correctionOn)
        h *= d.k0 + d.k1 * z + d.k2 * z * z;
    return std::abs (h);
}

// Converts the biquad to state-variable form by matching the denominators at DC and at half the
// rate. With b = 1, 0, 0 and a = 0, 0 it gives g = 1, k = 2, D = 4 and mixes of 1, 2 and 1 for
// high, band and low pass, whose sum is the input itself.
SvfParams realise (const BiquadParam& p) noexcept
{
    SvfParams s;
    const float g = (float) std::sqrt ((1.0 + p.a1 + p.a2) / (1.0 - p.a1 + p.a2));
    const float k = (float) (2.0 * (1.0 - p.a2) / std::sqrt ((1.0 + p.a2) * (1.0 + p.a2) - p.a1 * p.a1));
    // g must be positive because the band and low mixes divide by it. Poles on or outside the unit
    // circle show up here as a root of a negative number or a division by zero.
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

// Runs one stage over n samples, carrying its memory in st. out and in may be the same buffer,
// since the input sample is read before the output is written and the second loop works on out
// alone.
void processStage (SvfState& st, const SvfParams& p, float* out, const float* in, int n) noexcept
{
    if (out == nullptr || in == nullptr)
        return;
    const float gk = p.g + p.k;
    for (int i = 0; i < n; ++i)
    {
        const float x = in[i];
        // Solves the feedback loop for the high-pass output in one step; h is the reciprocal of 1
        // + g * (g + k), which realise computes from the same g and k. Changing g or k without h
        // breaks the filter.
        const float hp = (x - gk * st.s1 - st.s2) * p.h;
        const float bp = p.g * hp + st.s1;
        const float lp = p.g * bp + st.s2;
        st.s1 = 2.0f * bp - st.s1;
        st.s2 = 2.0f * lp - st.s2;
        out[i] = p.mixLP * lp + p.mixHP * hp + p.mixBP * bp;
    }
    // The correction is a separate pass over the stage output. x1 and x2 hold the last two
    // uncorrected outputs, so the taps continue across block borders and also work when the caller
    // passes one sample at a time.
    if (p.correctionOn)
        for (int i = 0; i < n; ++i)
        {
            const float y = out[i];
            out[i] = p.k0 * y + p.k1 * st.x1 + p.k2 * st.x2;
            st.x2 = st.x1;
            st.x1 = y;
        }
}
} // namespace AudioFilter

// Translates the band's shape number to a filter type. Numbers outside 0 to 6 become a bell.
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

// Covers the ramps alone. The rate that design uses is a separate field, which Filter::setParams
// fills in.
void StateVariableFilter::setSmoothingDuration (double rate, double seconds) noexcept
{
    for (auto* s : { &frequency, &q, &gain })
        s->reset (seconds, rate);
}

// Recomputes the stage from linear gain, frequency and Q. A gain of 0 or less has no logarithm and
// is taken as -100 dB, which is also the floor for small positive gains.
void StateVariableFilter::design (float f, float g, float qv) noexcept
{
    AudioFilter::BiquadParam d;
    const float gainDb = g > 0.0f ? juce::jmax (20.0f * std::log10 (g), -100.0f) : -100.0f;
    AudioFilter::createMZTiStage (d, f, gainDb, qv, type, sampleRate);
    params = AudioFilter::realise (d);
    if (! designed)
    {
        state = {}; // the stage count changes from 0 to 1: the state starts from rest
        designed = true;
    }
}

// Designs once and runs the whole block with that result. It takes a single value from each ramp,
// so it suits settled parameters.
void StateVariableFilter::processSamples (float* data, int n) noexcept
{
    const float f = frequency.next(), g = gain.next(), qv = q.next();
    design (f, g, qv);
    AudioFilter::processStage (state, params, data, data, n);
    paramsChanged = false;
}

// While a parameter moves, the stage is designed again for each sample and run one sample at a
// time, so the sweep has no block-sized steps. This is costly, hence the early exit to
// processSamples at rest. A type change sets paramsChanged and sends one block this way.
void StateVariableFilter::processSamplesSmoothed (float* data, int n) noexcept
{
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

// Creates fresh parameters and stages, laid out channel after channel with stagesPerChannel stages
// each. Ramp lengths and filter memory held by the old stages are lost, so call
// setSmoothingDuration and setParams afterwards. This allocates.
void Filter::setNumChannels (int n)
{
    channelParams.assign ((size_t) juce::jmax (0, n), BandParams {});
    stages.assign ((size_t) (stagesPerChannel * juce::jmax (0, n)), StateVariableFilter {});
}

void Filter::setSmoothingDuration (double rate, double seconds) noexcept
{
    for (auto& s : stages)
        s.setSmoothingDuration (rate, seconds);
}

// Passes new band settings to the channel's stages. An unknown channel or unchanged settings are
// ignored, so repeated calls with the same values do not restart ramps.
void Filter::setParams (int channel, const BandParams& p) noexcept
{
    if (channel < 0 || channel >= getNumChannels())
        return;
    auto& current = channelParams[(size_t) channel];
    if (current == p)
        return;
    current = p;
    const int type = filterTypeForShape (p.shape);
    // All stages of the channel get the targets, including those that the current slope leaves
    // idle, so a steeper slope finds them with the right type and targets.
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

// Runs the enabled bands in place, with the stages in series. A slope of 0 uses one stage and a
// slope of 3 uses four, so stagesPerChannel must be at least 4 or the index would run into the
// next channel's stages.
void Filter::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const int chans = juce::jmin (buffer.getNumChannels(), getNumChannels());
    for (int c = 0; c < chans; ++c)
    {
        const auto& p = channelParams[(size_t) c];
        if (! p.enabled || p.slope < 0 || p.slope > 3)
            continue;
        for (int k = 0; k <= p.slope; ++k)
            stages[(size_t) (c * stagesPerChannel + k)].processSamplesSmoothed (buffer.getWritePointer (c), buffer.getNumSamples());
    }
}

//==============================================================================
void BiquadFilter::setSmoothingDuration (double rate, double seconds) noexcept
{
    // -1 marks that no coefficients have arrived since this call. The next new set is then taken
    // at once instead of being approached from old values.
    smoothingCountdown = -1;
    smoothingSamples = (int) std::floor (rate * seconds);
}

// Sets a new target in the order b0, b1, b2, a1, a2. If a ramp is already running, current stays
// where it is and a full-length ramp starts from there, so the coefficients do not jump.
void BiquadFilter::setCoefficients (const juce::IIRCoefficients& c) noexcept
{
    const std::array<float, 5> next { c.coefficients[0], c.coefficients[1], c.coefficients[2], c.coefficients[3], c.coefficients[4] };
    if (next == target)
        return;
    target = next;
    if (smoothingCountdown == -1)
        current = next;
    smoothingCountdown = smoothingSamples;
}

namespace
{
// One sample of a biquad in transposed direct form II. The two state values feed back into
// themselves, so a single NaN or infinity would stay in them for good; such inputs are replaced by
// 0.
inline float biquadStep (const std::array<float, 5>& c, float& z1, float& z2, float x) noexcept
{
    if (! std::isfinite (x))
        x = 0.0f;
    const float y = c[0] * x + z1;
    z1 = z2 + c[1] * x - c[3] * y;
    z2 = c[2] * x - c[4] * y;
    return y;
}
} // namespace

// Uses the target coefficients at once and ignores a running ramp. processSamplesSmoothed calls it
// at rest and for the part of a block after the ramp ends.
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
    // The step is the remaining distance over the remaining samples. After 128 of 480 samples,
    // 352/480 of the distance is left for 352 samples, so the next block gets the same step and
    // the ramp stays straight.
    for (size_t k = 0; k < 5; ++k)
        step[k] = (target[k] - current[k]) / (float) smoothingCountdown;
    for (int i = 0; i < r; ++i)
    {
        data[i] = biquadStep (current, z1, z2, data[i]);
        for (size_t k = 0; k < 5; ++k)
            current[k] += step[k];
    }
    smoothingCountdown -= r;
    // Lands exactly on the target, without the rounding left by adding the steps.
    if (smoothingCountdown < 1)
        current = target;
    processSamples (data + r, n - r);
}

// Magnitude at x, the frequency as a fraction of the sample rate, so 0.5 is the highest meaningful
// value. It reads the target coefficients, so a running ramp does not show.
double BiquadFilter::getResponse (double x) const noexcept
{
    const std::complex<double> z = std::polar (1.0, -2.0 * pi * x);
    return std::abs (((double) target[0] + (double) target[1] * z + (double) target[2] * z * z)
                     / (1.0 + (double) target[3] * z + (double) target[4] * z * z));
}

//==============================================================================
void Crossover::coefficients (float f) noexcept
{
    // Held below the rate's half so that a stored 20 kHz stays stable at 22.05 kHz.
    const double fc = juce::jlimit (0.0, 0.49 * sampleRate, (double) f);
    // tan maps the corner so that it falls on fc in the digital filter. It grows without bound
    // towards half the rate, which the limit above prevents. h is the loop divisor for a damping
    // of sqrt2f and must be renewed together with g.
    g = (float) std::tan (pi * fc / sampleRate);
    h = 1.0f / (1.0f + sqrt2f * g + g * g);
}

// Splits the input into a low and a high band, limited to the channels that the states and the
// three buffers have in common.
void Crossover::processSmoothed (int n, const juce::AudioBuffer<float>& in, juce::AudioBuffer<float>& low, juce::AudioBuffer<float>& high) noexcept
{
    const int chans = std::min ({ numChannels, (int) states.size(), in.getNumChannels(), low.getNumChannels(), high.getNumChannels() });
    // Two low-pass sections in series, each with a damping of sqrt 2, give the low band a
    // fourth-order slope. s1 and s2 belong to the first section, s3 and s4 to the second.
    auto sample = [this] (State& s, float x, float& lo, float& hi) noexcept {
        const float hp1 = (x - (g + sqrt2f) * s.s1 - s.s2) * h;
        const float bp1 = s.s1 + g * hp1;
        s.s1 = bp1 + g * hp1;
        const float lp1 = s.s2 + g * bp1;
        s.s2 = lp1 + g * bp1;
        const float hp2 = (lp1 - (g + sqrt2f) * s.s3 - s.s4) * h;
        const float bp2 = s.s3 + g * hp2;
        s.s3 = bp2 + g * hp2;
        const float lp2 = s.s4 + g * bp2;
        s.s4 = lp2 + g * bp2;
        lo = lp2;
        // The first three terms form an all-pass filter, and the low band is subtracted from it.
        // low + high is therefore that all-pass output: the sum keeps a flat level and changes
        // phase only.
        hi = hp1 - sqrt2f * bp1 + lp1 - lp2;
    };
    // With a fixed frequency the coefficients are computed once, and the channels can be handled
    // one after another.
    if (! frequency.isRamping())
    {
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
    // During a sweep the samples form the outer loop, because the ramp may advance just once per
    // sample and all channels must use the same coefficients. It advances even when there are no
    // channels to process.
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

// Creates a chain of order filters; an order of 0 or less leaves the chain empty, and process then
// passes audio unchanged.
OrderedStateVariableTPTFilter::OrderedStateVariableTPTFilter (int order)
{
    cutoff.setCurrentAndTargetValue (0.0f);
    resonance.setCurrentAndTargetValue (0.0f);
    for (int i = 0; i < order; ++i)
        filters.push_back (std::make_unique<juce::dsp::StateVariableTPTFilter<float>>());
}

void OrderedStateVariableTPTFilter::prepare (const juce::dsp::ProcessSpec& spec)
{
    for (auto& f : filters)
        f->prepare (spec);
}

void OrderedStateVariableTPTFilter::setType (juce::dsp::StateVariableTPTFilterType t)
{
    for (auto& f : filters)
        f->setType (t);
}

// Sets new ramp targets. A parameter that is not ramping is written to the filters here, because
// the steady path in process does not set cutoff or resonance.
void OrderedStateVariableTPTFilter::setTargets (float cutoffHz, float res) noexcept
{
    cutoff.setTargetValue (cutoffHz);
    resonance.setTargetValue (res);
    if (! cutoff.isSmoothing())
        for (auto& f : filters)
            f->setCutoffFrequency (cutoff.getCurrentValue());
    if (! resonance.isSmoothing())
        for (auto& f : filters)
            f->setResonance (resonance.getCurrentValue());
}

void OrderedStateVariableTPTFilter::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const int chans = buffer.getNumChannels(), n = buffer.getNumSamples();
    if (! cutoff.isSmoothing() && ! resonance.isSmoothing())
    {
        juce::dsp::AudioBlock<float> block (buffer);
        juce::dsp::ProcessContextReplacing<float> ctx (block);
        for (auto& f : filters)
            f->process (ctx);
        return;
    }
    // While a parameter ramps, the audio is cut into chunks of 16 samples and the filter settings
    // are held for each chunk. That avoids recomputing them per sample and keeps the steps short.
    for (int start = 0; start < juce::jmax (1, n); start += 16)
    {
        const int len = juce::jmin (16, n - start);
        cutoff.skip (16);
        resonance.skip (16);
        for (auto& f : filters)
        {
            f->setCutoffFrequency (cutoff.getCurrentValue());
            f->setResonance (resonance.getCurrentValue());
        }
        // The filters run in series: each one finishes the chunk on all channels before the next
        // starts on its result.
        for (auto& f : filters)
        {
            for (int c = 0; c < chans; ++c)
            {
                auto* d = buffer.getWritePointer (c, start);
                for (int i = 0; i < len; ++i)
                    d[i] = f->processSample (c, d[i]);
            }
            // processSample does not flush tiny state values itself, unlike the block call, so it
            // is done here after each chunk to avoid slow denormal arithmetic.
            f->snapToZero();
        }
    }
}

// Sets 10 ms gain ramps and sizes the dry copy. The resize is skipped when the size already fits,
// which avoids needless allocation.
void WetDryMixState::prepare (double sampleRate, int blockSize)
{
    dryGain.reset (0.01, sampleRate);
    wetGain.reset (0.01, sampleRate);
    if (dryBuffer.getNumChannels() != numChannels || dryBuffer.getNumSamples() != blockSize)
        dryBuffer.setSize (numChannels, blockSize);
}

// Copies the dry signal when constructed; the destructor mixes it back. The effect must therefore
// process the same buffer inside this object's scope. Blocks should not exceed the size given to
// prepare, since copying and mixing stop at the end of the dry buffer.
ScopedWetDryMix::ScopedWetDryMix (WetDryMixState& s, float m, juce::AudioBuffer<float>& b) noexcept
    : state (s),
      mix (m),
      buffer (b),
      channels (juce::jmin (b.getNumChannels(), s.dryBuffer.getNumChannels()))
{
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
    // Equal-power law: a mix of 0.5 gives about 0.707 for both gains, a mix of 0 gives 0 wet and 1
    // dry. The squares of the two gains add up to 1.
    const float wet = std::sin (mix * 1.5707963267948966f), dry = std::sin ((1.0f - mix) * 1.5707963267948966f);
    state.dryGain.setTarget (dry);
    state.wetGain.setTarget (wet);
    const int n = juce::jmin (buffer.getNumSamples(), state.dryBuffer.getNumSamples());
    // Views over the shared channels and samples, so that the gains do not touch parts of the
    // buffer that have no dry copy.
    juce::AudioBuffer<float> wetView (buffer.getArrayOfWritePointers(), channels, 0, n);
    juce::AudioBuffer<float> dryView (state.dryBuffer.getArrayOfWritePointers(), channels, 0, n);
    applySmoothedGainToBuffer (state.wetGain, wetView);
    applySmoothedGainToBuffer (state.dryGain, dryView);
    if (n == 0 || state.dryBuffer.hasBeenCleared())
        return;
    for (int c = 0; c < channels; ++c)
        buffer.addFrom (c, 0, state.dryBuffer, c, 0, n);
}

//==============================================================================
const juce::Array<TempoSyncInfo>& TempoSyncInfo::getTempoSyncPosibilities()
{
    // Built on the first call and kept. A position in the table is the parameter value that
    // noteToString and noteFromString exchange, so inserting or reordering entries changes what
    // existing values mean. "32 bars" is 0, "1 bar" is 13, "1/4" is 21 and "Off" is 35.
    static const juce::Array<TempoSyncInfo> table = [] {
        juce::Array<TempoSyncInfo> t;
        for (int bars : { 32, 28, 24, 20, 16, 12, 10, 8, 6, 5, 4, 3, 2 })
            t.add ({ juce::String (bars) + " bars", (float) bars, 0.0f });
        t.add ({ "1 bar", 1.0f, 0.0f });
        for (int d : { 1, 2, 4, 8, 16, 32, 64 })
        {
            const juce::String base = "1/" + juce::String (d);
            const float v = 1.0f / (float) d;
            // Lengths are in whole notes: a dotted note is 1.5 times the plain one and a triplet
            // two thirds of it. For d = 4 the three entries are 0.375, 0.25 and about 0.167.
            t.add ({ base + "d", 0.0f, v * 1.5f });
            t.add ({ base, 0.0f, v });
            t.add ({ base + "t", 0.0f, (float) (2.0 / 3.0 / d) });
        }
        t.add ({ "Off", 0.0f, 0.0f });
        return t;
    }();
    return table;
}

// Rounds the value to the nearest table position; positions outside the table give an empty
// string.
juce::String noteToString (float v)
{
    const auto& t = TempoSyncInfo::getTempoSyncPosibilities();
    const int i = juce::roundToInt (v);
    return juce::isPositiveAndBelow (i, t.size()) ? t.getReference (i).name : juce::String();
}

// Needs the exact table name. Text that is not found returns 0, the entry "32 bars", rather than
// "Off".
float noteFromString (const juce::String& s)
{
    const auto& t = TempoSyncInfo::getTempoSyncPosibilities();
    for (int i = 0; i < t.size(); ++i)
        if (t.getReference (i).name == s)
            return (float) i;
    return 0.0f;
}

// Stores the settings and starts the ramps. Identical settings return early so that a call per
// block does not restart them. parametersChanged makes processBlockSmoothed recompute the phase
// increment even when the rate itself is not ramping.
void LFO::setParameters (const Parameters& p) noexcept
{
    if (p.rateHz == parameters.rateHz && p.phaseOffset == parameters.phaseOffset && p.offset == parameters.offset
        && p.syncInfo.bars == parameters.syncInfo.bars && p.syncInfo.wholeNotes == parameters.syncInfo.wholeNotes
        && p.syncInfo.name == parameters.syncInfo.name && p.mode == parameters.mode && p.shape == parameters.shape
        && p.pulseWidth == parameters.pulseWidth)
        return;
    parameters = p; // the name is shared text from the table: no allocation
    rateSmoother.setTarget (p.rateHz);
    phaseOffsetSmoother.setTarget (p.phaseOffset);
    offsetSmoother.setTarget (p.offset);
    parametersChanged = true;
}

void LFO::setSampleRate (float rate) noexcept
{
    if (rate == sampleRate)
        return;
    sampleRate = rate;
    parametersChanged = true;
    for (auto* s : { &rateSmoother, &phaseOffsetSmoother, &offsetSmoother, &amplitudeSmoother })
        s->reset (0.01, rate);
}

// Prepares a block of n samples: detects jumps of the play position, works out the phase the host
// position calls for, and sets the tempo increment. It must run before advance, which uses these
// results.
void LFO::startNextBlock (const std::optional<HostPosition>& pos, int n) noexcept
{
    float t;
    if (pos.has_value())
    {
        // A jump is a host time more than 0.1 ms away from where the previous block should have
        // ended, about 5 samples at 48 kHz. Loops and relocations land here; small timing jitter
        // does not.
        positionJumped = std::abs ((double) expectedTime - pos->timeInSeconds) > 0.0001;
        t = (float) pos->timeInSeconds;
        hostPlaying = pos->isPlaying;
    }
    else
    {
        hostPlaying = true;
        // Without a host position the oscillator keeps its own clock. A negative expectedTime
        // means the clock has not started, which counts as a jump to 0.
        positionJumped = expectedTime < 0.0f;
        t = expectedTime < 0.0f ? 0.0f : expectedTime;
    }
    auto syncLength = [&] {
        const int num = pos ? pos->numerator : 4, den = pos ? pos->denominator : 4;
        return parameters.syncInfo.lengthInBeats (num, den);
    };
    if (hostPlaying)
    {
        if (parameters.mode == hostLocked)
        {
            if (parameters.rateHz != 0.0f)
                targetPhase = std::fmod ((double) t / (1.0 / parameters.rateHz), 1.0);
            if (positionJumped)
                phase = targetPhase;
        }
        else if (parameters.mode == tempoSynced)
        {
            if (syncIsZero())
                return;
            const double L = syncLength();
            if (L == 0.0)
                return;
            const double bpm = pos ? pos->bpm : 120.0;
            // Beats per second divided by beats per cycle and by the rate. At 120 bpm, one beat
            // per cycle and 48 kHz, the step is 1/24000, a cycle of half a second.
            syncIncrement = (bpm / 60.0) / L / sampleRate;
            if (pos)
            {
                const double B = pos->numerator;
                const double q = pos->ppqPosition;
                // A cycle that does not fit evenly into the bar restarts at each bar line. With L
                // = 1.5 in a bar of 4, position 6 and a bar start at 4, the phase is 2 / 1.5 =
                // 1.33, so 0.33; counted from the song start it would be 0.
                if (L <= B && std::fmod (B, L) > 0.0)
                    targetPhase = std::fmod ((q - pos->ppqPositionOfLastBarStart) / L, 1.0);
                else
                    targetPhase = std::fmod (q / L, 1.0);
            }
            else
            {
                const double L44 = parameters.syncInfo.lengthInBeats (4, 4);
                targetPhase = std::fmod ((double) t / (1.0 / ((120.0 / 60.0) / L44)), 1.0);
            }
            // fmod keeps the sign, so positions before the song start give a negative phase; it is
            // moved into 0 to 1.
            if (targetPhase < 0.0)
                targetPhase += 1.0;
            if (positionJumped)
                phase = targetPhase;
        }
        t += (float) n / sampleRate;
    }
    else if (parameters.mode == tempoSynced && ! syncIsZero())
    {
        // With the host stopped only the speed follows the tempo. No target phase is computed, and
        // advance does not pull towards one.
        const double L = syncLength();
        if (L != 0.0)
            syncIncrement = ((pos ? pos->bpm : 120.0) / 60.0) / L / sampleRate;
    }
    // Time moves on only while playing, so resuming from the spot where the host stopped is not
    // taken for a jump.
    expectedTime = t;
    if (positionJumped)
        for (auto* s : { &rateSmoother, &phaseOffsetSmoother, &offsetSmoother, &amplitudeSmoother })
        {
            // After a jump there is nothing to glide from, so the ramps finish at once. Their
            // length goes back to 10 ms, since other code here gives the amplitude ramp 50 ms.
            s->snapToTarget();
            s->stepsToTarget = (int) std::floor (sampleRate * 0.01f);
        }
}

// Steps the phase by one sample and steers it towards the target phase without a visible jump.
void LFO::advance() noexcept
{
    const double inc = parameters.mode == tempoSynced ? syncIncrement : freeIncrement;
    phase += inc;
    targetPhase += inc;
    if (phase >= 1.0)
        phase -= 1.0;
    if (targetPhase >= 1.0)
        targetPhase -= 1.0;
    // While off target, the phase runs a quarter faster or slower than normal and locks once the
    // gap is under half a step. It still moves forward when slowed, at three quarters of its
    // speed.
    if (hostPlaying && parameters.mode != free && targetPhase != phase)
    {
        if (std::abs (phase - targetPhase) < inc * 0.5)
            phase = targetPhase;
        else
        {
            // The forward distance around the circle decides the direction. With the phase at 0.9
            // and the target at 0.1 it is 0.2, so the phase speeds up across the wrap instead of
            // falling back.
            const double d = (targetPhase < phase ? targetPhase + 1.0 : targetPhase) - phase;
            phase += d < 0.5 ? inc * 0.25 : -inc * 0.25;
        }
    }
}

float LFO::waveform() noexcept
{
    const float po = phaseOffsetSmoother.next();
    float p = po == 0.0f ? (float) phase : (float) std::fmod (phase + po, 1.0);
    // The drift correction or a negative offset can leave the phase slightly outside the range,
    // and the shapes below expect 0 to just under 1.
    while (p >= 1.0f)
        p -= 1.0f;
    while (p < 0.0f)
        p += 1.0f;
    switch (parameters.shape)
    {
        case sine:
            return std::sin (2.0f * p * 3.1415927f);
        case triangle:
            return p < 0.5f ? 4.0f * p - 1.0f : 3.0f - 4.0f * p;
        case sawUp:
            return 2.0f * p - 1.0f;
        case sawDown:
            return 2.0f * (1.0f - p) - 1.0f;
        case square:
            return p < parameters.pulseWidth ? 1.0f : -1.0f;
        case randomShape:
            // A falling phase means that a new cycle began, which is when a new random value from
            // -1 to 1 is drawn; it is held in between.
            if (lastRandomPhase > p)
                heldRandomValue = 2.0f * random.nextFloat() - 1.0f;
            lastRandomPhase = p;
            return heldRandomValue;
        default:
            return 0.0f;
    }
}

// Fills dest with settings that are not ramping. It outputs zeros, without the offset, when the
// sync length is zero or a free-running rate is 0.
void LFO::processBlock (const std::optional<HostPosition>& pos, float* dest, int n) noexcept
{
    startNextBlock (pos, n);
    if ((parameters.mode == tempoSynced && syncIsZero()) || (parameters.mode != tempoSynced && parameters.rateHz == 0.0f) || sampleRate <= 0.0f)
    {
        juce::FloatVectorOperations::clear (dest, n);
        return;
    }
    // Very slow rates, up to 0.05 Hz, count as standing still: the phase stops and the current
    // value of the shape is held.
    freeIncrement = parameters.rateHz > 0.05f ? (double) (parameters.rateHz / sampleRate) : 0.0;
    const float a = parameters.rateHz == 0.0f ? 0.0f : 1.0f;
    // Parks the amplitude at its settled value so that a later smoothed block starts its fade from
    // there, with a length of 50 ms.
    amplitudeSmoother.target = amplitudeSmoother.currentValue = a;
    amplitudeSmoother.countdown = 0;
    amplitudeSmoother.stepsToTarget = (int) std::floor (sampleRate * 0.05f);
    for (int i = 0; i < n; ++i)
    {
        advance();
        dest[i] = waveform() + parameters.offset;
    }
}

// Variant for moving settings: rate, phase offset, offset and amplitude are read from their ramps
// sample by sample. It hands over to processBlock when nothing ramps.
void LFO::processBlockSmoothed (const std::optional<HostPosition>& pos, float* dest, int n) noexcept
{
    if (! anyRamping())
        return processBlock (pos, dest, n);
    startNextBlock (pos, n);
    // A rate that has settled at 0 does not silence the output until the amplitude fade has
    // finished; otherwise the fade-out would be cut short.
    if (sampleRate <= 0.0f || (parameters.mode == tempoSynced && syncIsZero())
        || (parameters.mode != tempoSynced && ! rateSmoother.isRamping() && rateSmoother.target == 0.0f && ! amplitudeSmoother.isRamping()))
    {
        juce::FloatVectorOperations::clear (dest, n);
        return;
    }
    for (int i = 0; i < n; ++i)
    {
        if (parametersChanged || rateSmoother.isRamping())
        {
            parametersChanged = false;
            const float r = rateSmoother.next();
            const double newInc = r >= 0.05f ? (double) (r / sampleRate) : 0.0;
            if (newInc != freeIncrement)
            {
                if (positionJumped)
                {
                    // After a jump the amplitude goes straight to its end value. In normal running
                    // it fades in when the phase starts moving and fades out when it stops.
                    amplitudeSmoother.target = amplitudeSmoother.currentValue = newInc > 0.0 ? 1.0f : 0.0f;
                    amplitudeSmoother.countdown = 0;
                    amplitudeSmoother.stepsToTarget = (int) std::floor (sampleRate * 0.05f);
                }
                else if (newInc != 0.0 && freeIncrement == 0.0)
                    amplitudeSmoother.setTarget (1.0f);
                else if (newInc == 0.0)
                    amplitudeSmoother.setTarget (0.0f);
                freeIncrement = newInc;
            }
        }
        advance();
        const float w = waveform();
        const float o = offsetSmoother.next();
        const float g = amplitudeSmoother.next();
        // The offset is inside the fade as well, so the output reaches 0 and joins the cleared
        // blocks above without a step.
        dest[i] = (w + o) * g;
    }
}

// Allocates and clears the ring. The minimum length of 2 keeps the range of 1 to length - 1 in
// read valid.
void DelayBuffer::prepare (float rate, float seconds)
{
    sampleRate = rate;
    length = juce::jmax (2, (int) std::ceil (rate * seconds));
    samples.assign ((size_t) length, 0.0f);
    writeIndex = 0;
}

// Reads d samples behind writeIndex with linear interpolation. For d = 2.25 the result is 0.75 of
// the value 2 steps back plus 0.25 of the one 3 steps back. d is held between 1 and length - 1.
float DelayBuffer::read (float d) const noexcept
{
    d = juce::jlimit (1.0f, (float) (length - 1), d);
    const int k = (int) d;
    const float f = d - (float) k;
    int ia = writeIndex - k;
    if (ia < 0)
        ia += length;
    // The next older sample, wrapping from the start of the ring to its end.
    const int ib = ia == 0 ? length - 1 : ia - 1;
    return (1.0f - f) * samples[(size_t) ia] + f * samples[(size_t) ib];
}

juce::String chorusModeToString (float v)
{
    // The cast truncates, so 1.9 still reads as mode 1.
    switch ((int) v)
    {
        case 0:
            return TRANS ("Normal");
        case 1:
            return TRANS ("Wide");
        case 2:
            return TRANS ("Wider");
        default:
            return {};
    }
}

// Compares with the translated names, so text from another language setting is not recognised and
// gives 0.
float chorusModeFromString (const juce::String& s)
{
    if (s == TRANS ("Normal"))
        return 0.0f;
    if (s == TRANS ("Wide"))
        return 1.0f;
    if (s == TRANS ("Wider"))
        return 2.0f;
    return 0.0f;
}

juce::String msToString (float v) { return juce::String (v, 1) + " ms"; }
juce::String hzToString (float v) { return juce::String (v, 2) + " hz"; }
// Takes a fraction from 0 to 1 and scales it, so 0.256 becomes "26%". percentToString expects a
// value that is already in percent.
juce::String mixToString (float v) { return juce::String (juce::roundToInt (v * 100.0f)) + "%"; }
juce::String percentToString (float v) { return juce::String (v, 1) + "%"; }
juce::String onOffToString (float v) { return v > 0.5f ? TRANS ("On") : TRANS ("Off"); }
float onOffFromString (const juce::String& s) { return s == TRANS ("On") ? 1.0f : 0.0f; }
juce::String faderToString (float v) { return juce::String (daw::volumeFaderPositionToDB (v), 1) + " dB"; }
// getFloatValue reads the leading number and ignores the " dB" that faderToString appends, so its
// text can be typed back in.
float faderFromString (const juce::String& s) { return daw::decibelsToVolumeFaderPosition (s.getFloatValue()); }
juce::String dbToString (float v) { return juce::String (v, 1) + " dB"; }

//==============================================================================
void LevelMeasurer::setLevel (float dB) noexcept
{
    dB = juce::jlimit (minimumDb, maximumDb, dB);
    const auto now = juce::Time::getApproximateMillisecondCounter();
    const float e = (float) (now - peakTime);
    // A new reading counts if it lies above the old peak after decay. The decay here starts at
    // once, without the 50 ms hold that getLevel applies for display.
    if (dB > level - decayPerMs * e)
    {
        level = dB;
        peakTime = now;
    }
}

// Computes the falling level from the stored peak and its age, so nothing has to run between
// readings. It holds for 50 ms, then falls, and can sink below minimumDb because just setLevel
// applies the limits.
float LevelMeasurer::getLevel() const noexcept
{
    const float e = (float) (juce::Time::getApproximateMillisecondCounter() - peakTime);
    return level - decayPerMs * juce::jmax (e - 50.0f, 0.0f);
}

// Meter that swings to both sides of a centre. A reading on the opposite side of the centre
// replaces the stored one at once; on the same side it must lie further out than the decayed
// value.
void BipolarLevelMeasurer::setLevel (float dB) noexcept
{
    dB = juce::jlimit (minimumDb, maximumDb, dB);
    const auto now = juce::Time::getApproximateMillisecondCounter();
    const float e = (float) (now - peakTime);
    const bool take = dB > centreDb ? dB > level - decayPerMs * e : dB < level + decayPerMs * e;
    if (take)
    {
        level = dB;
        peakTime = now;
    }
}

float BipolarLevelMeasurer::getLevel() const noexcept
{
    const float e = juce::jmax ((float) (juce::Time::getApproximateMillisecondCounter() - peakTime) - 50.0f, 0.0f);
    // The level returns from either side and stops at 0 instead of crossing it.
    return level > centreDb ? juce::jmax (level - decayPerMs * e, 0.0f) : juce::jmin (level + decayPerMs * e, 0.0f);
}

// Reads the sample d steps behind the newest one, without interpolation: the fraction is cut off
// after subtracting. writeIndex points at the newest sample, so a delay of 0 returns the input
// just written.
float DelayRegister::readAt (float d) const noexcept
{
    float p = (float) writeIndex - d;
    if (p < 0.0f)
        p += (float) size;
    return samples[(size_t) juce::jlimit (0, size - 1, (int) p)];
}

// Stores x and returns the delayed signal. The caller must have given the register storage, and i
// and n are the position in the block and its length.
float DelayRegister::processSample (float x, int i, int n) noexcept
{
    writeIndex = (writeIndex + 1) % size;
    samples[(size_t) writeIndex] = x;
    if (delaySamples == previousDelaySamples)
        return readAt (delaySamples);
    // When the delay time changes, the block fades from the old reading point to the new one.
    // Moving the reading point instead would bend the pitch.
    const float t = (float) i / (float) n;
    return (1.0f - t) * readAt (previousDelaySamples) + t * readAt (delaySamples);
}

void DelayRegister::processSamplesSmoothed (float* data, int n) noexcept
{
    if (size <= 0)
        return;
    for (int i = 0; i < n; ++i)
        data[i] = processSample (data[i], i, n);
    // Ends the crossfade; without this the next block would fade from the old delay again.
    // DynamicsProcessor calls processSample itself and does this step itself too.
    previousDelaySamples = delaySamples;
}

// setParameters skips work on equal settings, so a new field must be added here or a change to it
// alone would have no effect.
bool DynamicsProcessor::Parameters::operator== (const Parameters& o) const noexcept
{
    return enabled == o.enabled && thresholdDb == o.thresholdDb && ratio == o.ratio && attackMs == o.attackMs && holdMs == o.holdMs
           && releaseMs == o.releaseMs && inputGainDb == o.inputGainDb && outputGainDb == o.outputGainDb && kneeDb == o.kneeDb
           && delayMs == o.delayMs && hardClipBlendDb == o.hardClipBlendDb && infiniteRatio == o.infiniteRatio && softClip == o.softClip
           && peakDetection == o.peakDetection && averageLink == o.averageLink && autoMakeUp == o.autoMakeUp;
}

// Prepares the gain curve in natural-log units from a linear threshold T, a ratio r and a knee k
// in dB. The knee reaches k dB to either side of the threshold.
DynamicsProcessor::Curve DynamicsProcessor::makeCurve (float T, float r, float k) const noexcept
{
    Curve c;
    const float K = dbToGain (k);
    T = juce::jmax (T, 1.0e-10f);
    c.logThreshold = std::log (T);
    c.kneeCentre = mode == compressor ? std::log (T) - std::log (K) : std::log (T) + std::log (K);
    if (mode == compressor)
        c.slope = parameters.infiniteRatio ? -1.0f : -(1.0f - 1.0f / r);
    else
        c.slope = parameters.infiniteRatio ? -99.0f : 1.0f - std::pow (100.0f, 1.0f - 1.0f / r);
    // Chosen so that the parabola meets the straight line at the knee's outer edge: the distance
    // there is 2 log K, and its square times this factor is slope * log K. A knee of 0 would
    // divide by log 1 = 0, so it is handled apart.
    c.kneeCurve = k != 0.0f ? c.slope * 0.25f / std::log (K) : 0.0f;
    c.kneeLow = T * (k < 100.0f ? std::pow (10.0f, -k * 0.05f) : 0.0f);
    c.kneeHigh = T * K;
    return c;
}

// The slope means something else in each mode, so both the target slope and the running curve are
// rebuilt.
void DynamicsProcessor::setMode (DynamicsMode m) noexcept
{
    if (m == mode)
        return;
    mode = m;
    targetSlope = makeCurve (thresholdSmoother.target, ratioSmoother.target, kneeSmoother.target).slope;
    updateParameters();
}

// Moves the knee, threshold and ratio ramps on by one sample and rebuilds the curve.
// processDynamics calls it once per sample while something ramps; an extra call shortens those
// ramps by one step.
void DynamicsProcessor::updateParameters() noexcept
{
    for (auto* s : { &kneeSmoother, &thresholdSmoother, &ratioSmoother })
        if (s->isRamping())
        {
            s->countdown -= 1;
            s->currentValue += s->step;
        }
    // A finished ramp is read from its target, which keeps rounding in the steps out of the
    // settled curve.
    auto value = [] (const LinearSmoothedValue& s) { return s.countdown >= 1 ? s.currentValue : s.target; };
    curve = makeCurve (value (thresholdSmoother), value (ratioSmoother), value (kneeSmoother));
}

void DynamicsProcessor::updateTimes() noexcept
{
    // A time of 0 gives a coefficient of 0, so the envelope follows at once; computing it would
    // divide by zero.
    auto coefficient = [this] (float ms) { return ms == 0.0f ? 0.0f : std::exp (timeConstant / (ms * timeSampleRate * 0.001f)); };
    attackCoefficient = coefficient (attackMs);
    releaseCoefficient = coefficient (releaseMs);
    holdSamples = (int) ((double) holdMs * 0.001 * (double) timeSampleRate);
}

// Call this after sampleRate is set and before processing: it sizes the delay registers, clears
// the detector state and restarts the ramps at the new rate.
void DynamicsProcessor::reset()
{
    if (sampleRate <= 0.0f)
        return;
    timeSampleRate = sampleRate;
    rmsCoefficient = 1.0f - std::exp (-628.31854f / sampleRate);
    rmsState = 0.0f;
    updateTimes();
    envelope = 0.0f;
    for (auto* s : { &enableSmoother, &inputGainSmoother, &outputGainSmoother, &thresholdSmoother, &ratioSmoother, &kneeSmoother, &clipBlendSmoother })
        s->reset (smoothingSeconds, sampleRate);
    // The delay follows the stored time at the new rate at once, so what is
    // heard matches the latency the owner reports (3 ms is 144 samples at
    // 48 kHz, not the 132 carried over from 44.1 kHz).
    const float d = juce::jmax (parameters.delayMs * 0.001f * sampleRate, 0.0f);
    for (auto* r : { &delayLeft, &delayRight })
    {
        // One second of storage plus one sample. The requested delay is limited to this size.
        const int n = (int) sampleRate + 1;
        if (n != r->size)
        {
            r->samples.assign ((size_t) n, 0.0f);
            r->size = n;
        }
        std::fill (r->samples.begin(), r->samples.end(), 0.0f);
        r->writeIndex = 0;
        // Equal old and new delays mean that the first block starts without a crossfade.
        r->delaySamples = r->previousDelaySamples = juce::jmin ((float) n, d);
    }
    updateParameters();
    targetSlope = makeCurve (thresholdSmoother.target, ratioSmoother.target, kneeSmoother.target).slope;
}

// Takes new settings as ramp targets; attack, hold and release apply at once. Equal settings are
// still processed when a delay is wanted but a register has none, as happens if they were set
// before reset had created the storage.
void DynamicsProcessor::setParameters (const Parameters& p) noexcept
{
    if (p == parameters && ! (p.delayMs != 0.0f && (delayLeft.delaySamples <= 0.0f || delayRight.delaySamples <= 0.0f)))
        return;
    isSmoothing = smoothingSeconds > 0.0;
    enableSmoother.setTarget (p.enabled ? 1.0f : 0.0f);
    thresholdSmoother.setTarget (dbToGain (p.thresholdDb));
    inputGainSmoother.setTarget (dbToGain (p.inputGainDb));
    outputGainSmoother.setTarget (dbToGain (p.outputGainDb));
    ratioSmoother.setTarget (p.ratio);
    kneeSmoother.setTarget (p.kneeDb);
    clipBlendSmoother.setTarget (dbToGain (p.hardClipBlendDb));
    attackMs = p.attackMs;
    holdMs = p.holdMs;
    releaseMs = p.releaseMs;
    updateTimes();
    detection = p.peakDetection ? 0 : 2;
    const float d = juce::jmax (p.delayMs * 0.001f * sampleRate, 0.0f);
    for (auto* r : { &delayLeft, &delayRight })
    {
        // Keeps the delay in use as the starting point, so the next block crossfades to the new
        // one.
        r->previousDelaySamples = r->delaySamples;
        r->delaySamples = juce::jmin (d, (float) r->size);
    }
    // The infinite ratio is a switch without a ramp, so the curve is rebuilt explicitly.
    // parameters must be assigned first, because makeCurve reads the switch from there.
    const bool infiniteChanged = p.infiniteRatio != parameters.infiniteRatio;
    parameters = p;
    if (infiniteChanged)
        updateParameters();
    targetSlope = makeCurve (thresholdSmoother.target, ratioSmoother.target, kneeSmoother.target).slope;
    if (p.autoMakeUp)
    {
        // Make-up gain grows with the slope and with a lower threshold. At -20 dB, a gain of 0.1,
        // and a slope of -0.75 the factor is 1 + 0.75 * 0.9 = 1.675, about 4.5 dB on top of the
        // output gain.
        const float g = outputGainSmoother.target * (1.0f - targetSlope * (1.0f - dbToGain (p.thresholdDb)));
        outputGainSmoother.setTarget (g);
    }
}

bool DynamicsProcessor::anySmoothing() const noexcept
{
    for (auto* s : { &enableSmoother, &inputGainSmoother, &outputGainSmoother, &thresholdSmoother, &ratioSmoother, &kneeSmoother, &clipBlendSmoother })
        if (s->isRamping())
            return true;
    return false;
}

// Gain for a detector level v, which must be above 0 for the logarithm. The compressor acts above
// the knee and leaves lower levels alone; the other mode does the reverse.
float DynamicsProcessor::curveGain (float v) const noexcept
{
    const float lv = std::log (v);
    if (mode == compressor)
    {
        if (v >= curve.kneeHigh)
            return std::exp ((lv - curve.logThreshold) * curve.slope);
        if (v >= curve.kneeLow)
            return std::exp (curve.kneeCurve * (lv - curve.kneeCentre) * (lv - curve.kneeCentre));
        return 1.0f;
    }
    if (v >= curve.kneeHigh)
        return 1.0f;
    if (v >= curve.kneeLow)
        return std::exp (curve.kneeCurve * (lv - curve.kneeCentre) * (lv - curve.kneeCentre));
    return std::exp ((curve.logThreshold - lv) * curve.slope);
}

namespace
{
// Highest peak of the first channels in dB; no channels or a cleared buffer give -100 without a
// scan.
float peakDb (const juce::AudioBuffer<float>& b, int channels) noexcept
{
    if (channels <= 0 || b.hasBeenCleared())
        return -100.0f;
    float peak = 0.0f;
    for (int c = 0; c < channels; ++c)
        peak = juce::jmax (peak, b.getMagnitude (c, 0, b.getNumSamples()));
    return gainToDb (peak);
}
} // namespace

// Runs detector, curve, delay and output stage sample by sample on one or two channels with a gain
// common to both, so the stereo image does not shift. The locals a, b, o and c are the enable
// amount, input gain, output gain and clip blend.
void DynamicsProcessor::processDynamics (juce::AudioBuffer<float>& buffer, int channels) noexcept
{
    float a = enableSmoother.target, b = inputGainSmoother.target, o = outputGainSmoother.target, c = clipBlendSmoother.target;
    if (metersEnabled)
    {
        const float in = peakDb (buffer, channels);
        sideChainMeter.setLevel (in); // the side-chain is the processed channels themselves
        inputMeter.setLevel (peakDb (buffer, buffer.getNumChannels()));
    }
    float* ch0 = buffer.getWritePointer (0);
    float* ch1 = channels > 1 ? buffer.getWritePointer (1) : nullptr;
    float g = 0.0f;
    const int n = buffer.getNumSamples();
    for (int i = 0; i < n; ++i)
    {
        // Once the ramps have finished, the flag goes down and the per-sample check is skipped
        // until setParameters raises it again.
        if (isSmoothing)
        {
            if (anySmoothing())
            {
                updateParameters();
                a = enableSmoother.next();
                b = inputGainSmoother.next();
                o = outputGainSmoother.next();
                c = clipBlendSmoother.next();
            }
            else
            {
                isSmoothing = false;
            }
        }
        // The detector hears the signal before its delay, so the delay is a
        // lookahead: the gain is in place when a peak reaches the output.
        const float raw0 = ch0[i], raw1 = ch1 != nullptr ? ch1[i] : 0.0f;
        const float delayed0 = delayLeft.processSample (raw0, i, n);
        const float delayed1 = ch1 != nullptr ? delayRight.processSample (raw1, i, n) : 0.0f;
        float x = std::abs (raw0);
        if (ch1 != nullptr)
        {
            const float y = std::abs (raw1);
            x = parameters.averageLink ? (x + y) * 0.5f : juce::jmax (x, y);
        }
        float L = x;
        if (detection == 2)
        {
            // Running mean of the squared level; the root below makes it an RMS value.
            rmsState += rmsCoefficient * (x * x - rmsState);
            L = std::sqrt (juce::jmax (0.0f, rmsState));
        }
        // A rising level uses the attack and reloads the hold counter. A falling level first waits
        // until the counter runs out, then follows with the release.
        if (L > envelope)
        {
            envelope = attackCoefficient * (envelope - L) + L;
            holdCounter = holdSamples;
        }
        else if (holdCounter >= 1)
            --holdCounter;
        else
            envelope = releaseCoefficient * (envelope - L) + L;
        envelope = juce::jmax (envelope, 0.0f);
        float v = juce::jmax (envelope, 1.0117e-5f); // -99.9 dB
        // A peak limiter never lets a sample past its threshold, even one
        // the envelope has not caught yet.
        if (mode == compressor && parameters.infiniteRatio && detection == 0)
            v = juce::jmax (v, std::abs (delayed0), std::abs (delayed1));
        const float F = curveGain (v) * o;
        // Blends between the processed gain and unity. With the effect off, the input gain and the
        // delay still apply, so switching it does not shift the signal in time.
        const float hgain = a * F + (1.0f - a);
        for (auto [d, delayed] : { std::pair { ch0, delayed0 }, std::pair { ch1, delayed1 } })
        {
            if (d == nullptr)
                continue;
            const float s = b * delayed * hgain;
            // c blends two clippers: at 0 the output is pure tanh, at 1 it is a straight line cut
            // off at plus and minus 1.
            if (parameters.softClip)
                d[i] = (1.0f - c) * std::tanh (s) + c * (std::abs (s) < 1.0f ? s : (s > 0.0f ? 1.0f : -1.0f));
            else
                d[i] = s;
        }
        // For the meter: when enabled, this keeps the highest gain of the block, output gain
        // included; when disabled it settles at 1, which is 0 dB.
        g = a * juce::jmax (F, g) + (1.0f - a);
    }
    // The crossfade of both delays ends with the block.
    delayLeft.previousDelaySamples = delayLeft.delaySamples;
    delayRight.previousDelaySamples = delayRight.delaySamples;
    lastA = a;
    lastB = b;
    lastO = o;
    lastC = c;
    if (metersEnabled)
    {
        gainMeter.setLevel (n > 0 ? gainToDb (g) : -100.0f);
        outputMeter.setLevel (peakDb (buffer, buffer.getNumChannels()));
    }
}

void DynamicsProcessor::processBlock (juce::AudioBuffer<float>& buffer) noexcept
{
    // Before the first reset there is no delay storage: nothing is processed.
    if (sampleRate <= 0.0f || delayLeft.size <= 0 || buffer.getNumChannels() == 0 || buffer.getNumSamples() == 0)
        return;
    // Channels beyond the second are left as they are, without gain or delay, but the input and
    // output meters include them.
    processDynamics (buffer, juce::jmin (2, buffer.getNumChannels()));
}

//==============================================================================
FFTEngine::FFTEngine (int o) : order (o),
                               size (1 << o),
                               fft (o),
                               published (new std::atomic<float>[(size_t) (1 << o) / 2])
{
    for (int i = 0; i < size / 2; ++i)
        published[(size_t) i].store (0.0f);
}

// Sizes the buffers and discards collected samples. It allocates, so it must not run while
// processBlock is in use.
void FFTEngine::initialise (double rate, int blockSize)
{
    sampleRate.store (rate);
    maxBlock = juce::jmax (1, blockSize);
    fifo.assign ((size_t) (maxBlock + 2 * size), 0.0f);
    // The transform works in place and needs twice the frame length, though it reads just the
    // first half as input.
    frame.assign ((size_t) (2 * size), 0.0f);
    mono.assign ((size_t) maxBlock, 0.0f);
    fifoCount = 0;
}

// Averages both channels and passes the result on; without a right channel the left one is used at
// full level. Blocks longer than the size given to initialise are skipped.
void FFTEngine::processBlock (const float* left, const float* right, int n) noexcept
{
    if (left == nullptr || n > (int) mono.size())
        return;
    for (int i = 0; i < n; ++i)
        mono[(size_t) i] = (left[i] + (right != nullptr ? right[i] : left[i])) * 0.5f;
    processBlock (mono.data(), n);
}

// Collects samples and transforms each full frame, without overlap or window. The magnitudes are
// published unscaled, and when a block completes several frames a reader sees the last one.
void FFTEngine::processBlock (const float* data, int n) noexcept
{
    if (data == nullptr || n <= 0 || n > (int) frame.size() || fifoCount + n > (int) fifo.size())
        return; // before initialise, or a block that does not fit: skipped
    std::copy (data, data + n, fifo.begin() + fifoCount);
    fifoCount += n;
    int used = 0;
    while (fifoCount - used >= size)
    {
        std::copy (fifo.begin() + used, fifo.begin() + used + size, frame.begin());
        used += size;
        fft.performFrequencyOnlyForwardTransform (frame.data());
        // The sequence number guards the spectrum without a lock, so the audio side does not wait
        // for a reader. It relies on a single writer, since two would break the odd and even
        // meaning.
        sequence.fetch_add (1, std::memory_order_acq_rel); // odd: being written
        for (int i = 0; i < size / 2; ++i)
            published[(size_t) i].store (frame[(size_t) i], std::memory_order_relaxed);
        sequence.fetch_add (1, std::memory_order_release);
        frames.fetch_add (1, std::memory_order_release);
    }
    if (used > 0)
    {
        // Moves the unused rest to the front. Fewer than one frame remains, which leaves room for
        // the next block.
        std::copy (fifo.begin() + used, fifo.begin() + fifoCount, fifo.begin());
        fifoCount -= used;
    }
}

// Copies a complete spectrum of size / 2 values for another thread. It returns false and leaves
// dest alone until the first frame has been published.
bool FFTEngine::copyLatestSpectrum (std::vector<float>& dest) const
{
    if (frames.load (std::memory_order_acquire) == 0)
        return false;
    dest.resize ((size_t) size / 2);
    for (;;)
    {
        const auto before = sequence.load (std::memory_order_acquire);
        // An odd number means that a write is in progress, so the loop tries again; the writer is
        // busy just for the length of one copy.
        if ((before & 1u) != 0)
            continue;
        for (int i = 0; i < size / 2; ++i)
            dest[(size_t) i] = published[(size_t) i].load (std::memory_order_relaxed);
        // Keeps the reads of the values ahead of the second look at the sequence. If the number
        // has changed, the copy may mix two frames and is repeated.
        std::atomic_thread_fence (std::memory_order_acquire);
        if (sequence.load (std::memory_order_relaxed) == before)
            return true;
    }
}
} // namespace zorvi::plugins
