#pragma once

#include "daw/plugins/Plugin.h"

#include <array>
#include <atomic>

namespace daw
{

/** The engine's compressor ("compressor"): a peak follower and a gain
    computer over the first two channels. Parameters: "threshold"
    (Threshold, 0.01..1 as a linear level, 0.5), "ratio" (Ratio, 0..0.95: the
    share of the level above the threshold taken away, 0.5 = 2:1), "attack"
    (Attack, 0.3..200 ms, 10), "release" (Release, 10..300 ms, 100), "output
    gain" (Output gain, -10..24 dB, 0; stored as outputDb) and "input gain"
    (Sidechain gain, -24..24 dB, 0; stored as inputDb). The gain reduction of
    the last block is published in dB (0 or below, never under -60). */
class CompressorPlugin : public Plugin
{
public:
    static constexpr const char* xmlTypeName = "compressor";

    explicit CompressorPlugin (const PluginCreationInfo&);
    ~CompressorPlugin() override;

    static juce::ValueTree create();

    juce::String getName() const override { return "Compressor"; }
    juce::String getPluginType() override { return xmlTypeName; }
    juce::String getShortName (int) override { return "Comp"; }

    void initialise (const PluginInitialisationInfo&) override;
    void deinitialise() override {}
    void reset() override { resetPending.store (true); }
    void applyToBuffer (const PluginRenderContext&) override;

    float getGainReductionDb() const noexcept { return gainReductionDb.load (std::memory_order_relaxed); }

    AutomatableParameter::Ptr threshold, ratio, attack, release, outputDb, inputDb;

private:
    juce::CachedValue<float> thresholdValue, ratioValue, attackValue, releaseValue, outputValue, inputValue;
    std::atomic<float> gainReductionDb { 0.0f };
    std::atomic<bool> resetPending { false };
    float envelope = 0.0f;
};

/** The engine's four-band equaliser ("4bandEq"): a low shelf, two peaks and a
    high shelf, the curves of juce::IIRCoefficients, run as biquads of its
    own (nothing locks on the audio thread). Parameters: loFreq, loGain, loQ,
    midFreq1, midGain1, midQ1, midFreq2, midGain2, midQ2, hiFreq, hiGain,
    hiQ (frequencies 20..20000 Hz, gains -20..20 dB, Q 0.1..18; defaults
    80/3000/5000/17000 Hz, 0 dB, Q 0.71/1/1/0.71); "phaseInvert" (a plain
    setting, off) turns the output upside down. */
class EqualiserPlugin : public Plugin
{
public:
    static constexpr const char* xmlTypeName = "4bandEq";

    explicit EqualiserPlugin (const PluginCreationInfo&);
    ~EqualiserPlugin() override;

    static juce::ValueTree create();

    juce::String getName() const override { return "Equaliser"; }
    juce::String getPluginType() override { return xmlTypeName; }
    juce::String getShortName (int) override { return "EQ"; }

    void initialise (const PluginInitialisationInfo&) override;
    void deinitialise() override {}
    void reset() override { resetPending.store (true); }
    void applyToBuffer (const PluginRenderContext&) override;

    /** The response the bands make at a frequency, as a gain (for editors and tests). */
    double getMagnitudeAt (double frequency) const;

    /** Hears the equaliser's output after every block (an editor's
        analyser). Called on the audio thread: it must neither block nor
        allocate. */
    struct OutputTap
    {
        virtual ~OutputTap() = default;
        virtual void capture (const juce::AudioBuffer<float>&, int startSample, int numSamples) noexcept = 0;
    };
    /** Message thread: installs a tap (or none); returns once the audio
        thread can no longer call the previous one. The caller keeps the tap
        alive while it is installed. */
    void setOutputTap (OutputTap*);

    struct Band
    {
        AutomatableParameter::Ptr freq, gain, q;
    };
    std::array<Band, 4> bands;
    juce::CachedValue<bool> phaseInvert;

private:
    struct Biquad
    {
        double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
        double z1[2] {}, z2[2] {};
    };
    std::array<juce::CachedValue<float>, 12> values;
    std::array<Biquad, 4> filters;
    std::array<std::array<float, 3>, 4> designedFor {};
    std::atomic<bool> resetPending { false };
    struct TapRef
    {
        OutputTap* tap = nullptr;
    };
    AudioThreadSlot<TapRef> outputTap;
    std::atomic<bool> inverted { false };
    juce::IIRCoefficients design (int band, double rate) const;
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
};

} // namespace daw
