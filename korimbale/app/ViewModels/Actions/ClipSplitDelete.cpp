// The clip actions that split clips and delete them.
#include "ClipActionsParts.h"

namespace korimbale::actions
{

using namespace clips;

//==============================================================================
// Split

namespace
{
using A = ClipAim;

/** The cuts a split would make (lane, time), so the answer can say which took. */
std::vector<std::pair<std::int64_t, double>> cutsOf (const EditViewModel& e, const ClipSpan& span, bool ranged, const std::set<std::int64_t>& lanes)
{
    // Each entry stands for one clip cut at one time, so a clip crossing both ends of a range
    // gives two entries, and two overlapping clips on a lane can give the same pair twice.
    std::vector<std::pair<std::int64_t, double>> cuts;
    for (const auto& c : e.clips.get())
    {
        // An empty set of lanes means no filter: clips on every lane are looked at.
        if (! lanes.empty() && lanes.count (c.trackId) == 0)
            continue;
        if (crosses (c, span.start))
            cuts.emplace_back (c.trackId, span.start);
        // The end time counts only for a range. One clip from 0 to 10 with a range of 3 to 6
        // yields two cuts, at 3 and at 6.
        if (ranged && crosses (c, span.end))
            cuts.emplace_back (c.trackId, span.end);
    }
    return cuts;
}

// Hands the split to the model call that fits the aim. The span must already be read without a
// refusal and the track resolved, because neither is checked here. Nothing is returned: split
// judges the outcome from the clip list afterwards.
void sendSplit (EditViewModel& e, ClipAim aim, const ClipSpan& span, const std::optional<Track>& track, const std::set<std::int64_t>& lanes)
{
    const auto start = (float) span.start, end = (float) span.end;
    // Without a track the lane is passed as nullopt, the case that splitMessage words as "on all
    // tracks".
    const auto lane = track ? std::optional<std::int64_t> (track->id) : std::nullopt;
    switch (aim)
    {
        case A::atCursor:
            // At the cursor an empty set means that no track is selected, and then all clips are
            // split; otherwise one call goes out for each selected lane.
            if (lanes.empty())
                e.splitAllClipsAtTime (start);
            else
                for (const auto l : lanes)
                    e.splitClipAtTime (start, l);
            break;
        case A::allAtTime:
            e.splitAllClipsAtTime (start);
            break;
        case A::atTime:
            e.splitClipAtTime (start, lane);
            break;
        case A::allInRange:
            e.splitAllClipsRange (start, end);
            break;
        default:
            e.splitClipRange (start, end, lane);
            break;
    }
}

// Words the success text, to which split adds the number of cuts. The lane count matters only at
// the cursor, where 2 gives "Split clips on 2 selected tracks at cursor".
std::string splitMessage (ClipAim aim, const ClipSpan& span, const std::optional<Track>& track, std::size_t lanes)
{
    const auto onTrack = track ? " on track " + track->name : std::string (" on all tracks");
    switch (aim)
    {
        case A::atCursor:
            return lanes == 0 ? "Split all clips at cursor" : "Split clips on " + std::to_string (lanes) + " selected tracks at cursor";
        case A::allAtTime:
            return "Split all clips at " + span.text;
        case A::atTime:
            return "Split clip" + onTrack + " at " + span.text;
        case A::allInRange:
            return "Split all clips range from " + span.text;
        default:
            return "Split clip range" + onTrack + " from " + span.text;
    }
}
} // namespace

Task<ActionResult> ClipActions::split (ClipAction params, ActionRun& run)
{
    auto* e = run.session.edit();
    if (e == nullptr)
        co_return run.failed ("Edit view model not available");
    const auto aim = params.aim;
    const bool ranged = aim == A::inRange || aim == A::allInRange;
    ClipSpan span;
    if (aim == A::atCursor)
    {
        // The cursor is a single moment, so both ends are equal and only the start is used for
        // cuts, as ranged is false for this aim.
        span.start = span.end = (double) e->cursorTime.get();
        span.text = "the cursor (" + secondsText (span.start) + " s)";
    }
    else
    {
        span = ranged ? readRange (run.session, *e, params.range, "split") : readMoment (run.session, params.at, "split");
        if (span.refusal)
            co_return run.failed (*span.refusal);
    }

    std::optional<Track> track;
    // A named track is looked up only for these two aims. With any other aim it is ignored, so a
    // name that cannot be resolved does not fail the action there.
    if ((aim == A::atTime || aim == A::inRange) && params.track)
    {
        const auto lookup = run.track (*params.track);
        if (! lookup.track)
            co_return run.failed (lookup.refusal, lookup.details);
        track = lookup.track;
    }
    // Stays empty when the split reaches all tracks: no track named, or the cursor aim with
    // nothing selected.
    std::set<std::int64_t> lanes;
    if (track)
        lanes.insert (track->id);
    else if (aim == A::atCursor)
        lanes = e->selectedTrackIndices.get();

    // The cuts have to be gathered before the split is sent. Afterwards the clips that were cut no
    // longer cross these times, and there would be nothing left to measure the result against.
    const auto cuts = cutsOf (*e, span, ranged, lanes);
    const auto where = track ? " on track " + track->name : aim == A::atCursor && ! lanes.empty() ? " on the " + std::to_string (lanes.size()) + " selected tracks"
                                                                                                  : std::string (" on all tracks");
    if (cuts.empty())
        co_return run.failed ("Nothing to split: no clip lies across " + span.text + where, { { "splitCount", 0 } });
    sendSplit (*e, aim, span, track, lanes);

    // Done once every lane shows the engine's clips again (no provisional
    // half left) and no clip lies across a cut any more.
    const auto taken = [&run, &cuts] (bool countOnly) -> std::size_t {
        // Fetched anew on each call, because this also runs while the coroutine waits and the edit
        // model may be gone by then. The 0 returned in that case keeps done false, as cuts is not
        // empty here.
        auto* vm = run.session.edit();
        if (vm == nullptr)
            return 0;
        std::size_t n = 0;
        bool provisional = false;
        for (const auto& [lane, t] : cuts)
        {
            bool across = false;
            for (const auto& c : vm->clips.get())
                if (c.trackId == lane)
                {
                    across = across || crosses (c, t);
                    provisional = provisional || c.id.find ("_split_") != std::string::npos;
                }
            // A cut counts as taken when no clip on its lane crosses its time. A pair listed twice
            // is counted twice, which matches cuts.size().
            n += across ? 0 : 1;
        }
        // While a provisional half is left on one of these lanes the wait sees 0 and goes on. The
        // final count passes true and takes the clips as they stand.
        return countOnly || ! provisional ? n : 0;
    };
    const std::function<bool()> done = [&taken, &cuts] { return taken (false) == cuts.size(); };
    // The wait has a limit and its own result is not used; what was really cut is counted again
    // after the clips have settled.
    auto waiting = run.session.waitUntil (done, 1.5);
    co_await waiting;
    auto settling = run.session.settleClips (0.0);
    if (! co_await settling)
        co_return run.failed ("Not finished: the session window closed");
    const auto made = taken (true);
    json::Json details = ranged ? json::Json { { "startTime", span.start }, { "endTime", span.end } } : json::Json { { "time", span.start } };
    if (track)
    {
        details["trackName"] = track->name;
        details["trackId"] = track->id;
    }
    details["splitCount"] = (std::int64_t) made;
    // With 3 cuts wanted and 2 found, splitCount is 2 and failedCount is 1. The action then fails
    // with "Made 2 of 3 cuts", though the two cuts stay.
    details["failedCount"] = (std::int64_t) (cuts.size() - made);
    if (made == 0)
        co_return run.failed ("The engine did not split: the clips across " + span.text + where + " are whole", details);
    if (made < cuts.size())
        co_return run.failed ("Made " + std::to_string (made) + " of " + std::to_string (cuts.size()) + " cuts at " + span.text + where
                                  + "; the engine refused the others",
                              details);
    const auto cutsText = std::to_string (made) + (made == 1 ? " cut" : " cuts");
    co_return run.succeeded (splitMessage (aim, span, track, lanes.size()) + " (" + cutsText + ")", details);
}

//==============================================================================
// Delete

Task<ActionResult> ClipActions::perform (DeleteClips params, ActionRun& run)
{
    // This may be null. Each branch checks it for itself, the track branch only after its lookup,
    // so a track that cannot be resolved is reported first.
    auto* e = run.session.edit();
    std::optional<Track> track;
    // Filled before anything is deleted, so that ids, names and lanes can still be reported once
    // the clips have left the session.
    std::vector<AudioClip> doomed;
    if (params.allOfTrack)
    {
        // A deletion takes only a track named without doubt.
        const auto lookup = run.track (*params.track);
        if (! lookup.track)
            co_return run.failed (lookup.refusalWith ("; nothing was deleted"), lookup.details);
        track = lookup.track;
        if (e == nullptr)
            co_return run.failed ("Edit view model not available");
        doomed = e->clipsForTrack (track->id);
        // A track without clips is already in the state asked for, so this succeeds with a count
        // of 0, whereas an empty selection below is a failure.
        if (doomed.empty())
            co_return run.succeeded ("Track " + track->name + " has no clips to delete", { { "track_id", track->id }, { "track_name", track->name }, { "deleted_count", 0 } });
    }
    else
    {
        if (e == nullptr)
            co_return run.failed ("Edit view model not available");
        doomed = selectedOf (*e);
        if (doomed.empty())
            co_return run.failed ("No clip is currently selected to delete");
    }
    for (const auto& c : doomed)
    {
        // The model is fetched again for each clip, and the loop stops if it has gone in the
        // meantime.
        e = run.session.edit();
        if (e == nullptr)
            break;
        e->deleteClip (c.id);
    }
    // Each deletion shows at once; the engine's answer comes on the next
    // turns, and a refused one brings its clip back.
    auto settling = run.session.settleClips (0.1);
    if (! co_await settling)
        co_return run.failed ("Not finished: the session window closed");
    e = run.session.edit();
    auto list = json::Json::array();
    std::size_t removed = 0;
    std::vector<std::string> kept;
    for (const auto& c : doomed)
    {
        // A clip still held after settling was not deleted. Each doomed clip lands in exactly one
        // group, so removed and the size of kept add up to doomed.size().
        if (holds (*e, c.id))
        {
            kept.push_back (c.name.empty() ? c.id : c.name);
            continue;
        }
        ++removed;
        list.push_back ({ { "clip_id", c.id }, { "track_id", c.trackId }, { "clip_name", c.name } });
    }
    std::string keptText;
    for (const auto& k : kept)
        keptText += (keptText.empty() ? "" : ", ") + k;
    json::Json details { { "deleted_count", (std::int64_t) removed }, { "failed_count", (std::int64_t) kept.size() } };
    // A track deletion names its one track in the details; a deletion of the selection lists each
    // removed clip with its own track id instead.
    if (track)
    {
        details["track_id"] = track->id;
        details["track_name"] = track->name;
    }
    else
        details["clips"] = list;
    const auto from = track ? " from track " + track->name : std::string();
    // Tested before the partial case, because kept is not empty here either and the next message
    // would read "Deleted 0 of".
    if (removed == 0)
        co_return run.failed ("The engine deleted none of the " + clipsText (doomed.size()) + from + " (" + keptText + " are still in the session)", details);
    if (! kept.empty())
        co_return run.failed ("Deleted " + std::to_string (removed) + " of " + clipsText (doomed.size()) + from + "; the engine kept " + keptText, details);
    if (track)
        co_return run.succeeded ("Deleted " + clipsText (removed) + from, details);
    co_return run.succeeded (removed == 1 ? std::string ("Deleted the selected clip") : "Deleted " + std::to_string (removed) + " selected clips", details);
}

} // namespace korimbale::actions
