// The clip actions that select, copy, cut and paste clips.
#include "ActionExecutorClipsInternal.h"

namespace korimbale
{

using namespace executor;
using namespace executor::clips;

//==============================================================================
// Select, copy and cut

assistant::AssistantTask<std::optional<std::string>> ActionExecutor::Core::splitAtRangeEnds (double start, double end, std::optional<std::int64_t> lane)
{
    // The start is handled first and the lanes are read again before the end is looked at, because
    // the end may lie in a piece the first split has just made. For a range of 4 to 8 s and a clip
    // from 2 to 10 s, the first split leaves 4 to 10, the second leaves 4 to 8, and that piece can
    // be copied whole.
    for (const auto& [t, reason] : { std::pair<double, const char*> { start, "split_range_start" }, std::pair<double, const char*> { end, "split_range_end" } })
    {
        auto* e = edit.get();
        if (e == nullptr)
            co_return std::string ("the session window closed");
        // Holds the view model pointer by reference, so after the wait it reads the pointer
        // fetched anew and not the one from before. Without a lane it looks at the clips of every
        // track.
        const auto across = [&e, lane, t = t] {
            for (const auto& c : e->clips.get())
                if ((! lane || c.trackId == *lane) && crosses (c, t))
                    return true;
            return false;
        };
        // When no clip crosses this end there is nothing to split, and the waits are skipped too.
        if (! across())
            continue;
        log (juce::String (juce::CharPointer_UTF8 ("\xe2\x9c\x82\xef\xb8\x8f Splitting overlapping clips at range ")) + (t == start ? "start " : "end ")
             + utf8 (secondsText (t)) + "s (track: " + (lane ? juce::String (*lane) : juce::String ("all")) + ")");
        e->splitClipAtTime ((float) t, lane);
        // Whether the update came in time is not looked at; the second across() below decides
        // whether the split took.
        auto waiting = waitForEditViewModelTimelineUpdate (2.0, reason);
        co_await waiting;
        // The lanes as the engine gave them back, after the re-read that follows.
        auto settling = settleClips (0.1);
        // False means that the view model went away during the wait, so it must not be used again.
        if (! co_await settling)
            co_return std::string ("the session window closed");
        e = edit.get();
        // A clip that still crosses the time shows that the engine did not split it. Copying now
        // would take material from outside the range, so the caller gets a reason and stops.
        if (across())
            co_return "the split at " + secondsText (t) + " s did not take, so nothing was copied";
    }
    // No text means success: both ends are free of crossing clips.
    co_return std::nullopt;
}

// Carries out select, copy and cut for every aim in one sequence: read the time or positions, find
// the track, refuse what names nothing, split the ends for a range copy, call the view model's
// command, then build the answer from the selection and clipboard it left. Refusals come before
// the command, so a refused action leaves selection and clipboard as they were.
assistant::AssistantTask<ActionResult> ActionExecutor::Core::takeClips (AIAction action, const Context& context, int verb, int aim)
{
    log ("Executing " + juce::String (presentWord (verb)) + ": " + parametersForLog (action.parameters));
    auto* e = edit.get();
    if (e == nullptr)
        co_return failed (action, "Edit view model not available");
    const auto& p = action.parameters;
    const char* past = pastWord (verb);
    // Ending shared by the refusals below, so that each one says plainly that nothing changed.
    const auto nothing = std::string ("; nothing was ") + past;
    const bool ranged = aim == inRange || aim == allInRange;

    Span span;
    if (aim == atTime || aim == allAtTime || ranged)
    {
        // The two readers report problems in two ways: values that are absent leave "given" false,
        // and values that are present but unusable fill "refusal". The first has to be tested
        // before the second.
        span = ranged ? readRange (*this, *e, p, past) : readMoment (*this, p, past);
        if (! span.given)
            co_return failed (action, ranged ? "Missing time values or bar/beat values" : "Missing time value or bar/beat values");
        if (span.refusal)
            co_return failed (action, *span.refusal);
    }
    std::optional<std::int64_t> position, lastPosition;
    if (aim == atPosition || aim == atPositionRange)
    {
        // A single position needs one key and a range needs both. A missing or non-integral value
        // is refused here, which is why the switch below can dereference the positions its aim
        // uses.
        for (const char* key : aim == atPosition ? std::vector<const char*> { "position" } : std::vector<const char*> { "startPosition", "endPosition" })
        {
            const auto v = integral (p, key);
            if (! v)
                co_return failed (action, missingPositionText (key));
            (std::string (key) == "endPosition" ? lastPosition : position) = v;
        }
    }

    // The track: required by the track-based aims, optional for a moment or
    // a range on one track; a cut takes only a track named without doubt.
    const auto tracks = liveTracks (context);
    // Stays empty when the action is not tied to one track. The aims allAtTime and allInRange do
    // not read "trackIdentifier" even when it is present, so they cover all tracks.
    std::optional<Track> track;
    const bool needsTrack = aim == onTrack || aim == atPosition || aim == atPositionRange || aim == firstOnTrack || aim == secondOnTrack || aim == lastOnTrack;
    if (needsTrack || aim == atTime || aim == inRange)
        if (const auto id = text (p, "trackIdentifier"))
        {
            // Copying and selecting accept the tolerant lookup, which also considers the clips. A
            // cut removes material, so a name that could mean several tracks is answered with a
            // question listing the candidates. When there are no candidates either, it falls
            // through to "not found".
            if (verb == cutting)
            {
                const auto match = ActionExecutor::findTrackStrictly (*id, tracks);
                if (! match.track && ! match.candidates.empty())
                    co_return failed (action, "Which track? '" + *id + "' could be " + candidatesText (match.candidates, tracks) + nothing,
                                      { { "candidates", candidatesText (match.candidates, tracks) } });
                track = match.track;
            }
            else
                track = ActionExecutor::findTrack (*id, tracks, liveClips (context));
            if (! track)
            {
                log (juce::String (juce::CharPointer_UTF8 ("\xe2\x9d\x8c Track not found: ")) + utf8 (*id));
                co_return failed (action, "Track '" + *id + "' not found");
            }
        }
    // Reached only when no identifier was given, as a name that matches nothing has already
    // returned. Past this point the track-based aims can rely on having a track.
    if (needsTrack && ! track)
        co_return failed (action, "Missing track identifier");

    // Positions outside the track's clips name nothing: refused before the
    // selection is touched.
    if (track && (aim == atPosition || aim == atPositionRange || aim == secondOnTrack || aim == firstOnTrack || aim == lastOnTrack))
    {
        // Positions count from 1 up to this number.
        const auto count = (std::int64_t) e->clipsForTrack (track->id).size();
        // First, second and last are turned into positions so that one range check serves them
        // all. On a track with one clip, secondOnTrack becomes 2 and is refused, while lastOnTrack
        // becomes 1 and passes.
        const auto first = aim == atPosition || aim == atPositionRange ? *position : aim == secondOnTrack ? 2
                                                                                 : aim == firstOnTrack    ? 1
                                                                                                          : count;
        const auto last = aim == atPositionRange ? *lastPosition : first;
        // Tested before the range check so that an empty track gets a message of its own;
        // lastOnTrack would otherwise be reported as position 0.
        if (count == 0)
            co_return failed (action, "Track " + track->name + " has no clips" + nothing, { { "count", 0 } });
        // Both ends must name a clip. With three clips, positions 2 to 4 are refused because of
        // the 4; the range is not shortened to what exists.
        for (const auto v : { first, last })
            if (v < 1 || v > count)
                co_return failed (action,
                                  "Refused: track " + track->name + " has " + clipsText ((std::size_t) count) + ", so position " + std::to_string (v)
                                      + " names none" + nothing,
                                  { { "count", 0 } });
    }
    // This aim copies what is already selected, so an empty selection leaves the command nothing
    // to work on.
    if (aim == theSelection && selectedOf (*e).empty())
        co_return failed (action, "No clip is selected to copy; nothing was copied", { { "count", 0 } });

    if (verb == copying && ranged)
    {
        // Only a copy prepares the ends here; selecting or cutting a range goes straight to its
        // command. The splits stay on the named track when there is one and otherwise go across
        // all tracks.
        auto cuttingEnds = splitAtRangeEnds (span.start, span.end, track ? std::optional<std::int64_t> (track->id) : std::nullopt);
        if (const auto failure = co_await cuttingEnds)
            co_return failed (action, "Failed to copy " + span.text + ": " + *failure, { { "count", 0 } });
    }
    // The split may have suspended this coroutine, so the pointer is fetched again. From here to
    // the wait after a cut there is no suspension, and the pointer stays good for the whole switch
    // and the reading of the selection.
    e = edit.get();
    if (e == nullptr)
        co_return failed (action, "Not finished: the session window closed");

    // Without a value the commands that take a lane work on all tracks.
    const auto lane = track ? std::optional<std::int64_t> (track->id) : std::nullopt;
    // The view model's time commands take float seconds; the double values in the span are kept
    // for the answer.
    const auto t = (float) span.start, u = (float) span.end;
    switch (verb)
    {
        case selecting:
            switch (aim)
            {
                case atCursor:
                    e->selectClipsAtCursor();
                    break;
                case atTime:
                case allAtTime:
                case inRange:
                case allInRange:
                    // Selecting has separate commands for one track and for all, whereas the copy
                    // and cut commands take the optional lane themselves.
                    if (lane)
                        e->selectClipsInTimeRangeOnTrack (t, u, *lane);
                    else
                        e->selectClipsInTimeRange (t, u);
                    break;
                case everything:
                    e->selectAllClips();
                    break;
                case onTrack:
                    e->selectClipsOnTrack (*lane);
                    break;
                case atPosition:
                    e->selectClipByPosition (*position, *lane);
                    break;
                case atPositionRange:
                    e->selectClipsByPositionRange (*position, *lastPosition, *lane);
                    break;
                case firstOnTrack:
                    // Positions are 1-based, so the first clip is position 1.
                    e->selectClipByPosition (1, *lane);
                    break;
                default:
                    e->selectLastClipOnTrack (*lane);
                    break;
            }
            break;
        case copying:
            switch (aim)
            {
                case atCursor:
                    e->copyClipsAtCursor();
                    break;
                case theSelection:
                    e->copyCurrentlySelectedClips();
                    break;
                case everything:
                    // The copy works on the selection, so everything is selected first and remains
                    // selected afterwards.
                    e->selectAllClips();
                    e->copySelectedClips();
                    break;
                case atTime:
                case allAtTime:
                    e->copyClipsAtTime (t, lane);
                    break;
                case inRange:
                case allInRange:
                    e->copyClipsInTimeRange (t, u, lane);
                    break;
                case onTrack:
                    e->copyAllClipsOnTrack (*lane);
                    break;
                case atPosition:
                    e->copyClipByPosition (*position, *lane);
                    break;
                case atPositionRange:
                    e->copyClipsByPositionRange (*position, *lastPosition, *lane);
                    break;
                case firstOnTrack:
                    e->copyClipByPosition (1, *lane);
                    break;
                case secondOnTrack:
                    e->copyClipByPosition (2, *lane);
                    break;
                default:
                    e->copyLastClipOnTrack (*lane);
                    break;
            }
            // Remembered for pasteClips, which compares its target time with it. After a copy of 4
            // to 8 s, a paste at 8.03 s is within the 0.05 s tolerance and is laid after the
            // copied clips, while one at 8.1 s is not.
            if (ranged)
                lastRangeCopyEndTime = span.end;
            break;
        default:
            switch (aim)
            {
                case atCursor:
                    e->cutClipsAtCursor();
                    break;
                case everything:
                    // As with the copy, the cut works on the selection, so all clips have to be
                    // selected before it.
                    e->selectAllClips();
                    e->cutSelectedClips();
                    break;
                case atTime:
                case allAtTime:
                    e->cutClipsAtTime (t, lane);
                    break;
                case inRange:
                case allInRange:
                    e->cutClipsInTimeRange (t, u, lane);
                    break;
                case onTrack:
                    e->cutAllClipsOnTrack (*lane);
                    break;
                case atPosition:
                    e->cutClipByPosition (*position, *lane);
                    break;
                case atPositionRange:
                    e->cutClipsByPositionRange (*position, *lastPosition, *lane);
                    break;
                case firstOnTrack:
                    e->cutClipByPosition (1, *lane);
                    break;
                default:
                    e->cutLastClipOnTrack (*lane);
                    break;
            }
            break;
    }

    // What the command took: the clips it left selected (a cut's are still
    // shown until their lanes are read again).
    const auto taken = selectedOf (*e);
    // Kept now because the clips of a cut vanish from the lanes once these are read again. The ids
    // serve twice: to compare with the clipboard, and to see which clips the engine really
    // removed.
    const auto takenIds = idsOf (taken);
    // Each variant begins with a space and is appended directly to "Selected 2 clips" or "No
    // clip", so the success and failure messages describe the aim in the same words.
    std::string aimText;
    switch (aim)
    {
        case atCursor:
            aimText = " at cursor (" + secondsText ((double) e->cursorTime.get()) + " s)";
            break;
        case atTime:
        case allAtTime:
            aimText = (lane ? " on track " + track->name : std::string (" on all tracks")) + " at " + span.text;
            break;
        case inRange:
        case allInRange:
            aimText = " in range" + (lane ? " on track " + track->name : std::string (" on all tracks")) + " from " + span.text;
            break;
        case everything:
            aimText = " in the session";
            break;
        case theSelection:
            aimText = " currently selected";
            break;
        case onTrack:
            aimText = " on track " + track->name;
            break;
        case atPosition:
            aimText = " at position " + std::to_string (*position) + " on track " + track->name;
            break;
        case atPositionRange:
            aimText = " from position " + std::to_string (*position) + " to " + std::to_string (*lastPosition) + " on track " + track->name;
            break;
        case firstOnTrack:
            aimText = " first on track " + track->name;
            break;
        case secondOnTrack:
            aimText = " second on track " + track->name;
            break;
        default:
            aimText = " last on track " + track->name;
            break;
    }

    // Filled before the outcome is known, so failures carry the same times, positions and track as
    // successes; only the counts are set per outcome.
    json::Json details = json::Json::object();
    if (aim == atTime || aim == allAtTime)
        details["time"] = span.start;
    if (ranged)
    {
        details["startTime"] = span.start;
        details["endTime"] = span.end;
    }
    if (aim == atPosition)
        details["position"] = *position;
    if (aim == secondOnTrack)
        details["position"] = 2;
    if (aim == atPositionRange)
    {
        details["startPosition"] = *position;
        details["endPosition"] = *lastPosition;
    }
    if (track)
    {
        details["trackName"] = track->name;
        details["trackId"] = track->id;
    }
    // Built before the wait after a cut, while the clips and their tracks can still be described.
    details["clips"] = entriesOf (taken, e->tracks.get());

    // A valid aim can still hit no clip, for example a moment in a gap. That counts as a failure,
    // so the caller does not go on as if there were something to paste.
    if (taken.empty())
    {
        details["count"] = 0;
        co_return failed (action,
                          "No clip" + aimText + (verb == selecting ? ": nothing was selected" : ": nothing was " + std::string (past) + "; the clipboard keeps what it held"),
                          details);
    }

    // A selection is finished here, since the clipboard is not involved.
    if (verb == selecting)
    {
        details["count"] = (std::int64_t) taken.size();
        co_return succeeded (action, "Selected " + clipsText (taken.size()) + aimText, details);
    }

    // Copies and cuts: the clipboard holds the clips taken.
    std::vector<std::string> entryIds;
    // The clipboard is compared with the selection id by id and in the same order. A difference
    // means that the command selected the clips but did not store them, so no success is claimed.
    for (const auto& entry : e->clipboard().multiClipClipboard())
        entryIds.push_back (entry.clipId);
    if (entryIds != takenIds)
    {
        details["count"] = 0;
        co_return failed (action, "The clipboard did not take the " + clipsText (taken.size()) + aimText + " (the engine is not available); nothing was " + past,
                          details);
    }
    // The copy command needs no further wait: the clipboard has just been checked.
    if (verb == copying)
    {
        details["count"] = (std::int64_t) taken.size();
        co_return succeeded (action, "Copied " + clipsText (taken.size()) + aimText, details);
    }

    // The engine removes the clips and the lanes follow later, so looking at once would still find
    // them. The wait also means that the view model must be fetched again below.
    auto settling = settleClips (0.1);
    if (! co_await settling)
        co_return failed (action, "Not finished: the session window closed");
    e = edit.get();
    std::size_t removed = 0;
    std::vector<std::string> kept;
    // Counts by what the lanes still hold. If three clips were cut and the engine kept one, count
    // is 2, failedCount is 1 and the answer reads as a failure, although all three are in the
    // clipboard.
    for (const auto& id : takenIds)
        if (holds (*e, id))
            kept.push_back (id);
        else
            ++removed;
    details["count"] = (std::int64_t) removed;
    details["failedCount"] = (std::int64_t) kept.size();
    if (! kept.empty())
        co_return failed (action,
                          "Cut " + std::to_string (removed) + " of " + clipsText (taken.size()) + aimText + "; the engine kept " + std::to_string (kept.size())
                              + " in the session (all " + std::to_string (taken.size()) + " are in the clipboard)",
                          details);
    co_return succeeded (action, "Cut " + clipsText (removed) + aimText, details);
}

//==============================================================================
// Paste

assistant::AssistantTask<ActionResult> ActionExecutor::Core::pasteClips (AIAction action, const Context& context, int aim)
{
    // Pastes the clipboard and works out what arrived by comparing the clips before and after,
    // because the paste lands some time after the command returns. The answer names the tracks and
    // times where clips were found, not those that were asked for.
    log ("Executing paste: " + parametersForLog (action.parameters));
    auto* e = edit.get();
    if (e == nullptr)
        co_return failed (action, "Edit view model not available");
    const auto& p = action.parameters;
    Span span;
    if (aim == atTime)
    {
        span = readMoment (*this, p, "pasted");
        if (! span.given)
            co_return failed (action, "Missing time value or bar/beat values");
    }
    else if (aim == atBarsBeats)
    {
        // Both values are required, and they are needed again below as whole numbers for the
        // command itself.
        if (! integral (p, "barValue") || ! integral (p, "beatValue"))
            co_return failed (action, "Missing bar or beat values");
        // Only these two keys are passed on, so another time value in the same action cannot
        // decide the moment in their place.
        json::Json only { { "barValue", p["barValue"] }, { "beatValue", p["beatValue"] } };
        span = readMoment (*this, only, "pasted");
    }
    // Covers both ways of reading a moment; the cursor and track aims have not read one.
    if (span.refusal)
        co_return failed (action, *span.refusal);

    const auto tracks = liveTracks (context);
    std::optional<Track> track;
    // Optional for a paste at a time or at bars and beats, where no track means no lane is passed
    // on. A paste at the cursor ignores the identifier.
    if (const auto id = text (p, "trackIdentifier"); id && aim != atCursor)
    {
        track = ActionExecutor::findTrack (*id, tracks, liveClips (context));
        if (! track)
        {
            log (juce::String (juce::CharPointer_UTF8 ("\xe2\x9d\x8c Track not found: ")) + utf8 (*id));
            co_return failed (action, "Track '" + *id + "' not found");
        }
    }
    if (aim == onTrack && ! track)
        co_return failed (action, "Missing track identifier");
    // There are two sources to paste from, the list of several clips and the single last copied
    // clip. It is refused only when both are empty.
    if (e->clipboard().multiClipClipboard().empty() && ! e->lastCopiedClipId.get())
        co_return failed (action, "Nothing to paste: the clipboard is empty; nothing was pasted", { { "count", 0 } });

    // A paste where the last range copy ended lays the clips after the copied ones.
    if ((aim == atTime || aim == atBarsBeats) && lastRangeCopyEndTime && std::abs (span.start - *lastRangeCopyEndTime) < 0.05)
        e->armSequentialMultiClipPasteAfterClipboardEnd();

    // Must be taken before the command: a clip whose id is missing from this set is later counted
    // as pasted.
    std::set<std::string> before;
    for (const auto& c : e->clips.get())
        before.insert (c.id);
    // An empty list at this point means that the single last copied clip is the source, hence one.
    // Read before the paste, so that the wait and the partial result have a fixed number to
    // compare with.
    const auto expected = e->clipboard().multiClipClipboard().empty() ? std::size_t (1) : e->clipboard().multiClipClipboard().size();
    const auto lane = track ? std::optional<std::int64_t> (track->id) : std::nullopt;
    // The action gives bars and beats counted from 1 and the command counts from 0, so bar 5, beat
    // 1 is passed as 4 and 0.
    if (aim == atCursor)
        e->pasteClipsAtCursor();
    else if (aim == onTrack)
    {
        // The cursor keeps its time and moves to the track; the paste lands there.
        e->pasteClipsAtCursorOnTrack (track->id + 1);
    }
    else if (aim == atBarsBeats)
        e->pasteClipsAtBarsBeats (*integral (p, "barValue") - 1, *integral (p, "beatValue") - 1, lane);
    else
        e->pasteClipsAtTime ((float) span.start, lane);

    // The paste runs 50 ms later and its lanes are read 50 ms after that.
    const auto landed = [this, &before] {
        // Fetches the view model on each call, as it is used during and after waits. If the view
        // model has gone the list is empty, and the check after the settling wait reports the
        // closed window.
        std::vector<AudioClip> out;
        if (auto* vm = edit.get())
            for (const auto& c : vm->clips.get())
                if (before.count (c.id) == 0)
                    out.push_back (c);
        return out;
    };
    // More clips than expected also satisfy it, so the wait ends as soon as enough have appeared.
    const std::function<bool()> allThere = [&landed, expected] { return landed().size() >= expected; };
    // Running out of time is not an error in itself: the code goes on and judges by the clips it
    // finds, which allows a partial paste to be reported.
    auto waiting = waitUntil (allThere, 1.0);
    co_await waiting;
    // With no pause of its own it still gives up two turns, enough for a full re-read of the lanes
    // to be published before they are read for the answer.
    auto settling = settleClips (0.0);
    if (! co_await settling)
        co_return failed (action, "Not finished: the session window closed");
    e = edit.get();
    // Read again after settling, not reused from the wait, so that ids and start times are the
    // final ones.
    auto made = landed();
    // Ordered by track and then by start time, so the details and the text run lane by lane
    // whatever order the view model keeps its clips in.
    std::sort (made.begin(), made.end(), [] (const AudioClip& a, const AudioClip& b) {
        return a.trackId != b.trackId ? a.trackId < b.trackId : a.startTime < b.startTime;
    });

    std::string aimText;
    if (aim == atTime)
        aimText = (track ? " on track " + track->name : std::string (" on all tracks")) + " at " + span.text;
    else if (aim == atBarsBeats)
        aimText = (track ? " on track " + track->name : std::string (" on all tracks")) + " at " + span.text;
    else if (aim == onTrack)
        aimText = " at cursor on track " + track->name;
    else
        aimText = " at cursor";
    json::Json details = json::Json::object();
    if (aim == atTime)
        details["time"] = span.start;
    if (aim == atBarsBeats)
    {
        // The bar and beat go back as they were given, counted from 1, with the resulting time
        // beside them.
        details["bar"] = *integral (p, "barValue");
        details["beat"] = *integral (p, "beatValue");
        details["time"] = span.start;
    }
    if (track)
    {
        details["trackName"] = track->name;
        details["trackId"] = track->id;
    }
    details["clips"] = entriesOf (made, e->tracks.get());
    details["count"] = (std::int64_t) made.size();
    // Nothing new in the lanes is a failure even though the command ran.
    if (made.empty())
        co_return failed (action, "Nothing was pasted" + aimText + ": the clipboard's clips are no longer in the session or have no track to land on",
                          details);
    std::string landedText;
    for (const auto& c : made)
    {
        // The clip's track id is used as an index into the track list. An id outside the list
        // gives "?" in the text and avoids an access out of bounds.
        const auto name = c.trackId >= 0 && c.trackId < (std::int64_t) e->tracks->size() ? e->tracks.get()[(std::size_t) c.trackId].name : std::string ("?");
        landedText += (landedText.empty() ? "" : ", ") + name + " at " + secondsText ((double) c.startTime) + " s";
    }
    // Clips that did arrive stay in the session. With three in the clipboard and two found, the
    // answer is a failure reading "Pasted 2 of", with the places of those two, so the caller can
    // tell what is already there before trying again.
    if (made.size() < expected)
        co_return failed (action,
                          "Pasted " + std::to_string (made.size()) + " of " + clipsText (expected) + aimText + " (" + landedText
                              + "); the others had no track to land on or are no longer in the session",
                          details);
    co_return succeeded (action, "Pasted " + clipsText (made.size()) + aimText + " (" + landedText + ")", details);
}

} // namespace korimbale
