#include "editing/EngineHelpers.h"

namespace EngineHelpers
{
daw::AudioTrack* getOrInsertAudioTrackAt (daw::Edit& edit, int index)
{
    if (index < 0)
        return nullptr;
    edit.ensureNumberOfAudioTracks (index + 1);
    const auto tracks = daw::getAudioTracks (edit);
    return index < tracks.size() ? tracks[index] : nullptr;
}

void removeAllClips (daw::AudioTrack& track)
{
    // Copied first: removing changes the list being walked.
    juce::ReferenceCountedArray<daw::Clip> clips;
    for (auto* c : track.getClips())
        clips.add (c);
    for (auto* c : clips)
        c->removeFromParent();
}
} // namespace EngineHelpers
