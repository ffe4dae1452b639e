#pragma once
#include "daw/plugins/EffectDsp.h"

#include <array>

namespace daw::effects
{

/** Six first-order all-pass stages swept together by a sine on a log
    frequency scale, their output fed back into their input and mixed half
    and half with the dry signal (which makes the notches). */
class PhaserDsp
{
public:
    static constexpr int numStages = 6;
    static constexpr float lowestSweepHz = 200.0f, highestSweepHz = 4000.0f;
    static constexpr float maxRateHz = 20.0f;
    static constexpr float maxFeedback = 0.9f;

    struct Settings
    {
        float depth = 1.0f, rateHz = 0.4f, feedback = 0.7f;
    };

    void prepare (double sampleRate);
    void reset (const Settings&) noexcept;
    void process (float* const* channels, int numChannels, int numSamples, const Settings&) noexcept;

private:
    double rate = 44100.0;
    double phase = 0.0;
    std::array<std::array<float, numStages>, 2> stageState {};
    std::array<float, 2> lastOut {};
    Glide depth, feedback;
};

} // namespace daw::effects
