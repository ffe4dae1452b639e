/*
 * Runs a buffer through filter stages in series while the cutoff and resonance glide. setTargets
 * hands settled values straight to the stages, and process hands over the gliding ones in short
 * runs. prepare reaches only the stages: the smoothers take their ramp length from a reset by the
 * owner, and without one they jump to each target.
 */
#include "daw/plugins/dsp/TptCascade.h"

namespace daw::dsp
{
OrderedStateVariableTPTFilter::OrderedStateVariableTPTFilter (int order)
{
    cutoff.setCurrentAndTargetValue (0.0f);
    resonance.setCurrentAndTargetValue (0.0f);
    for (int i = 0; i < order; ++i)
        filters.push_back (std::make_unique<juce::dsp::StateVariableTPTFilter<float>>());
}

void OrderedStateVariableTPTFilter::prepare (const juce::dsp::ProcessSpec& spec)
{
    for (auto& f : filters)
        f->prepare (spec);
}

void OrderedStateVariableTPTFilter::setType (juce::dsp::StateVariableTPTFilterType t)
{
    for (auto& f : filters)
        f->setType (t);
}

void OrderedStateVariableTPTFilter::setTargets (float cutoffHz, float res) noexcept
{
    cutoff.setTargetValue (cutoffHz);
    resonance.setTargetValue (res);
    // process does not set the stages when neither value glides, so a settled value has to reach
    // them here.
    if (! cutoff.isSmoothing())
        for (auto& f : filters)
            f->setCutoffFrequency (cutoff.getCurrentValue());
    if (! resonance.isSmoothing())
        for (auto& f : filters)
            f->setResonance (resonance.getCurrentValue());
}

void OrderedStateVariableTPTFilter::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const int chans = buffer.getNumChannels(), n = buffer.getNumSamples();
    if (! cutoff.isSmoothing() && ! resonance.isSmoothing())
    {
        juce::dsp::AudioBlock<float> block (buffer);
        juce::dsp::ProcessContextReplacing<float> ctx (block);
        for (auto& f : filters)
            f->process (ctx);
        return;
    }
    // 40 samples make runs of 16, 16 and 8.
    for (int start = 0; start < juce::jmax (1, n); start += 16)
    {
        const int len = juce::jmin (16, n - start);
        // Each run uses the value at the end of its 16 steps, so the last run of a glide leaves
        // the stages exactly at the target.
        cutoff.skip (16);
        resonance.skip (16);
        for (auto& f : filters)
        {
            f->setCutoffFrequency (cutoff.getCurrentValue());
            f->setResonance (resonance.getCurrentValue());
        }
        for (auto& f : filters)
        {
            for (int c = 0; c < chans; ++c)
            {
                auto* d = buffer.getWritePointer (c, start);
                for (int i = 0; i < len; ++i)
                    d[i] = f->processSample (c, d[i]);
            }
            // processSample does not flush tiny state values itself, so it is done once a run.
            f->snapToZero();
        }
    }
}
} // namespace daw::dsp
