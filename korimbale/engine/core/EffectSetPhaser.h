/*
 * Declares a phaser whose parameters are public and whose filter, LFO and smoothing state is
 * private and carried from block to block.
 */
#pragma once
// The effect set's "phaser2": 4 to 12 all-pass stages swept between a floor and a ceiling, with feedback.
#include "core/EffectSetInternalPlugin.h"

namespace zorvi::plugins
{
class PhaserEffectPlugin : public InternalPlugin
{
public:
    static const char* xmlTypeName;
    explicit PhaserEffectPlugin (const daw::PluginCreationInfo&);
    juce::String getName() const override { return TRANS ("Phaser"); }
    juce::String getPluginType() override { return xmlTypeName; }
    juce::String getShortName (int) override { return "Phaser"; }
    juce::String getSelectableDescription() override { return getName(); }
    juce::String getTooltip() override { return getName() + "$phaserEffectPlugin"; }
    // Mono input is widened to two outputs, and wider layouts keep their count; process works on
    // the first two channels.
    int getNumOutputChannelsGivenInputs (int n) override { return n > 2 ? n : 2; }
    void deinitialise() override {}

    daw::AutomatableParameter::Ptr stages, floor, ceiling, sync, rateSyncOn, rateSyncOff, feedback, mix, mixLock;

protected:
    void prepare (double, int) override;
    void process (juce::AudioBuffer<float>&, double, bool) noexcept override;

private:
    struct Stage
    {
        float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    };
    // Twelve stages for each of two channels, matching the top of the stages parameter and the
    // clamps in process.
    std::array<std::array<Stage, 12>, 2> chains {};
    std::array<float, 2> feedbackMemory {};
    LFO lfo;
    // One LFO value per sample, sized in prepare so that process need not allocate.
    std::vector<float> lfoBuffer;
    LinearSmoothedValue ceilingSmoother, floorSmoother, wetSmoother, drySmoother, feedbackSmoother;
};
} // namespace zorvi::plugins
