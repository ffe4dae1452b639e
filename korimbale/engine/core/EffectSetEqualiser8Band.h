#pragma once
// The effect set's "8bandEq": eight bands per channel set, stereo, left/right or mid/side, with its analyser.
#include "core/EffectSetInternalPlugin.h"

namespace zorvi::plugins
{
class Equaliser8BandPlugin : public InternalPlugin
{
public:
    static const char* xmlTypeName;
    explicit Equaliser8BandPlugin (const daw::PluginCreationInfo&);
    ~Equaliser8BandPlugin() override;
    juce::String getName() const override { return TRANS ("8-Band Equaliser"); }
    juce::String getPluginType() override { return xmlTypeName; }
    juce::String getShortName (int) override { return "8 Band EQ"; }
    juce::String getSelectableDescription() override { return TRANS ("8-Band Equaliser Plugin"); }
    juce::String getTooltip() override { return getName() + "$equaliserplugin"; }
    int getNumOutputChannelsGivenInputs (int) override { return 2; }
    void deinitialise() override {}
    void restorePluginStateFromValueTree (const juce::ValueTree&) override;

    /** "1lm" .. "8lm", "1rs" .. "8rs" for k = 0 .. 15. */
    static juce::String suffix (int k);
    /** Stages a band runs: 1 for shelves and bells, else by the slope. */
    static int slopeIndex (int shape, int slope) noexcept;

    std::array<daw::AutomatableParameter::Ptr, 16> freqs, gains, qs;
    std::array<juce::CachedValue<bool>, 16> enables;
    std::array<juce::CachedValue<int>, 16> shapes, slopes;
    juce::CachedValue<int> editChannel, mode, analyzer;
    /** Fed with the output while "analyzer" is on (not 0). */
    FFTEngine analyser { 11 };

protected:
    void prepare (double, int) override;
    void process (juce::AudioBuffer<float>&, double, bool) noexcept override;
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;

private:
    // What the audio thread reads of the plain settings, kept in step with
    // them on the message thread.
    void publishSettings() noexcept;
    std::array<std::atomic<int>, 16> enableNow, shapeNow, slopeNow;
    std::atomic<int> modeNow { 0 }, analyzerNow { 0 };
    EQ eq { 8 };
};
} // namespace zorvi::plugins
