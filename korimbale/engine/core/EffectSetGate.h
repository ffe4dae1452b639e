/*
 * Declares a gate that passes mono or stereo audio through one dynamics processor and shows its
 * output level on two meters. prepare sets the processor up before process uses it; both members
 * are public, so code outside the class can reach them.
 */
#pragma once
// The effect set's "gate": an expander that closes below its threshold.
#include "core/EffectSetInternalPlugin.h"

namespace zorvi::plugins
{
class GatePlugin : public InternalPlugin
{
public:
    static const char* xmlTypeName;
    explicit GatePlugin (const daw::PluginCreationInfo&);
    juce::String getName() const override { return TRANS ("Gate"); }
    juce::String getPluginType() override { return xmlTypeName; }
    juce::String getShortName (int) override { return TRANS ("Gate"); }
    juce::String getSelectableDescription() override { return TRANS ("Gate"); }
    // Keeps mono as mono and caps wider inputs at two: 1 gives 1, 6 gives 2.
    int getNumOutputChannelsGivenInputs (int n) override { return juce::jmin (n, 2); }
    bool takesAudioInput() override { return true; }
    bool canBeAddedToClip() override { return true; }
    double getLatencySeconds() override { return 0.0; }
    void deinitialise() override {}

    daw::AutomatableParameter::Ptr threshold, attack, hold, release;
    DynamicsProcessor dynamics;
    std::array<LevelMeasurer, 2> channelMeters;

protected:
    void prepare (double, int) override;
    void process (juce::AudioBuffer<float>&, double, bool) noexcept override;
};
} // namespace zorvi::plugins
