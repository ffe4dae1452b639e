#pragma once
// System tracks made outside the undo history, for what the engine writes of
// its own accord (an analysis's results), which is no edit of the person's.
#include "daw/model/Track.h"

namespace daw
{

class Edit;

/** The Edit's chord track; one made here is made outside the undo history. */
ChordTrack* ensureChordTrackOutsideHistory (Edit& edit);

} // namespace daw
