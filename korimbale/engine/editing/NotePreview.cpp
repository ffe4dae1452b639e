// Note previews: the piano roll sounds a key or a clicked note on one track
// through the track's guide notes, which need no input device and no
// recording set-up.
#include "ZorviEngine.h"

#include "core/EngineInternals.h"
#include "core/EngineLog.h"
#include "editing/Guarded.h"

#include "daw/playback/TransportControl.h"

#include <algorithm>

namespace
{
// The checks every preview call makes before it looks the track up.
bool previewCanStart (daw::Edit* edit, const char* trackId, const juce::String& prefix)
{
    if (edit == nullptr)
    {
        ZORVI_LOG (prefix << "Engine or edit not ready");
        return false;
    }
    if (zorvi::isEmptyText (trackId))
    {
        ZORVI_LOG (prefix << "Invalid track ID provided");
        return false;
    }
    return true;
}
} // namespace

bool ZorviEngine::triggerNotePreview (const char* trackId, int pitch, float velocity)
{
    ZORVI_TRACE();
    return zorvi::guardedCall ("while ", "triggering note preview", false, [&] {
        const auto prefix = zorvi::methodPrefix ("triggerNotePreview");
        auto* edit = getEdit();
        if (! previewCanStart (edit, trackId, prefix))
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
        daw::getTransport (*edit); // the Edit's transport is what plays guide notes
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
        if (! previewCanStart (getEdit(), trackId, prefix))
            return false;
        auto* track = lookupAudioTrack (trackId, prefix.toStdString());
        if (track == nullptr)
            return false;
        track->turnOffGuideNotes (0);
        ZORVI_LOG (prefix << "Stopped all note previews for track: " << zorvi::textOf (trackId));
        return true;
    });
}
