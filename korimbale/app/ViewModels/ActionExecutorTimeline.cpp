// Cursor, loop range, tempo, section markers and undo: through the edit view
// model, with bars and beats on the ruler's own map, read back from the engine.
#include "ActionExecutorCore.h"

#include "../Utils/NumberText.h"
#include "../Models/TimelineParser.h"

#include <cmath>
#include <cstdio>

namespace korimbale
{

using namespace executor;

namespace
{
// One decimal. Values within 0.05 of zero are printed as 0.0, since -0.04 would otherwise come out
// as "-0.0".
std::string secondsText (double s)
{
    char buf[48];
    std::snprintf (buf, sizeof (buf), "%.1f", std::abs (s) < 0.05 ? 0.0 : s);
    return std::string (buf) + " s";
}

std::string barBeatText (std::int64_t bar, std::int64_t beat) { return "bar " + std::to_string (bar) + " beat " + std::to_string (beat); }

// In seconds. It absorbs the loss when a double goes through the view model as a float, so that
// only a real move counts as snapping or as a marker in the wrong place.
constexpr double timeTolerance = 0.01;

/** A position named by bar and beat (1-based) or by seconds. */
struct Position
{
    // Neither seconds nor refusal means the parameters were not given. Both can be set, when a
    // time was given but lies outside the session, so callers look at refusal first.
    std::optional<double> seconds;
    std::string label;
    std::optional<std::string> refusal;
};
} // namespace

//==============================================================================
// Cursor

assistant::AssistantTask<ActionResult> ActionExecutor::Core::executeTimelineOperation (AIAction action, const Context& context)
{
    log ("Executing timeline operation: " + parametersForLog (action.parameters));
    const auto op = text (action.parameters, "operation");
    if (! op)
        co_return failed (action, "Missing operation parameter");
    if (*op != "set_cursor")
        co_return failed (action, "Unknown timeline operation: " + *op);
    auto* e = edit.get();
    if (e == nullptr)
        co_return failed (action, "Edit view model not available");

    const auto& p = action.parameters;
    std::optional<double> time;
    std::string label;
    // Bar and beat count only as a pair and then win over a time; a bar without its beat falls
    // through to timeValue.
    if (const auto bar = integral (p, "barValue"), beat = integral (p, "beatValue"); bar && beat)
    {
        // Gives nothing when no tempo can place the bar. That is refused here, before anything has
        // been moved.
        time = secondsAtBarBeat (*bar, (double) *beat);
        if (! time)
            co_return failed (action, "Refused: the session has no usable tempo to place bars at; the cursor did not move");
        label = barBeatText (*bar, *beat);
    }
    else if (const auto t = real (p, "timeValue"))
    {
        time = *t;
        label = numberText (*t) + " seconds";
    }
    else
        co_return failed (action, "Missing time value or bar/beat values");
    // Checked for both ways of naming the place, because a bar or beat below 1 can also land
    // before the start.
    if (! std::isfinite (*time) || *time < 0.0)
        co_return failed (action, "Refused: " + label + " is not a time in the session; the cursor did not move");

    std::optional<Track> track;
    std::optional<std::size_t> index;
    if (const auto id = text (p, "trackIdentifier"))
    {
        // The track is resolved before the cursor is moved, so an unknown one leaves the cursor
        // where it was.
        track = ActionExecutor::findTrack (*id, liveTracks (context), liveClips (context));
        if (! track)
            co_return failed (action, "Track '" + *id + "' not found");
        // findTrack returns a copy of the track, not its place. The place is looked up by engine
        // id in the view model's own list, which is the list the cursor call refers to.
        index = positionOfEngineId (e->tracks.get(), track->engineTrackId);
        if (! index)
            co_return failed (action, "Track '" + *id + "' not found");
    }
    e->setCursor ((float) *time, index ? std::optional<std::string> (std::to_string (*index)) : std::nullopt,
                  index ? std::optional<std::int64_t> ((std::int64_t) *index) : std::nullopt, false);
    // Read back because the view model may snap the cursor. A request for 3.2 that ends at 3.0
    // differs by more than the tolerance, so the answer gives 3.0 and mentions the place asked
    // for.
    const auto at = (double) e->cursorTime.get();
    const auto snapped = std::abs (at - *time) > timeTolerance ? " (snapped to the grid from " + label + ")" : std::string();
    json::Json details { { "time", at }, { "requestedTime", *time } };
    if (track)
    {
        details["trackName"] = track->name;
        // The index has a value whenever track has one, since a missing index returned above.
        // Adding 1 turns it into the position people count in.
        details["trackNumber"] = (std::int64_t) *index + 1;
        co_return succeeded (action, "Set cursor at " + secondsText (at) + snapped + " on track " + numbered (*track, e->tracks.get()), details);
    }
    // The asked place is shown once: inside the snapping note when there is one, otherwise in
    // brackets after the time.
    co_return succeeded (action, "Set cursor at " + secondsText (at) + (snapped.empty() ? " (" + label + ")" : snapped), details);
}

//==============================================================================
// Loop

namespace
{
/** The engine's loop ends, in seconds on the ruler's map. */
std::optional<std::pair<double, double>> engineLoop (ZorviEngineBindings& engine, const EditViewModel& e)
{
    // Read from the engine, not the view model, so callers can compare what was asked with what is
    // really held.
    const auto doc = engine.getLoopMarkerPositions();
    const auto parsed = doc ? json::parse (*doc) : std::nullopt;
    if (! parsed || ! parsed->is_object())
        return std::nullopt;
    const auto end = [&parsed, &e] (const char* key) -> std::optional<double> {
        const auto* at = TimelineParser::find (*parsed, key);
        const auto* bars = at != nullptr ? TimelineParser::find (*at, "bars") : nullptr;
        const auto* beats = at != nullptr ? TimelineParser::find (*at, "beats") : nullptr;
        // Both numbers are needed; half a position would give a wrong time, so it counts as
        // unreadable.
        if (bars == nullptr || ! bars->is_number() || beats == nullptr || ! beats->is_number())
            return std::nullopt;
        // The engine's bars and beats go into the map unchanged. The map counts bars from 0, as
        // the listing of markers shows by adding 1 for display.
        const auto map = e.timeMap();
        return map.secondsAt (map.beatAt ({ (std::int64_t) bars->get<double>(), beats->get<double>() }));
    };
    const auto s = end ("loop_start");
    const auto f = end ("loop_end");
    // A loop with one readable end is treated as no loop at all.
    if (! s || ! f)
        return std::nullopt;
    return std::make_pair (*s, *f);
}
} // namespace

assistant::AssistantTask<ActionResult> ActionExecutor::Core::executeLoopOperation (AIAction action, const Context&)
{
    log ("Executing loop operation: " + parametersForLog (action.parameters));
    const auto op = text (action.parameters, "operation");
    if (! op)
        co_return failed (action, "Missing operation parameter");
    auto* e = edit.get();
    if (e == nullptr)
        co_return failed (action, "Edit view model not available");
    auto engine = bridge();
    if (engine == nullptr)
        co_return failed (action, "Engine not available");
    // Loop operations are accepted in any letter case, while the last message repeats the word as
    // it was sent.
    const auto name = lower (*op);
    const auto& p = action.parameters;

    if (name == "enable_loop" || name == "disable_loop" || name == "toggle_loop")
    {
        // Must be read before the change: a toggle is judged against the opposite of it, and it
        // tells "already on" from "Enabled".
        const bool was = engine->isLoopingEnabled();
        if (name == "enable_loop")
            e->enableLoop();
        else if (name == "disable_loop")
            e->disableLoop();
        else
            e->toggleLooping();
        // Gives the change one turn to reach the engine. The engine can go away during the wait,
        // so it is fetched and tested again.
        co_await assistant::nextTurn (steps);
        engine = bridge();
        if (engine == nullptr)
            co_return failed (action, "Engine not available");
        const bool now = engine->isLoopingEnabled();
        // A toggle succeeds when the state has flipped. Enabling succeeds when looping is on
        // afterwards, even if it was on before.
        const bool wanted = name == "enable_loop" ? true : name == "disable_loop" ? false
                                                                                  : ! was;
        if (now != wanted)
            co_return failed (action, std::string ("The engine did not take it: looping is ") + (now ? "on" : "off"));
        // The "already" wordings can only come from enable or disable, because a toggle that got
        // this far has changed the state.
        co_return succeeded (action, now ? (was ? "Loop mode was already on" : "Enabled loop mode") : (! was ? "Loop mode was already off" : "Disabled loop mode"),
                             { { "loopEnabled", now } });
    }

    // Reads one end from the three given keys: bar and beat together first, seconds otherwise. An
    // empty Position means neither was given, which the caller reports as missing.
    const auto pointOf = [this, &p] (const char* barKey, const char* beatKey, const char* timeKey) -> Position {
        Position out;
        const auto bar = integral (p, barKey);
        const auto beat = integral (p, beatKey);
        if (bar && beat)
        {
            out.seconds = secondsAtBarBeat (*bar, (double) *beat);
            out.label = barBeatText (*bar, *beat);
            if (! out.seconds)
                out.refusal = "Refused: the session has no usable tempo to place bars at; the loop did not change";
        }
        else if (const auto t = real (p, timeKey))
        {
            out.seconds = *t;
            out.label = numberText (*t) + " seconds";
        }
        // A refusal set for the missing tempo is kept; this test covers places that could be
        // worked out but lie before the start or are not finite.
        if (out.seconds && ! out.refusal && (! std::isfinite (*out.seconds) || *out.seconds < 0.0))
            out.refusal = "Refused: " + out.label + " is not a time in the session; the loop did not change";
        return out;
    };

    std::optional<double> start, end;
    std::string label;
    if (name == "set_loop_start" || name == "set_loop_end")
    {
        const auto at = pointOf ("barValue", "beatValue", "timeValue");
        if (at.refusal)
            co_return failed (action, *at.refusal);
        if (! at.seconds)
            co_return failed (action, "Missing time value or bar/beat values");
        // Read before the change so the end that is not being set can take part in the order
        // check. If it cannot be read, only the new end is known and that check is skipped.
        const auto current = engineLoop (*engine, *e);
        (name == "set_loop_start" ? start : end) = at.seconds;
        label = at.label;
        if (current)
        {
            if (! start)
                start = current->first;
            if (! end)
                end = current->second;
        }
        // Equal ends are refused as well. With a loop from 4 to 6 s, a new start at 8 s is turned
        // away as "8.0 s to 6.0 s" before the view model is called.
        if (start && end && ! (*end > *start))
            co_return failed (action, "Refused: the loop end must come after its start (" + secondsText (*start) + " to " + secondsText (*end)
                                          + "); the loop did not change");
        if (name == "set_loop_start")
            e->setLoopMarkerStartTime ((float) *at.seconds);
        else
            e->setLoopMarkerEndTime ((float) *at.seconds);
    }
    else if (name == "set_loop_range")
    {
        Position a = pointOf ("startBarValue", "startBeatValue", "startTimeValue");
        Position b = pointOf ("endBarValue", "endBeatValue", "endTimeValue");
        // Bars are used only when all four numbers are there. A start in bars with an end in
        // seconds is not combined.
        const bool bars = integral (p, "startBarValue") && integral (p, "startBeatValue") && integral (p, "endBarValue") && integral (p, "endBeatValue");
        if (! bars)
        {
            // Clears whatever the bar reading left, including a refusal, so that only the two
            // times decide. If one of them is missing, both ends stay empty and the request is
            // reported as incomplete.
            a = Position {};
            b = Position {};
            if (const auto s = real (p, "startTimeValue"), f = real (p, "endTimeValue"); s && f)
            {
                a.seconds = *s;
                b.seconds = *f;
                // No unit on the first label, because the two are joined: "4 to 8 seconds".
                a.label = numberText (*s);
                b.label = numberText (*f) + " seconds";
                // Only the start is tested for being negative. The end must come after the start,
                // which is checked below, so it cannot be negative either.
                if (! std::isfinite (*s) || ! std::isfinite (*f) || *s < 0.0)
                    a.refusal = "Refused: " + a.label + " to " + b.label + " is not a range in the session; the loop did not change";
            }
        }
        if (a.refusal || b.refusal)
            co_return failed (action, a.refusal ? *a.refusal : *b.refusal);
        if (! a.seconds || ! b.seconds)
            co_return failed (action, "Missing time values or bar/beat values");
        // Written as a negated "greater than" so that equal ends are refused along with reversed
        // ones.
        if (! (*b.seconds > *a.seconds))
            co_return failed (action, "Refused: the loop end must come after its start (" + a.label + " to " + b.label + "); the loop did not change");
        start = a.seconds;
        end = b.seconds;
        label = a.label + " to " + b.label;
        e->setLoopRange ((float) *start, (float) *end);
    }
    else
        co_return failed (action, "Unknown loop operation: " + *op);

    // Shared by the start, end and range operations: what the engine holds now decides the answer.
    // No co_await lies on this path, so the engine fetched at the top is still the one in use.
    const auto held = engineLoop (*engine, *e);
    if (! held)
        co_return failed (action, "The engine's loop could not be read back after setting it to " + label);
    // The floor of 1 keeps a tempo of 0 from dividing by zero. At 120 BPM a beat is 0.5 s, so an
    // end asked at 4.0 s passes when the engine holds 4.4 s but not when it holds 4.5 s.
    const auto beatSeconds = 60.0 / std::max (1.0, (double) e->bpm.get());
    // The engine keeps whole beats: an end within a beat of the time asked is the time asked.
    const auto near = [beatSeconds] (double a, double b) { return std::abs (a - b) < beatSeconds - 1.0e-6; };
    // For a single end, the other value was filled in from the old loop merely for the order
    // check. The test of the name keeps it from being judged as if it had been asked for.
    const bool startOk = ! start || name == "set_loop_end" || near (held->first, *start);
    const bool endOk = ! end || name == "set_loop_start" || near (held->second, *end);
    const auto now = secondsText (held->first) + " to " + secondsText (held->second);
    if (! startOk || ! endOk)
        co_return failed (action, "The engine did not take it: the loop is " + now);
    json::Json details { { "startTime", held->first }, { "endTime", held->second } };
    // Each answer gives both the place as asked and the loop as held, since whole beats can make
    // them differ.
    if (name == "set_loop_start")
        co_return succeeded (action, "Set loop start to " + label + " (the loop is " + now + ")", details);
    if (name == "set_loop_end")
        co_return succeeded (action, "Set loop end to " + label + " (the loop is " + now + ")", details);
    co_return succeeded (action, "Set loop range to " + label + " (" + now + ")", details);
}

//==============================================================================
// Tempo

namespace
{
std::string bpmText (double bpm)
{
    const auto r = std::round (bpm * 100.0) / 100.0;
    if (r == std::trunc (r))
        return std::to_string ((long long) r) + " BPM";
    char buf[32];
    std::snprintf (buf, sizeof (buf), "%.2f", r);
    std::string s = buf;
    // Whole numbers have returned already, so a digit other than 0 follows the point and the loop
    // stops before reaching it.
    while (! s.empty() && s.back() == '0')
        s.pop_back();
    return s + " BPM";
}
} // namespace

assistant::AssistantTask<ActionResult> ActionExecutor::Core::executeTempoOperation (AIAction action, const Context&)
{
    log ("Executing tempo operation: " + parametersForLog (action.parameters));
    const auto op = text (action.parameters, "operation");
    if (! op)
        co_return failed (action, "Missing operation parameter");
    // Checked before the engine is fetched, and in exactly this spelling. The code below relies on
    // it: whatever is neither get_tempo nor set_tempo is handled as the reset.
    if (*op != "set_tempo" && *op != "get_tempo" && *op != "reset_tempo")
        co_return failed (action, "Unknown tempo operation: " + *op);
    auto engine = bridge();
    auto* e = edit.get();
    if (engine == nullptr || e == nullptr)
        co_return failed (action, "Engine not available");

    if (*op == "get_tempo")
    {
        // The tempo can vary along the timeline, so the curve is refreshed and then read at the
        // playhead.
        e->refreshMusicalTime();
        const auto tempo = e->musicalTime->bpmAt ((double) e->currentTimeSubject.get());
        co_return succeeded (action, "Current tempo is " + bpmText (tempo), { { "tempo", tempo } });
    }

    std::optional<double> asked;
    if (*op == "set_tempo")
    {
        asked = real (action.parameters, "tempoValue");
        if (! asked)
            co_return failed (action, "Missing tempo value");
        // Has to come before the clamp, which would turn infinity into 200 and report it as a mere
        // limit.
        if (! std::isfinite (*asked))
            co_return failed (action, "Refused: the tempo is not a finite number; the tempo did not change");
        const auto tempo = std::clamp (*asked, 60.0, 200.0);
        // Once, as the tempo field sends it: the view model tells the engine.
        e->setBpm ((float) tempo);
        // Holds the limited value from here on, because that is what the engine is expected to
        // show: asked for 250, it is compared with 200.
        asked = tempo;
    }
    else
    {
        // The reset goes to the engine directly, not through setBpm, so the timeline is refreshed
        // explicitly. asked stays empty, and the reset branch below must return before it would be
        // read.
        engine->setBpmOriginal();
        if (auto* m = manager.get())
            m->refreshTimeline();
    }
    // The new tempo is given two turns to arrive before it is read. The window can close in that
    // time, so the view model is fetched again and the old pointer is not used.
    co_await assistant::nextTurn (steps);
    co_await assistant::nextTurn (steps);
    e = edit.get();
    if (e == nullptr)
        co_return failed (action, "Not finished: the session window closed");
    // The engine's own tempo curve, read again, at the playhead.
    e->refreshMusicalTime();
    const auto held = e->musicalTime->bpmAt ((double) e->currentTimeSubject.get());
    if (*op == "reset_tempo")
    {
        json::OrderedJson properties;
        properties["default_tempo"] = held;
        analytics.track ("tempo_reset", properties);
        co_return succeeded (action, "Reset tempo to " + bpmText (held), { { "tempo", held } });
    }
    // A small margin, because the tempo went through a float on its way in.
    if (std::abs (held - *asked) > 0.01)
        co_return failed (action, "The engine did not take it: the tempo at the playhead is " + bpmText (held));
    // The value is certain to be there: the set_tempo branch has already returned if it was
    // missing, and the parameters have not changed since.
    const auto requested = *real (action.parameters, "tempoValue");
    // Says when the limit was applied: a request for 250 is answered with 200 BPM and the note
    // that it was limited.
    const auto note = requested != *asked ? " (limited from " + numberText (requested) + "; tempos go from 60 to 200)" : std::string();
    co_return succeeded (action, "Set tempo to " + bpmText (held) + note, { { "tempo", held }, { "requestedTempo", requested } });
}

//==============================================================================
// Section markers

namespace
{
// Only a space begins a new word, and the other letters are made small: "pre-chorus TWO" becomes
// "Pre-chorus Two". The casts to unsigned char matter, since toupper and tolower are undefined for
// negative values, which bytes outside ASCII can be.
std::string capitalisedWords (const std::string& s)
{
    std::string out;
    bool start = true;
    for (char c : s)
    {
        if (c == ' ')
        {
            start = true;
            out += c;
            continue;
        }
        out += start ? (char) std::toupper ((unsigned char) c) : (char) std::tolower ((unsigned char) c);
        start = false;
    }
    return out;
}

// Takes off spaces and tabs, not line breaks. A text of blanks returns early; after that a last
// character to keep is certain to exist.
std::string trimBlanks (const std::string& s)
{
    const auto a = s.find_first_not_of (" \t");
    if (a == std::string::npos)
        return {};
    return s.substr (a, s.find_last_not_of (" \t") - a + 1);
}

// One part of an arrangement. The parser in create_arrangement lets in only counts of at least 1.
struct Section
{
    std::string name;
    std::int64_t bars;
};

// The pointer leads into the vector passed in and holds only while that list is unchanged; copy
// what is needed before an edit. When there is a value, it is not null.
std::optional<const SectionMarker*> markerWithId (const std::vector<SectionMarker>& markers, const std::string& id)
{
    for (const auto& m : markers)
        if (m.id == id)
            return &m;
    return std::nullopt;
}
} // namespace

assistant::AssistantTask<ActionResult> ActionExecutor::Core::executeMarkerOperation (AIAction action, const Context&)
{
    log ("Executing marker operation: " + parametersForLog (action.parameters));
    const auto op = text (action.parameters, "operation");
    if (! op)
        co_return failed (action, "Missing operation parameter");
    auto* e = edit.get();
    if (e == nullptr)
        co_return failed (action, "Edit view model not available");
    const auto name = lower (*op);
    const auto& p = action.parameters;
    // The first key that is present decides, even when its value is not a whole number; later keys
    // are then not tried. An empty result can therefore mean absent or unusable, which is why some
    // callers ask present as well.
    const auto firstInteger = [&p] (std::initializer_list<const char*> keys) -> std::optional<std::int64_t> {
        for (const char* k : keys)
            if (present (p, k))
                return integral (p, k);
        return std::nullopt;
    };
    const auto firstReal = [&p] (std::initializer_list<const char*> keys) -> std::optional<double> {
        for (const char* k : keys)
            if (present (p, k))
                return real (p, k);
        return std::nullopt;
    };
    // The length of `count` bars from a start, on the ruler's map.
    const auto barsLength = [this] (double startSeconds, std::int64_t count) -> std::optional<double> {
        auto* vm = edit.get();
        if (vm == nullptr)
            return std::nullopt;
        const auto map = vm->timeMap();
        // Moves on by whole bars while keeping the beat within the bar, then turns the end back
        // into seconds. At a steady 120 BPM in 4/4, 8 bars from 0 are 32 beats, or 16 s; with
        // tempo changes the same count gives another length.
        const auto startBeat = map.beatsAt (startSeconds);
        const auto at = map.barBeatAt (startBeat);
        const auto endSeconds = map.secondsAt (map.beatAt ({ at.bar + count, at.beat }));
        if (! std::isfinite (endSeconds))
            return std::nullopt;
        return endSeconds - startSeconds;
    };

    if (name == "add_marker" || name == "edit_marker")
    {
        const bool adding = name == "add_marker";
        const SectionMarker* existing = nullptr;
        if (! adding)
        {
            const auto& markers = e->sectionMarkers.get();
            // A given id is decisive: if it is unknown, the name is not tried instead. By name,
            // the first marker that matches in any letter case is taken.
            if (const auto id = text (p, "clipId"))
            {
                if (auto m = markerWithId (markers, *id))
                    existing = *m;
            }
            else if (const auto wanted = text (p, "markerName"))
                for (const auto& m : markers)
                    if (lower (m.name) == lower (*wanted))
                    {
                        existing = &m;
                        break;
                    }
            if (existing == nullptr)
                co_return failed (action, "Marker not found");
        }
        // When editing, markerName is what the marker is looked up by and newName is what it will
        // be called; without newName it keeps its name.
        const auto markerName = adding ? text (p, "markerName").value_or (text (p, "name").value_or ("Section"))
                                       : text (p, "newName").value_or (existing->name);
        std::optional<double> position, length;
        std::string where;
        // Also entered when a bar was sent that is no whole number, so that it is refused instead
        // of quietly falling back to another position.
        if (const auto bar = firstInteger ({ "barValue", "bar" }); bar || present (p, "barValue") || present (p, "bar"))
        {
            if (! bar)
                co_return failed (action, "Refused: the bar must be a whole number; no marker changed");
            // A bar without a beat means its first beat.
            const auto beat = firstInteger ({ "beatValue", "beat" }).value_or (1);
            position = secondsAtBarBeat (*bar, (double) beat);
            if (! position)
                co_return failed (action, "Refused: the session has no usable tempo to place bars at; no marker changed");
            where = barBeatText (*bar, beat) + ", ";
        }
        else if (const auto at = firstReal ({ "positionValue", "position" }))
            position = *at;
        else
            position = adding ? 0.0 : existing->position;
        // Tested after all the branches, so a bar, a time in seconds and the stored position pass
        // through the same check.
        if (! std::isfinite (*position) || *position < 0.0)
            co_return failed (action, "Refused: the marker's position is not a time in the session; no marker changed");
        // A count of bars goes before a length in seconds. It is measured from the position, which
        // therefore has to be settled first.
        if (const auto count = firstInteger ({ "lengthBars", "length_bars", "bars" }); count || present (p, "lengthBars"))
        {
            if (! count || *count < 1)
                co_return failed (action, "Refused: a marker is at least 1 bar long; no marker changed");
            length = barsLength (*position, *count);
        }
        else if (const auto l = firstReal ({ "lengthValue" }))
            length = *l;
        else
            length = adding ? 8.0 : existing->length;
        // Also catches a count of bars whose end the map could not turn into a time, which leaves
        // length empty.
        if (! length || ! std::isfinite (*length) || *length <= 0.0)
            co_return failed (action, "Refused: the marker's length must be above 0; no marker changed");

        if (adding)
        {
            const auto id = e->addSectionMarker (markerName, *position, *length);
            if (! id || id->empty())
                co_return failed (action, "Failed to add section marker: the engine made no marker");
            // An id alone is not taken as success; the marker must also show up in the list. The
            // answer uses the name, position and length found there, not the ones sent.
            const auto made = markerWithId (e->sectionMarkers.get(), *id);
            if (! made)
                co_return failed (action, "Failed to add section marker: the engine's marker list does not show it");
            co_return succeeded (action,
                                 "Added section marker '" + (*made)->name + "' at " + where + secondsText ((*made)->position) + ", " + secondsText ((*made)->length)
                                     + " long (id " + *id + ")",
                                 { { "clipId", *id }, { "position", (*made)->position }, { "length", (*made)->length } });
        }
        // Copied before the edit, because existing points into the marker list and the edit may
        // replace what is there.
        const auto id = existing->id;
        if (! e->editSectionMarker (id, markerName, *position, *length))
            co_return failed (action, "Failed to edit marker: the engine refused; the marker is unchanged");
        const auto now = markerWithId (e->sectionMarkers.get(), id);
        // The marker is looked up afresh, and the change counts only when the list shows the new
        // name at the new position.
        if (! now || (*now)->name != markerName || std::abs ((*now)->position - *position) > timeTolerance)
            co_return failed (action, "Failed to edit marker: the engine's marker list does not show the change");
        co_return succeeded (action, "Updated marker to '" + (*now)->name + "' at " + secondsText ((*now)->position), { { "clipId", id } });
    }

    if (name == "remove_marker" || name == "remove_marker_by_name")
    {
        std::string id;
        std::string label;
        if (name == "remove_marker")
        {
            const auto clip = text (p, "clipId");
            if (! clip)
                co_return failed (action, "Missing clipId parameter");
            id = *clip;
            label = "section marker";
        }
        else
        {
            const auto wanted = text (p, "markerName").value_or ("");
            // The first marker with that name goes, in any letter case; others of the same name
            // stay.
            for (const auto& m : e->sectionMarkers.get())
                if (lower (m.name) == lower (wanted))
                {
                    id = m.id;
                    break;
                }
            if (id.empty())
                co_return failed (action, "No marker named '" + wanted + "' found");
            label = "'" + wanted + "' marker";
        }
        // Success needs both: the engine accepted the removal and the id is gone from the list.
        // The removal runs first, so the lookup sees the state after it.
        if (! e->removeSectionMarker (id) || markerWithId (e->sectionMarkers.get(), id))
            co_return failed (action, "Failed to remove marker: the engine still holds it");
        co_return succeeded (action, "Removed " + label, { { "clipId", id } });
    }

    if (name == "list_markers")
    {
        // Brings the list up to date with the engine before it is read out.
        e->refreshSectionMarkers();
        const auto& markers = e->sectionMarkers.get();
        if (markers.empty())
            co_return succeeded (action, "No section markers defined");
        std::string out = "Section markers:";
        const auto map = e->timeMap();
        for (const auto& m : markers)
        {
            const auto at = map.barBeatAt (map.beatsAt (m.position));
            // The length in bars is the difference between the bar the end falls in and the
            // starting bar. At 120 BPM in 4/4, a marker from 0 to 16 s runs from bar 0 to bar 8
            // and is listed as "bar 1 (0.0s, 8 bars)".
            const auto endBar = map.barBeatAt (map.beatsAt (m.position + m.length)).bar;
            char buf[64];
            std::snprintf (buf, sizeof (buf), "%.1f", m.position);
            out += "\n- " + m.name + ": bar " + std::to_string (at.bar + 1) + " (" + buf + "s, " + std::to_string (endBar - at.bar) + " bars)";
        }
        co_return succeeded (action, out);
    }

    if (name == "create_arrangement")
    {
        // Both input forms end up as one text such as "Intro:4,Verse:8", so a list of sections
        // goes through the same parsing and checks as a written structure.
        std::string structure;
        if (const auto s = text (p, "structure"))
            structure = *s;
        else if (present (p, "sections") && p["sections"].is_array())
        {
            for (const auto& entry : p["sections"])
                if (const auto n = text (entry, "name"))
                {
                    // A section without a usable count gets 4 bars; an entry without a name is
                    // left out.
                    const auto bars = integral (entry, "bars").value_or (4);
                    structure += (structure.empty() ? "" : ",") + *n + ":" + std::to_string (bars);
                }
        }
        else
            co_return failed (action, "Missing structure parameter");

        std::vector<Section> sections;
        std::size_t from = 0;
        // The last part sets from to one past the size, which ends the loop. For "A:4,B:8", 7
        // characters long, from goes 0, 4, 8. An empty structure makes one pass with an empty
        // part, which is skipped.
        while (from <= structure.size())
        {
            const auto comma = structure.find (',', from);
            const auto part = trimBlanks (structure.substr (from, comma == std::string::npos ? std::string::npos : comma - from));
            from = comma == std::string::npos ? structure.size() + 1 : comma + 1;
            const auto colon = part.find (':');
            // A part needs exactly one colon; others are skipped without failing the whole
            // arrangement, and so are parts whose count is not a number.
            if (colon == std::string::npos || part.find (':', colon + 1) != std::string::npos)
                continue;
            const auto count = parseInteger (trimBlanks (part.substr (colon + 1)));
            if (! count)
                continue;
            // A section is at least one bar: a count below that would lay the
            // markers after it over the ones before.
            if (*count < 1)
                co_return failed (action, "Refused: the section '" + trimBlanks (part.substr (0, colon)) + "' has " + std::to_string (*count)
                                              + " bars; each section needs at least 1. No marker was made");
            // All parts are read before a marker is made, so a refused count leaves the session as
            // it was. " verse: 8" is stored as "Verse" with 8 bars.
            sections.push_back ({ capitalisedWords (trimBlanks (part.substr (0, colon))), *count });
        }
        if (sections.empty())
            co_return failed (action, "Created arrangement with 0 sections: the structure names no section as Name:bars");
        std::vector<std::string> made, missing;
        // Sections are laid end to end from 0. At 120 BPM in 4/4, "Intro:4,Verse:8" gives 0 to 8 s
        // and 8 to 24 s.
        double start = 0.0;
        for (const auto& s : sections)
        {
            e = edit.get();
            if (e == nullptr)
                break;
            const auto length = barsLength (start, s.bars);
            const auto id = length ? e->addSectionMarker (s.name, start, *length) : std::nullopt;
            // A section counts as made only when its id is also found in the marker list.
            if (id && ! id->empty() && markerWithId (e->sectionMarkers.get(), *id))
                made.push_back (s.name + " (" + *id + ")");
            else
                missing.push_back (s.name);
            // Moves on even when the marker was not made, so the sections after it keep their
            // planned places and a gap is left.
            start += length.value_or (0.0);
        }
        std::string names;
        for (const auto& m : made)
            names += (names.empty() ? "" : ", ") + m;
        if (missing.empty())
            co_return succeeded (action, "Created arrangement with " + std::to_string (made.size()) + " sections: " + names,
                                 { { "sectionCount", (std::int64_t) made.size() } });
        std::string left;
        for (const auto& m : missing)
            left += (left.empty() ? "" : ", ") + m;
        // A partial arrangement is reported as failed, but the markers already made stay. Their
        // names and ids are in the message, so they can be edited or removed.
        co_return failed (action, "Created " + std::to_string (made.size()) + " of " + std::to_string (sections.size()) + " section markers" + (names.empty() ? std::string() : " (" + names + ")") + "; the engine made none for " + left,
                          { { "sectionCount", (std::int64_t) made.size() } });
    }

    co_return failed (action, "Unknown marker operation: " + *op);
}

//==============================================================================
// Undo and redo

assistant::AssistantTask<ActionResult> ActionExecutor::Core::executeUndoOperation (AIAction action, const Context&)
{
    // A missing operation means undo, and so does any word other than "redo" in exactly this
    // spelling.
    const auto op = text (action.parameters, "operation").value_or ("undo");
    auto* e = edit.get();
    if (e == nullptr || bridge() == nullptr)
        co_return failed (action, "Engine not available for " + op);
    // Every action is one step of the engine's history, so one step back is
    // exactly the last action, or the person's own edit when that came later.
    const bool redo = op == "redo";
    const bool stepped = redo ? e->redo() : e->undo();
    // Nothing to step over is a failure, returned before the wait, since no timeline update would
    // follow.
    if (! stepped)
        co_return failed (action, redo ? "Nothing to redo" : "Nothing to undo");
    // The answer is held until the view model has had the chance to take in the new timeline, so
    // that a following action does not work from the lists before the step.
    co_await waitForEditViewModelTimelineUpdate (1.0, redo ? "redo" : "undo");
    if (redo)
        co_return succeeded (action, "Redid the last undone operation", { { "operation", "redo" } });
    co_return succeeded (action, "Undid the last operation", { { "operation", "undo" }, { "undoCount", 1 }, { "wasRangeOperation", false } });
}

} // namespace korimbale
