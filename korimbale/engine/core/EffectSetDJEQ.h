/*
 * Declares the plugin whose parameters are read once per block, while the band buffers, crossovers
 * and gain ramps persist between blocks.
 */
#pragma once
// The effect set's "djeq": three bands split by two crossovers, each with its fader-law gain.
#include "core/EffectSetInternalPlugin.h"

namespace zorvi::plugins
{
class DJEQPlugin : public InternalPlugin
{
public:
    static const char* xmlTypeName;
    explicit DJEQPlugin (const daw::PluginCreationInfo&);
    juce::String getName() const override { return TRANS ("DJ EQ"); }
    juce::String getPluginType() override { return xmlTypeName; }
    juce::String getShortName (int) override { return "DJ EQ"; }
    juce::String getSelectableDescription() override { return TRANS ("DJ EQ Plugin"); }
    juce::String getTooltip() override { return getName() + "$djeqPlugin"; }
    int getNumOutputChannelsGivenInputs (int) override { return 2; }
    void deinitialise() override {}

    // freq1 and freq2 hold note numbers, and the three band controls hold fader positions from 0
    // to 1, not decibels.
    daw::AutomatableParameter::Ptr freq1, freq2, bass, mid, treble;

protected:
    void prepare (double, int) override;
    void process (juce::AudioBuffer<float>&, double, bool) noexcept override;

private:
    // Scratch space sized in prepare; its length is the longest block process will handle.
    juce::AudioBuffer<float> lowBuffer, midBuffer, highBuffer;
    Crossover first, second;
    LinearSmoothedValue lowGain, midGain, highGain;
};
} // namespace zorvi::plugins
