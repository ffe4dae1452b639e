#pragma once
// What a stem session keeps beside its Edit: where the stem tracks start,
// how the session was cut from its song (start offset, rate, tempo, length)
// and where the loop and the nudge stand. Stem loading sets it, the stem
// editing and the mix state read it; a new or destroyed session resets it.
// Message thread.
#include <string>

namespace zorvi
{
struct StemSessionState
{
    /** Audio-track index of stem 0 (vocals); the path aliases follow it. */
    int stemTrackOffset = 0;
    int nudgePosition = 0;
    /** The song's length, in milliseconds as the caller gave it. */
    float originalDuration = 1.0f;
    float startSecondsOffset = 0.0f;
    float playbackRate = 1.0f;
    /** The song's own tempo; -1000 while none is known. */
    double originalBpm = -1000.0;
    int pluginHostingTrackOffset = 6;
    /** The last mix state applied or saved, as its JSON text. */
    std::string lastMixStateText;
    double loopStartBeat = 0.0;
    double nudgeAnchorBeat = 0.0;
    bool nudgeAnchorSet = false;
};
} // namespace zorvi
