#pragma once
#include "daw/plugins/EffectDsp.h"

#include <array>

namespace daw::effects
{

/** Two modulated delay lines: a slow sine moves each line between a base
    delay and the base plus the depth; the right line's sine runs behind the
    left one by width x half a cycle. */
class ChorusDsp
{
public:
    static constexpr float baseDelayMs = 8.0f;
    static constexpr float maxDepthMs = 30.0f;
    static constexpr float maxSpeedHz = 20.0f;

    struct Settings
    {
        float depthMs = 3.0f, speedHz = 1.0f, width = 0.5f, mix = 0.5f;
    };

    void prepare (double sampleRate);
    void reset (const Settings&) noexcept;
    void process (float* const* channels, int numChannels, int numSamples, const Settings&) noexcept;

private:
    double rate = 44100.0;
    double phase = 0.0;
    std::array<SampleHistory, 2> lines;
    Glide depth, width, mix;
};

} // namespace daw::effects
