#include "FeedbackDelayDsp.h"

#include "daw/plugins/dsp/DspMath.h"

#include <algorithm>
#include <cmath>

namespace daw::effects
{

namespace
{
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
} // namespace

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

} // namespace daw::effects
