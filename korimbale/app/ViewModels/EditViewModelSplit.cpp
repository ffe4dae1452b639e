// Cutting clips in two: one clip, every clip at a time, and a time range.
#include "EditViewModel.h"

#include "../Utils/Log.h"
#include "../Utils/Uuid.h"

#include <cmath>

namespace korimbale
{

namespace
{
const TypeLog splitLog ("SplitClip: ");
const TypeLog atTimeLog ("SplitClipAtTime: ");
const TypeLog rangeLog ("SplitClipRangeOnTrack: ");

// Divides the peaks in the same proportion as the clip's time. Ten samples at fraction 0.25 give
// 2.5, which rounds to 3, so 3 go left and 7 go right. Absent or empty peaks give two absent
// halves.
std::pair<PeakList, PeakList> sliceWaveform (const PeakList& samples, float fraction)
{
    if (! samples || samples->empty())
        return { std::nullopt, std::nullopt };
    const auto n = (std::int64_t) samples->size();
    auto k = (std::int64_t) std::round ((float) n * fraction);
    // Keeps at least one sample on each side when there are two or more: ten samples at fraction
    // 0.01 round to 0, which is raised to 1.
    k = std::max<std::int64_t> (1, std::min (k, n - 1));
    // A single sample goes to the left half, and the right half gets a list that is present but
    // empty.
    if (n == 1)
        k = 1;
    return { std::vector<float> (samples->begin(), samples->begin() + k), std::vector<float> (samples->begin() + k, samples->end()) };
}

juce::String seconds (float t)
{
    return juce::String (t);
}
} // namespace

// Cuts the clip in the view model at once, then divides its loaded MIDI notes, and posts the
// engine's cut for later. The lane is then read back from the engine, whose answer replaces this
// early picture. An unknown id or a time outside the clip changes nothing.
void EditViewModel::splitClip (const std::string& clipId, float splitTime)
{
    splitLog ("Split requested for clip " + utf8 (clipId) + " at " + seconds (splitTime));
    const auto position = clipPosition (clipId);
    if (! position)
    {
        splitLog ("clip not found with id " + utf8 (clipId));
        return;
    }
    // A copy, because the list element is overwritten below while the original start, duration and
    // lane are still needed.
    const auto clip = clips.get()[*position];
    // Seconds into the clip. For a clip at 2 with duration 4, a cut at 3 gives offset 1 and
    // fraction 0.25. The check below is written as a negated condition so that a NaN time is
    // refused too.
    const auto offset = splitTime - clip.startTime;
    // A cut at either edge would leave a half of no length.
    if (! (offset > 0.0f && offset < clip.duration))
    {
        splitLog ("Split time " + seconds (splitTime) + " is not within clip range (" + seconds (clip.startTime) + " to "
                  + seconds (clip.startTime + clip.duration) + ")");
        return;
    }
    services.analytics.track ("clip_split", { { "clip_id", clipId }, { "split_position_seconds", (double) splitTime }, { "method", "button" } });

    // The lane may not be found. The clip is then cut as audio, and no MIDI reload follows.
    const auto* track = trackAt (clip.trackId);
    const bool isMidi = track != nullptr && track->type == TrackType::midi;
    const auto fraction = offset / clip.duration;
    auto [dataLeft, dataRight] = sliceWaveform (clip.waveformData, fraction);
    auto [left, leftRight] = sliceWaveform (clip.waveformLeft, fraction);
    auto [right, rightRight] = sliceWaveform (clip.waveformRight, fraction);

    // The left half keeps the original id, so the MIDI table and the engine's splitClip below can
    // still be addressed by clipId.
    AudioClip leftHalf = clip;
    leftHalf.duration = offset;
    leftHalf.endTime = clip.startTime + offset;
    leftHalf.waveformData = std::move (dataLeft);
    leftHalf.waveformLeft = std::move (left);
    leftHalf.waveformRight = std::move (right);
    const auto rightDuration = clip.duration - offset;
    // The right half starts at the cut with no fade-in and takes over the original fade-out. The
    // fresh UUID in its id matters because the left half keeps clipId: cutting that half again
    // would otherwise produce the same right-hand id twice.
    AudioClip rightHalf (clipId + "_split_" + newUuidText(), clip.trackId, clip.name, splitTime, rightDuration, splitTime + rightDuration,
                         clip.filePath, clip.color, std::move (dataRight), std::move (leftRight), std::move (rightRight), std::nullopt,
                         clip.fullSourceDuration, clip.isDisabled, 0.0, clip.fadeOut, 1, clip.fadeOutType, std::nullopt, std::nullopt, false);
    rightHalf.sourceFileName = clip.sourceFileName;
    // Copied before rightHalf is moved into the list, since the MIDI table needs the id
    // afterwards.
    const auto rightId = rightHalf.id;
    // Replaces first and inserts second, so position still points at the original clip when it is
    // overwritten. Clips behind it move up by one, which is why callers that cut several clips
    // keep ids and not indices.
    clips.modify ([&] (auto& list) {
        list[*position] = std::move (leftHalf);
        list.insert (list.begin() + (std::ptrdiff_t) *position + 1, std::move (rightHalf));
    });
    splitLog ("Immediately updated UI - split clip into two clips");

    if (isMidi)
    {
        // Only clips whose notes are already loaded are divided here; for the others the reload
        // after the engine's cut brings the notes.
        if (const auto entry = services.midiData.clipData->find (clipId); entry != services.midiData.clipData->end())
        {
            std::vector<MidiNote> kept, moved;
            for (const auto& note : entry->second->notes.get())
            {
                // Note times count from the start of their clip. With offset 1, a note at 1.5
                // moves to the right half at 0.5, and a note exactly at 1 moves to 0. A note that
                // begins before the cut stays left with its length unchanged, even if it sounds
                // past the cut.
                if (note.startTime < (double) offset)
                    kept.push_back (note);
                else
                {
                    auto shifted = note;
                    shifted.startTime -= (double) offset;
                    moved.push_back (std::move (shifted));
                }
            }
            entry->second->notes = std::move (kept);
            auto rightData = std::make_shared<MidiClipData>();
            rightData->notes = std::move (moved);
            rightData->clipLength = (double) clip.duration - (double) offset;
            services.midiData.clipData.modify ([&] (auto& table) { table[rightId] = rightData; });
        }
    }

    // Without an engine the cut made above stays as it is, and no timeline refresh is asked for.
    if (engine() == nullptr)
    {
        splitLog ("Engine not available");
        return;
    }
    // Turned into text now because the track pointer may no longer be valid when the posted task
    // runs.
    const auto engineTrackId = track != nullptr ? std::optional<std::string> (std::to_string (track->engineTrackId)) : std::nullopt;
    // The view model is held weakly and looked up again, since it may be gone when this runs.
    // midiData is a plain reference, used only after that check has passed.
    services.scheduler.post ([weak = weakReference(), clipId, offset, trackIndex = clip.trackId, isMidi, engineTrackId, &midiData = services.midiData] {
        auto* vm = weak.get();
        auto bridge = vm != nullptr ? vm->engine() : nullptr;
        if (bridge == nullptr)
            return;
        splitLog ("Calling the engine's split of " + utf8 (clipId) + " at " + seconds (offset) + " s into the clip");
        // The engine wants the distance into the clip, not the time on the timeline.
        const bool ok = bridge->splitClip (clipId, (double) offset);
        splitLog (juce::String ("Engine split ") + (ok ? "success" : "failed"));
        if (ok)
            splitLog ("Refreshing timeline for track " + juce::String (trackIndex) + " after engine split");
        else
            splitLog ("Engine split failed, refreshing timeline to restore clip");
        // Needed after success and failure alike: on success it brings in the engine's own two
        // clips, and on failure it puts the uncut clip back in place of the halves shown early.
        vm->updateTimelineForTrack (trackIndex);
        if (isMidi && engineTrackId)
        {
            splitLog ("Reloading MIDI data for track " + utf8 (*engineTrackId) + " after split");
            midiData.loadMidiDataFromEngine (*engineTrackId, true);
        }
    });
}

// Cuts every clip that has the time strictly inside it, on one lane or on all. A clip that only
// starts or ends there is passed over, so abutting clips stay untouched at their joint.
void EditViewModel::splitClipAtTime (float time, std::optional<std::int64_t> onTrack)
{
    atTimeLog ("Split at " + seconds (time) + " on " + (onTrack ? "track " + juce::String (*onTrack) : juce::String ("all tracks")));
    // Collected before any cut, because splitClip inserts into the list this loop walks. The ids
    // stay good, as each left half keeps its own.
    std::vector<std::pair<std::string, std::int64_t>> candidates;
    std::set<std::int64_t> lanes;
    for (const auto& clip : clips.get())
        if ((! onTrack || clip.trackId == *onTrack) && clip.startTime < time && time < clip.startTime + clip.duration)
        {
            candidates.emplace_back (clip.id, clip.trackId);
            lanes.insert (clip.trackId);
        }
    if (candidates.empty())
    {
        if (onTrack)
            atTimeLog ("no clips found to split on track " + juce::String (*onTrack) + " at time " + seconds (time));
        else
            atTimeLog ("no clips found to split at time " + seconds (time));
        return;
    }
    for (const auto& [id, lane] : candidates)
    {
        atTimeLog ("Splitting clip " + utf8 (id) + " on track " + juce::String (lane));
        splitClip (id, time);
    }
    atTimeLog ("Split " + juce::String ((int) candidates.size()) + " clips on " + juce::String ((int) lanes.size()) + " tracks");
    // The engine's cuts are queued ahead of this on the same queue, so the lanes are re-read after them.
    services.scheduler.postAfter (0.1, weakSelf.bind ([lanes] (EditViewModel& vm) {
        for (const auto lane : lanes)
            vm.updateTimelineForTrack (lane);
    }));
}

void EditViewModel::splitAllClipsAtTime (float time)
{
    atTimeLog ("Split all clips at " + seconds (time));
    splitClipAtTime (time, std::nullopt);
}

void EditViewModel::splitClipRange (float startTime, float endTime, std::optional<std::int64_t> onTrack)
{
    logLine ("SplitClipRange: " + seconds (startTime) + " to " + seconds (endTime) + " on "
             + (onTrack ? "track " + juce::String (*onTrack) : juce::String ("all tracks")));
    if (onTrack)
    {
        splitClipRangeOnTrack (startTime, endTime, *onTrack);
        return;
    }
    // The lanes are gathered first, each once, since the cuts below change the clips list. Empty
    // lanes never come up.
    std::set<std::int64_t> lanes;
    for (const auto& clip : clips.get())
        lanes.insert (clip.trackId);
    for (const auto lane : lanes)
        splitClipRangeOnTrack (startTime, endTime, lane);
}

void EditViewModel::splitAllClipsRange (float startTime, float endTime)
{
    logLine ("SplitAllClipsRange: " + seconds (startTime) + " to " + seconds (endTime));
    splitClipRange (startTime, endTime, std::nullopt);
}

// Cuts where the range's ends fall inside clips. For a clip from 0 to 10 and the range 3 to 6, the
// cut at 3 gives 0 to 3 and 3 to 10; after the timeline has updated, the cut at 6 divides the
// second piece into 3 to 6 and 6 to 10.
void EditViewModel::splitClipRangeOnTrack (float startTime, float endTime, std::int64_t trackId)
{
    rangeLog ("Range " + seconds (startTime) + " to " + seconds (endTime) + " on track " + juce::String (trackId));
    struct Cut
    {
        std::string clipId;
        bool atStart, atEnd;
    };
    // Holds ids and decisions, not references, because each cut changes the clips list. A clip
    // wholly inside the range is planned with both flags false: it gets no cut but is counted in
    // the closing log line.
    std::vector<Cut> plan;
    for (const auto& clip : clips.get())
    {
        if (clip.trackId != trackId || ! (clip.startTime < endTime && clip.startTime + clip.duration > startTime))
            continue;
        plan.push_back ({ clip.id, startTime > clip.startTime, endTime < clip.startTime + clip.duration });
    }
    if (plan.empty())
    {
        rangeLog ("no clips found to split on track " + juce::String (trackId) + " from " + seconds (startTime) + " to " + seconds (endTime));
        return;
    }
    for (const auto& cut : plan)
    {
        if (cut.atStart)
        {
            rangeLog ("executing start split on clip " + utf8 (cut.clipId) + " at time " + seconds (startTime));
            splitClip (cut.clipId, startTime);
            // After the first cut the end of the range lies in the right-hand piece, whose id
            // splitClip doesn't hand back. The second cut therefore waits for the timeline update
            // and finds its clip by lane and time.
            if (cut.atEnd)
                waitForTimelineUpdate (trackId, [weak = weakReference(), trackId, endTime] {
                    auto* vm = weak.get();
                    if (vm == nullptr)
                        return;
                    for (const auto& clip : vm->clips.get())
                        if (clip.trackId == trackId && clip.startTime <= endTime && endTime < clip.startTime + clip.duration)
                        {
                            // Copied because splitClip changes the list that clip refers into. For
                            // the same reason the loop is left straight after the cut.
                            const auto id = clip.id;
                            rangeLog ("executing end split on updated clip " + utf8 (id) + " at absolute time " + seconds (endTime));
                            vm->splitClip (id, endTime);
                            return;
                        }
                });
        }
        else if (cut.atEnd)
        {
            rangeLog ("executing end split on clip " + utf8 (cut.clipId) + " at time " + seconds (endTime));
            splitClip (cut.clipId, endTime);
        }
    }
    rangeLog ("Planned " + juce::String ((int) plan.size()) + " clips");
    services.scheduler.postAfter (0.1, weakSelf.bind ([trackId] (EditViewModel& vm) { vm.updateTimelineForTrack (trackId); }));
}

} // namespace korimbale
