#include "EffectDsp.h"

#include "daw/plugins/dsp/DspMath.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace daw::effects
{

namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr float pi = 3.14159265358979f;

using dsp::detail::hermite;
using dsp::detail::nextPowerOfTwo;

// What goes back into an echo line is left alone at any sensible level; only
// a runaway loop (feedback near 0 dB on a resonant input) is bent smoothly
// towards a ceiling, so the line can never grow without bound.
float limitFeedbackSignal (float x) noexcept
{
    const float a = std::abs (x);
    if (a <= 2.0f)
        return x;
    return std::copysign (2.0f + std::tanh (a - 2.0f), x);
}

// One stage of a zero-delay-feedback state-variable filter; k = 1/Q.
struct SvfOut
{
    float low, high;
};

inline SvfOut svfTick (float x, float g, float k, float h, float& s1, float& s2) noexcept
{
    const float hp = (x - (k + g) * s1 - s2) * h;
    const float v1 = g * hp;
    const float bp = v1 + s1;
    s1 = bp + v1;
    const float v2 = g * bp;
    const float lp = v2 + s2;
    s2 = lp + v2;
    return { lp, hp };
}
} // namespace

float clampSetting (float value, float lo, float hi, float fallback) noexcept
{
    if (! std::isfinite (value))
        return fallback;
    return std::min (std::max (value, lo), hi);
}

//==============================================================================
//==============================================================================
void ChorusDsp::prepare (double sampleRate)
{
    rate = sampleRate;
    const int maxDelay = (int) std::ceil ((baseDelayMs + maxDepthMs) * 0.001 * rate) + 8;
    for (auto& l : lines)
        l.prepare (maxDelay);
    for (auto* g : { &depth, &width, &mix })
        g->setTime (rate, 0.02);
}

void ChorusDsp::reset (const Settings& s) noexcept
{
    for (auto& l : lines)
        l.clear();
    phase = 0.0;
    depth.snap (s.depthMs);
    width.snap (s.width);
    mix.snap (s.mix);
}

void ChorusDsp::process (float* const* ch, int numChannels, int n, const Settings& s) noexcept
{
    const int nch = std::min (numChannels, 2);
    depth.target = s.depthMs;
    width.target = s.width;
    mix.target = s.mix;
    const double increment = twoPi * s.speedHz / rate;
    const float msToSamples = (float) (0.001 * rate);

    for (int i = 0; i < n; ++i)
    {
        const float d = depth.next(), w = width.next(), m = mix.next();
        for (int c = 0; c < nch; ++c)
        {
            const double lfoPhase = phase + (c == 1 ? (double) w * 3.141592653589793 : 0.0);
            const float lfo = 0.5f + 0.5f * (float) std::sin (lfoPhase);
            const double delay = (double) ((baseDelayMs + d * lfo) * msToSamples);
            const float x = ch[c][i];
            lines[(size_t) c].push (x);
            const float wet = lines[(size_t) c].atFractional (std::max (1.0, delay));
            ch[c][i] = x + m * (wet - x);
        }
        phase += increment;
        if (phase >= twoPi)
            phase -= twoPi;
    }
}

//==============================================================================
void PhaserDsp::prepare (double sampleRate)
{
    rate = sampleRate;
    depth.setTime (rate, 0.02);
    feedback.setTime (rate, 0.02);
}

void PhaserDsp::reset (const Settings& s) noexcept
{
    for (auto& st : stageState)
        st.fill (0.0f);
    lastOut.fill (0.0f);
    phase = 0.0;
    depth.snap (s.depth);
    feedback.snap (s.feedback);
}

void PhaserDsp::process (float* const* ch, int numChannels, int n, const Settings& s) noexcept
{
    const int nch = std::min (numChannels, 2);
    depth.target = s.depth;
    feedback.target = s.feedback;
    const double increment = twoPi * s.rateHz / rate;
    const float logLow = std::log (lowestSweepHz), logHigh = std::log (highestSweepHz);
    const float logCentre = 0.5f * (logLow + logHigh), logHalfRange = 0.5f * (logHigh - logLow);
    // Held well below Nyquist so the stages stay stable at any sample rate.
    const float topHz = (float) (0.45 * rate);

    for (int i = 0; i < n; ++i)
    {
        const float dep = depth.next(), fb = feedback.next();
        const float fc = std::min (topHz, std::exp (logCentre + dep * logHalfRange * (float) std::sin (phase)));
        const float gg = std::tan (pi * fc / (float) rate);
        const float G = gg / (1.0f + gg);

        for (int c = 0; c < nch; ++c)
        {
            const float x = ch[c][i];
            float u = x + fb * lastOut[(size_t) c];
            for (auto& st : stageState[(size_t) c])
            {
                const float v = (u - st) * G;
                const float lp = v + st;
                st = lp + v;
                u = 2.0f * lp - u;
            }
            lastOut[(size_t) c] = u;
            ch[c][i] = 0.5f * (x + u);
        }
        phase += increment;
        if (phase >= twoPi)
            phase -= twoPi;
    }
}

