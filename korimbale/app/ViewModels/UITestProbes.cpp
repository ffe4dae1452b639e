/*
 * Writes the state of clips, tracks, notes and recording as named text values for UI tests, and
 * performs a few ready-made edits for them. The probes keep their set of names fixed: a missing
 * clip shows as -1 or an empty text. The edits go through the edit view model or the engine and
 * then reload notes from the engine after a delay, so their result is complete only after that
 * wait. The MIDI data manager, and the scheduler where delayed work uses it, are captured by
 * reference and must outlive that work.
 */
#include "UITestProbes.h"

#include "../Managers/MidiDataManager.h"
#include "EditStateSlices.h"
#include "EditViewModel.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <set>

namespace korimbale::uitest
{
namespace
{
// An empty id counts as no focus, so callers have one condition to test.
std::optional<std::string> focusedId (const EditViewModel& vm)
{
    const auto& id = vm.focusedMidiClipId.get();
    if (! id || id->empty())
        return std::nullopt;
    return id;
}

// Returns a copy, so the result stays valid when the published track list is replaced.
std::optional<Track> trackOf (const EditViewModel& vm, const AudioClip& clip)
{
    for (const auto& t : vm.tracks.get())
        if (t.id == clip.trackId)
            return t;
    return std::nullopt;
}

std::optional<AudioClip> clipWithId (const EditViewModel& vm, const std::string& id)
{
    for (const auto& c : vm.clips.get())
        if (c.id == id)
            return c;
    return std::nullopt;
}

// The focused id is not checked against the clip list, so it may name a clip that is no longer
// there; reloadClip then does nothing. An empty result means there is no clip to work on.
std::string targetClipId (const EditViewModel& vm)
{
    if (auto focused = focusedId (vm))
        return *focused;
    const auto first = firstMidiClip (vm);
    return first ? first->id : std::string();
}

std::int64_t noteCount (MidiDataManager& midiData, const std::string& clipId)
{
    return (std::int64_t) midiData.getMidiDataForClip (clipId)->notes.get().size();
}

// The notes of the clip reloaded from the engine a moment after an edit.
void reloadClip (EditViewModel& vm, MidiDataManager& midiData, Scheduler& scheduler, const std::string& clipId)
{
    const auto clip = clipWithId (vm, clipId);
    if (! clip)
        return;
    const auto track = trackOf (vm, *clip);
    if (! track)
        return;
    // The engine is addressed by its own track id, written as text, and not by the id that links
    // clip and track here.
    const auto trackId = std::to_string (track->engineTrackId);
    const auto start = (double) clip->startTime;
    const auto duration = (double) clip->duration;
    (void) scheduler.postAfter (0.2, [&midiData, clipId, trackId, start, duration] {
        // Start and duration are those from when the reload was asked for; a move of the clip
        // during the wait is not seen.
        midiData.loadMidiDataForClipFromEngine (clipId, trackId, true, start, duration);
    });
}
} // namespace

// Callers cast to std::int64_t, because an int or a size converts equally well to this overload
// and to the double one, and the call would be ambiguous.
std::string probeText (std::int64_t value)
{
    return std::to_string (value);
}

std::string probeText (double value)
{
    // The largest double has 309 digits before the point; with sign, point and six decimals that
    // makes 317 characters, so the buffer holds any value.
    char text[400];
    // Independent of the locale: the separator is a point on any machine, and -1 reads
    // "-1.000000".
    const auto [end, error] = std::to_chars (text, text + sizeof (text), value, std::chars_format::fixed, 6);
    return error == std::errc() ? std::string (text, end) : std::string();
}

// Orders by track, then start, then id, so that "clip 0" and "clip 1" mean the same clips however
// the list is arranged. A clip on an earlier track comes first even if it starts later.
std::vector<AudioClip> selectedClipsSorted (const std::vector<AudioClip>& clips)
{
    std::vector<AudioClip> selected;
    std::copy_if (clips.begin(), clips.end(), std::back_inserter (selected), [] (const AudioClip& c) { return c.isSelected; });
    std::stable_sort (selected.begin(), selected.end(), [] (const AudioClip& a, const AudioClip& b) {
        if (a.trackId != b.trackId)
            return a.trackId < b.trackId;
        if (a.startTime != b.startTime)
            return a.startTime < b.startTime;
        return a.id < b.id;
    });
    return selected;
}

// Counts bars of four beats. At 50 pixels per second, 120 bpm, a width of 1000 and no offset, a
// bar lasts 2 seconds and the end bar is 10; the last marker is then 13 and the count 13.
std::int64_t visibleBarMarkerCount (float pps, float bpm, double viewportWidth, double offset)
{
    // In the single precision the zoom state holds, as the ruler computes it.
    const float secondsPerBar = 4.0f / (bpm / 60.0f);
    const float startSeconds = (float) offset / pps;
    const float startBar = startSeconds / secondsPerBar;
    // A viewport narrower than 1000 pixels is counted as 1000 wide.
    const float endBar = ((float) std::max (viewportWidth, 1000.0) / pps + startSeconds) / secondsPerBar;
    const float pixelsPerBar = pps * (240.0f / bpm);
    constexpr auto limit = (float) (std::int64_t (1) << 52);
    // Tested before the casts, as converting a float that does not fit the integer is undefined. A
    // tempo of 0 makes pixelsPerBar infinite, and a zoom of 0 makes the bars infinite or not a
    // number; both give 0 markers.
    if (! std::isfinite (startBar) || ! std::isfinite (endBar) || ! std::isfinite (pixelsPerBar) || std::abs (startBar) > limit || std::abs (endBar) > limit)
        return 0;
    const auto firstBar = std::max ((std::int64_t) startBar, (std::int64_t) 1);
    const auto lastBar = (std::int64_t) endBar + 3;
    // Markers thin out as bars get narrower: at 30 pixels per bar every fourth is counted, at 60
    // every second.
    const std::int64_t step = pixelsPerBar < 40.0f ? 4 : pixelsPerBar < 80.0f ? 2
                                                                              : 1;
    // Goes back to the grid that starts at bar 1, so scrolling does not shift which bars carry
    // markers. With a step of 4 and a first bar of 7 this gives 5.
    const auto from = std::max (((firstBar - 1) / step) * step + 1, (std::int64_t) 1);
    return from > lastBar ? 0 : (lastBar - from) / step + 1;
}

// First in list order, not in time. A clip whose track is not found is passed over, so a returned
// clip has a track at that moment.
std::optional<AudioClip> firstMidiClip (const EditViewModel& vm)
{
    for (const auto& clip : vm.clips.get())
        if (const auto track = trackOf (vm, clip); track && track->type == TrackType::midi)
            return clip;
    return std::nullopt;
}

// The plain selectedClip values come from the first selected clip in list order, the numbered ones
// from the sorted selection, so the two can describe different clips. The pinned ids let a test
// follow the same clips after the selection or order changes.
std::vector<ProbeValue> clipProbe (const EditViewModel& vm, const TimelineStateViewModel& timelineState, double scrollOffset,
                                   const std::vector<std::string>& pinned)
{
    const auto& clips = vm.clips.get();
    const auto count = [&] (auto test) { return (std::int64_t) std::count_if (clips.begin(), clips.end(), test); };
    const auto firstSelected = std::find_if (clips.begin(), clips.end(), [] (const AudioClip& c) { return c.isSelected; });
    const bool anySelected = firstSelected != clips.end();
    const auto ofSelected = [&] (auto field) { return anySelected ? probeText ((double) field (*firstSelected)) : probeText (-1.0); };
    const auto sorted = selectedClipsSorted (clips);
    const auto sortedStart = [&] (std::size_t i) { return probeText (i < sorted.size() ? (double) sorted[i].startTime : -1.0); };
    const auto sortedId = [&] (std::size_t i) { return i < sorted.size() ? sorted[i].id : std::string(); };
    const auto pinnedId = [&] (std::size_t i) { return i < pinned.size() ? pinned[i] : std::string(); };
    // A pinned clip that has been deleted still reports its id, but its start becomes -1.
    const auto pinnedStart = [&] (std::size_t i) {
        const auto id = pinnedId (i);
        const auto clip = id.empty() ? std::nullopt : clipWithId (vm, id);
        return probeText (clip ? (double) clip->startTime : -1.0);
    };
    return {
        { "engine.totalClipCount", probeText ((std::int64_t) clips.size()) },
        { "engine.selectedClipCount", probeText (count ([] (const AudioClip& c) { return c.isSelected; })) },
        { "engine.disabledClipCount", probeText (count ([] (const AudioClip& c) { return c.isDisabled; })) },
        { "engine.selectedClipStartTime", ofSelected ([] (const AudioClip& c) { return c.startTime; }) },
        { "engine.selectedClipDuration", ofSelected ([] (const AudioClip& c) { return c.duration; }) },
        { "engine.selectedClipFadeIn", ofSelected ([] (const AudioClip& c) { return c.fadeIn; }) },
        { "engine.selectedClipFadeOut", ofSelected ([] (const AudioClip& c) { return c.fadeOut; }) },
        { "engine.selectedClip0StartTime", sortedStart (0) },
        { "engine.selectedClip1StartTime", sortedStart (1) },
        { "engine.selectedClip0Id", sortedId (0) },
        { "engine.selectedClip1Id", sortedId (1) },
        { "engine.pinnedClip0Id", pinnedId (0) },
        { "engine.pinnedClip1Id", pinnedId (1) },
        { "engine.pinnedClip0StartTime", pinnedStart (0) },
        { "engine.pinnedClip1StartTime", pinnedStart (1) },
        { "editor.timelinePixelsPerSecond", probeText ((double) timelineState.pixelsPerSecond.get()) },
        { "editor.timelineScrollOffset", probeText (scrollOffset) },
        { "editor.visibleBarMarkerCount",
          probeText (visibleBarMarkerCount (timelineState.pixelsPerSecond.get(), timelineState.bpm.get(), timelineState.timelineViewportWidth.get(), scrollOffset)) },
        { "editor.startMarkerTime", probeText ((double) vm.startMarker.get()) },
    };
}

// The master track is not taken from the list but added to the total: three tracks and a master
// give 4.
std::vector<ProbeValue> engineProbe (const std::vector<Track>& tracks, bool hasMasterTrack)
{
    const auto ofType = [&] (TrackType type) { return (std::int64_t) std::count_if (tracks.begin(), tracks.end(), [type] (const Track& t) { return t.type == type; }); };
    return {
        { "engine.audioTrackCount", probeText (ofType (TrackType::audio)) },
        { "engine.midiTrackCount", probeText (ofType (TrackType::midi)) },
        { "engine.totalTrackCount", probeText ((std::int64_t) tracks.size() + (hasMasterTrack ? 1 : 0)) },
    };
}

std::vector<ProbeValue> midiProbe (const EditViewModel& vm, MidiDataManager& midiData)
{
    // The clip the piano roll edits: the focused one, else (one clip or all
    // clips shown) the first the piano roll was opened for.
    auto focused = focusedId (vm);
    // Ids of clips that no longer exist are skipped, so the first one still present wins.
    if (! focused && vm.showMidiClipDetail.get())
        for (const auto& id : vm.midiDetailClipIds.get())
            if (clipWithId (vm, id))
            {
                focused = id;
                break;
            }
    const auto& map = midiData.clipIdToEngineId();
    std::string resolved;
    if (focused)
    {
        const auto entry = map.find (*focused);
        // A clip without an entry stands for itself. Focused "a" mapped to "b" resolves to "b" and
        // reports clipIdWasResolved as 1; unmapped, it stays "a" and reports 0.
        resolved = entry != map.end() ? entry->second : *focused;
    }
    const auto& tracks = vm.tracks.get();
    const auto first = firstMidiClip (vm);
    // A note count of -1 means there is no such clip, which keeps it apart from a clip with 0
    // notes.
    return {
        { "midi.isMidiDetailOpen", probeText ((std::int64_t) (vm.showMidiClipDetail.get() ? 1 : 0)) },
        { "midi.focusedClipId", focused.value_or (std::string()) },
        { "midi.resolvedEngineClipId", resolved },
        { "midi.clipIdWasResolved", probeText ((std::int64_t) (focused && resolved != *focused ? 1 : 0)) },
        { "midi.focusedClipNoteCount", probeText (focused ? noteCount (midiData, *focused) : (std::int64_t) -1) },
        { "midi.midiTrackCount", probeText ((std::int64_t) std::count_if (tracks.begin(), tracks.end(), [] (const Track& t) { return t.type == TrackType::midi; })) },
        { "midi.selectedMidiClipCount", probeText ((std::int64_t) vm.selectedMidiClips().size()) },
        { "midi.firstMidiClipId", first ? first->id : std::string() },
        { "midi.firstMidiClipNoteCount", probeText (first && ! first->id.empty() ? noteCount (midiData, first->id) : (std::int64_t) -1) },
    };
}

std::vector<ProbeValue> recordingProbe (const RecordingStateViewModel& recording)
{
    // The recording flag is written as a word, unlike the 1 or 0 of midi.isMidiDetailOpen. A left
    // channel that is present is counted even when it is empty.
    return {
        { "recording.isRecording", recording.isRecording.get() ? "true" : "false" },
        // The preview's values: the mono ones, or the left channel's of a stereo preview.
        { "recording.waveformSampleCount", probeText ((std::int64_t) (recording.recordingWaveformLeft.get() ? recording.recordingWaveformLeft.get()->size()
                                                                                                            : recording.recordingWaveformData.get().size())) },
        { "recording.clipId", recording.recordingClipId.get().value_or (std::string()) },
    };
}

// Four notes of one beat, each starting where the one before ends, so together they fill beats 0
// to 4.
const char* const testClipNotes = "[\n"
                                  "    {\"pitch\": 60, \"startBeat\": 0.0, \"lengthBeats\": 1.0, \"velocity\": 100},\n"
                                  "    {\"pitch\": 62, \"startBeat\": 1.0, \"lengthBeats\": 1.0, \"velocity\": 90},\n"
                                  "    {\"pitch\": 64, \"startBeat\": 2.0, \"lengthBeats\": 1.0, \"velocity\": 80},\n"
                                  "    {\"pitch\": 65, \"startBeat\": 3.0, \"lengthBeats\": 1.0, \"velocity\": 85}\n"
                                  "]";

// Marks each clip of a copy as selected to borrow the sorting of selectedClipsSorted; the view
// model's own selection is untouched until two ids are found. The ids come back in the form
// clipProbe takes as pinned.
std::optional<std::vector<std::string>> selectFirstTwoClips (EditViewModel& vm)
{
    auto all = vm.clips.get();
    for (auto& c : all)
        c.isSelected = true;
    std::vector<std::string> ids;
    // An id that occurs twice is taken once, so the pair names two different clips.
    for (const auto& c : selectedClipsSorted (all))
        if (ids.size() < 2 && std::find (ids.begin(), ids.end(), c.id) == ids.end())
            ids.push_back (c.id);
    if (ids.size() < 2)
        return std::nullopt;
    vm.deselectAllClips();
    vm.selectClip (ids[0], false);
    vm.selectClip (ids[1], true);
    return ids;
}

// Works in three steps: add the track, after 1 second put the clip on it, and 0.5 seconds later
// load its notes. The view model and engine are held weakly across the first wait and checked
// again after it.
void createMidiTrackWithTestClip (EditViewModel& vm, MidiDataManager& midiData, Scheduler& scheduler)
{
    auto* engine = vm.engineFacade();
    if (engine == nullptr || ! engine->newMidiTrack())
        return;
    (void) scheduler.postAfter (1.0, [weakVm = vm.weakReference(), weakEngine = engine->weakReference(), &midiData, &scheduler] {
        auto* model = weakVm.get();
        auto* manager = weakEngine.get();
        if (model == nullptr || manager == nullptr)
            return;
        const auto& tracks = model->tracks.get();
        // Searches from the end, taking the last MIDI track in the list as the one just added.
        const auto last = std::find_if (tracks.rbegin(), tracks.rend(), [] (const Track& t) { return t.type == TrackType::midi; });
        if (last == tracks.rend())
            return;
        const auto trackId = std::to_string (last->engineTrackId);
        if (! manager->addMidiClipToTrack (trackId, 0.0, testClipNotes))
            return;
        manager->refreshTimeline();
        (void) scheduler.postAfter (0.5, [&midiData, trackId] { midiData.loadMidiDataFromEngine (trackId, true); });
    });
}

void selectFirstMidiClipAndOpenDetail (EditViewModel& vm, MidiDataManager& midiData)
{
    const auto clip = firstMidiClip (vm);
    if (! clip)
        return;
    // Used below without a test, because firstMidiClip returns only clips whose track this same
    // lookup finds, and it runs before the selection is changed.
    const auto track = trackOf (vm, *clip);
    vm.deselectAllClips();
    vm.selectClip (clip->id, false);
    vm.openMidiClipDetail (clip->id);
    midiData.loadMidiDataForClipFromEngine (clip->id, std::to_string (track->engineTrackId), true, (double) clip->startTime, (double) clip->duration);
}

// The note lasts one beat, 0.5 seconds at 120 bpm, and is placed after the existing notes so that
// it overlaps none.
void addTestNoteToFocusedClip (EditViewModel& vm, MidiDataManager& midiData, Scheduler& scheduler)
{
    const auto target = targetClipId (vm);
    if (target.empty())
        return;
    const auto notes = midiData.getMidiDataForClip (target)->notes.get();
    double start = 0.1;
    if (! notes.empty())
    {
        // Starts below any possible end, so the first note replaces it. All notes are scanned
        // because the last in the list need not end last: ends at 2.5 and 1.0 give a start of 2.6.
        double lastEnd = -std::numeric_limits<double>::infinity();
        for (const auto& n : notes)
            lastEnd = std::max (lastEnd, n.startTime + n.duration);
        start = lastEnd + 0.1;
    }
    (void) vm.addMidiNote (target, start, 60.0 / (double) vm.bpm.get(), 67);
    reloadClip (vm, midiData, scheduler, target);
}

void deleteFirstNoteFromFocusedClip (EditViewModel& vm, MidiDataManager& midiData, Scheduler& scheduler)
{
    const auto target = targetClipId (vm);
    if (target.empty())
        return;
    // A copy, so the id handed to the deletion stays valid while the clip's own list changes. The
    // note removed is the first in list order.
    const auto notes = midiData.getMidiDataForClip (target)->notes.get();
    if (notes.empty())
        return;
    (void) vm.deleteMidiNote (target, notes.front().id);
    // Runs whatever the deletion returned, so the notes shown are read from the engine again
    // either way.
    reloadClip (vm, midiData, scheduler, target);
}

} // namespace korimbale::uitest
