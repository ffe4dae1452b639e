/*
 * Filters at most two channels in place, giving a low-pass, a high-pass or a blend of both.
 * prepare() must run first, since reset() and process() derive the coefficients from its rate;
 * reset() jumps to a cutoff and mode and clears the filter memory, while process() moves towards
 * its targets sample by sample.
 */
#include "CutoffFilterDsp.h"

#include "daw/plugins/dsp/DspMath.h"

#include <algorithm>
#include <cmath>

namespace daw::effects
{

using dsp::detail::pif;
using dsp::detail::svfTick;

void CutoffFilterDsp::prepare (double sampleRate)
{
    rate = sampleRate;
    // Both times are 10 ms: at 44100 Hz that is 441 samples, so the glide closes about 0.23 % of
    // the gap per sample and the crossfade moves by 1/441.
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
    g = std::tan (pif * std::exp (logCutoff) / (float) rate);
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
            // The gap shrinks by a fraction each time, so the snap below is what ends the glide
            // and, with it, the tan and exp on every sample.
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

} // namespace daw::effects
