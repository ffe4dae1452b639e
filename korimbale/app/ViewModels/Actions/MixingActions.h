#pragma once
// Volume, mute, solo and pan: through the commands of the track's mixer
// strip, the ones a person's strip gestures call, each read back from the
// engine. Levels are decibels through the engine's fader law.
#include "ActionRun.h"

namespace korimbale::actions
{

/** The mixer commands the actions call, in one place: each goes to the
    track's strip model, the one the header row and the channel strip
    observe, so both show what the engine holds once it is read back. */
class StripCommands
{
public:
    explicit StripCommands (MixerViewModel& m) : mixer (m) {}

    std::optional<std::int64_t> stripOf (const Track& track) const;
    /** The level the strip holds afterwards, as it read the engine back. */
    std::optional<float> setLevel (std::int64_t strip, float levelDb);
    void setPan (std::int64_t strip, float pan);
    void setMute (std::int64_t strip, bool on, const char* method);
    void setSolo (std::int64_t strip, bool on, const char* method);
    void setColour (const Track& track, std::uint32_t argb);
    void setMasterColour (std::uint32_t argb);
    /** The tracks the mixer shows, with their strips' values. */
    std::vector<Track> tracks() const;

private:
    MixerViewModel& mixer;
};

namespace mixing
{
Task<ActionResult> perform (SetVolume params, ActionRun& run);
Task<ActionResult> perform (AdjustVolume params, ActionRun& run);
Task<ActionResult> perform (AdjustAllVolumes params, ActionRun& run);
Task<ActionResult> perform (SetTrackSwitch params, ActionRun& run);
Task<ActionResult> perform (Pan params, ActionRun& run);
} // namespace mixing

} // namespace korimbale::actions
