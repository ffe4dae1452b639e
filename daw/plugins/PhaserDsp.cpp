/*
 * Runs each channel through a chain of all-pass stages whose shared corner frequency follows a
 * sine, then averages the result with the input. The sweep phase, stage states and last outputs
 * carry over between blocks, so prepare and then reset must come before the first process call.
 */
#include "PhaserDsp.h"

#include "daw/plugins/dsp/DspMath.h"

#include <algorithm>
#include <cmath>

namespace daw::effects
{

using dsp::detail::pif;
using dsp::detail::twoPi;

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
        // The sine moves the logarithm of the frequency, so the centre is the geometric mean,
        // about 894 Hz; at full depth the sweep runs from 200 to 4000 Hz.
        const float fc = std::min (topHz, std::exp (logCentre + dep * logHalfRange * (float) std::sin (phase)));
        const float gg = std::tan (pif * fc / (float) rate);
        const float G = gg / (1.0f + gg);

        for (int c = 0; c < nch; ++c)
        {
            const float x = ch[c][i];
            // Feedback uses the previous sample's output, since this sample's is not known until
            // the stages have run.
            float u = x + fb * lastOut[(size_t) c];
            for (auto& st : stageState[(size_t) c])
            {
                const float v = (u - st) * G;
                const float lp = v + st;
                st = lp + v;
                // Twice the low-pass minus the input is an all-pass: low frequencies pass
                // unchanged, high ones come out inverted.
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

} // namespace daw::effects
