#pragma once
// The plug-in types the engine registers by xml type name at start-up. The
// engine's own processors (stutter, ring modulator, three-band compressor,
// the two distortions) are hosted by core/ProcessorWrapper.h; "FFT" is the
// spectrum analyser; the set of nine effects is core/EffectSetPlugins.h. The
// rest are, until the effect subsystems register their own classes under the
// same names (a later registration replaces an earlier one), neutral plug-ins
// that pass their audio through unchanged, so sessions holding them load and
// new ones can be made by type name.
#include "daw/plugins/PluginManager.h"

namespace zorvi
{
/** "FFT", "spectrumProbe", "ZorviDistortionWrapperPlugin", "ZorviStutterWrapperPlugin",
    "JUCEAudioProcessorWrapper", "ChowDistortionWrapperPlugin", "RingModulationWrapperPlugin",
    "SimpleMBCompWrapperPlugin", in that order. */
const juce::StringArray& customPluginTypeNames();
/** "gate", "limiter", "djeq", "djfilter", "3bandEq", "8bandEq", "chorusEffect", "phaser2", "stereoDelay". */
const juce::StringArray& builtInEffectSetTypeNames();

void registerCustomPluginTypes (daw::PluginManager&);
void registerBuiltInEffectSet (daw::PluginManager&);

/** A plug-in that leaves its audio as it is. */
class PassThroughPlugin : public daw::Plugin
{
public:
    PassThroughPlugin (const daw::PluginCreationInfo&, juce::String type);
    ~PassThroughPlugin() override;

    juce::String getName() const override { return type; }
    juce::String getPluginType() override { return type; }
    void initialise (const daw::PluginInitialisationInfo&) override {}
    void deinitialise() override {}
    void applyToBuffer (const daw::PluginRenderContext&) override {}

private:
    const juce::String type;
};
} // namespace zorvi
