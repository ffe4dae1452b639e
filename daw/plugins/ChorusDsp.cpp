/*
 * Blends each channel with a copy of itself read from a delay line whose length a sine sweeps.
 * prepare() must come first, as it sizes the lines and sets the glide times. Both channels share
 * one phase, which carries on from block to block.
 */
#include "ChorusDsp.h"

#include "daw/plugins/dsp/DspMath.h"

#include <algorithm>
#include <cmath>

namespace daw::effects
{

using dsp::detail::twoPi;

void ChorusDsp::prepare (double sampleRate)
{
    rate = sampleRate;
    // Covers the deepest sweep: 8 + 30 = 38 ms is 1675.8 samples at 44100 Hz, giving 1676 + 8 =
    // 1684.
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
            // At depth 3 and 44100 Hz this moves between 352.8 samples (8 ms) and 485.1 (11 ms).
            const double delay = (double) ((baseDelayMs + d * lfo) * msToSamples);
            const float x = ch[c][i];
            lines[(size_t) c].push (x);
            const float wet = lines[(size_t) c].atFractional (std::max (1.0, delay));
            ch[c][i] = x + m * (wet - x);
        }
        phase += increment;
        // One subtraction is enough because an increment at the permitted speeds is far below a
        // full cycle.
        if (phase >= twoPi)
            phase -= twoPi;
    }
}

} // namespace daw::effects
