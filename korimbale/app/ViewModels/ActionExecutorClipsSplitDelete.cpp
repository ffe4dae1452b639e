// The clip actions that split clips and delete them.
#include "ActionExecutorClipsInternal.h"

namespace korimbale
{

using namespace executor;
using namespace executor::clips;

//==============================================================================
// Split

assistant::AssistantTask<ActionResult> ActionExecutor::Core::splitClips (AIAction action, const Context& context, int aim)
{
    log ("Executing split: " + parametersForLog (action.parameters));
    auto* e = edit.get();
    if (e == nullptr)
        co_return failed (action, "Edit view model not available");
    const auto& p = action.parameters;
    // Both range aims read two times and may cut at each of them; the other aims work with one
    // moment, so only span.start counts for them below.
    const bool ranged = aim == inRange || aim == allInRange;
    Span span;
    if (aim == atCursor)
    {
        span.start = span.end = (double) e->cursorTime.get();
        span.text = "the cursor (" + secondsText (span.start) + " s)";
    }
    else
    {
        span = ranged ? readRange (*this, *e, p, "split") : readMoment (*this, p, "split");
        if (! span.given)
            co_return failed (action, ranged ? "Missing time values or bar/beat values" : "Missing time value or bar/beat values");
        if (span.refusal)
            co_return failed (action, *span.refusal);
    }

    const auto tracks = liveTracks (context);
    std::optional<Track> track;
    // Only these two aims look at trackIdentifier. When it is absent they go on without a track,
    // and lanes then stays empty.
    if (aim == atTime || aim == inRange)
        if (const auto id = text (p, "trackIdentifier"))
        {
            track = ActionExecutor::findTrack (*id, tracks, liveClips (context));
            if (! track)
            {
                log (juce::String (juce::CharPointer_UTF8 ("\xe2\x9d\x8c Track not found: ")) + utf8 (*id));
                co_return failed (action, "Track '" + *id + "' not found");
            }
        }
    // An empty set stands for every lane, not for none: a cursor split with no track selected
    // therefore reaches the clips of all tracks.
    std::set<std::int64_t> lanes;
    if (track)
        lanes.insert (track->id);
    else if (aim == atCursor)
        lanes = e->selectedTrackIndices.get();
    const auto onLane = [&lanes] (const AudioClip& c) { return lanes.empty() || lanes.count (c.trackId) > 0; };

    // The cuts the edit would make, so the answer can say which took.
    std::vector<std::pair<std::int64_t, double>> cuts;
    for (const auto& c : e->clips.get())
    {
        if (! onLane (c))
            continue;
        if (! ranged)
        {
            if (crosses (c, span.start))
                cuts.emplace_back (c.trackId, span.start);
            continue;
        }
        // One clip can add two cuts: with a range of 2 to 6 s, a clip from 0 to 8 s is cut at both
        // ends, while one from 4 to 8 s is cut at 6 s alone.
        if (crosses (c, span.start))
            cuts.emplace_back (c.trackId, span.start);
        if (crosses (c, span.end))
            cuts.emplace_back (c.trackId, span.end);
    }
    const auto where = track ? " on track " + track->name : aim == atCursor && ! lanes.empty() ? " on the " + std::to_string (lanes.size()) + " selected tracks"
                                                                                               : std::string (" on all tracks");
    // This comes before any split call, so the answer means that nothing was changed. It also
    // keeps cuts non-empty below, where a 0 from taken has to differ from cuts.size().
    if (cuts.empty())
        co_return failed (action, "Nothing to split: no clip lies across " + span.text + where, { { "splitCount", 0 } });

    const auto f = [] (double v) { return (float) v; };
    if (aim == atCursor)
    {
        // The same test of lanes chose the clips for cuts, so the calls made here and the cuts
        // expected cover the same tracks; the two must change together.
        if (lanes.empty())
            e->splitAllClipsAtTime (f (span.start));
        else
            for (const auto lane : lanes)
                e->splitClipAtTime (f (span.start), lane);
    }
    else if (aim == allAtTime)
        e->splitAllClipsAtTime (f (span.start));
    else if (aim == atTime)
        e->splitClipAtTime (f (span.start), track ? std::optional<std::int64_t> (track->id) : std::nullopt);
    else if (aim == allInRange)
        e->splitAllClipsRange (f (span.start), f (span.end));
    else
        e->splitClipRange (f (span.start), f (span.end), track ? std::optional<std::int64_t> (track->id) : std::nullopt);

    // Done once every lane shows the engine's clips again (no provisional
    // half left) and no clip lies across a cut any more.
    const auto taken = [this, &cuts] (bool countOnly) -> std::size_t {
        // Looked up on each call because this runs between waits, when the view model may have
        // gone; the 0 returned then never equals cuts.size(), so the wait does not end as done.
        auto* vm = edit.get();
        if (vm == nullptr)
            return 0;
        std::size_t n = 0;
        bool provisional = false;
        // A cut counts as taken when no clip on its lane crosses its time any longer. The clips
        // are read afresh on each call, so nothing depends on the ids they had before the split.
        for (const auto& [lane, t] : cuts)
        {
            bool across = false;
            for (const auto& c : vm->clips.get())
                if (c.trackId == lane)
                {
                    across = across || crosses (c, t);
                    provisional = provisional || c.id.find ("_split_") != std::string::npos;
                }
            n += across ? 0 : 1;
        }
        // One provisional half on any of these lanes holds back the whole count, unless countOnly
        // asks for the plain number. With three cuts made and one provisional clip left, taken
        // (false) gives 0 and taken (true) gives 3.
        return countOnly || ! provisional ? n : 0;
    };
    // Both lambdas refer to locals of this coroutine, so the wait must end before those go out of
    // scope, as it does by being awaited here.
    const std::function<bool()> done = [&taken, &cuts] { return taken (false) == cuts.size(); };
    // Looks for up to 1.5 s. The result is not used, because after a time-out the count below
    // still tells how many of the cuts took.
    auto waiting = waitUntil (done, 1.5);
    co_await waiting;
    auto settling = settleClips (0.0);
    if (! co_await settling)
        co_return failed (action, "Not finished: the session window closed");
    const auto made = taken (true);
    json::Json details = ranged ? json::Json { { "startTime", span.start }, { "endTime", span.end } } : json::Json { { "time", span.start } };
    if (track)
    {
        details["trackName"] = track->name;
        details["trackId"] = track->id;
    }
    // The two counts add up to cuts.size(): three cuts of which two took give splitCount 2 and
    // failedCount 1, and the answer is then a failure that still carries both.
    details["splitCount"] = (std::int64_t) made;
    details["failedCount"] = (std::int64_t) (cuts.size() - made);
    if (made == 0)
        co_return failed (action, "The engine did not split: the clips across " + span.text + where + " are whole", details);
    if (made < cuts.size())
        co_return failed (action, "Made " + std::to_string (made) + " of " + std::to_string (cuts.size()) + " cuts at " + span.text + where + "; the engine refused the others",
                          details);
    const auto cutsText = std::to_string (made) + (made == 1 ? " cut" : " cuts");
    std::string message;
    if (aim == atCursor)
        message = lanes.empty() ? "Split all clips at cursor" : "Split clips on " + std::to_string (lanes.size()) + " selected tracks at cursor";
    else if (aim == allAtTime)
        message = "Split all clips at " + span.text;
    else if (aim == atTime)
        message = "Split clip" + (track ? " on track " + track->name : std::string (" on all tracks")) + " at " + span.text;
    else if (aim == allInRange)
        message = "Split all clips range from " + span.text;
    else
        message = "Split clip range" + (track ? " on track " + track->name : std::string (" on all tracks")) + " from " + span.text;
    co_return succeeded (action, message + " (" + cutsText + ")", details);
}

//==============================================================================
// Delete

assistant::AssistantTask<ActionResult> ActionExecutor::Core::deleteClips (AIAction action, const Context& context, bool allOfTrack)
{
    // May be null here; it is tested only after the target, so a missing or doubtful track name is
    // reported first.
    auto* e = edit.get();
    std::optional<Track> track;
    std::vector<AudioClip> doomed;
    const auto tracks = liveTracks (context);
    if (allOfTrack)
    {
        const auto target = text (action.parameters, "target");
        if (! target)
            co_return failed (action, "Missing track identifier");
        // A deletion takes only a track named without doubt.
        const auto match = ActionExecutor::findTrackStrictly (*target, tracks);
        if (! match.track && ! match.candidates.empty())
            co_return failed (action, "Which track? '" + *target + "' could be " + candidatesText (match.candidates, tracks) + "; nothing was deleted",
                              { { "candidates", candidatesText (match.candidates, tracks) } });
        if (! match.track)
            co_return failed (action, "Track not found: " + *target);
        track = match.track;
        if (e == nullptr)
            co_return failed (action, "Edit view model not available");
        doomed = e->clipsForTrack (track->id);
        // A track without clips is already as asked, so this is a success with a count of 0, while
        // an empty selection in the other branch is a failure.
        if (doomed.empty())
            co_return succeeded (action, "Track " + track->name + " has no clips to delete",
                                 { { "track_id", track->id }, { "track_name", track->name }, { "deleted_count", 0 } });
    }
    else
    {
        log (juce::String (juce::CharPointer_UTF8 ("\xf0\x9f\x97\x91\xef\xb8\x8f deleteSelectedClip function called")));
        if (e == nullptr)
            co_return failed (action, "Edit view model not available");
        doomed = selectedOf (*e);
        if (doomed.empty())
            co_return failed (action, "No clip is currently selected to delete");
    }
    // doomed holds its own copies, so the loop does not depend on the view model's list while
    // clips leave it. The pointer is taken anew for each clip, and a vanished view model ends the
    // loop.
    for (const auto& c : doomed)
    {
        e = edit.get();
        if (e == nullptr)
            break;
        e->deleteClip (c.id);
    }
    // Each deletion shows at once; the engine's answer comes on the next
    // turns, and a refused one brings its clip back.
    auto settling = settleClips (0.1);
    if (! co_await settling)
        co_return failed (action, "Not finished: the session window closed");
    e = edit.get();
    auto list = json::Json::array();
    std::size_t removed = 0;
    std::vector<std::string> kept;
    // What counts is whether the clip is in the session after the wait, not that deleteClip was
    // called. Of three clips with one brought back, removed is 2, kept has one name, and the
    // answer is a failure with both counts.
    for (const auto& c : doomed)
    {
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
    // The clip list goes out only for a selection; a track deletion answers with the track and the
    // counts.
    if (allOfTrack)
    {
        details["track_id"] = track->id;
        details["track_name"] = track->name;
    }
    else
        details["clips"] = list;
    const auto from = allOfTrack ? " from track " + track->name : std::string();
    if (removed == 0)
        co_return failed (action, "The engine deleted none of the " + clipsText (doomed.size()) + from + " (" + keptText + " are still in the session)", details);
    if (! kept.empty())
        co_return failed (action, "Deleted " + std::to_string (removed) + " of " + clipsText (doomed.size()) + from + "; the engine kept " + keptText, details);
    if (allOfTrack)
        co_return succeeded (action, "Deleted " + clipsText (removed) + from, details);
    co_return succeeded (action, removed == 1 ? std::string ("Deleted the selected clip") : "Deleted " + std::to_string (removed) + " selected clips", details);
}

} // namespace korimbale
