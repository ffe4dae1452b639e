#pragma once
// Volume, mute, solo and pan: through the commands of the track's mixer
// strip, the ones a person's strip gestures call, each read back from the
// engine. Levels are decibels through the engine's fader law.
#include "ActionRun.h"

namespace korimbale::actions
{

/** The mixer commands the actions call, in one place: the strip model's
    commands take their place here. What the strip then holds is written
    into the arrangement's track as well, as a header's own gesture does, so
    the header rows show it at once. */
class StripCommands
{
public:
    StripCommands (MixerViewModel& m, EditViewModel* arrangement) : mixer (m),
                                                                    edit (arrangement) {}

    std::optional<std::int64_t> stripOf (const Track& track) const;
    void setLevel (std::int64_t strip, float levelDb);
    void setPan (std::int64_t strip, float pan);
    void setMute (std::int64_t strip, bool on, const char* method);
    void setSolo (std::int64_t strip, bool on, const char* method);
    void setColour (const Track& track, std::uint32_t argb);
    void setMasterColour (std::uint32_t argb);
    /** The tracks the mixer shows. */
    std::vector<Track> tracks() const;

private:
    MixerViewModel& mixer;
    EditViewModel* edit;

    /** The strip's level, pan, mute and solo into the arrangement's track of the same engine id. */
    void mirror (std::int64_t strip);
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
