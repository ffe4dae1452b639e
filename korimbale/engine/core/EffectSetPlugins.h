#pragma once
// The engine's set of nine effects, registered by xml type name: "gate",
// "limiter", "djeq", "djfilter", "3bandEq", "8bandEq", "chorusEffect",
// "phaser2", "stereoDelay". Each parameter is a property of the PLUGIN
// element named by its id, holding the real value (absent means the
// default), so settings are saved with the session and automation is heard.
// Processing never allocates, locks or logs; a block longer than the one
// prepared is processed in pieces of the prepared length.
#include "core/EffectSetBlocks.h"

#include "daw/plugins/Plugin.h"
#include "daw/plugins/PluginManager.h"
#include "daw/rt/AudioThreadSlot.h"

#include <functional>

namespace zorvi::plugins
{
/** The base of the nine: parameters bound to element properties, the
    restore rule that keeps "mixLock" (and "mix" while it is on), the musical
    position for the tempo-synced effects and the cutting of long blocks. */
class InternalPlugin : public daw::Plugin
{
public:
    explicit InternalPlugin (const daw::PluginCreationInfo&, bool followsTempo = false);
    ~InternalPlugin() override;

    /** Makes a parameter whose value is the property `id` of the element. */
    daw::AutomatableParameter* addParam (const juce::String& id, const juce::String& name, juce::NormalisableRange<float> range,
                                         float defaultValue, std::function<juce::String (float)> toText = {},
                                         std::function<float (const juce::String&)> fromText = {});

    /** Takes every parameter from `v` (its default where `v` lacks it),
        except "mixLock" and, while "mixLock" is on, "mix". */
    void restorePluginStateFromValueTree (const juce::ValueTree&) override;

    void initialise (const daw::PluginInitialisationInfo&) final;
    void applyToBuffer (const daw::PluginRenderContext&) final;
    bool needsConstantBufferSize() override { return false; }

    /** The musical position at a block's start, for the tempo-synced effects
        (empty for the others). Audio thread. */
    std::optional<HostPosition> getPosition (double editSeconds, bool playing) noexcept;

protected:
    /** Message thread, before processing: the rate and the longest block. */
    virtual void prepare (double sampleRate, int blockSize) = 0;
    /** Audio thread: one block of at most the prepared length, channels from
        the block's start. */
    virtual void process (juce::AudioBuffer<float>&, double editSeconds, bool playing) noexcept = 0;

    int preparedBlockSize = 0;

private:
    struct TempoSection
    {
        double startSeconds, bpm;
        int numerator, denominator;
        double startBeat, startPpq, barOriginBeat, barOriginPpq;
    };
    struct TempoWatch;
    void rebuildTempoMap();

    std::vector<std::unique_ptr<juce::CachedValue<float>>> values;
    const bool followsTempo;
    daw::AudioThreadSlot<std::vector<TempoSection>> tempoMap;
    std::unique_ptr<TempoWatch> tempoWatch;
    size_t tempoIndex = 0;
};

//==============================================================================
class GatePlugin : public InternalPlugin
{
public:
    static const char* xmlTypeName;
    explicit GatePlugin (const daw::PluginCreationInfo&);
    juce::String getName() const override { return TRANS ("Gate"); }
    juce::String getPluginType() override { return xmlTypeName; }
    juce::String getShortName (int) override { return TRANS ("Gate"); }
    juce::String getSelectableDescription() override { return TRANS ("Gate"); }
    int getNumOutputChannelsGivenInputs (int n) override { return juce::jmin (n, 2); }
    bool takesAudioInput() override { return true; }
    bool canBeAddedToClip() override { return true; }
    double getLatencySeconds() override { return 0.0; }
    void deinitialise() override {}

    daw::AutomatableParameter::Ptr threshold, attack, hold, release;
    DynamicsProcessor dynamics;
    std::array<LevelMeasurer, 2> channelMeters;

protected:
    void prepare (double, int) override;
    void process (juce::AudioBuffer<float>&, double, bool) noexcept override;
};

class LimiterPlugin : public InternalPlugin
{
public:
    static const char* xmlTypeName;
    explicit LimiterPlugin (const daw::PluginCreationInfo&);
    juce::String getName() const override { return TRANS ("Limiter"); }
    juce::String getPluginType() override { return xmlTypeName; }
    juce::String getShortName (int) override { return TRANS ("Limiter"); }
    juce::String getSelectableDescription() override { return TRANS ("Limiter"); }
    int getNumOutputChannelsGivenInputs (int n) override { return juce::jmin (n, 2); }
    bool takesAudioInput() override { return true; }
    bool canBeAddedToClip() override { return true; }
    double getLatencySeconds() override { return 0.003; }
    void deinitialise() override {}

