#pragma once
// The stems' pitch unit: a plug-in named "AUNewPitch" whose "Pitch Scale"
// parameter (0..1) shifts the pitch from -24 to +24 semitones (0.5 leaves it
// as it is), over the edit engine's grain pitch shifter. Stem sessions
// carry their pitch automation on it where no such unit is installed.
//
// While its pitch has never left the centre it passes the audio through
// undelayed and reports no latency, so stems that are never shifted delay
// nothing (every stem has one): the shifter is fed all the same, and from
// the first block whose pitch is off centre, or from the start when its
// curve has points, the audio comes out of the shifter, delayed by its
// latency, until the next initialisation. It reports that latency from then
// on, and the playback graph lines the other tracks up with it.
#include "daw/plugins/GrainPitchShifter.h"
#include "daw/plugins/Plugin.h"
#include "daw/plugins/PluginManager.h"

#include <atomic>

namespace zorvi
{
class PitchUnitPlugin final : public daw::Plugin
{
public:
    static constexpr const char* xmlTypeName = "AUNewPitch";

    explicit PitchUnitPlugin (const daw::PluginCreationInfo&);
    ~PitchUnitPlugin() override;

    static juce::ValueTree create();
    /** Semitones of a pitch scale: scale x 48 - 24, the scale held within 0..1. */
    static float semitonesForScale (float scale) noexcept;
    static float scaleForSemitones (float semitones) noexcept;

    juce::String getName() const override { return "AUNewPitch"; }
    juce::String getPluginType() override { return xmlTypeName; }
    juce::String getShortName (int) override { return "AUNewPitch"; }

    void initialise (const daw::PluginInitialisationInfo&) override;
    void deinitialise() override {}
    void reset() override { resetPending.store (true); }
    void applyToBuffer (const daw::PluginRenderContext&) override;
    double getLatencySeconds() override;

    /** Whether the audio comes out of the shifter (see above). */
    bool isShifting() const noexcept { return engaged.load(); }

    daw::AutomatableParameter::Ptr pitchScale;

private:
    juce::CachedValue<float> scaleValue;
    juce::AudioBuffer<float> scratch;
    std::atomic<bool> engaged { false }, resetPending { false };
    bool prepared = false;
    daw::effects::GrainPitchShifter dsp;
};

/** Registers the unit's type with the plug-in manager. */
void registerPitchUnit (daw::PluginManager&);
} // namespace zorvi
