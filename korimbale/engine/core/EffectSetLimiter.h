/*
 * Declares a limiter whose parameters and meters are public, while prepare and process are
 * protected overrides driven by the base class.
 */
#pragma once
// The effect set's "limiter": input gain into a compressor of infinite ratio with a 3 ms lookahead, reported as its latency.
#include "core/EffectSetInternalPlugin.h"

namespace zorvi::plugins
{
class LimiterPlugin : public InternalPlugin
{
public:
    static const char* xmlTypeName;
    explicit LimiterPlugin (const daw::PluginCreationInfo&);
    juce::String getName() const override { return TRANS ("Limiter"); }
    juce::String getPluginType() override { return xmlTypeName; }
    juce::String getShortName (int) override { return TRANS ("Limiter"); }
    juce::String getSelectableDescription() override { return TRANS ("Limiter"); }
    // A mono input stays mono; anything wider comes out as two channels, which matches the two
    // meters.
    int getNumOutputChannelsGivenInputs (int n) override { return juce::jmin (n, 2); }
    bool takesAudioInput() override { return true; }
    bool canBeAddedToClip() override { return true; }
    // Has to agree with the 3 ms delayMs that process hands to dynamics, or the reported latency
    // no longer matches the lookahead.
    double getLatencySeconds() override { return 0.003; }
    void deinitialise() override {}

    daw::AutomatableParameter::Ptr gain, release, ceiling;
    DynamicsProcessor dynamics;
    std::array<LevelMeasurer, 2> channelMeters;

protected:
    void prepare (double, int) override;
    void process (juce::AudioBuffer<float>&, double, bool) noexcept override;

private:
    LinearSmoothedValue gainSmoother;
};
} // namespace zorvi::plugins
