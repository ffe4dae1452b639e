// Note previews: the piano roll sounds a key or a clicked note on one track
// through the track's guide notes, which need no input device and no
// recording set-up.
#include "ZorviEngine.h"

#include "core/EngineInternals.h"
#include "core/EngineLog.h"
#include "editing/Guarded.h"

#include <algorithm>

bool ZorviEngine::triggerNotePreview (const char* trackId, int pitch, float velocity)
{
    ZORVI_TRACE();
    return zorvi::guardedCall ("while ", "triggering note preview", false, [&] {
        const auto prefix = zorvi::methodPrefix ("triggerNotePreview");
        // The ranges are checked before the track is looked up.
        if (! trackIdCanBeLookedUp (trackId, prefix))
            return false;
        if ((unsigned) pitch > 127u)
        {
            ZORVI_LOG (prefix << "Invalid pitch: " << pitch);
            return false;
        }
        // Asked as "inside the range" so that NaN, which fails every
        // comparison, is refused too: turning it into a MIDI velocity would
        // be undefined.
        if (! (velocity >= 0.0f && velocity <= 1.0f))
        {
            ZORVI_LOG (prefix << "Invalid velocity: " << velocity);
            return false;
        }
        auto* track = lookupAudioTrack (trackId, prefix.toStdString());
        if (track == nullptr)
            return false;
        // Truncated, so that k / 127 gives k back for every k.
        const int midiVelocity = std::clamp ((int) (velocity * 127.0f), 0, 127);
        track->playGuideNote (pitch, 1, midiVelocity, false, true, true);
        ZORVI_LOG (prefix << "Triggered note preview: track=" << zorvi::textOf (trackId) << ", pitch=" << pitch
                          << ", velocity=" << midiVelocity);
        return true;
    });
}

bool ZorviEngine::stopNotePreview (const char* trackId)
{
    ZORVI_TRACE();
    return zorvi::guardedCall ("while ", "stopping note preview", false, [&] {
        const auto prefix = zorvi::methodPrefix ("stopNotePreview");
        auto* track = lookupAudioTrack (trackId, prefix.toStdString());
        if (track == nullptr)
            return false;
        track->turnOffGuideNotes (0);
        ZORVI_LOG (prefix << "Stopped all note previews for track: " << zorvi::textOf (trackId));
        return true;
    });
}
