/*
 * Turns requests about the cursor, the loop, the tempo and the history into calls on the session's
 * edit view model, and answers with an ActionResult whose text and details can be shown or passed
 * on. Moments given as bars or seconds are first resolved to seconds, and an unusable one is
 * refused before anything changes. Cursor, loop and tempo changes are then read back, so the
 * answer names the value that is held and not just the one asked for. The actions are coroutines:
 * where one still needs the edit view model or the engine after a suspension, it fetches the
 * pointer again and checks it.
 */
#include "TransportActions.h"

#include "../../Models/TimelineParser.h"
#include "../../Utils/NumberText.h"

#include <cmath>
#include <cstdio>

namespace korimbale::actions::transport
{

std::string secondsText (double s)
{
    char buf[48];
    // Values that would round to zero are replaced by a plain 0.0 first, as printf would otherwise
    // print -0.04 as "-0.0". 12.46 becomes "12.5 s".
    std::snprintf (buf, sizeof (buf), "%.1f", std::abs (s) < 0.05 ? 0.0 : s);
    return std::string (buf) + " s";
}

std::string barBeatText (std::int64_t bar, std::int64_t beat) { return "bar " + std::to_string (bar) + " beat " + std::to_string (beat); }

namespace
{
// In seconds: a cursor this close to the time asked counts as unmoved, which also absorbs the
// rounding from passing the time on as a float.
constexpr double timeTolerance = 0.01;

/** A moment in seconds on the ruler, with its text, or why it cannot be used. */
struct Place
{
    // Look at refusal before using this: a negative or non-finite time leaves both set.
    std::optional<double> seconds;
    std::string label;
    std::optional<std::string> refusal;
};

// The caller passes the closing words of the refusal in unchanged, so that the cursor and the loop
// can share the check and still say what was left alone.
Place placeOf (const Moment& m, const ActionSession& session, const std::string& unchanged)
{
    Place out;
    if (m.byBars())
    {
        out.seconds = session.secondsAtBarBeat (*m.bar, (double) *m.beat);
        out.label = barBeatText (*m.bar, *m.beat);
        if (! out.seconds)
            out.refusal = "Refused: the session has no usable tempo to place bars at; " + unchanged;
    }
    else if (m.seconds)
    {
        out.seconds = *m.seconds;
        out.label = numberText (*m.seconds) + " seconds";
    }
    // Zero is accepted as the start of the session. A bar position that could not be placed has no
    // seconds, so it keeps its tempo refusal.
    if (out.seconds && ! out.refusal && (! std::isfinite (*out.seconds) || *out.seconds < 0.0))
        out.refusal = "Refused: " + out.label + " is not a time in the session; " + unchanged;
    return out;
}
} // namespace

//==============================================================================
// Cursor

Task<ActionResult> perform (SetCursor params, ActionRun& run)
{
    auto* e = run.session.edit();
    if (e == nullptr)
        co_return run.failed ("Edit view model not available");
    const auto place = placeOf (params.at, run.session, "the cursor did not move");
    if (place.refusal)
        co_return run.failed (*place.refusal);
    const auto time = *place.seconds;

    // The track is resolved in full before the cursor is touched, so a name that matches nothing
    // leaves the cursor where it was.
    std::optional<Track> track;
    std::optional<std::size_t> index;
    if (params.track)
    {
        const auto lookup = run.track (*params.track);
        if (! lookup.track)
            co_return run.failed (lookup.refusal, lookup.details);
        track = lookup.track;
        // The lookup yields a track, while setCursor wants its place in the current list, so the
        // engine id is matched against that list.
        index = positionOfEngineId (e->tracks.get(), track->engineTrackId);
        if (! index)
            co_return run.failed ("Track '" + params.track->text + "' not found");
    }
    e->setCursor ((float) time, index ? std::optional<std::string> (std::to_string (*index)) : std::nullopt,
                  index ? std::optional<std::int64_t> ((std::int64_t) *index) : std::nullopt, false);
    // Read back because the view model may place the cursor elsewhere than asked. With 3.3 asked
    // and 3.5 held, the difference of 0.2 exceeds the tolerance and the answer mentions the grid.
    const auto at = (double) e->cursorTime.get();
    const auto snapped = std::abs (at - time) > timeTolerance ? " (snapped to the grid from " + place.label + ")" : std::string();
    json::Json details { { "time", at }, { "requestedTime", time } };
    if (track)
    {
        details["trackName"] = track->name;
        // The index counts from zero, the number in the answer from one.
        details["trackNumber"] = (std::int64_t) *index + 1;
        co_return run.succeeded ("Set cursor at " + secondsText (at) + snapped + " on track " + numbered (*track, e->tracks.get()), details);
    }
    co_return run.succeeded ("Set cursor at " + secondsText (at) + (snapped.empty() ? " (" + place.label + ")" : snapped), details);
}

//==============================================================================
// Loop

namespace
{
/** The engine's loop ends, in seconds on the ruler's map. */
std::optional<std::pair<double, double>> engineLoop (ZorviEngineBindings& engine, const EditViewModel& e)
{
    // The engine answers with a JSON text holding loop_start and loop_end, each with bars and
    // beats. If the text, either end or either number is missing, there is no result at all, never
    // half a loop.
    const auto doc = engine.getLoopMarkerPositions();
    const auto parsed = doc ? json::parse (*doc) : std::nullopt;
    if (! parsed || ! parsed->is_object())
        return std::nullopt;
    const auto end = [&parsed, &e] (const char* key) -> std::optional<double> {
        const auto* at = TimelineParser::find (*parsed, key);
        const auto* bars = at != nullptr ? TimelineParser::find (*at, "bars") : nullptr;
        const auto* beats = at != nullptr ? TimelineParser::find (*at, "beats") : nullptr;
        if (bars == nullptr || ! bars->is_number() || beats == nullptr || ! beats->is_number())
            return std::nullopt;
        const auto map = e.timeMap();
        // Bars are cut to a whole number while beats keep their fraction; the view model's map
        // then gives seconds, the unit the requests are compared in.
        return map.secondsAt (map.beatAt ({ (std::int64_t) bars->get<double>(), beats->get<double>() }));
    };
    const auto s = end ("loop_start");
    const auto f = end ("loop_end");
    if (! s || ! f)
        return std::nullopt;
    return std::make_pair (*s, *f);
}

const char* const loopUnchanged = "the loop did not change";

/** The loop as the engine holds it after a change, checked against the ends asked for. */
ActionResult loopReadBack (ActionRun& run, std::optional<double> start, std::optional<double> end, const std::string& message)
{
    // On the turn the dispatch found the engine there, after the window's check.
    auto engine = run.session.bridge();
    auto* e = run.session.edit();
    const auto held = engineLoop (*engine, *e);
    if (! held)
        return run.failed ("The engine's loop could not be read back after: " + message);
    // The floor of 1 BPM prevents a division by zero. At 120 BPM a beat lasts 0.5 s: an end asked
    // at 3.3 and held at 3.0 passes, one held at 2.8 is a full beat off and fails.
    const auto beatSeconds = 60.0 / std::max (1.0, (double) e->bpm.get());
    // The engine keeps whole beats: an end within a beat of the time asked is the time asked.
    const auto near = [beatSeconds] (double a, double b) { return std::abs (a - b) < beatSeconds - 1.0e-6; };
    const auto now = secondsText (held->first) + " to " + secondsText (held->second);
    // An end passed as empty was not part of the request and is not compared.
    if ((start && ! near (held->first, *start)) || (end && ! near (held->second, *end)))
        return run.failed ("The engine did not take it: the loop is " + now);
    return run.succeeded (message + " (the loop is " + now + ")", { { "startTime", held->first }, { "endTime", held->second } });
}

/** The refusal of a loop action when the window is gone (the dispatch
    answered for the engine). */
std::optional<ActionResult> unavailable (const ActionRun& run)
{
    if (run.session.edit() == nullptr)
        return run.failed ("Edit view model not available");
    return std::nullopt;
}
} // namespace

Task<ActionResult> perform (SetLooping params, ActionRun& run)
{
    if (auto refusal = unavailable (run))
        co_return *refusal;
    auto* e = run.session.edit();
    auto engine = run.session.bridge();
    // Must be read before the change: a toggle is judged against it, and the answer uses it to
    // tell "already on" from "Enabled".
    const bool was = engine->isLoopingEnabled();
    if (params.mode == LoopSwitch::enable)
        e->enableLoop();
    else if (params.mode == LoopSwitch::disable)
        e->disableLoop();
    else
        e->toggleLooping();
    // Gives the change a turn to reach the engine before its state is read.
    co_await assistant::nextTurn (run.session.steps());
    // The engine may have gone while the change was taken.
    engine = run.session.bridge();
    if (engine == nullptr)
        co_return run.failed (refusals::noEngine);
    const bool now = engine->isLoopingEnabled();
    const bool wanted = params.mode == LoopSwitch::enable ? true : params.mode == LoopSwitch::disable ? false
                                                                                                      : ! was;
    if (now != wanted)
        co_return run.failed (std::string ("The engine did not take it: looping is ") + (now ? "on" : "off"));
    // A toggle that gets this far has changed the state, so the "already" wordings can only follow
    // an enable or a disable.
    co_return run.succeeded (now ? (was ? "Loop mode was already on" : "Enabled loop mode") : (! was ? "Loop mode was already off" : "Disabled loop mode"),
                             { { "loopEnabled", now } });
}

Task<ActionResult> perform (SetLoopEdge params, ActionRun& run)
{
    if (auto refusal = unavailable (run))
        co_return *refusal;
    auto* e = run.session.edit();
    auto engine = run.session.bridge();
    const auto place = placeOf (params.at, run.session, loopUnchanged);
    if (place.refusal)
        co_return run.failed (*place.refusal);
    std::optional<double> start, end;
    // The current ends are loaded first and the requested one then replaces its own, so the order
    // check sees the loop as it would become. With a loop of 4 to 8 s, a start at 9 is refused. If
    // the loop cannot be read, the other end stays empty and the check is skipped.
    if (const auto current = engineLoop (*engine, *e))
        std::tie (start, end) = *current;
    (params.start ? start : end) = place.seconds;
    if (start && end && ! (*end > *start))
        co_return run.failed ("Refused: the loop end must come after its start (" + secondsText (*start) + " to " + secondsText (*end) + "); "
                              + loopUnchanged);
    if (params.start)
        e->setLoopMarkerStartTime ((float) *place.seconds);
    else
        e->setLoopMarkerEndTime ((float) *place.seconds);
    // Just the edge that was moved is handed over for comparison.
    co_return loopReadBack (run, params.start ? place.seconds : std::nullopt, params.start ? std::nullopt : place.seconds,
                            std::string (params.start ? "Set loop start to " : "Set loop end to ") + place.label);
}

Task<ActionResult> perform (SetLoopRange params, ActionRun& run)
{
    if (auto refusal = unavailable (run))
        co_return *refusal;
    auto* e = run.session.edit();
    Place a, b;
    const auto& r = params.range;
    if (r.byBars())
    {
        // The seconds are left empty so that both ends are placed by bar and beat.
        a = placeOf (Moment { r.startBar, r.startBeat, {} }, run.session, loopUnchanged);
        b = placeOf (Moment { r.endBar, r.endBeat, {} }, run.session, loopUnchanged);
    }
    else
    {
        a.seconds = *r.startSeconds;
        b.seconds = *r.endSeconds;
        // No unit here, because the two labels are joined as "4 to 8 seconds".
        a.label = numberText (*a.seconds);
        b.label = numberText (*b.seconds) + " seconds";
        // A negative end needs no test of its own: the start is at least zero and the end must lie
        // after it.
        if (! std::isfinite (*a.seconds) || ! std::isfinite (*b.seconds) || *a.seconds < 0.0)
            a.refusal = "Refused: " + a.label + " to " + b.label + " is not a range in the session; " + loopUnchanged;
    }
    if (a.refusal || b.refusal)
        co_return run.failed (a.refusal ? *a.refusal : *b.refusal);
    // Equal ends are refused too, so an empty loop never reaches the view model.
    if (! (*b.seconds > *a.seconds))
        co_return run.failed ("Refused: the loop end must come after its start (" + a.label + " to " + b.label + "); " + loopUnchanged);
    e->setLoopRange ((float) *a.seconds, (float) *b.seconds);
    co_return loopReadBack (run, a.seconds, b.seconds, "Set loop range to " + a.label + " to " + b.label);
}

//==============================================================================
// Tempo

namespace
{
std::string bpmText (double bpm)
{
    // Rounding comes first, so 120.004 is shown as "120 BPM" and 97.5 as "97.5 BPM".
    const auto r = std::round (bpm * 100.0) / 100.0;
    if (r == std::trunc (r))
        return std::to_string ((long long) r) + " BPM";
    char buf[32];
    std::snprintf (buf, sizeof (buf), "%.2f", r);
    std::string s = buf;
    // Whole numbers have already returned, so a nonzero decimal stops the trimming before it
    // reaches the point.
    while (! s.empty() && s.back() == '0')
        s.pop_back();
    return s + " BPM";
}

/** The engine's own tempo curve, read again, at the playhead. */
double tempoAtPlayhead (EditViewModel& e)
{
    // Without the refresh, a tempo changed just before could be answered from the earlier curve.
    e.refreshMusicalTime();
    return e.musicalTime->bpmAt ((double) e.currentTimeSubject.get());
}
} // namespace

Task<ActionResult> perform (TempoQuery params, ActionRun& run)
{
    auto engine = run.session.bridge();
    auto* e = run.session.edit();
    // The tempo is the window's to set: without it there is no engine to ask.
    if (e == nullptr)
        co_return run.failed (refusals::noEngine);
    // A plain question ends here, without changing the tempo or waiting a turn.
    if (! params.reset)
    {
        const auto tempo = tempoAtPlayhead (*e);
        co_return run.succeeded ("Current tempo is " + bpmText (tempo), { { "tempo", tempo } });
    }
    engine->setBpmOriginal();
    if (auto* m = run.session.manager())
        m->refreshTimeline();
    co_await assistant::nextTurn (run.session.steps());
    co_await assistant::nextTurn (run.session.steps());
    // The window can close during the two turns, so the earlier pointer must not be used again.
    e = run.session.edit();
    if (e == nullptr)
        co_return run.failed ("Not finished: the session window closed");
    // A reset names no target tempo, so there is nothing to compare: the answer and the analytics
    // event carry what was read back.
    const auto held = tempoAtPlayhead (*e);
    json::OrderedJson properties;
    properties["default_tempo"] = held;
    run.session.analytics().track ("tempo_reset", properties);
    co_return run.succeeded ("Reset tempo to " + bpmText (held), { { "tempo", held } });
}

Task<ActionResult> perform (SetTempo params, ActionRun& run)
{
    auto* e = run.session.edit();
    if (e == nullptr)
        co_return run.failed (refusals::noEngine);
    // A tempo out of range is limited, not refused: 250 becomes 200 and the answer says so.
    const auto tempo = std::clamp (params.bpm, 60.0, 200.0);
    // Once, as the tempo field sends it: the view model tells the engine.
    e->setBpm ((float) tempo);
    co_await assistant::nextTurn (run.session.steps());
    co_await assistant::nextTurn (run.session.steps());
    e = run.session.edit();
    if (e == nullptr)
        co_return run.failed ("Not finished: the session window closed");
    const auto held = tempoAtPlayhead (*e);
    // Compared with the limited tempo, not the one asked for, with room for the rounding to float.
    if (std::abs (held - tempo) > 0.01)
        co_return run.failed ("The engine did not take it: the tempo at the playhead is " + bpmText (held));
    // Exact comparison works because clamp returns a value within the range unchanged.
    const auto note = params.bpm != tempo ? " (limited from " + numberText (params.bpm) + "; tempos go from 60 to 200)" : std::string();
    co_return run.succeeded ("Set tempo to " + bpmText (held) + note, { { "tempo", held }, { "requestedTempo", params.bpm } });
}

//==============================================================================
// History

Task<ActionResult> perform (StepHistory params, ActionRun& run)
{
    const std::string op (params.redo ? words::redo : words::undo);
    auto* e = run.session.edit();
    if (e == nullptr)
        co_return run.failed (std::string (refusals::noEngine) + " for " + op);
    // Every request is one step of the engine's history, so one step back is
    // exactly the last request, or the person's own edit when that came later.
    const bool stepped = params.redo ? e->redo() : e->undo();
    // An empty history ends here, before the wait for a timeline update that would have no cause.
    if (! stepped)
        co_return run.failed (params.redo ? "Nothing to redo" : "Nothing to undo");
    // The answer is held until this wait is over, so a follow-up request is less likely to meet
    // the timeline from before the step.
    co_await run.session.waitForEditViewModelTimelineUpdate (1.0, op);
    if (params.redo)
        co_return run.succeeded ("Redid the last undone operation", { { "operation", op } });
    co_return run.succeeded ("Undid the last operation", { { "operation", op }, { "undoCount", 1 }, { "wasRangeOperation", false } });
}

} // namespace korimbale::actions::transport
