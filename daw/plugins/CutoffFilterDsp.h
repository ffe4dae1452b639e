#pragma once
#include "daw/plugins/EffectDsp.h"

#include <array>

namespace daw::effects
{

/** A 12 dB/octave low- or high-pass (a state-variable filter with no
    resonance peak). Cutoff moves glide on a log scale; switching between
    low- and high-pass crossfades the two outputs. */
class CutoffFilterDsp
{
public:
    static constexpr float lowestCutoffHz = 10.0f;

    void prepare (double sampleRate);
    void reset (float cutoffHz, bool highPass) noexcept;
    void process (float* const* channels, int numChannels, int numSamples, float cutoffHz, bool highPass) noexcept;
    /** The cutoff actually used for a requested one at this rate. */
    float limitCutoff (float cutoffHz) const noexcept;

private:
    void updateCoefficients() noexcept;

    double rate = 44100.0;
    float logCutoff = 0.0f, logTarget = 0.0f, glideCoeff = 1.0f;
    float g = 0.0f, h = 1.0f;
    float highPassMix = 0.0f, modeStep = 1.0f;
    std::array<std::array<float, 2>, 2> state {};
};

} // namespace daw::effects
