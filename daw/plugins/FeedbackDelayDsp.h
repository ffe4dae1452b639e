#pragma once
#include "daw/plugins/EffectDsp.h"

#include <array>

namespace daw::effects
{

/** A stereo echo: each channel's line returns its input after a whole
    number of samples and feeds it back at a gain. A new delay time is
    reached by crossfading from the old tap to the new one, so changing it
    neither clicks nor bends the pitch. */
class FeedbackDelayDsp
{
public:
    struct Settings
    {
        int delaySamples = 1;
        float feedbackGain = 0.5f, mix = 0.3f;
    };

    void prepare (double sampleRate, int maxDelaySamples);
    void reset (const Settings&) noexcept;
    void process (float* const* channels, int numChannels, int numSamples, const Settings&) noexcept;
    int getMaxDelaySamples() const noexcept { return maxDelay; }

private:
    std::array<SampleHistory, 2> lines;
    int maxDelay = 1, currentDelay = 1, nextDelay = 1;
    int fadeLength = 1, fadePos = 0;
    bool fading = false;
    Glide feedback, mix;
};

} // namespace daw::effects