    daw::AutomatableParameter::Ptr gain, release, ceiling;
    DynamicsProcessor dynamics;
    std::array<LevelMeasurer, 2> channelMeters;

protected:
    void prepare (double, int) override;
    void process (juce::AudioBuffer<float>&, double, bool) noexcept override;

private:
    LinearSmoothedValue gainSmoother;
};

class DJEQPlugin : public InternalPlugin
{
public:
    static const char* xmlTypeName;
    explicit DJEQPlugin (const daw::PluginCreationInfo&);
    juce::String getName() const override { return TRANS ("DJ EQ"); }
    juce::String getPluginType() override { return xmlTypeName; }
    juce::String getShortName (int) override { return "DJ EQ"; }
    juce::String getSelectableDescription() override { return TRANS ("DJ EQ Plugin"); }
    juce::String getTooltip() override { return getName() + "$djeqPlugin"; }
    int getNumOutputChannelsGivenInputs (int) override { return 2; }
    void deinitialise() override {}

    daw::AutomatableParameter::Ptr freq1, freq2, bass, mid, treble;

protected:
    void prepare (double, int) override;
    void process (juce::AudioBuffer<float>&, double, bool) noexcept override;

private:
    juce::AudioBuffer<float> lowBuffer, midBuffer, highBuffer;
    Crossover first, second;
    LinearSmoothedValue lowGain, midGain, highGain;
};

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
    EQ eq { 3 };
};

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

class ChorusEffectPlugin : public InternalPlugin
{
public:
    static const char* xmlTypeName;
    explicit ChorusEffectPlugin (const daw::PluginCreationInfo&);
    juce::String getName() const override { return TRANS ("Chorus"); }
    juce::String getPluginType() override { return xmlTypeName; }
    juce::String getShortName (int) override { return "Chorus"; }
    juce::String getSelectableDescription() override { return getName(); }
    juce::String getTooltip() override { return getName() + "$chorusEffectPlugin"; }
    int getNumOutputChannelsGivenInputs (int n) override { return n < 2 ? n : 2; }
    void deinitialise() override {}

    daw::AutomatableParameter::Ptr mode, delay, depth, sync, rateSyncOn, rateSyncOff, mix, mixLock;

    /** The delay the sweep asks for at LFO value u (0..1), in seconds. */
    static float delaySeconds (float u, float delayMs, float depthMs) noexcept;

protected:
    void prepare (double, int) override;
    void process (juce::AudioBuffer<float>&, double, bool) noexcept override;

private:
    LFO lfo;
    DelayBuffer left, right;
    std::vector<float> lfoBuffer;
    LinearSmoothedValue delaySmoother, depthSmoother, wetSmoother, drySmoother;
};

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
    std::array<std::array<Stage, 12>, 2> chains {};
    std::array<float, 2> feedbackMemory {};
    LFO lfo;
    std::vector<float> lfoBuffer;
    LinearSmoothedValue ceilingSmoother, floorSmoother, wetSmoother, drySmoother, feedbackSmoother;
};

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
        int counter = 0, steps = 0;
        float valueAt (int c) const noexcept;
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
    SCurveSmoother delayTimeL, delayTimeR;
    LinearSmoothedValue panLSmoother, panRSmoother, trimLSmoother, trimRSmoother, drySmoother, wetSmoother;
    DelayBuffer lineL, lineR;
    BiquadFilter highCutL, lowCutL, highCutR, lowCutR;
    juce::AudioBuffer<float> scratch;
};

/** Registers the nine types, in the order gate, limiter, DJ EQ, DJ filter,
    3-band EQ, 8-band EQ, chorus, phaser, stereo delay. */
void registerBuiltInPlugins (daw::PluginManager&);
} // namespace zorvi::plugins
