#pragma once
// Track helpers shared by track creation, clip pasting and the stem operations.
#include "daw/model/Edit.h"

namespace EngineHelpers
{
/** The audio track at this index among the Edit's audio tracks, appending
    audio tracks until there is one; null for a negative index. */
daw::AudioTrack* getOrInsertAudioTrackAt (daw::Edit&, int index);

/** Removes every clip of the track. */
void removeAllClips (daw::AudioTrack&);
} // namespace EngineHelpers