//==============================================================================
void FeedbackDelayDsp::prepare (double sampleRate, int maxDelaySamples)
{
    maxDelay = std::max (1, maxDelaySamples);
    for (auto& l : lines)
        l.prepare (maxDelay + 4);
    fadeLength = std::max (1, (int) std::lround (0.03 * sampleRate));
    feedback.setTime (sampleRate, 0.02);
    mix.setTime (sampleRate, 0.02);
}

void FeedbackDelayDsp::reset (const Settings& s) noexcept
{
    for (auto& l : lines)
        l.clear();
    currentDelay = nextDelay = std::clamp (s.delaySamples, 1, maxDelay);
    fading = false;
    fadePos = 0;
    feedback.snap (s.feedbackGain);
    mix.snap (s.mix);
}

void FeedbackDelayDsp::process (float* const* ch, int numChannels, int n, const Settings& s) noexcept
{
    const int nch = std::min (numChannels, 2);
    const int target = std::clamp (s.delaySamples, 1, maxDelay);
    feedback.target = s.feedbackGain;
    mix.target = s.mix;

    for (int i = 0; i < n; ++i)
    {
        if (! fading && target != currentDelay)
        {
            nextDelay = target;
            fading = true;
            fadePos = 0;
        }
        const float fb = feedback.next(), m = mix.next();
        const float t = fading ? ((float) fadePos + 0.5f) / (float) fadeLength : 0.0f;

        for (int c = 0; c < nch; ++c)
        {
            auto& line = lines[(size_t) c];
            // Read before the push: a delay of D returns the sample pushed D calls ago.
            float wet = line.at (currentDelay - 1);
            if (fading)
                wet += t * (line.at (nextDelay - 1) - wet);
            const float x = ch[c][i];
            line.push (limitFeedbackSignal (x + fb * wet));
            ch[c][i] = x + m * (wet - x);
        }

        if (fading && ++fadePos >= fadeLength)
        {
            currentDelay = nextDelay;
            fading = false;
        }
    }
}

//==============================================================================
void CutoffFilterDsp::prepare (double sampleRate)
{
    rate = sampleRate;
    glideCoeff = (float) (1.0 - std::exp (-1.0 / std::max (1.0, 0.01 * rate)));
    modeStep = (float) (1.0 / std::max (1.0, 0.01 * rate));
}

float CutoffFilterDsp::limitCutoff (float hz) const noexcept
{
    const float top = (float) (0.45 * rate);
    if (! (hz >= lowestCutoffHz)) // also NaN
        return lowestCutoffHz;
    return std::min (hz, top);
}

void CutoffFilterDsp::updateCoefficients() noexcept
{
    g = std::tan (pi * std::exp (logCutoff) / (float) rate);
    h = 1.0f / (1.0f + 1.41421356f * g + g * g);
}

void CutoffFilterDsp::reset (float cutoffHz, bool highPass) noexcept
{
    logCutoff = logTarget = std::log (limitCutoff (cutoffHz));
    updateCoefficients();
    highPassMix = highPass ? 1.0f : 0.0f;
    for (auto& s : state)
        s.fill (0.0f);
}

void CutoffFilterDsp::process (float* const* ch, int numChannels, int n, float cutoffHz, bool highPass) noexcept
{
    const int nch = std::min (numChannels, 2);
    logTarget = std::log (limitCutoff (cutoffHz));
    const float modeTarget = highPass ? 1.0f : 0.0f;

    for (int i = 0; i < n; ++i)
    {
        if (logCutoff != logTarget)
        {
            logCutoff += (logTarget - logCutoff) * glideCoeff;
            if (std::abs (logTarget - logCutoff) < 1.0e-4f)
                logCutoff = logTarget;
            updateCoefficients();
        }
        if (highPassMix != modeTarget)
            highPassMix = modeTarget > highPassMix ? std::min (modeTarget, highPassMix + modeStep)
                                                   : std::max (modeTarget, highPassMix - modeStep);

        for (int c = 0; c < nch; ++c)
        {
            auto& s = state[(size_t) c];
            const auto out = svfTick (ch[c][i], g, 1.41421356f, h, s[0], s[1]);
            ch[c][i] = out.low + highPassMix * (out.high - out.low);
        }
    }
}

