#pragma once

#include "daw/plugins/Plugin.h"

#include <atomic>

namespace daw
{

/** The engine's reverb ("reverb"): a stereo room over juce::Reverb. Its
    parameters (id, name, range, default) are "room size" (Room Size, 0..1,
    0.3), "damping" (Damping, 0..1, 0.5), "wet level" (Wet Level, 0..1, 1/3),
    "dry level" (Dry Level, 0..1, 0.5), "width" (Width, 0..1, 1) and "mode"
    (Freeze, 0..1, 0; 0.5 and above hold the tail), stored as roomSize, damp,
    wet, dry, width and mode. The audio thread reads only the parameters'
    current values. */
class ReverbPlugin : public Plugin
{
public:
    static constexpr const char* xmlTypeName = "reverb";

    explicit ReverbPlugin (const PluginCreationInfo&);
    ~ReverbPlugin() override;

    static juce::ValueTree create();

    juce::String getName() const override { return "Reverb"; }
    juce::String getPluginType() override { return xmlTypeName; }
    juce::String getShortName (int) override { return "Reverb"; }
    double getTailLength() const override { return 8.0; }

    void initialise (const PluginInitialisationInfo&) override;
    void deinitialise() override {}
    void reset() override { resetPending.store (true); }
    void applyToBuffer (const PluginRenderContext&) override;

    AutomatableParameter::Ptr roomSize, damping, wetLevel, dryLevel, width, mode;

private:
    juce::CachedValue<float> roomSizeValue, dampValue, wetValue, dryValue, widthValue, modeValue;
    juce::Reverb reverb;
    std::atomic<bool> resetPending { false };
    bool prepared = false;
};

} // namespace daw
