// Moving and copying groups of clips, and the provisional clips shown until a lane is re-read.
#include "EditViewModel.h"

#include "../Utils/Log.h"
#include "../Utils/Uuid.h"

namespace korimbale
{

namespace
{
const TypeLog log ("EditViewModel: ");
}

// Each clip is judged on its own: one with a lane out of range, a mismatched track type or an
// engine refusal is logged and skipped while the rest still move. True therefore means that at
// least one clip moved, not that the whole group did.
bool EditViewModel::moveClipsRelative (const std::vector<AudioClip>& group, float timeOffset, std::int64_t trackOffset)
{
    auto bridge = engine();
    if (bridge == nullptr)
    {
        log ("Engine not available for multi move operation");
        return false;
    }
    if (group.empty())
    {
        log ("No clips provided for multi move");
        return false;
    }
    std::set<std::int64_t> touched;
    bool moved = false;
    const auto count = (std::int64_t) tracks->size();
    for (const auto& clip : group)
    {
        const auto s = clip.trackId;
        if (s < 0 || s >= count)
        {
            log ("Source track " + juce::String (s) + " out of range for clip " + utf8 (clip.id));
            continue;
        }
        // Lanes are counted from 0. With 4 lanes and an offset of 2, a clip on lane 1 lands on
        // lane 3, while a clip on lane 2 would land on 4 and is skipped.
        const auto d = s + trackOffset;
        if (d < 0 || d >= count)
        {
            log ("Target track " + juce::String (d) + " out of range for clip " + utf8 (clip.id));
            continue;
        }
        const auto sourceType = tracks.get()[(std::size_t) s].type;
        const auto targetType = tracks.get()[(std::size_t) d].type;
        if (sourceType != targetType)
        {
            log ("Skipping move of clip " + utf8 (clip.id) + " due to incompatible track type " + utf8 (toText (sourceType)) + " -> "
                 + utf8 (toText (targetType)));
            continue;
        }
        // The start is held at zero for each clip separately. Clips at 1.0 and 3.0 moved by -2.0
        // end at 0.0 and 1.0, so their spacing shrinks from 2.0 to 1.0.
        const auto n = std::max (clip.startTime + timeOffset, 0.0f);
        // Lanes are indices here, but the engine is addressed by the track's engineTrackId as
        // text, so the index must be translated before the call.
        const bool ok = d == s ? bridge->moveClip (clip.id, n)
                               : bridge->moveClipToTrack (clip.id, std::to_string (tracks.get()[(std::size_t) d].engineTrackId), n);
        if (! ok)
        {
            log ("Failed to move clip " + utf8 (clip.id));
            continue;
        }
        // Both lanes changed, the one left and the one entered, so both need updating. A move
        // within a lane inserts the same index twice, and the set keeps it once.
        touched.insert (s);
        touched.insert (d);
        // The engine has accepted the move, so the list can show it before the delayed update. An
        // empty lane means the clip stays where it was.
        applyOptimisticMove (clip.id, d == s ? std::nullopt : std::optional<std::int64_t> (d), n);
        moved = true;
    }
    // Updating lane by lane is kept for small changes. With 5 lanes, a move from lane 0 to lane 1
    // updates just those two. A move touching three lanes, or both lanes of a two-lane session,
    // refreshes the whole timeline once instead.
    services.scheduler.postAfter (0.1, weakSelf.bind ([touched, count] (EditViewModel& vm) {
        if (touched.size() > 2 || (std::int64_t) touched.size() >= count)
            vm.refreshTimeline();
        else
            for (const auto lane : touched)
                vm.updateTimelineForTrack (lane);
    }));
    return moved;
}

// Copy and paste run as a pair for each clip before the next one is looked at. As with a move, a
// clip that fails is skipped, and true means that at least one was pasted.
bool EditViewModel::copyAndPasteClipsRelative (const std::vector<AudioClip>& group, float timeOffset, std::int64_t trackOffset)
{
    auto bridge = engine();
    if (bridge == nullptr)
    {
        log ("Engine not available for multi copy-paste operation");
        return false;
    }
    if (group.empty())
    {
        log ("No clips provided for multi copy-paste");
        return false;
    }
    std::set<std::int64_t> touched;
    bool pasted = false;
    for (const auto& clip : group)
    {
        const auto o = clip.trackId + trackOffset;
        if (o < 0 || o >= (std::int64_t) tracks->size())
        {
            log ("Target track " + juce::String (o) + " out of range for clip " + utf8 (clip.id));
            continue;
        }
        if (! bridge->copyClip (clip.id))
        {
            log ("Failed to copy clip " + utf8 (clip.id));
            continue;
        }
        const auto at = clip.startTime + timeOffset;
        if (! bridge->pasteClip (clip.id, std::to_string (tracks.get()[(std::size_t) o].engineTrackId), (double) at))
        {
            log ("Failed to paste clip " + utf8 (clip.id));
            continue;
        }
        // Just the lane pasted into is noted. Several clips landing on one lane still cause a
        // single update of it.
        touched.insert (o);
        log ("Pasted clip " + utf8 (clip.id) + " to track " + juce::String (o) + " at time " + juce::String (at));
        insertOptimisticClipCopy (clip, o, at);
        pasted = true;
    }
    services.scheduler.postAfter (0.05, weakSelf.bind ([touched] (EditViewModel& vm) {
        for (const auto lane : touched)
            vm.updateTimelineForTrack (lane);
    }));
    return pasted;
}

void EditViewModel::insertOptimisticClipCopy (const AudioClip& source, std::int64_t trackIndex, float atTime)
{
    if (trackIndex < 0 || trackIndex >= (std::int64_t) tracks->size())
        return;
    // The copy gets an id of its own, marked by the prefix, so looking up the source's id does not
    // find it. The end is worked out from the new start: a 2.0 second clip pasted at 5.0 ends at
    // 7.0.
    AudioClip copy (std::string (optimisticClipIdPrefix) + newUuidText(), trackIndex, source.name, atTime, source.duration, source.duration + atTime,
                    source.filePath, source.color, source.waveformData, source.waveformLeft, source.waveformRight, source.midiNotes,
                    source.fullSourceDuration, source.isDisabled, source.fadeIn, source.fadeOut, source.fadeInType, source.fadeOutType, std::nullopt,
                    std::nullopt, false);
    clips.modify ([&] (auto& list) { list.push_back (std::move (copy)); });
}

void EditViewModel::applyOptimisticMove (const std::string& clipId, std::optional<std::int64_t> trackIndex, float newStartTime)
{
    const auto position = clipPosition (clipId);
    if (! position)
        return;
    // The clip is changed as a copy and written back in one go, so lane, start and end reach the
    // list as a single change. The duration is untouched.
    auto clip = clips.get()[*position];
    if (trackIndex)
        clip.trackId = *trackIndex;
    clip.startTime = newStartTime;
    clip.endTime = clip.duration + newStartTime;
    clips.modify ([&] (auto& list) { list[*position] = clip; });
    // selectedClip holds a copy of the clip, not a reference into the list, so it would keep the
    // old position unless replaced here.
    if (selectedClip.get() && selectedClip.get()->id == clipId)
        selectedClip = clip;
}

} // namespace korimbale
