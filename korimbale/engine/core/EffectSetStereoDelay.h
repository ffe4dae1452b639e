/*
 * Declares the stereo delay's parameters, its two processing hooks and the state that lives
 * between blocks. Parameter values are read at the start of a block and become targets for the
 * smoothers, while the delay lines and filters carry the echoes on into the next block.
 */
#pragma once
// The effect set's "stereoDelay": two delay lines with gliding times, feedback and cross-feedback through filters.
#include "core/EffectSetInternalPlugin.h"

namespace zorvi::plugins
{
class StereoDelayPlugin : public InternalPlugin
{
public:
    static const char* xmlTypeName;
    explicit StereoDelayPlugin (const daw::PluginCreationInfo&);
    juce::String getName() const override { return TRANS ("Delay"); }
    juce::String getPluginType() override { return xmlTypeName; }
    juce::String getShortName (int) override { return "Delay"; }
    juce::String getSelectableDescription() override { return getName(); }
    juce::String getTooltip() override { return getName() + "$stereoDelayPlugin"; }
    int getNumOutputChannelsGivenInputs (int) override { return 2; }
    void deinitialise() override {}

    daw::AutomatableParameter::Ptr sync, lowcut, highcut, feedbackL, crossL, delaySyncOnL, delaySyncOffL, panL, volL, feedbackR,
        crossR, delaySyncOnR, delaySyncOffR, panR, volR, mix, mixLock;

    /** A delay time glided along a raised cosine. */
    struct SCurveSmoother
    {
        float target = 0, start = 0;
        // counter equal to steps means at rest. While steps is still 0, a new target applies at
        // once.
        int counter = 0, steps = 0;
        float valueAt (int c) const noexcept;
        // Gives the present value without advancing the glide, which only next() does.
        float current() const noexcept { return counter < steps ? valueAt (counter) : target; }
        float next() noexcept;
        void setTarget (float) noexcept;
    };

protected:
    void prepare (double, int) override;
    void process (juce::AudioBuffer<float>&, double, bool) noexcept override;

private:
    float delayTimeFor (bool synced, float noteIndex, float ms, const std::optional<HostPosition>&) const noexcept;

    LinearSmoothedValue feedSmoother, feedbackLSmoother, crossLSmoother, feedbackRSmoother, crossRSmoother;
    // Moving the read position bends the pitch, so these get an eased 0.2 s glide instead of a
    // 0.01 s ramp.
    SCurveSmoother delayTimeL, delayTimeR;
    LinearSmoothedValue panLSmoother, panRSmoother, trimLSmoother, trimRSmoother, drySmoother, wetSmoother;
    DelayBuffer lineL, lineR;
    // One pair a side, because each filter remembers the past of its own signal.
    BiquadFilter highCutL, lowCutL, highCutR, lowCutR;
    // Holds the copied input first, then the wet signal that overwrites it.
    juce::AudioBuffer<float> scratch;
};
} // namespace zorvi::plugins
