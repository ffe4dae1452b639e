/*
 * Declares a three-band equaliser whose bands share one index: entry b of the frequency knobs, of
 * the gain knobs and of the filters in eq belong together. The base class calls prepare before
 * process.
 */
#pragma once
// The effect set's "3bandEq": a low shelf, a bell and a high shelf.
#include "core/EffectSetInternalPlugin.h"

namespace zorvi::plugins
{
class Equaliser3BandPlugin : public InternalPlugin
{
public:
    static const char* xmlTypeName;
    explicit Equaliser3BandPlugin (const daw::PluginCreationInfo&);
    juce::String getName() const override { return TRANS ("3-Band Equaliser"); }
    juce::String getPluginType() override { return xmlTypeName; }
    juce::String getShortName (int) override { return "3 Band EQ"; }
    juce::String getSelectableDescription() override { return TRANS ("3-Band Equaliser Plugin"); }
    juce::String getTooltip() override { return getName() + "$equaliserplugin"; }
    int getNumOutputChannelsGivenInputs (int) override { return 2; }
    void deinitialise() override {}

    std::array<daw::AutomatableParameter::Ptr, 3> freqs, gains;

protected:
    void prepare (double, int) override;
    void process (juce::AudioBuffer<float>&, double, bool) noexcept override;

private:
    // The 3 has to agree with the array size above and with the loops over the bands.
    EQ eq { 3 };
};
} // namespace zorvi::plugins
