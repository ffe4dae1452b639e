#pragma once

#include "daw/plugins/LevelMeasurer.h"
#include "daw/plugins/Plugin.h"

namespace daw
{

//==============================================================================
// The fader law: a fader position 0..1 and its level. dB = 20 ln(pos) + 6,
// so position 1 is +6 dB, exp(-0.3) = 0.7408 is 0 dB and 0 is silence (-100 dB).
float volumeFaderPositionToDB (float position) noexcept;
float decibelsToVolumeFaderPosition (float dB) noexcept;
float volumeFaderPositionToGain (float position) noexcept;
/** "-6.0 dB", "-inf", "3": reads a number of decibels from text (-100 for "-inf"). */
float dbStringToDb (const juce::String&);
inline constexpr float unityFaderPosition = 0.740818220681718f; // exp(-0.3)

/** Pan law of the volume-and-pan plug-in: centre leaves both sides as they
    are; panning lowers the opposite side linearly to silence at the end. */
void getPanGains (float pan, float& leftGain, float& rightGain) noexcept;

//==============================================================================
/** A track's (or the master's) fader and pan. Parameters: "volume" (a fader
    position 0..1) and "pan" (-1..1). */
class VolumeAndPanPlugin : public Plugin
{
public:
    static constexpr const char* xmlTypeName = "volume";

    explicit VolumeAndPanPlugin (const PluginCreationInfo&);
    ~VolumeAndPanPlugin() override;

    static juce::ValueTree create();

    juce::String getName() const override { return "Volume & Pan Plugin"; }
    juce::String getPluginType() override { return xmlTypeName; }
    juce::String getShortName (int) override { return "VolPan"; }
    bool canBeMoved() override { return false; }

    void initialise (const PluginInitialisationInfo&) override;
    void deinitialise() override {}
    void applyToBuffer (const PluginRenderContext&) override;

    float getVolumeDb() const;
    void setVolumeDb (float dB);
    float getSliderPos() const;
    void setSliderPos (float position);
    float getPan() const;
    /** Values within +-0.005 become exactly 0 (centre); limited to -1..1. */
    void setPan (float);

    AutomatableParameter::Ptr volParam, panParam;

private:
    juce::CachedValue<float> volume, pan;
    juce::LinearSmoothedValue<float> leftGain, rightGain, monoGain;
    struct Gains
    {
        float position = -1.0f, pan = -2.0f; // no position: worked out on the first block
        float left = 0.0f, right = 0.0f, mono = 0.0f;
    };
    Gains gainsFor; // audio thread
};

/** The meter of a track's output. */
class LevelMeterPlugin : public Plugin
{
public:
    static constexpr const char* xmlTypeName = "level";

    explicit LevelMeterPlugin (const PluginCreationInfo&);
    ~LevelMeterPlugin() override;

    static juce::ValueTree create();

    juce::String getName() const override { return "Level Meter"; }
    juce::String getPluginType() override { return xmlTypeName; }
    juce::String getShortName (int) override { return "Meter"; }
    bool canBeMoved() override { return false; }

    void initialise (const PluginInitialisationInfo&) override {}
    void deinitialise() override {}
    void applyToBuffer (const PluginRenderContext&) override;

    LevelMeasurer measurer;
    /** Whether the meter shows MIDI activity ("showMidi"). */
    juce::CachedValue<bool> showMidiActivity;
};

/** A VCA fader: a gain in fader positions ("vca"), applied like the volume. */
class VCAPlugin : public Plugin
{
public:
    static constexpr const char* xmlTypeName = "vca";

    explicit VCAPlugin (const PluginCreationInfo&);
    ~VCAPlugin() override;

    static juce::ValueTree create();

    juce::String getName() const override { return "VCA"; }
    juce::String getPluginType() override { return xmlTypeName; }
    bool canBeMoved() override { return false; }

    void initialise (const PluginInitialisationInfo&) override;
    void deinitialise() override {}
    void applyToBuffer (const PluginRenderContext&) override;

    float getVolumeDb() const;
    void setVolumeDb (float);

    AutomatableParameter::Ptr volParam;

private:
    juce::CachedValue<float> volume;
    juce::LinearSmoothedValue<float> gain;
};

/** Whether a plug-in is one of a track's default plug-ins (volume and pan,
    VCA, level meter), which mark where effects are inserted. */
bool isDefaultTrackPlugin (const Plugin&);

} // namespace daw
