// Finding the clip under the cursor, and deleting clips ahead of the engine.
#include "EditViewModel.h"

#include "../Utils/Log.h"
#include "../Utils/NumberText.h"
#include "../Models/TimelineParser.h"

#include <cmath>

namespace korimbale
{

namespace
{
const TypeLog log ("EditViewModel: ");
const TypeLog deleteLog ("DeleteClip: ");

std::string lastPathComponent (const std::string& path)
{
    // The unchecked constructor takes the text as it stands, so a relative path or bare file name
    // from the timeline JSON can be passed in as well as an absolute path.
    return juce::File::createFileWithoutCheckingPath (utf8 (path)).getFileName().toStdString();
}

std::string trimmedText (const std::string& s)
{
    return juce::String (utf8 (s)).trim().toStdString();
}

// Tries the keys in order and takes the first usable value, always as text. An empty string or
// another type moves on to the next key, so {"clip_id": "", "id": 7} gives "7".
std::optional<std::string> engineIdOf (const json::Json& clip)
{
    for (const char* key : { "clip_id", "clipId", "id" })
    {
        const auto* v = TimelineParser::find (clip, key);
        if (v == nullptr)
            continue;
        if (v->is_string() && ! v->get_ref<const std::string&>().empty())
            return v->get<std::string>();
        if (v->is_number_integer())
            return json::write (*v);
        if (v->is_number())
        {
            const auto d = v->get<double>();
            // A whole number stored as a double is written without a fraction, so 12.0 becomes
            // "12". The 9e18 bound keeps the cast inside the 64-bit range; larger or fractional
            // values keep their JSON spelling.
            return std::trunc (d) == d && std::abs (d) < 9e18 ? std::to_string ((std::int64_t) d) : json::write (*v);
        }
    }
    return std::nullopt;
}

// An empty result means the index could not be read, which the caller treats differently from an
// index that belongs to another track.
std::optional<std::int64_t> readableTrackIndex (const json::Json& track)
{
    const auto* v = TimelineParser::find (track, "track_index");
    if (v == nullptr || v->is_boolean())
        return std::nullopt;
    if (v->is_number())
        return TimelineParser::integerFromNumber (v);
    if (v->is_string())
        return parseInteger (v->get_ref<const std::string&>());
    return std::nullopt;
}
} // namespace

std::optional<AudioClip> EditViewModel::clipUnderCursor() const
{
    const auto t = cursorTime.get();
    const auto& lane = cursorTrackIndex.get();
    // With no cursor lane, clips on every track qualify and the first in list order wins. The end
    // is exclusive: a clip at 2 lasting 3 covers 2 up to but not including 5, so at 5 an adjoining
    // clip is found instead.
    for (const auto& clip : clips.get())
        if ((! lane || clip.trackId == *lane) && clip.startTime <= t && clip.startTime + clip.duration > t)
            return clip;
    return std::nullopt;
}

bool EditViewModel::pianoRollShowsSelected (const std::string& clipId) const
{
    return selectedClip.get() && selectedClip.get()->id == clipId && showMidiClipDetail.get();
}

void EditViewModel::deleteClip (const std::string& clipId)
{
    // The piano roll state and the track are both read before the removal, because afterwards the
    // position no longer leads to this clip.
    const bool closePianoRoll = pianoRollShowsSelected (clipId);
    const auto position = clipPosition (clipId);
    const auto trackIndex = position ? std::optional<std::int64_t> (clips.get()[*position].trackId) : std::nullopt;
    services.analytics.track ("clip_deleted", { { "clip_id", clipId }, { "track_index", trackIndex.value_or (-1) }, { "method", "button" } });

    clips.modify ([&clipId] (auto& list) { std::erase_if (list, [&clipId] (const AudioClip& c) { return c.id == clipId; }); });
    if (closePianoRoll)
    {
        closeMidiDetailView();
        selectedClip = std::nullopt;
    }
    if (engine() == nullptr)
    {
        log ("Engine not available for deleteClip");
        return;
    }
    // The id and track are captured by value, since the caller's string may be gone when the task
    // runs. The engine is fetched again inside for the same reason, and a missing one counts as a
    // failed deletion.
    services.scheduler.post (weakSelf.bind ([clipId, trackIndex] (EditViewModel& vm) {
        auto bridge = vm.engine();
        const bool deleted = bridge != nullptr && bridge->deleteClip (clipId);
        logLine (juce::String ("DeleteClip result: ") + (deleted ? "success" : "failed"));
        // A known track needs only its own update. On failure the full refresh matters most,
        // because the clip has already left the list and has to come back from the timeline.
        if (deleted && trackIndex)
            vm.updateTimelineForTrack (*trackIndex);
        else if (deleted)
        {
            deleteLog ("Track ID not found, falling back to full refresh");
            vm.refreshTimeline();
        }
        else
        {
            deleteLog ("Engine deletion failed, refreshing timeline to restore clip");
            vm.refreshTimeline();
        }
    }));
}

// Removes the clip from the list at once, then reports the engine's result through completion,
// which may be empty. Without an engine it answers false before returning; otherwise the answer
// comes from the posted task. The selection is cleared even when the piano roll is not showing the
// clip.
void EditViewModel::deleteClipForReplacement (const AudioClip& clip, std::function<void (bool)> completion)
{
    const bool closePianoRoll = pianoRollShowsSelected (clip.id);
    clips.modify ([&clip] (auto& list) { std::erase_if (list, [&clip] (const AudioClip& c) { return c.id == clip.id; }); });
    if (closePianoRoll)
    {
        closeMidiDetailView();
        selectedClip = std::nullopt;
    }
    else if (selectedClip.get() && selectedClip.get()->id == clip.id)
        selectedClip = std::nullopt;

    if (engine() == nullptr)
    {
        log ("Engine not available for deleteClipForReplacement");
        if (completion)
            completion (false);
        return;
    }
    // Holds the weak reference itself so that the task still answers false when the view model is
    // gone, and a caller waiting on completion hears back.
    services.scheduler.post ([weak = weakReference(), clip, completion = std::move (completion)] {
        const auto answer = [&completion] (bool result) {
            if (completion)
                completion (result);
        };
        auto* vm = weak.get();
        auto bridge = vm != nullptr ? vm->engine() : nullptr;
        // A non-null bridge also proves that vm is non-null, which the uses below depend on.
        if (bridge == nullptr)
            return answer (false);
        if (bridge->deleteClip (clip.id))
        {
            vm->updateTimelineForTrack (clip.trackId);
            return answer (true);
        }
        const auto resolved = vm->resolveEngineClipIdFromTimeline (clip);
        // Resolving to the id that was just refused would only repeat the failed call.
        if (! resolved || *resolved == clip.id)
        {
            log ("deleteClipForReplacement could not resolve engine clip id for uiClipId=" + utf8 (clip.id));
            vm->refreshTimeline();
            return answer (false);
        }
        log ("deleteClipForReplacement fallback resolved engineClipId=" + utf8 (*resolved) + " for uiClipId=" + utf8 (clip.id));
        const bool deleted = bridge->deleteClip (*resolved);
        if (deleted)
            vm->updateTimelineForTrack (clip.trackId);
        else
            vm->refreshTimeline();
        answer (deleted);
    });
}

// Searches the stored timeline JSON for the engine's entry for this clip, narrowing by track,
// start, length and then name. Returns nothing when the text is empty, unparsable or holds no
// acceptable entry.
std::optional<std::string> EditViewModel::resolveEngineClipIdFromTimeline (const AudioClip& clip) const
{
    if (timeline->empty())
        return std::nullopt;
    const auto document = json::parse (timeline.get());
    if (! document || ! document->is_object())
        return std::nullopt;
    const auto* list = TimelineParser::find (*document, "tracks");
    if (list == nullptr || ! list->is_array())
        return std::nullopt;
    const auto fileName = clip.filePath ? std::optional<std::string> (lastPathComponent (*clip.filePath)) : std::nullopt;

    for (const auto& track : *list)
    {
        if (! track.is_object())
            return std::nullopt;
        // Only a readable, different index rules a track out; a track whose index can't be read is
        // still searched.
        if (const auto index = readableTrackIndex (track); index && *index != clip.trackId)
            continue;
        const auto* trackClips = TimelineParser::find (track, "clips");
        if (trackClips == nullptr || ! trackClips->is_array())
            continue;
        for (const auto& candidate : *trackClips)
        {
            const auto* startValue = TimelineParser::find (candidate, "start_time");
            if (startValue == nullptr || ! startValue->is_number())
                continue;
            const auto s = startValue->get<float>();
            // Written as a negated comparison so that a NaN is rejected too. For a clip at 4.0, a
            // candidate at 4.0005 passes and one at 4.002 does not.
            if (! (std::abs (s - clip.startTime) <= 0.001f))
                continue;
            // Length is checked only when an end is given. With start 4 and duration 2, an end of
            // 6.005 passes and 6.02 fails.
            if (const auto* e = TimelineParser::find (candidate, "end_time"); e != nullptr && e->is_number())
                if (! (std::abs ((e->get<float>() - s) - clip.duration) <= 0.01f))
                    continue;
            const auto engineFileName = TimelineParser::text (TimelineParser::find (candidate, "file_name"));
            const auto engineName = engineFileName ? std::optional<std::string> (trimmedText (*engineFileName)) : std::nullopt;
            const auto enginePath = TimelineParser::text (TimelineParser::find (candidate, "file_path"));
            // The clip shows the name the session stores; its file's name is
            // kept beside it.
            const auto engineClipName = TimelineParser::text (TimelineParser::find (candidate, "clip_name"));
            // An empty sourceFileName is left out of the comparison, so it can't match an empty
            // engine name.
            const auto sameName = [&] (const std::optional<std::string>& engineText) {
                return engineText && ((! clip.sourceFileName.empty() && *engineText == clip.sourceFileName) || *engineText == clip.name);
            };

            bool match = false;
            // Only the last path components are compared, so the same file name in two different
            // folders counts as a match.
            if (enginePath && fileName && lastPathComponent (*enginePath) == *fileName)
                match = true;
            else if (fileName)
                match = engineName && (*engineName == *fileName || sameName (engineName));
            else
            {
                match = sameName (engineName) || (engineClipName && ! engineClipName->empty() && trimmedText (*engineClipName) == clip.name);
                if (! match)
                {
                    // Without a file path on the clip, agreement in time is enough even if the
                    // names differ. A candidate with no usable id is passed over and the search
                    // goes on.
                    if (auto id = engineIdOf (candidate))
                        return id;
                    continue;
                }
            }
            if (! match)
                continue;
            // A match by name or path ends the search, even when the entry has no usable id and
            // the result is empty.
            return engineIdOf (candidate);
        }
    }
    return std::nullopt;
}

} // namespace korimbale
