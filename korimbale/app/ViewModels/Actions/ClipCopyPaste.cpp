// The clip actions that select, copy, cut and paste clips.
#include "ClipActionsParts.h"

namespace korimbale::actions
{

using namespace clips;

namespace
{
using A = ClipAim;

/** What a select, copy or cut names, read before anything is touched. */
struct Taken
{
    // Filled only for the aims that name a time or a range. For a single moment, start and end are
    // equal.
    ClipSpan span;
    // Positions on the track, counted from 1 with both ends included. An aim at a single clip sets
    // both to the same number.
    std::optional<std::int64_t> first, last;
    // Empty means the command is not limited to one track.
    std::optional<Track> track;
};

bool ranged (ClipAim aim) { return aim == A::inRange || aim == A::allInRange; }

// The aims that make sense only with a track. For these, readTaken also checks that the positions
// exist.
bool onOneTrack (ClipAim aim)
{
    return aim == A::onTrack || aim == A::atPosition || aim == A::atPositionRange || aim == A::firstOnTrack || aim == A::secondOnTrack || aim == A::lastOnTrack;
}

// Gives back either what the action names or the finished refusal, and changes no selection or
// clipboard, so a refused action leaves both as they were. The select, copy and cut helpers rely
// on its checks: they use first and last without testing them again.
std::variant<Taken, ActionResult> readTaken (const ClipAction& params, ActionRun& run, const EditViewModel& e)
{
    Taken t;
    const char* past = pastWord (params.verb);
    const auto nothing = std::string ("; nothing was ") + past;
    if (params.aim == A::atTime || params.aim == A::allAtTime || ranged (params.aim))
    {
        // The past-tense verb is passed along so that a refusal can end with, for example,
        // "nothing was copied".
        t.span = ranged (params.aim) ? readRange (run.session, e, params.range, past) : readMoment (run.session, params.at, past);
        if (t.span.refusal)
            return run.failed (*t.span.refusal);
    }
    if (params.aim == A::atPosition)
        t.first = t.last = params.position;
    if (params.aim == A::atPositionRange)
    {
        t.first = params.startPosition;
        t.last = params.endPosition;
    }
    // For a time or a range the track is optional and narrows the search. The two aims that cover
    // all tracks are left out of this condition, so a track given with them is ignored and the
    // lane stays open.
    if ((onOneTrack (params.aim) || params.aim == A::atTime || params.aim == A::inRange) && params.track)
    {
        const auto lookup = run.track (*params.track);
        // Only a cut adds that nothing was cut; select and copy pass on the lookup's own refusal.
        if (! lookup.track)
            return run.failed (lookup.refusalWith (params.verb == ClipVerb::cut ? nothing : std::string()), lookup.details);
        t.track = lookup.track;
    }
    // An empty track, or positions outside the track's clips, name nothing:
    // refused before the selection is touched.
    if (t.track && params.aim == A::onTrack && e.clipsForTrack (t.track->id).empty())
        return run.failed ("Track " + t.track->name + " has no clips" + nothing, { { "count", 0 } });
    if (t.track && onOneTrack (params.aim) && params.aim != A::onTrack)
    {
        const auto count = (std::int64_t) e.clipsForTrack (t.track->id).size();
        // The named places become numbers here, so that one range check serves them all. On a
        // track with a single clip, "second" becomes 2 and is refused with the text that position
        // 2 names none.
        if (params.aim == A::secondOnTrack)
            t.first = t.last = 2;
        else if (params.aim == A::firstOnTrack)
            t.first = t.last = 1;
        else if (params.aim == A::lastOnTrack)
            t.first = t.last = count;
        // Tested before the range check, since on an empty track "last" would be position 0 and
        // give a less helpful refusal.
        if (count == 0)
            return run.failed ("Track " + t.track->name + " has no clips" + nothing, { { "count", 0 } });
        // Both ends must exist: positions 2 to 5 on a track of 4 clips are refused because of the
        // 5, not shortened to 2 to 4.
        for (const auto v : { *t.first, *t.last })
            if (v < 1 || v > count)
                return run.failed ("Refused: track " + t.track->name + " has " + clipsText ((std::size_t) count) + ", so position " + std::to_string (v) + " names none"
                                       + nothing,
                                   { { "count", 0 } });
    }
    if (params.aim == A::theSelection && selectedOf (e).empty())
        return run.failed ("No clip is selected to copy; nothing was copied", { { "count", 0 } });
    return t;
}

// Turns the aim into one selection command on the view model. It returns nothing, because take
// reads the outcome from the clips that are selected afterwards.
void selectClips (EditViewModel& e, ClipAim aim, const Taken& t)
{
    // The aims that name one track have it; the others pass none.
    const auto lane = t.track ? std::optional<std::int64_t> (t.track->id) : std::nullopt;
    const std::int64_t one = t.track ? t.track->id : -1;
    switch (aim)
    {
        case A::atCursor:
            e.selectClipsAtCursor();
            break;
        case A::atTime:
        case A::allAtTime:
        case A::inRange:
        case A::allInRange:
            // A moment goes through the range command as well, with equal start and end, so it
            // selects at a single point in time.
            if (lane)
                e.selectClipsInTimeRangeOnTrack ((float) t.span.start, (float) t.span.end, one);
            else
                e.selectClipsInTimeRange ((float) t.span.start, (float) t.span.end);
            break;
        case A::everything:
            e.selectAllClips();
            break;
        case A::onTrack:
            e.selectClipsOnTrack (one);
            break;
        case A::atPositionRange:
            e.selectClipsByPositionRange (*t.first, *t.last, one);
            break;
        case A::lastOnTrack:
            e.selectLastClipOnTrack (one);
            break;
        default:
            // A given position, the first clip and the second clip all arrive here with their
            // number already in first. The last clip has a command of its own above.
            e.selectClipByPosition (*t.first, one);
            break;
    }
}

// Follows the same mapping as selectClips with the copy commands, plus the aim at the current
// selection. take expects these commands to leave the copied clips selected, as that is how it
// learns what was copied.
void copyClips (EditViewModel& e, ClipAim aim, const Taken& t)
{
    // The aims that name one track have it; the others pass none.
    const auto lane = t.track ? std::optional<std::int64_t> (t.track->id) : std::nullopt;
    const std::int64_t one = t.track ? t.track->id : -1;
    switch (aim)
    {
        case A::atCursor:
            e.copyClipsAtCursor();
            break;
        case A::theSelection:
            e.copyCurrentlySelectedClips();
            break;
        case A::everything:
            // The copy command after this works on the selection, so everything has to be selected
            // first. The user's earlier selection is replaced by this.
            e.selectAllClips();
            e.copySelectedClips();
            break;
        case A::atTime:
        case A::allAtTime:
            // Time and range copies take the optional lane itself, where an empty one stands for
            // all tracks; the aims bound to a track pass the plain id instead.
            e.copyClipsAtTime ((float) t.span.start, lane);
            break;
        case A::inRange:
        case A::allInRange:
            e.copyClipsInTimeRange ((float) t.span.start, (float) t.span.end, lane);
            break;
        case A::onTrack:
            e.copyAllClipsOnTrack (one);
            break;
        case A::atPositionRange:
            e.copyClipsByPositionRange (*t.first, *t.last, one);
            break;
        case A::lastOnTrack:
            e.copyLastClipOnTrack (one);
            break;
        default:
            e.copyClipByPosition (*t.first, one);
            break;
    }
}

// The same mapping once more with the cut commands. The clips cut must still be marked as selected
// when this returns, since take collects their ids right afterwards and later checks that they are
// gone.
void cutClips (EditViewModel& e, ClipAim aim, const Taken& t)
{
    // The aims that name one track have it; the others pass none.
    const auto lane = t.track ? std::optional<std::int64_t> (t.track->id) : std::nullopt;
    const std::int64_t one = t.track ? t.track->id : -1;
    switch (aim)
    {
        case A::atCursor:
            e.cutClipsAtCursor();
            break;
        case A::everything:
            // As with copying, the cut works on the selection, so this has to come first.
            e.selectAllClips();
            e.cutSelectedClips();
            break;
        case A::atTime:
        case A::allAtTime:
            e.cutClipsAtTime ((float) t.span.start, lane);
            break;
        case A::inRange:
        case A::allInRange:
            e.cutClipsInTimeRange ((float) t.span.start, (float) t.span.end, lane);
            break;
        case A::onTrack:
            e.cutAllClipsOnTrack (one);
            break;
        case A::atPositionRange:
            e.cutClipsByPositionRange (*t.first, *t.last, one);
            break;
        case A::lastOnTrack:
            e.cutLastClipOnTrack (one);
            break;
        default:
            e.cutClipByPosition (*t.first, one);
            break;
    }
}

// Builds the tail of an answer. Each text starts with a space so that it can follow a count
// directly, as in "Copied 1 clip" plus " at position 3 on track Drums". The cursor's time is read
// when this is called, not when the action began.
std::string aimText (ClipAim aim, const Taken& t, const EditViewModel& e)
{
    const auto trackName = t.track ? t.track->name : std::string();
    const auto onTracks = t.track ? " on track " + trackName : std::string (" on all tracks");
    switch (aim)
    {
        case A::atCursor:
            return " at cursor (" + secondsText ((double) e.cursorTime.get()) + " s)";
        case A::atTime:
        case A::allAtTime:
            return onTracks + " at " + t.span.text;
        case A::inRange:
        case A::allInRange:
            return " in range" + onTracks + " from " + t.span.text;
        case A::everything:
            return " in the session";
        case A::theSelection:
            return " currently selected";
        case A::onTrack:
            return " on track " + trackName;
        case A::atPosition:
            return " at position " + std::to_string (*t.first) + " on track " + trackName;
        case A::atPositionRange:
            return " from position " + std::to_string (*t.first) + " to " + std::to_string (*t.last) + " on track " + trackName;
        case A::firstOnTrack:
            return " first on track " + trackName;
        case A::secondOnTrack:
            return " second on track " + trackName;
        default:
            return " last on track " + trackName;
    }
}

// Records the aim as it was understood. Only keys that belong to the aim are set, so the
// dereferences of first and last are reached only for aims where readTaken filled them.
json::Json takenDetails (ClipAim aim, const Taken& t)
{
    json::Json details = json::Json::object();
    if (aim == A::atTime || aim == A::allAtTime)
        details["time"] = t.span.start;
    if (ranged (aim))
    {
        details["startTime"] = t.span.start;
        details["endTime"] = t.span.end;
    }
    if (aim == A::atPosition || aim == A::secondOnTrack)
        details["position"] = *t.first;
    if (aim == A::atPositionRange)
    {
        details["startPosition"] = *t.first;
        details["endPosition"] = *t.last;
    }
    if (t.track)
    {
        details["trackName"] = t.track->name;
        details["trackId"] = t.track->id;
    }
    return details;
}
} // namespace

//==============================================================================
// Select, copy and cut

Task<std::optional<std::string>> ClipActions::splitAtRangeEnds (ActionRun& run, double start, double end, std::optional<std::int64_t> lane)
{
    // The start is cut and confirmed before the end is looked at, so the second round sees the
    // clips that the first cut produced. The view model is fetched anew in each round because the
    // waits in between can outlast it.
    for (const auto& [t, reason] : { std::pair<double, const char*> { start, "split_range_start" }, std::pair<double, const char*> { end, "split_range_end" } })
    {
        auto* e = run.session.edit();
        if (e == nullptr)
            co_return std::string ("the session window closed");
        // e is captured by reference on purpose: after the wait it is assigned again, and the
        // second call must look at the new view model's lanes. t is copied under its own name
        // because a structured binding cannot be captured directly before C++20.
        const auto across = [&e, lane, t = t] {
            for (const auto& c : e->clips.get())
                if ((! lane || c.trackId == *lane) && crosses (c, t))
                    return true;
            return false;
        };
        // An end that falls on a clip's edge needs no cut. The test leaves a margin of 1 ms, so
        // for a clip from 2.0 to 6.0 s a range that starts at 2.0005 s is not split.
        if (! across())
            continue;
        log (juce::String::fromUTF8 ("✂️ Splitting overlapping clips at range ") + (t == start ? "start " : "end ") + utf8 (secondsText (t)) + "s (track: "
             + (lane ? juce::String (*lane) : juce::String ("all")) + ")");
        e->splitClipAtTime ((float) t, lane);
        // The result of this wait is not used; whether the cut took is decided by looking at the
        // lanes again below.
        auto waiting = run.session.waitForEditViewModelTimelineUpdate (2.0, reason);
        co_await waiting;
        // The lanes as the engine gave them back, after the re-read that follows.
        auto settling = run.session.settleClips (0.1);
        if (! co_await settling)
            co_return std::string ("the session window closed");
        e = run.session.edit();
        // A clip that still crosses the point means the split had no effect. Giving up here keeps
        // the copy from running on clips that reach past the range.
        if (across())
            co_return "the split at " + secondsText (t) + " s did not take, so nothing was copied";
    }
    // An empty result is the success case, also when no clip had to be cut.
    co_return std::nullopt;
}

// Runs in a fixed order: read and check the aim, cut at the ends for a range copy, issue the
// command, then work out from the selection and the clipboard what really happened. The answer's
// counts come from those readings and not from the request, so each step depends on the state the
// one before it left.
Task<ActionResult> ClipActions::take (ClipAction params, ActionRun& run)
{
    auto* e = run.session.edit();
    if (e == nullptr)
        co_return run.failed ("Edit view model not available");
    const auto verb = params.verb;
    const auto aim = params.aim;
    const char* past = pastWord (verb);
    auto read = readTaken (params, run, *e);
    if (auto* refusal = std::get_if<ActionResult> (&read))
        co_return *refusal;
    const auto t = std::get<Taken> (read);
    const auto lane = t.track ? std::optional<std::int64_t> (t.track->id) : std::nullopt;

    // Only a copy cuts clips at the range's ends first. Selecting or cutting by range goes on with
    // the clips as they are.
    if (verb == ClipVerb::copy && ranged (aim))
    {
        auto cuttingEnds = splitAtRangeEnds (run, t.span.start, t.span.end, lane);
        if (const auto failure = co_await cuttingEnds)
            co_return run.failed ("Failed to copy " + t.span.text + ": " + *failure, { { "count", 0 } });
    }
    // The split above may have waited, so the pointer from the beginning is no longer relied on.
    e = run.session.edit();
    if (e == nullptr)
        co_return run.failed ("Not finished: the session window closed");
    if (verb == ClipVerb::select)
        selectClips (*e, aim, t);
    else if (verb == ClipVerb::copy)
    {
        copyClips (*e, aim, t);
        // paste compares its target with this value and allows a difference of less than 0.05 s:
        // after a range copy that ended at 8.0 s, a paste at 8.03 s continues the sequence, while
        // one at 8.06 s is an ordinary paste.
        if (ranged (aim))
            lastRangeCopyEndTime = t.span.end;
    }
    else
        cutClips (*e, aim, t);

    // What the command took: the clips it left selected (a cut's are still
    // shown until their lanes are read again).
    const auto taken = selectedOf (*e);
    // Noted now, because after a cut settles these clips should be gone from the lanes and could
    // no longer be listed.
    const auto takenIds = idsOf (taken);
    const auto where = aimText (aim, t, *e);
    auto details = takenDetails (aim, t);
    details["clips"] = entriesOf (taken, e->tracks.get());
    // No selected clip after the command means that nothing matched the aim, which is reported as
    // a failure with a count of 0.
    if (taken.empty())
    {
        details["count"] = 0;
        co_return run.failed ("No clip" + where + (verb == ClipVerb::select ? ": nothing was selected" : ": nothing was " + std::string (past) + "; the clipboard keeps what it held"),
                              details);
    }
    // Selecting ends here, as the clipboard plays no part in it.
    if (verb == ClipVerb::select)
    {
        details["count"] = (std::int64_t) taken.size();
        co_return run.succeeded ("Selected " + clipsText (taken.size()) + where, details);
    }

    // Copies and cuts: the clipboard holds the clips taken.
    std::vector<std::string> entryIds;
    for (const auto& entry : e->clipboard().multiClipClipboard())
        entryIds.push_back (entry.clipId);
    // Ids are compared in order as well as in number. If the command did not reach the clipboard,
    // it still holds the entries of an earlier copy, and the mismatch shows that.
    if (entryIds != takenIds)
    {
        details["count"] = 0;
        co_return run.failed ("The clipboard did not take the " + clipsText (taken.size()) + where + " (the engine is not available); nothing was " + past, details);
    }
    if (verb == ClipVerb::copy)
    {
        details["count"] = (std::int64_t) taken.size();
        co_return run.succeeded ("Copied " + clipsText (taken.size()) + where, details);
    }

    // A cut is confirmed only after the lanes have been read again; checked at once, each clip
    // would still appear to be there.
    auto settling = run.session.settleClips (0.1);
    if (! co_await settling)
        co_return run.failed ("Not finished: the session window closed");
    e = run.session.edit();
    std::size_t removed = 0;
    std::vector<std::string> kept;
    // Sorts the cut clips into gone and still present. With 3 taken and 1 still in the lanes,
    // count becomes 2, failedCount becomes 1, and the action fails although the clipboard has all
    // 3.
    for (const auto& id : takenIds)
        if (holds (*e, id))
            kept.push_back (id);
        else
            ++removed;
    details["count"] = (std::int64_t) removed;
    details["failedCount"] = (std::int64_t) kept.size();
    if (! kept.empty())
        co_return run.failed ("Cut " + std::to_string (removed) + " of " + clipsText (taken.size()) + where + "; the engine kept " + std::to_string (kept.size())
                                  + " in the session (all " + std::to_string (taken.size()) + " are in the clipboard)",
                              details);
    co_return run.succeeded ("Cut " + clipsText (removed) + where, details);
}

//==============================================================================
// Paste

namespace
{
// Finds new clips by id, so a pasted clip is recognised even when it lies exactly where an old one
// does. Without a view model the list is empty, which a waiting caller reads as nothing pasted
// yet.
std::vector<AudioClip> clipsNotIn (const ActionRun& run, const std::set<std::string>& before)
{
    std::vector<AudioClip> out;
    if (auto* vm = run.session.edit())
        for (const auto& c : vm->clips.get())
            if (before.count (c.id) == 0)
                out.push_back (c);
    return out;
}
} // namespace

// Pasting takes effect later than the command, so its result is found by comparison: the ids
// present before are noted, the command is sent, and clips with unknown ids are waited for and
// counted against the clipboard's size.
Task<ActionResult> ClipActions::paste (ClipAction params, ActionRun& run)
{
    auto* e = run.session.edit();
    if (e == nullptr)
        co_return run.failed ("Edit view model not available");
    const auto aim = params.aim;
    ClipSpan span;
    // For bars and beats the moment is rebuilt without its seconds, so that readMoment cannot fall
    // back to a time given alongside them.
    if (aim == A::atTime || aim == A::atBarsBeats)
        span = readMoment (run.session, aim == A::atBarsBeats ? Moment { params.at.bar, params.at.beat, {} } : params.at, "pasted");
    if (span.refusal)
        co_return run.failed (*span.refusal);

    std::optional<Track> track;
    // A paste at the cursor ignores a named track, and the answer then does not mention it either.
    if (params.track && aim != A::atCursor)
    {
        const auto lookup = run.track (*params.track);
        if (! lookup.track)
            co_return run.failed (lookup.refusal, lookup.details);
        track = lookup.track;
    }
    // Either source is enough: the list of several clips or the id of the last single one. Only
    // when both are missing is there nothing to paste.
    if (e->clipboard().multiClipClipboard().empty() && ! e->lastCopiedClipId.get())
        co_return run.failed ("Nothing to paste: the clipboard is empty; nothing was pasted", { { "count", 0 } });

    // A paste where the last range copy ended lays the clips after the copied ones.
    if ((aim == A::atTime || aim == A::atBarsBeats) && lastRangeCopyEndTime && std::abs (span.start - *lastRangeCopyEndTime) < 0.05)
        e->armSequentialMultiClipPasteAfterClipboardEnd();

    // Must be filled before the paste command, or the new clips would count as old ones.
    std::set<std::string> before;
    for (const auto& c : e->clips.get())
        before.insert (c.id);
    // An empty list at this point means that only the last single clip is left to paste, so one
    // new clip is expected.
    const auto expected = e->clipboard().multiClipClipboard().empty() ? std::size_t (1) : e->clipboard().multiClipClipboard().size();
    const auto lane = track ? std::optional<std::int64_t> (track->id) : std::nullopt;
    // The view model's calls count differently from the action. Bars and beats go in counted from
    // 0, so bar 3 beat 1 is passed as 2 and 0, and the call for the cursor on a track gets the
    // track's id plus one.
    if (aim == A::atCursor)
        e->pasteClipsAtCursor();
    else if (aim == A::onTrack)
        // The cursor keeps its time and moves to the track; the paste lands there.
        e->pasteClipsAtCursorOnTrack (track->id + 1);
    else if (aim == A::atBarsBeats)
        e->pasteClipsAtBarsBeats (*params.at.bar - 1, *params.at.beat - 1, lane);
    else
        e->pasteClipsAtTime ((float) span.start, lane);

    // The paste runs 50 ms later and its lanes are read 50 ms after that.
    const std::function<bool()> allThere = [&run, &before, expected] { return clipsNotIn (run, before).size() >= expected; };
    // Ends as soon as the expected number of new clips is there, or when the time is up. Its
    // result is not looked at, since the count below tells a full paste from a partial one. The
    // condition refers to run and before, which stay alive in this coroutine while it waits.
    auto waiting = run.session.waitUntil (allThere, 1.0);
    co_await waiting;
    auto settling = run.session.settleClips (0.0);
    if (! co_await settling)
        co_return run.failed ("Not finished: the session window closed");
    e = run.session.edit();
    auto made = clipsNotIn (run, before);
    // Ordered by track and then by start time, so that the answer lists the clips lane by lane
    // from left to right.
    std::sort (made.begin(), made.end(), [] (const AudioClip& a, const AudioClip& b) {
        return a.trackId != b.trackId ? a.trackId < b.trackId : a.startTime < b.startTime;
    });

    const auto onTracks = track ? " on track " + track->name : std::string (" on all tracks");
    const auto where = aim == A::atTime || aim == A::atBarsBeats ? onTracks + " at " + span.text : aim == A::onTrack ? " at cursor on track " + track->name
                                                                                                                     : std::string (" at cursor");
    json::Json details = json::Json::object();
    if (aim == A::atTime || aim == A::atBarsBeats)
        details["time"] = span.start;
    if (aim == A::atBarsBeats)
    {
        details["bar"] = *params.at.bar;
        details["beat"] = *params.at.beat;
    }
    if (track)
    {
        details["trackName"] = track->name;
        details["trackId"] = track->id;
    }
    // The entries describe where the clips landed, which can differ from the requested time, for
    // instance when several clips keep their spacing.
    details["clips"] = entriesOf (made, e->tracks.get());
    details["count"] = (std::int64_t) made.size();
    if (made.empty())
        co_return run.failed ("Nothing was pasted" + where + ": the clipboard's clips are no longer in the session or have no track to land on", details);
    std::string landedText;
    for (const auto& c : made)
    {
        // The track id serves as an index into the track list here, so it is checked against the
        // size first and "?" stands in for a name that cannot be found.
        const auto name = c.trackId >= 0 && c.trackId < (std::int64_t) e->tracks->size() ? e->tracks.get()[(std::size_t) c.trackId].name : std::string ("?");
        landedText += (landedText.empty() ? "" : ", ") + name + " at " + secondsText ((double) c.startTime) + " s";
    }
    // A partial paste is a failure, but the clips that did land stay in the session and are named
    // in the answer: 2 new clips where 3 were expected read as "Pasted 2 of 3 clips".
    if (made.size() < expected)
        co_return run.failed ("Pasted " + std::to_string (made.size()) + " of " + clipsText (expected) + where + " (" + landedText
                                  + "); the others had no track to land on or are no longer in the session",
                              details);
    co_return run.succeeded ("Pasted " + clipsText (made.size()) + where + " (" + landedText + ")", details);
}

} // namespace korimbale::actions
