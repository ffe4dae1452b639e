#pragma once
// Arming over an Edit, without an engine: a track is armed when an input
// targeting it records into it. ZorviEngine's methods look the track up and
// forward here. Message thread.
#include "daw/model/Edit.h"

namespace daw
{
class AudioTrack;
}

namespace zorvi
{
/** Arms every input targeting the track, or disarms them all when one
    already records into it; whether the track is armed afterwards (false
    when no input targets it). trackId is the caller's text, for the log. */
bool toggleTrackArm (daw::Edit&, daw::AudioTrack&, const char* trackId);
/** Whether an input targeting the track records into it. */
bool isTrackArmed (daw::Edit&, daw::AudioTrack&, const char* trackId);
} // namespace zorvi