//==============================================================================
// Grain timing: crossfades of 30 ms (shorter for shifts beyond an octave up,
// so a grain never has to read ahead of the input): long enough that the
// partials of chords stay clean, short enough that hits do not smear much.
// The best splice is searched over +-8 ms, which lines up periods down to
// about 60 Hz.
namespace
{
constexpr double halfSeconds = 0.03, searchSeconds = 0.008;
// 4th-order Butterworth as two 2nd-order stages (1/Q of each).
constexpr float aaK1 = 1.847759f, aaK2 = 0.765367f;

int baseHalfFor (double sr) noexcept { return std::max (16, (int) std::lround (halfSeconds * sr)); }
int searchFor (double sr) noexcept { return std::max (1, (int) std::lround (searchSeconds * sr)); }
} // namespace

int GrainPitchShifter::latencyFor (double sampleRate) noexcept
{
    // A grain's delay swings at most one base half either side of the
    // latency, and its splice offset at most the search range.
    return baseHalfFor (sampleRate) + searchFor (sampleRate) + 2;
}

void GrainPitchShifter::prepare (double sampleRate)
{
    rate = sampleRate;
    baseHalf = baseHalfFor (rate);
    search = searchFor (rate);
    latency = latencyFor (rate);
    step = std::max (1, (int) std::lround (rate / 12000.0));
    capacity = nextPowerOfTwo (latency + search + baseHalf + 16);
    mask = capacity - 1;
    for (auto& s : store)
        s.assign ((size_t) capacity, 0.0f);
    reference.assign ((size_t) (baseHalf / step + 2), 0.0f);
    aaStep = (float) (1.0 / std::max (1.0, 0.005 * rate));
    reset();
}

void GrainPitchShifter::reset() noexcept
{
    for (auto& s : store)
        std::fill (s.begin(), s.end(), 0.0f);
    for (auto& s : aaState)
        s.fill (0.0f);
    newest = -1;
    // As if a grain at exactly the latency were under way: the first output
    // samples are the (silent) past, and a ratio of 1 carries straight on.
    rising = { -(double) latency, 1.0 };
    fading = rising;
    splicePos = 0;
    spliceLength = 0;
    aaMix = 0.0f;
    aaRatio = 0.0;
}

float GrainPitchShifter::read (int c, double pos) const noexcept
{
    const double fl = std::floor (pos);
    const auto i = (int64_t) fl;
    const float t = (float) (pos - fl);
    const auto& s = store[(size_t) c];
    auto x = [&] (int64_t k) { return s[(size_t) (k & mask)]; };
    if (t == 0.0f)
        return x (i);
    return hermite (x (i - 1), x (i), x (i + 1), x (i + 2), t);
}

float GrainPitchShifter::mono (int64_t index) const noexcept
{
    const auto k = (size_t) (index & mask);
    return channelsInUse > 1 ? store[0][k] + store[1][k] : store[0][k];
}

void GrainPitchShifter::updateAntiAlias (double ratio) noexcept
{
    if (ratio == aaRatio)
        return;
    aaRatio = ratio;
    const double fc = 0.4 * rate / std::max (1.0, ratio);
    aaG = (float) std::tan (3.141592653589793 * fc / rate);
    aaH1 = 1.0f / (1.0f + aaK1 * aaG + aaG * aaG);
    aaH2 = 1.0f / (1.0f + aaK2 * aaG + aaG * aaG);
}

