#pragma once
// The engine's own editors of the edit engine's delay and reverb, on the kit
// of core/EditorKit.h. The delay's time can follow a note value at the
// session's tempo; the reverb has six room presets, a freeze switch and a
// picture of its room in which rays of sound leave a source, bounce off the
// walls and fade with the track's level and the reverb's settings.
#include "core/EditorKit.h"

#include "daw/plugins/BuiltInEffects.h"
#include "daw/plugins/LevelMeasurer.h"
#include "daw/plugins/ReverbPlugin.h"

#include <array>
#include <vector>

namespace zorvi::editors
{
class DelayEditor final : public BuiltInEditor, private juce::Timer
{
public:
    explicit DelayEditor (daw::DelayPlugin&);
    ~DelayEditor() override;
    void resized() override;

    /** The note values of the sync choices 2..15 ("1/1" .. "1/32"), in whole notes. */
    static const std::array<double, 14>& getBeatSubdivisions();
    /** The length a delay synced to choice `syncId` (2..15) stores at `bpm`:
        truncated to whole ms and held to 1..2000. */
    static int syncedLengthMs (int syncId, double bpm) noexcept;
    /** Shows the time slider when unsynced, else stores the synced length. */
    void updateDelayFromSync();
    /** One 15 Hz step: a new choice, or a synced delay following the tempo. */
    void timerCallback() override;

    SciFiKnob feedback { "Feedback", " dB", -30.0, 0.0, 0.1 }, mix { "Mix", {}, 0.0, 1.0, 0.01 };
    SciFiSlider delayTime { "Delay Time", " ms", 0.0, 2000.0, 1.0 };
    juce::Label syncLabel;
    juce::ComboBox syncSelector;

private:
    void detachAll() override;

    daw::DelayPlugin& delay;
    int lastSyncId = 0;
    AutoParamAttachment feedbackAttachment, mixAttachment;
    CachedValueAttachment<int> lengthAttachment;
};

/** The reverb's room: its size follows the room size, rays spread with the
    width, fade with the damping and brighten with the wet level and the
    track's level. The track's level comes from its level meter, which the
    display lets go of when the reverb goes (the meter may go with it). */
class ReverbRoomDisplay final : public juce::Component, private juce::Timer
{
public:
    struct Ray
    {
        struct Segment
        {
            float startX, startY, endX, endY, intensity;
        };
        std::vector<Segment> segments;
    };

    explicit ReverbRoomDisplay (daw::ReverbPlugin&);
    ~ReverbRoomDisplay() override;
    void paint (juce::Graphics&) override;
    /** One 30 Hz step: the level, the eased settings and the rays. */
    void timerCallback() override;
    /** Traces the rays from the current level and eased settings. */
    void computeRays();
    /** Stops for good and lets go of the track's meter. */
    void freeze();
    bool isListening() const noexcept { return measurer != nullptr; }

    float level = 0;
    double wavePhase = 0;
    float smoothedRoomSize = 0.5f, smoothedDamp = 0.5f, smoothedWet = 0.5f, smoothedDry = 0.5f, smoothedWidth = 0.5f;
    std::vector<Ray> rays;

private:
    void letGoOfMeter();

    daw::ReverbPlugin& plugin;
    bool alive = true;
    daw::LevelMeasurer::Client levelClient;
    // Weak: the meter leaves with its track, and then there is nothing to
    // unregister from.
    juce::WeakReference<daw::Plugin> meterPlugin;
    daw::LevelMeasurer* measurer = nullptr;
};

class ReverbEditor final : public BuiltInEditor, private daw::AutomatableParameter::Listener, private juce::Timer
{
public:
    struct Preset
    {
        const char* name;
        float roomSize, damping, wet, dry, width;
    };
    /** "Small Room", "Medium Room", "Large Hall", "Cathedral", "Plate", "Ambient" (ids 1..6). */
    static const std::array<Preset, 6>& reverbPresets();

    explicit ReverbEditor (daw::ReverbPlugin&);
    ~ReverbEditor() override;
    void resized() override;
    /** One 30 Hz step: the freeze switch follows "mode". */
    void timerCallback() override;

    ReverbRoomDisplay display;
    SciFiKnob roomSize { "Room Size", {}, 0.0, 1.0, 0.01 }, damp { "Damp", {}, 0.0, 1.0, 0.01 }, wet { "Wet", {}, 0.0, 1.0, 0.01 },
        dry { "Dry", {}, 0.0, 1.0, 0.01 }, width { "Width", {}, 0.0, 1.0, 0.01 };
    SciFiToggle freeze { "Freeze" };
    SciFiComboBox preset { "Preset" };

private:
    void detachAll() override;
    void currentValueChanged (daw::AutomatableParameter&) override { freezeChanged.store (true); }
    void curveHasChanged (daw::AutomatableParameter&) override { freezeChanged.store (true); }
    void applyPreset (int id);

    daw::ReverbPlugin& reverb;
    daw::AutomatableParameter::Ptr modeParameter;
    std::atomic<bool> freezeChanged { false };
    AutoParamAttachment roomSizeAttachment, dampAttachment, wetAttachment, dryAttachment, widthAttachment;
};
} // namespace zorvi::editors
