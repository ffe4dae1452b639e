#pragma once
// The one conversion between note times in seconds from a clip's start and
// the beats a MIDI clip stores (from its content start), shared by the note
// edits and the MIDI documents.
#include "daw/model/Clip.h"
#include "daw/model/Edit.h"

namespace zorvi
{
daw::BeatPosition noteBeatForSeconds (const daw::Clip&, double secondsFromClipStart);
daw::BeatDuration noteLengthForSeconds (const daw::Clip&, double startFromClipStart, double lengthSeconds);
double noteSecondsFromClipStart (const daw::Clip&, daw::BeatPosition noteBeat);
} // namespace zorvi
