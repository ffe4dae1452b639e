// The arrangement family's entry and its shared steps: split, copy, paste,
// ripple and markers through the edit view model, each read back from the
// engine before the next step starts.
#include "SectionSteps.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

namespace korimbale
{

using actions::failed;
using actions::log;
using actions::lower;
using actions::succeeded;

namespace actions::arrangementActions
{
// Each operation runs to its end before this returns, and its result is passed on unchanged. The
// view model is checked here once, but later steps test it again because it can go away while a
// step waits.
Task<ActionResult> perform (SectionAction params, ActionRun& run)
{
    log ("Executing arrangement operation: " + parametersForLog (run.action.parameters));
    if (run.session.edit() == nullptr)
        co_return run.failed ("Edit view model not available");
    auto& core = run.session;
    const auto& action = run.action;
    using O = SectionOp;
    switch (params.op)
    {
        case O::duplicate:
            co_return co_await sections::duplicateSection (core, params, action);
        case O::repeat:
            co_return co_await sections::repeatSection (core, params, action);
        case O::remove:
            co_return co_await sections::deleteSection (core, params, action);
        case O::move:
            co_return co_await sections::moveSection (core, params, action);
        case O::insertEmpty:
            co_return co_await sections::insertEmptySection (core, params, action);
        case O::insertBefore:
            co_return co_await sections::insertSection (core, params, action);
        case O::extend:
            co_return co_await sections::extendSection (core, params, action);
        case O::copyTo:
            co_return co_await sections::copySectionTo (core, params, action);
        case O::disableClips:
        case O::enableClips:
            // Both operations share one function; the last argument is true for disabling and
            // false for enabling.
            co_return co_await sections::setClipsDisabledInSection (core, params, action, params.op == O::disableClips);
        case O::fill:
            co_return co_await sections::fillFromSection (core, params, action);
    }
    // Reached when op holds a value that no case above names. The switch has no default, so a
    // compiler that warns about unhandled enumerators can point out a new operation without a
    // case.
    co_return run.failed ("Unknown arrangement operation");
}

Task<ActionResult> perform (BuildFromLoop params, ActionRun& run)
{
    log ("Executing arrangement operation: " + parametersForLog (run.action.parameters));
    if (run.session.edit() == nullptr)
        co_return run.failed ("Edit view model not available");
    co_return co_await sections::buildFromLoop (run.session, params, run.action, run.context);
}
} // namespace actions::arrangementActions

namespace sections
{

namespace
{
std::string joined (const std::vector<std::string>& parts)
{
    std::string out;
    for (const auto& p : parts)
        out += (out.empty() ? "" : "; ") + p;
    return out;
}

// One millisecond in seconds, the margin by which a cut must lie inside a clip to count as
// crossing it.
constexpr double edge = 1.0e-3;

// For a clip from 4 s to 8 s, 6 s crosses, while 8 s and 7.9995 s do not. A cut on an existing
// edge thus asks for no split, and a clip that was just split no longer counts as crossed despite
// rounding.
bool crosses (const AudioClip& c, double t) { return (double) c.startTime + edge < t && t < (double) (c.startTime + c.duration) - edge; }

// Recognises clips that are shown before the engine's own appear: the id contains "_split_" or
// begins with the optimistic prefix. Searching backwards from position 0 makes rfind a test for
// the beginning.
bool provisional (const AudioClip& c)
{
    return c.id.find ("_split_") != std::string::npos || c.id.rfind (std::string (EditViewModel::optimisticClipIdPrefix), 0) == 0;
}

std::string trackName (const EditViewModel& e, std::int64_t lane)
{
    const auto& tracks = e.tracks.get();
    // The lane is an index from 0. One without a track gets a number counted from 1, so lane 4
    // reads "track 5".
    return lane >= 0 && lane < (std::int64_t) tracks.size() ? tracks[(std::size_t) lane].name : "track " + std::to_string (lane + 1);
}

std::string clipsText (std::size_t n) { return std::to_string (n) + (n == 1 ? " clip" : " clips"); }

// The pointer refers into the given list, so it must not be kept once that list changes or is
// gone. Null means that no clip has the id.
const AudioClip* clipWithId (const std::vector<AudioClip>& clips, const std::string& id)
{
    for (const auto& c : clips)
        if (c.id == id)
            return &c;
    return nullptr;
}

const SectionMarker* markerWithId (const std::vector<SectionMarker>& markers, const std::string& id)
{
    for (const auto& m : markers)
        if (m.id == id)
            return &m;
    return nullptr;
}
} // namespace

//==============================================================================
ActionResult answer (const AIAction& action, const std::string& what, const std::string& success, const Ledger& ledger)
{
    // The order of the tests decides the answer: a stop comes first, then missed changes, then an
    // empty success text, which callers pass when a step ended early. The success text is used
    // only when none of these apply, so one missed change is enough to make the whole operation a
    // failure.
    const auto doneText = ledger.done.empty() ? std::string ("nothing") : joined (ledger.done);
    if (ledger.stoppedBefore)
        return failed (action, what + " was stopped (the request was cancelled) before " + *ledger.stoppedBefore + ". Done: " + doneText
                                   + (ledger.missed.empty() ? std::string() : ". Not taken by the engine: " + joined (ledger.missed))
                                   + ". Nothing was rolled back");
    if (! ledger.missed.empty())
        return failed (action, what + " did not fully take: " + joined (ledger.missed) + ". Done: " + doneText + ". Nothing was rolled back");
    if (success.empty())
        return failed (action, what + " was not finished. Done: " + doneText + ". Nothing was rolled back");
    return succeeded (action, success);
}

std::string oneDecimal (double v)
{
    // For report texts only: 18.04 becomes "18.0", and positions are compared with the full
    // values. A number too long for the buffer is cut off by snprintf.
    char buf[48];
    std::snprintf (buf, sizeof (buf), "%.1f", v);
    return buf;
}

std::string at (double seconds) { return oneDecimal (seconds) + " s"; }

//==============================================================================
bool usableTempo (const Core& core)
{
    auto* e = core.edit();
    // The negated comparison also catches NaN, which a plain test for zero or less would let
    // through.
    if (e == nullptr || ! (e->bpm.get() > 0.0f) || ! std::isfinite (e->bpm.get()))
        return false;
    const auto map = e->timeMap();
    // Every tempo in the map is tested, not just the one in force at some place. A single bad
    // entry makes bar counting unavailable for the whole session.
    for (const auto& t : map.getTempos())
        if (! (t.bpm > 0.0) || ! std::isfinite (t.bpm))
            return false;
    return true;
}

double markerStart (const Core& core, const SectionMarker& marker)
{
    // The marker's bars and beats count from 0, while the conversion counts from 1: bars 8 and
    // beats 0 become bar 9, beat 1. If the tempo or the result is unusable, the stored position in
    // seconds is used.
    if (usableTempo (core))
        if (const auto s = core.secondsAtBarBeat (marker.bars + 1, marker.beats + 1.0); s && std::isfinite (*s))
            return *s;
    return marker.position;
}

std::optional<double> barsFrom (const Core& core, double seconds, std::int64_t bars)
{
    auto* e = core.edit();
    if (e == nullptr || ! usableTempo (core))
        return std::nullopt;
    const auto map = e->timeMap();
    // Goes from seconds to a bar and beat, changes the bar alone and converts back, so the place
    // within the bar is kept and tempo changes on the way are accounted for. At 120 bpm in 4/4,
    // four bars after 10 s is 18 s. A negative count goes backwards, as shortening a section
    // needs.
    const auto here = map.barBeatAt (map.beatsAt (seconds));
    const auto there = map.secondsAt (map.beatAt ({ here.bar + bars, here.beat }));
    if (! std::isfinite (there))
        return std::nullopt;
    return there;
}

std::int64_t barsBetween (const Core& core, double from, double to)
{
    auto* e = core.edit();
    if (e == nullptr || ! usableTempo (core))
        return 0;
    const auto map = e->timeMap();
    const auto a = map.barBeatAt (map.beatsAt (from));
    const auto b = map.barBeatAt (map.beatsAt (to));
    // The places within the first and last bar count as fractions of that bar's own length, so
    // differing bar lengths are handled. From the start of bar 5 to beat offset 3 of 4 in bar 8
    // gives 3 + 0.75, rounded to 4. The lower limit of 1 prevents a division by zero.
    const auto fraction = b.beat / std::max (1.0, map.beatsInBar (b.bar)) - a.beat / std::max (1.0, map.beatsInBar (a.bar));
    return (std::int64_t) std::llround ((double) (b.bar - a.bar) + fraction);
}

//==============================================================================
bool goingOn (const Core& core, Ledger& ledger, const std::string& next)
{
    // A closed window is tested before a requested stop, so it is the reason given when both
    // apply. Unlike pauseStep this does not wait, and it leaves the ledger untouched when work can
    // go on.
    if (core.edit() == nullptr)
        ledger.stoppedBefore = next + " (the session window closed)";
    else if (core.stopRequested())
        ledger.stoppedBefore = next;
    return ! ledger.stoppedBefore;
}

// The text is taken by value because the step is stored first and awaited afterwards: a temporary
// string passed by the caller is gone by then, and a reference to it would dangle.
Task<bool> pauseStep (Core& core, double seconds, Ledger& ledger, std::string next)
{
    // A stop that was already requested skips the wait. The test below runs again in either case,
    // since the stop or the closing can also come during the pause.
    if (! core.stopRequested())
        co_await assistant::pause (core.steps(), seconds);
    if (core.stopRequested() || core.edit() == nullptr)
    {
        ledger.stoppedBefore = core.edit() == nullptr ? next + " (the session window closed)" : next;
        co_return false;
    }
    co_return true;
}

Task<bool> readBack (Core& core)
{
    auto* e = core.edit();
    if (e == nullptr)
        co_return false;
    // Clips and section markers are both refreshed, then the clips are left to settle. The steps
    // that follow read positions and ids from the view model, so stale lists would lead them to
    // the wrong clips.
    e->refreshTimeline();
    e->loopAndMarkers().forgetMarkersDocument();
    e->refreshSectionMarkers();
    auto settling = core.settleClips (0.0);
    co_return co_await settling;
}

Task<bool> splitStep (Core& core, double start, double end, Ledger& ledger)
{
    auto* e = core.edit();
    if (e == nullptr)
        co_return false;
    // One entry for each cut needed, with its lane and time. A clip that reaches over both start
    // and end gives two entries, and the numbers in the report count these entries.
    std::vector<std::pair<std::int64_t, double>> cuts;
    for (const auto& c : e->clips.get())
    {
        if (crosses (c, start))
            cuts.emplace_back (c.trackId, start);
        if (end != start && crosses (c, end))
            cuts.emplace_back (c.trackId, end);
    }
    const auto where = end != start ? " at " + oneDecimal (start) + " and " + at (end) : " at " + at (start);
    // Nothing lies across the edges, so the engine is not called and the ledger gets no line. The
    // pause still gives a stop the chance to take effect.
    if (cuts.empty())
    {
        auto pausing = pauseStep (core, 0.1, ledger, "the clips were copied");
        co_return co_await pausing;
    }
    if (end != start)
        e->splitClipRange ((float) start, (float) end, std::nullopt);
    else
        e->splitClipAtTime ((float) start, std::nullopt);

    // Done once no clip lies across a cut and every lane shows the engine's clips again.
    const auto left = [&core, &cuts] (bool countOnly) -> std::size_t {
        auto* vm = core.edit();
        if (vm == nullptr)
            return cuts.size();
        // Counts the cuts that still have a clip lying across them on their lane, and notes
        // whether those lanes show provisional clips.
        std::size_t n = 0;
        bool pending = false;
        for (const auto& [lane, t] : cuts)
        {
            bool across = false;
            for (const auto& c : vm->clips.get())
                if (c.trackId == lane)
                {
                    across = across || crosses (c, t);
                    pending = pending || provisional (c);
                }
            n += across ? 1 : 0;
        }
        // While provisional clips are shown, all cuts count as open, so the wait goes on even if
        // the lanes already look split. With countOnly the plain number is returned, which is what
        // the report needs.
        return countOnly || ! pending ? n : cuts.size();
    };
    const std::function<bool()> done = [&left] { return left (false) == 0; };
    // Waits up to 3 seconds. Running out of time is not an error in itself: the cuts are counted
    // again below, and that count decides what the ledger says.
    auto waiting = core.waitUntil (done, 3.0);
    co_await waiting;
    auto pausing = pauseStep (core, 0.1, ledger, "the clips were copied");
    // The outcome of the pause is held back until the split has been entered in the ledger.
    // Returning at once on a stop would leave cuts that were made out of the answer.
    const bool going = co_await pausing;
    const auto notMade = left (true);
    if (notMade == 0)
        ledger.did ("split " + std::to_string (cuts.size()) + (cuts.size() == 1 ? " clip" : " clips") + where);
    else
    {
        // A set, so a lane with two failed cuts is named once.
        std::set<std::string> lanes;
        if (auto* vm = core.edit())
            for (const auto& [lane, t] : cuts)
                for (const auto& c : vm->clips.get())
                    if (c.trackId == lane && crosses (c, t))
                        lanes.insert (trackName (*vm, lane));
        std::string names;
        for (const auto& n : lanes)
            names += (names.empty() ? "" : ", ") + n;
        ledger.miss ("split " + std::to_string (cuts.size() - notMade) + " of " + std::to_string (cuts.size()) + " clips" + where + " (not split on "
                     + names + ")");
    }
    co_return going;
}

Task<bool> copyStep (Core& core, double start, double end, Ledger& ledger, std::size_t& copied)
{
    // Cleared before anything can end the step early, so a caller does not see a count from
    // before. Callers paste only when it is above zero.
    copied = 0;
    auto* e = core.edit();
    if (e == nullptr)
        co_return false;
    std::vector<std::string> wanted;
    for (const auto& c : e->clips.get())
        if (arrangement::overlaps (c, start, end))
            wanted.push_back (c.id);
    const auto range = oneDecimal (start) + " to " + at (end);
    // An empty range is entered as done, not missed, so copying a section without clips can still
    // succeed.
    if (wanted.empty())
        ledger.did ("found no clips from " + range + " to copy");
    else
    {
        e->copyClipsInTimeRange ((float) start, (float) end, std::nullopt);
        std::vector<std::string> entries;
        for (const auto& entry : e->clipboard().multiClipClipboard())
            entries.push_back (entry.clipId);
        // The clipboard must hold exactly the expected ids in the same order. If the copy did not
        // happen, entries from an earlier one normally differ; copied then stays 0 and the old
        // content is not pasted.
        if (entries == wanted)
        {
            copied = wanted.size();
            ledger.did ("copied " + clipsText (copied) + " from " + range);
        }
        else
            ledger.miss ("copied none of the " + clipsText (wanted.size()) + " from " + range + " (the engine is not available)");
    }
    auto pausing = pauseStep (core, 0.05, ledger, "the copy was pasted");
    co_return co_await pausing;
}

Task<bool> pasteStep (Core& core, double time, Ledger& ledger, bool lanesReadLater)
{
    auto* e = core.edit();
    if (e == nullptr)
        co_return false;
    // The ids present before the paste, by which the new clips are told apart afterwards.
    std::set<std::string> before;
    for (const auto& c : e->clips.get())
        before.insert (c.id);
    auto pasting = assistant::completion<EditViewModel::PasteOutcome> (core.steps(), [&core, time] (std::function<void (EditViewModel::PasteOutcome)> deliver) {
        auto* vm = core.edit();
        // The callback has to be answered even without a view model, since the step waits for it.
        // An empty outcome lets the step go on to its closing check.
        if (vm == nullptr)
            return deliver ({});
        vm->pasteClipsAtTimeAsync ((float) time, std::nullopt, std::function<void (EditViewModel::PasteOutcome)> (deliver));
    });
    const auto outcome = co_await pasting;
    // A caller that reads the lanes later itself can skip this wait. The result in the ledger does
    // not depend on it, as it comes from the paste's own outcome.
    if (! lanesReadLater)
    {
        // The lanes the paste touched are read 50 ms after it.
        const std::function<bool()> shown = [&core, &before, n = outcome.pasted] {
            auto* vm = core.edit();
            // Counts as shown so that the wait ends at once; goingOn then reports the closed
            // window.
            if (vm == nullptr)
                return true;
            // A clip is new when its id was not there before and is not provisional. With nothing
            // pasted the condition holds immediately.
            std::size_t fresh = 0;
            for (const auto& c : vm->clips.get())
                fresh += before.count (c.id) == 0 && ! provisional (c) ? 1 : 0;
            return fresh >= n;
        };
        auto waiting = core.waitUntil (shown, 1.0);
        co_await waiting;
    }
    if (outcome.pasted == outcome.entries)
        ledger.did ("pasted " + clipsText (outcome.pasted) + " at " + at (time));
    else
        ledger.miss ("pasted " + std::to_string (outcome.pasted) + " of " + clipsText (outcome.entries) + " at " + at (time));
    co_return goingOn (core, ledger, "the next step after the paste at " + at (time));
}

Task<bool> rippleStep (Core& core, double after, double delta, Ledger& ledger)
{
    auto* e = core.edit();
    if (e == nullptr)
        co_return false;
    const auto shift = (delta >= 0.0 ? "later by " : "earlier by ") + at (std::abs (delta)) + " after " + at (after);
    // Chosen by start, so a clip that begins earlier and runs past this point stays where it is.
    // Callers that want its later part moved split there first. The group holds copies from before
    // the move.
    std::vector<AudioClip> group;
    for (const auto& c : e->clips.get())
        if (arrangement::startsAtOrAfter (c.startTime, after))
            group.push_back (c);
    if (! group.empty())
    {
        std::vector<std::pair<std::string, float>> wanted;
        // The expected starts are worked out beforehand, with zero as the lower limit: a clip at 5
        // s moved 8 s earlier is expected at 0 s.
        for (const auto& c : group)
            wanted.emplace_back (c.id, std::max (c.startTime + (float) delta, 0.0f));
        e->moveClipsRelative (group, (float) delta, 0);
        // Counts the clips that now show within 2 ms of their expected start. A clip that has
        // vanished counts as not moved.
        const auto placed = [&core, &wanted] {
            std::size_t n = 0;
            if (auto* vm = core.edit())
                for (const auto& [id, start] : wanted)
                    if (const auto* c = clipWithId (vm->clips.get(), id); c != nullptr && std::abs (c->startTime - start) < 0.002f)
                        ++n;
            return n;
        };
        // The lanes are read again 100 ms after the moves.
        auto settling = core.settleClips (0.15);
        co_await settling;
        const auto n = placed();
        if (n == wanted.size())
            ledger.did ("moved " + clipsText (n) + " " + shift);
        else
            ledger.miss ("moved " + std::to_string (n) + " of " + clipsText (wanted.size()) + " " + shift);
    }

    e = core.edit();
    if (e == nullptr)
        co_return false;
    // A copy, because each edit below can change the view model's own list while the loop runs.
    // Markers are moved even when there were no clips to move.
    const auto markers = e->sectionMarkers.get();
    std::size_t due = 0, moved = 0;
    std::vector<std::string> stuck;
    for (const auto& m : markers)
    {
        // The 1 ms tolerance includes a marker that rounding has put just before the point, such
        // as the section that follows directly. Without it that marker would stay while its clips
        // move.
        if (! (m.position >= after - 0.001))
            continue;
        ++due;
        // The new place is counted from the start given by the marker's bars and beats, not from
        // the seconds that selected it above, and is kept at zero or later.
        const auto position = std::max (0.0, markerStart (core, m) + delta);
        auto* vm = core.edit();
        // An accepted edit is not enough: the marker must also show within 2 ms of the new place.
        // Otherwise its name goes on the list of those that stayed.
        if (vm != nullptr && vm->editSectionMarker (m.id, m.name, position, m.length))
            if (const auto* now = markerWithId (vm->sectionMarkers.get(), m.id); now != nullptr && std::abs (now->position - position) < 0.002)
            {
                ++moved;
                continue;
            }
        stuck.push_back ("'" + m.name + "'");
    }
    // Without a marker to move the ledger gets no line. One that stayed turns the whole entry into
    // a miss, with the number moved and the names of the rest.
    if (due > 0 && stuck.empty())
        ledger.did ("moved " + std::to_string (moved) + (moved == 1 ? " marker " : " markers ") + shift);
    else if (due > 0)
    {
        std::string names;
        for (const auto& s : stuck)
            names += (names.empty() ? "" : ", ") + s;
        ledger.miss ("moved " + std::to_string (moved) + " of " + std::to_string (due) + " markers " + shift + " (the engine kept " + names + " in place)");
    }
    co_return goingOn (core, ledger, "the next step after moving everything " + shift);
}

//==============================================================================
std::optional<SectionMarker> makeMarker (Core& core, const std::string& name, double position, double length, Ledger& ledger)
{
    auto* e = core.edit();
    const auto id = e != nullptr ? e->addSectionMarker (name, position, length) : std::nullopt;
    // No id and an empty id both count as not made, and so does an id that is missing from the
    // marker list.
    if (id && ! id->empty())
        if (const auto* made = markerWithId (e->sectionMarkers.get(), *id))
        {
            // The report and the returned marker give the position that the list shows now, which
            // may differ from the one asked for.
            ledger.did ("made marker '" + name + "' at " + at (made->position));
            return *made;
        }
    ledger.miss ("marker '" + name + "' at " + at (position) + " not made");
    return std::nullopt;
}

bool changeMarker (Core& core, const SectionMarker& marker, double position, double length, Ledger& ledger, const std::string& what)
{
    auto* e = core.edit();
    // Position and length must both show within 2 ms of what was asked; the name is passed along
    // unchanged. The what text describes the finished change and is quoted in the miss as well.
    if (e != nullptr && e->editSectionMarker (marker.id, marker.name, position, length))
        if (const auto* now = markerWithId (e->sectionMarkers.get(), marker.id);
            now != nullptr && std::abs (now->position - position) < 0.002 && std::abs (now->length - length) < 0.002)
        {
            ledger.did (what);
            return true;
        }
    ledger.miss ("marker '" + marker.name + "' not changed (" + what + ")");
    return false;
}

bool dropMarker (Core& core, const SectionMarker& marker, Ledger& ledger)
{
    auto* e = core.edit();
    // The removal counts only if the engine accepted it and the id is gone from the list. Without
    // a view model it is entered as missed.
    if (e != nullptr && e->removeSectionMarker (marker.id) && markerWithId (e->sectionMarkers.get(), marker.id) == nullptr)
    {
        ledger.did ("removed marker '" + marker.name + "'");
        return true;
    }
    ledger.miss ("marker '" + marker.name + "' not removed");
    return false;
}

} // namespace sections
} // namespace korimbale
