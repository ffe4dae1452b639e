#pragma once
// The effect set's "djfilter": one bipolar knob from a low-pass through nothing to a high-pass.
#include "core/EffectSetInternalPlugin.h"

namespace zorvi::plugins
{
class DJFilterPlugin : public InternalPlugin
{
public:
    static const char* xmlTypeName;
    explicit DJFilterPlugin (const daw::PluginCreationInfo&);
    juce::String getName() const override { return TRANS ("DJ Filter"); }
    juce::String getPluginType() override { return xmlTypeName; }
    juce::String getShortName (int) override { return "DJ Filter"; }
    juce::String getSelectableDescription() override { return TRANS ("DJ Filter Plugin"); }
    juce::String getTooltip() override { return getName() + "$djfilterplugin"; }
    int getNumOutputChannelsGivenInputs (int) override { return 2; }
    void deinitialise() override {}

    /** The cut-offs the sweep knob gives, in Hz. */
    static float lowPassCutoff (float v) noexcept;
    static float highPassCutoff (float v) noexcept;
    static juce::String sweepToString (float v);

    daw::AutomatableParameter::Ptr freq, q, mix, mixLock;

protected:
    void prepare (double, int) override;
    void process (juce::AudioBuffer<float>&, double, bool) noexcept override;

private:
    OrderedStateVariableTPTFilter lowPass { 2 }, highPass { 2 };
    WetDryMixState dry;
    float nyquistLimit = 20000.0f;
};
} // namespace zorvi::plugins
