#pragma once
// A plug-in of the Edit that hosts one of the engine's own JUCE processors
// (core/BuiltInProcessors.h). Each processor parameter is mirrored as an
// automatable parameter whose value is kept in the PLUGIN element, so the
// settings are saved with the session, follow automation and undo, and reach
// the processor at the start of every block. A stored "state" (or, without
// it, a "customState" child) is handed to the processor once, at
// construction; parameters the element stores itself win over it.
#include "daw/plugins/Plugin.h"
#include "daw/plugins/PluginManager.h"
#include "daw/rt/AudioThreadSlot.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace zorvi
{
class JUCEAudioProcessorWrapper : public daw::Plugin
{
public:
    static const char* xmlTypeName;

    /** A wrapper without a processor: it passes audio through unchanged. */
    explicit JUCEAudioProcessorWrapper (const daw::PluginCreationInfo&);
    /** Takes ownership of `processor`. */
    JUCEAudioProcessorWrapper (const daw::PluginCreationInfo&, juce::AudioProcessor* processor);
    ~JUCEAudioProcessorWrapper() override;

    juce::String getSelectableDescription() override { return "JUCE Audio Processor Wrapper"; }
    juce::String getName() const override;
    juce::String getPluginType() override { return "JUCEAudioProcessor"; }
    juce::String getShortName (int) override { return "JUCE Processor"; }
    void initialise (const daw::PluginInitialisationInfo&) override;
    void deinitialise() override;
    void applyToBuffer (const daw::PluginRenderContext&) override;
    bool needsConstantBufferSize() override { return true; }

    /** Audio thread: the Edit's tempo at the block's start, in whole bpm, each
        time it changes. */
    virtual void setTempo (double) {}

    juce::AudioProcessor* getAudioProcessor() const noexcept { return processor.get(); }

    /** The name of the element property that keeps a processor parameter's value. */
    static juce::Identifier propertyFor (const juce::String& parameterID);

protected:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;

private:
    struct Mirror
    {
        daw::AutomatableParameter* param = nullptr;
        juce::RangedAudioParameter* target = nullptr;
        std::unique_ptr<juce::CachedValue<float>> value;
        float lastPushed = 0.0f;
    };
    struct TempoMap
    {
        std::vector<double> startSeconds, bpm;
    };
    struct TempoWatch;

    void initaliseParametersFromProcessor();
    void restorePluginState (const juce::ValueTree&);
    void rebuildTempoMap();
    double tempoAt (double seconds) noexcept;

    std::unique_ptr<juce::AudioProcessor> processor;
    std::vector<Mirror> mirrors;
    daw::AudioThreadSlot<TempoMap> tempoMap;
    std::unique_ptr<TempoWatch> tempoWatch;
    size_t tempoSection = 0;
    int lastWholeTempo = 120;
    juce::MidiBuffer midi;
    std::atomic<bool> prepared { false };
};

struct ZorviDistortionWrapperPlugin : JUCEAudioProcessorWrapper
{
    static const char* xmlTypeName;
    explicit ZorviDistortionWrapperPlugin (const daw::PluginCreationInfo&);
    juce::String getSelectableDescription() override { return "Zorvi Distortion Processor Wrapper"; }
    juce::String getPluginType() override { return "ZorviDistortionAudioProcessor"; }
    juce::String getShortName (int) override { return "Zorvi Distortion Processor"; }
};

struct ZorviStutterWrapperPlugin : JUCEAudioProcessorWrapper
{
    static const char* xmlTypeName;
    explicit ZorviStutterWrapperPlugin (const daw::PluginCreationInfo&);
    juce::String getSelectableDescription() override { return "Zorvi Stutter Processor Wrapper"; }
    juce::String getPluginType() override { return "ZorviStutterAudioProcessor"; }
    juce::String getShortName (int) override { return "Zorvi Stutter Processor"; }
    void setTempo (double bpm) override;
};

struct ChowDistortionWrapperPlugin : JUCEAudioProcessorWrapper
{
    static const char* xmlTypeName;
    explicit ChowDistortionWrapperPlugin (const daw::PluginCreationInfo&);
    juce::String getSelectableDescription() override { return "Chow Distortion Processor Wrapper"; }
    juce::String getPluginType() override { return "ChowDistortionAudioProcessor"; }
    juce::String getShortName (int) override { return "Chow Distortion Processor"; }
};

struct RingModulationWrapperPlugin : JUCEAudioProcessorWrapper
{
    static const char* xmlTypeName;
    explicit RingModulationWrapperPlugin (const daw::PluginCreationInfo&);
    juce::String getSelectableDescription() override { return "Ring Modulation Processor Wrapper"; }
    juce::String getPluginType() override { return "RingModulationAudioProcessor"; }
    juce::String getShortName (int) override { return "Ring Modulation Processor"; }
};

struct SimpleMBCompWrapperPlugin : JUCEAudioProcessorWrapper
{
    static const char* xmlTypeName;
    explicit SimpleMBCompWrapperPlugin (const daw::PluginCreationInfo&);
    juce::String getSelectableDescription() override { return "SimpleMBComp Processor Wrapper"; }
    juce::String getPluginType() override { return "SimpleMBCompAudioProcessor"; }
    juce::String getShortName (int) override { return "SimpleMBComp Processor"; }
};

/** Registers the five processor types and the bare wrapper. */
void registerProcessorWrappers (daw::PluginManager&);
} // namespace zorvi
