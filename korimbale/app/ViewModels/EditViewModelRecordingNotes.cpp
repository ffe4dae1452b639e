/*
 * Keeps a placeholder clip in the clip list while a take runs and adds played MIDI notes under
 * that clip's id. The id in recordingPart links the two: creating the clip sets it, and a note
 * arriving before there is one creates the clip first. Both measure time from recordingStartTime.
 */
#include "EditViewModel.h"

#include "../Utils/Uuid.h"

#include <algorithm>
#include <cmath>

namespace korimbale
{

void EditViewModel::createRecordingClip (std::int64_t trackIndex, float startTime)
{
    // Set before the track is looked up, so an unknown lane still leaves an id behind, though no
    // clip joins the list.
    recordingPart.setRecordingClipId (newUuidText());
    const auto& recordingClipId = recordingPart.recordingClipId();
    const auto* track = trackAt (trackIndex);
    if (track == nullptr)
        return;
    AudioClip placeholder (*recordingClipId, trackIndex, "Recording", startTime, 1.0f, startTime + 1.0f, std::nullopt, track->color,
                           std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, false, 0.0, 0.0, 1, 1, std::nullopt,
                           std::nullopt, false);
    clips.modify ([&] (auto& list) { list.push_back (std::move (placeholder)); });
    if (track->type == TrackType::midi)
    {
        (void) services.midiData.getMidiDataForClip (*recordingClipId, 1.0);
        return;
    }
    recordingPart.clearPreview();
}

void EditViewModel::addMidiNoteDuringRecording (std::int64_t trackIndex, std::int64_t pitch, float velocity)
{
    if (! isRecording.get())
        return;
    const auto& recordingClipId = recordingPart.recordingClipId();
    if (! recordingClipId)
        createRecordingClip (trackIndex, recordingStartTime.get());
    if (! recordingClipId)
        return;
    // The fraction is cut off, so 0.5 gives 63. The floor is 1 because MIDI reads a note-on with
    // velocity 0 as a note-off.
    const auto scaled = std::isfinite (velocity) ? std::clamp ((std::int64_t) (std::clamp (velocity, 0.0f, 1.0f) * 127.0f), (std::int64_t) 1, (std::int64_t) 127)
                                                 : (std::int64_t) 1;
    services.midiData.addNoteToClip (*recordingClipId, pitch, (double) (transportPart.currentTime() - recordingStartTime.get()), 0.5, scaled);
}

} // namespace korimbale
