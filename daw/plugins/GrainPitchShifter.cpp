#include "GrainPitchShifter.h"

#include "daw/plugins/dsp/DspMath.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace daw::effects
{

using dsp::detail::hermite;
using dsp::detail::nextPowerOfTwo;
using dsp::detail::svfTick;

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
