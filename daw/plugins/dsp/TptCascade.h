#pragma once
// State-variable TPT filter stages in series.
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>
#include "daw/plugins/dsp/Smoothing.h"
#include <vector>

namespace daw::dsp
{
/** juce::dsp::StateVariableTPTFilter stages in series with a smoothed cutoff
    and resonance, updated every 16 samples while they glide. */
class OrderedStateVariableTPTFilter
{
public:
    explicit OrderedStateVariableTPTFilter (int order);
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> cutoff, resonance;
    std::vector<std::unique_ptr<juce::dsp::StateVariableTPTFilter<float>>> filters;

    void prepare (const juce::dsp::ProcessSpec&);
    void setType (juce::dsp::StateVariableTPTFilterType);
    /** Gives both smoothers targets; when neither glides, the stages take them at once. */
    void setTargets (float cutoffHz, float res) noexcept;
    void process (juce::AudioBuffer<float>&) noexcept;
};
} // namespace daw::dsp
