#pragma once
// The effect set's "chorusEffect": two modulated delay lines in three stereo modes.
#include "core/EffectSetInternalPlugin.h"

namespace zorvi::plugins
{
class ChorusEffectPlugin : public InternalPlugin
{
public:
    static const char* xmlTypeName;
    explicit ChorusEffectPlugin (const daw::PluginCreationInfo&);
    juce::String getName() const override { return TRANS ("Chorus"); }
    juce::String getPluginType() override { return xmlTypeName; }
    juce::String getShortName (int) override { return "Chorus"; }
    juce::String getSelectableDescription() override { return getName(); }
    juce::String getTooltip() override { return getName() + "$chorusEffectPlugin"; }
    int getNumOutputChannelsGivenInputs (int n) override { return n < 2 ? n : 2; }
    void deinitialise() override {}

    daw::AutomatableParameter::Ptr mode, delay, depth, sync, rateSyncOn, rateSyncOff, mix, mixLock;

    /** The delay the sweep asks for at LFO value u (0..1), in seconds. */
    static float delaySeconds (float u, float delayMs, float depthMs) noexcept;

protected:
    void prepare (double, int) override;
    void process (juce::AudioBuffer<float>&, double, bool) noexcept override;

private:
    LFO lfo;
    DelayBuffer left, right;
    std::vector<float> lfoBuffer;
    LinearSmoothedValue delaySmoother, depthSmoother, wetSmoother, drySmoother;
};
} // namespace zorvi::plugins
