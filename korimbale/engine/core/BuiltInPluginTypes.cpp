/*
 * Fills a plug-in manager with factories keyed by xml type name. registerCustomPluginTypes first
 * gives every name in its list a pass-through factory, then lets four subsystems register their
 * real classes over those entries. registerBuiltInEffectSet hands the whole job to the effect
 * set's own registration. Both name lists are built on first use and shared by reference
 * afterwards.
 */
#include "core/BuiltInPluginTypes.h"

#include "analysis/SpectrumAnalyser.h"
#include "core/EffectSetPlugins.h"
#include "core/PitchUnit.h"
#include "core/SpectrumProbe.h"
#include "core/ProcessorWrapper.h"

namespace zorvi
{
namespace
{
// One factory object serves one type name, and the plug-in it creates carries that same name as
// both its display name and its type.
struct PassThroughType final : daw::PluginManager::BuiltInType
{
    explicit PassThroughType (const juce::String& t) : BuiltInType (t) {}
    daw::Plugin::Ptr create (const daw::PluginCreationInfo& info) override { return new PassThroughPlugin (info, type); }
};

void registerAll (daw::PluginManager& pm, const juce::StringArray& names)
{
    for (auto& n : names)
        pm.registerBuiltInType (std::make_unique<PassThroughType> (n));
}
} // namespace

PassThroughPlugin::PassThroughPlugin (const daw::PluginCreationInfo& info, juce::String t)
    : daw::Plugin (info),
      type (std::move (t))
{
}

PassThroughPlugin::~PassThroughPlugin() = default;

const juce::StringArray& customPluginTypeNames()
{
    static const juce::StringArray names { "FFT", "spectrumProbe", "ZorviDistortionWrapperPlugin",
                                           "ZorviStutterWrapperPlugin", "JUCEAudioProcessorWrapper",
                                           "ChowDistortionWrapperPlugin", "RingModulationWrapperPlugin",
                                           "SimpleMBCompWrapperPlugin" };
    return names;
}

const juce::StringArray& builtInEffectSetTypeNames()
{
    static const juce::StringArray names { "gate", "limiter", "djeq", "djfilter", "3bandEq",
                                           "8bandEq", "chorusEffect", "phaser2", "stereoDelay" };
    return names;
}

void registerCustomPluginTypes (daw::PluginManager& pm)
{
    // The pass-throughs must go in first: registered after the real classes, they would replace
    // them and silence nothing but process nothing either.
    registerAll (pm, customPluginTypeNames());
    registerSpectrumAnalyser (pm);  // "FFT" is the spectrum analyser
    registerProcessorWrappers (pm); // the engine's own processors
    registerPitchUnit (pm);         // the stems' "AUNewPitch"
    registerSpectrumProbe (pm);     // "spectrumProbe", the equaliser editor's live spectrum
}
void registerBuiltInEffectSet (daw::PluginManager& pm) { plugins::registerBuiltInPlugins (pm); }
} // namespace zorvi
