#pragma once
// The volume and filter values that the mix-state documents embed.
#include "core/EngineJson.h"

#include "daw/model/Edit.h"

namespace daw
{
class AutomatableParameter;
}

namespace zorvi
{
/** [time ÷ Edit length, value] for each point between 0 and the Edit's end. */
ordered_json getAutomationPoints (daw::Edit&, daw::AutomatableParameter&);

/** {"value": fader position, "automation": points}; {} without Edit or track. */
ordered_json getAppliedVolume (daw::Edit*, daw::AudioTrack*);

/** One {"name", "wet-dry": {"value", "automation"}} per filter rack of the
    track, or of the master for stem index -1; [] without a track. */
ordered_json getAppliedFilters (daw::Edit*, int stemIndex, daw::AudioTrack*);

/** The filter path of a stem index: "mix" below 0, the stem's name for 0 to
    3, "bass" above; then "/" and the filter name. */
juce::String filterPathFor (int stemIndex, const char* filterName);
} // namespace zorvi