double GrainPitchShifter::bestOffset (double nominalPos, double ratio, int overlap) noexcept
{
    // Compare what the outgoing grain will play during the crossfade with
    // what the new one would play from each candidate start, on the samples
    // already in the store, and take the start that matches best.
    const double dF = (double) newest - fading.pos;
    const double dR = (double) newest - nominalPos - search;
    const int kF = (int) std::floor ((dF - 0.5) / fading.ratio);
    const int kR = (int) std::floor ((dR - 0.5) / ratio);
    int count = std::min ({ overlap, kF, kR }) / step;
    count = std::min (count, (int) reference.size());
    if (count < 8)
        return 0.0;

    const double stepF = step * fading.ratio, stepR = step * ratio;
    double energy = 0.0;
    for (int j = 0; j < count; ++j)
    {
        const float a = mono ((int64_t) std::floor (fading.pos + j * stepF + 0.5));
        reference[(size_t) j] = a;
        energy += (double) a * a;
    }
    if (energy < 1.0e-12 * count)
        return 0.0; // silence: nothing to line up

    auto score = [&] (int offset) {
        double c = 0.0, e = 0.0;
        const double base = nominalPos + offset + 0.5;
        for (int j = 0; j < count; ++j)
        {
            const float b = mono ((int64_t) std::floor (base + j * stepR));
            c += (double) reference[(size_t) j] * b;
            e += (double) b * b;
        }
        return c / std::sqrt (e + 1.0e-20);
    };

    int best = 0;
    double bestScore = -std::numeric_limits<double>::infinity();
    for (int off = -search; off <= search; off += step)
        if (const double s = score (off); s > bestScore)
        {
            bestScore = s;
            best = off;
        }
    const int coarse = best;
    for (int off = std::max (-search, coarse - step + 1); off <= std::min (search, coarse + step - 1); ++off)
        if (off != coarse)
            if (const double s = score (off); s > bestScore)
            {
                bestScore = s;
                best = off;
            }
    return (double) best;
}

void GrainPitchShifter::startGrain (double ratio) noexcept
{
    fading = rising;

    // Limits are worked out in double: near a ratio of 1 they are huge.
    double half = baseHalf;
    if (ratio != 1.0)
        half = std::min (half, baseHalf / std::abs (ratio - 1.0));

    // The outgoing grain keeps playing through the crossfade: it must not
    // run into unwritten input, nor fall out of the store.
    const double dF = (double) newest - fading.pos;
    const double maxDelay = capacity - 4;
    if (fading.ratio > 1.0)
        half = std::min (half, (dF - 2.0) / (fading.ratio - 1.0));
    else if (fading.ratio < 1.0)
        half = std::min (half, (maxDelay - dF) / (1.0 - fading.ratio));
    spliceLength = std::max (1, (int) std::floor (half));
    const int halfLength = spliceLength;
    splicePos = 0;

    // Centred so that at the end of its fade-in the grain sits at the latency.
    const double nominalPos = (double) newest - (latency + (ratio - 1.0) * halfLength);
    const double offset = ratio == 1.0 ? 0.0 : bestOffset (nominalPos, ratio, halfLength);
    rising = { nominalPos + offset, ratio };
}

void GrainPitchShifter::process (float* const* ch, int numChannels, int n, double ratio) noexcept
{
    if (! std::isfinite (ratio))
        ratio = 1.0;
    ratio = std::clamp (ratio, minRatio, maxRatio);
    const int nch = std::min (numChannels, 2);
    if (nch <= 0)
        return;
    channelsInUse = nch;
    updateAntiAlias (ratio);
    const float aaTarget = ratio > 1.0 ? 1.0f : 0.0f;

    for (int i = 0; i < n; ++i)
    {
        ++newest;
        const auto slot = (size_t) (newest & mask);
        if (aaMix != aaTarget)
            aaMix = aaTarget > aaMix ? std::min (aaTarget, aaMix + aaStep) : std::max (aaTarget, aaMix - aaStep);

        for (int c = 0; c < nch; ++c)
        {
            const float x = ch[c][i];
            auto& st = aaState[(size_t) c];
            const float low1 = svfTick (x, aaG, aaK1, aaH1, st[0], st[1]).low;
            const float low2 = svfTick (low1, aaG, aaK2, aaH2, st[2], st[3]).low;
            store[(size_t) c][slot] = x + aaMix * (low2 - x);
        }

        if (splicePos >= spliceLength)
            startGrain (ratio);

        const float u = 0.5f - 0.5f * (float) std::cos (3.141592653589793 * splicePos / spliceLength);
        const bool same = fading.pos == rising.pos;
        for (int c = 0; c < nch; ++c)
        {
            const float r = read (c, rising.pos);
            if (same)
                ch[c][i] = r;
            else
            {
                const float f = read (c, fading.pos);
                ch[c][i] = f + u * (r - f);
            }
        }

        fading.pos += fading.ratio;
        rising.pos += rising.ratio;
        ++splicePos;
    }
}

} // namespace daw::effects
