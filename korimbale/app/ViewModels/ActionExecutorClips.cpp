// The clip actions: split, select, copy, cut, paste, delete, count and list,
// each through the edit view model's own command, and each answer read back
// from the lanes as the engine gave them back (what was cut, copied, removed
// or pasted, not what was asked for).
#include "ActionExecutorCore.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

namespace korimbale
{

using namespace executor;

namespace
{
enum Verb
{
    splitting,
    selecting,
    copying,
    cutting,
    pasting
};

/** What an action names: a moment, a range, the cursor, a track, positions, everything. */
enum Aim
{
    atCursor,
    atTime,
    allAtTime,
    inRange,
    allInRange,
    everything,
    theSelection,
    onTrack,
    atPosition,
    atPositionRange,
    firstOnTrack,
    secondOnTrack,
    lastOnTrack,
    atBarsBeats
};

struct Operation
{
    const char* name;
    Verb verb;
    Aim aim;
};

// The vocabulary of the assistant's clip actions.
const Operation operations[] = {
    { "split_clip_at_cursor", splitting, atCursor },
    { "split_clip_at_time", splitting, atTime },
    { "split_all_clips_at_time", splitting, allAtTime },
    { "split_clip_range", splitting, inRange },
    { "split_all_clips_range", splitting, allInRange },
    { "select_clip_at_cursor", selecting, atCursor },
    { "select_clip_at_time", selecting, atTime },
    { "select_all_clips_at_time", selecting, allAtTime },
    { "select_clip_range", selecting, inRange },
    { "select_all_clips_range", selecting, allInRange },
    { "select_all_clips", selecting, everything },
    { "select_clips_on_track", selecting, onTrack },
    { "select_clip_by_position", selecting, atPosition },
    { "select_clips_by_position_range", selecting, atPositionRange },
    { "select_first_clip_on_track", selecting, firstOnTrack },
    { "select_last_clip_on_track", selecting, lastOnTrack },
    { "cut_clip_at_cursor", cutting, atCursor },
    { "cut_clip_at_time", cutting, atTime },
    { "cut_all_clips_at_time", cutting, allAtTime },
    { "cut_clip_range", cutting, inRange },
    { "cut_all_clips_range", cutting, allInRange },
    { "cut_all_clips", cutting, everything },
    { "cut_clips_on_track", cutting, onTrack },
    { "cut_clip_by_position", cutting, atPosition },
    { "cut_clips_by_position_range", cutting, atPositionRange },
    { "cut_first_clip_on_track", cutting, firstOnTrack },
    { "cut_last_clip_on_track", cutting, lastOnTrack },
    { "copy_clip_at_cursor", copying, atCursor },
    { "copy_selected_clips", copying, theSelection },
    { "copy_clip_at_time", copying, atTime },
    { "copy_all_clips_at_time", copying, allAtTime },
    { "copy_clip_range", copying, inRange },
    { "copy_all_clips_range", copying, allInRange },
    { "copy_all_clips", copying, everything },
    { "copy_clips_on_track", copying, onTrack },
    { "copy_clip_by_position", copying, atPosition },
    { "copy_clips_by_position_range", copying, atPositionRange },
    { "copy_first_clip_on_track", copying, firstOnTrack },
    { "copy_last_clip_on_track", copying, lastOnTrack },
    { "copy_second_clip_on_track", copying, secondOnTrack },
    { "paste_clip_at_cursor", pasting, atCursor },
    { "paste_clip_at_time", pasting, atTime },
    { "paste_clip_at_bars_beats", pasting, atBarsBeats },
    { "paste_clip_at_cursor_on_track", pasting, onTrack },
};

const char* pastWord (int verb)
{
    switch (verb)
    {
        case splitting:
            return "split";
        case selecting:
            return "selected";
        case copying:
            return "copied";
        case cutting:
            return "cut";
        default:
            return "pasted";
    }
}

const char* presentWord (int verb)
{
    switch (verb)
    {
        case splitting:
            return "split";
        case selecting:
            return "select";
        case copying:
            return "copy";
        case cutting:
            return "cut";
        default:
            return "paste";
    }
}

std::string clipsText (std::size_t n) { return std::to_string (n) + (n == 1 ? " clip" : " clips"); }

/** Seconds in the answers: shortest form, ".0" on whole ones. */
std::string secondsText (double s) { return numberText (s); }

std::string twoDecimals (double v)
{
    char buf[48];
    std::snprintf (buf, sizeof (buf), "%.2f", v);
    return buf;
}

/** A moment or a range an action names, in seconds on the ruler's map. */
struct Span
{
    double start = 0.0, end = 0.0;
    std::string text;
    bool given = false;
    std::optional<std::string> refusal;
};

constexpr std::int64_t mostBars = 1000000;
constexpr double edge = 1.0e-3;

bool crosses (const AudioClip& c, double t) { return (double) c.startTime + edge < t && t < (double) (c.startTime + c.duration) - edge; }

std::vector<std::string> idsOf (const std::vector<AudioClip>& clips)
{
    std::vector<std::string> ids;
    for (const auto& c : clips)
        ids.push_back (c.id);
    return ids;
}

std::vector<AudioClip> selectedOf (const EditViewModel& e)
{
    std::vector<AudioClip> out;
    for (const auto& c : e.clips.get())
        if (c.isSelected)
            out.push_back (c);
    return out;
}

bool holds (const EditViewModel& e, const std::string& id)
{
    const auto& list = e.clips.get();
    return std::any_of (list.begin(), list.end(), [&id] (const AudioClip& c) { return c.id == id; });
}

json::Json entriesOf (const std::vector<AudioClip>& clips, const std::vector<Track>& tracks)
{
    auto list = json::Json::array();
    for (const auto& c : clips)
    {
        json::Json entry { { "id", c.id }, { "name", c.name }, { "start_time", (double) c.startTime }, { "duration", (double) c.duration }, { "trackId", c.trackId } };
        if (c.trackId >= 0 && c.trackId < (std::int64_t) tracks.size())
            entry["trackName"] = tracks[(std::size_t) c.trackId].name;
        list.push_back (std::move (entry));
    }
    return list;
}

std::string candidatesText (const std::vector<Track>& candidates, const std::vector<Track>& tracks)
{
    std::string out;
    for (const auto& c : candidates)
        out += (out.empty() ? "" : ", ") + numbered (c, tracks);
    return out;
}
} // namespace

//==============================================================================
// Dispatch

assistant::AssistantTask<ActionResult> ActionExecutor::Core::executeClipOperation (AIAction action, const Context& context)
{
    log ("Executing clip operation: " + parametersForLog (action.parameters));
    const auto op = action.parameters.is_object() && ! action.parameters.empty() ? text (action.parameters, "operation") : std::nullopt;
    if (! op)
    {
        log ("Clip operation missing 'operation' parameter");
        co_return failed (action, "Missing operation parameter");
    }
    if (*op == "count_clips" || *op == "list_clips")
        co_return countOrListClips (action, context, *op == "list_clips");
    if (*op == "delete_all_clips" || *op == "delete_selected_clip")
        co_return co_await deleteClips (action, context, *op == "delete_all_clips");
    if (*op == "separate_stems")
        co_return co_await separateStems (action, context);
    for (const auto& o : operations)
        if (*op == o.name)
        {
            if (o.verb == splitting)
                co_return co_await splitClips (action, context, o.aim);
            if (o.verb == pasting)
                co_return co_await pasteClips (action, context, o.aim);
            co_return co_await takeClips (action, context, o.verb, o.aim);
        }
    log ("Unknown clip operation: " + utf8 (*op));
    co_return failed (action, "Unknown clip operation: " + *op);
}

//==============================================================================
// Shared readings

namespace
{
/** The keys of a moment: bars and beats (both integral) win over seconds. */
Span readMoment (const ActionExecutor::Core& core, const json::Json& p, const char* verb)
{
    Span s;
    const auto nothing = std::string ("; nothing was ") + verb;
    if (const auto bar = integral (p, "barValue"), beat = integral (p, "beatValue"); bar && beat)
    {
        s.given = true;
        s.text = "bar " + std::to_string (*bar) + " beat " + std::to_string (*beat);
        if (*bar < 1 || *beat < 1 || *bar > mostBars)
        {
            s.refusal = "Refused: " + s.text + " is not a place in the session (bars and beats count from 1)" + nothing;
            return s;
        }
        const auto at = core.secondsAtBarBeat (*bar, (double) *beat);
        if (! at)
        {
            s.refusal = "Refused: the session has no usable tempo to place bars at" + nothing;
            return s;
        }
        s.start = s.end = *at;
        return s;
    }
    if (const auto t = real (p, "timeValue"))
    {
        s.given = true;
        s.text = secondsText (*t) + " seconds";
        if (! std::isfinite (*t) || *t < 0.0)
            s.refusal = "Refused: " + (std::isfinite (*t) ? s.text : std::string ("that time")) + " is not a time in the session" + nothing;
        s.start = s.end = *t;
    }
    return s;
}

/** The keys of a range; a range in bars ends, when its end beat is the last
    of its bar, where that bar ends. */
Span readRange (const ActionExecutor::Core& core, const EditViewModel& e, const json::Json& p, const char* verb)
{
    Span s;
    const auto nothing = std::string ("; nothing was ") + verb;
    const auto sb = integral (p, "startBarValue"), sbeat = integral (p, "startBeatValue");
    const auto eb = integral (p, "endBarValue"), ebeat = integral (p, "endBeatValue");
    if (sb && sbeat && eb && ebeat)
    {
        s.given = true;
        s.text = "bar " + std::to_string (*sb) + " beat " + std::to_string (*sbeat) + " to bar " + std::to_string (*eb) + " beat " + std::to_string (*ebeat)
                 + " (inclusive)";
        if (*sb < 1 || *sbeat < 1 || *eb < 1 || *ebeat < 1 || *sb > mostBars || *eb > mostBars)
        {
            s.refusal = "Refused: " + s.text + " is not a range in the session (bars and beats count from 1)" + nothing;
            return s;
        }
        const auto map = e.timeMap();
        const auto beatsInEndBar = map.beatsInBar (*eb - 1);
        const bool lastBeat = std::abs (beatsInEndBar - (double) *ebeat) < 1.0e-9;
        const auto a = core.secondsAtBarBeat (*sb, (double) *sbeat);
        const auto b = lastBeat ? core.secondsAtBarBeat (*eb + 1, 1.0) : core.secondsAtBarBeat (*eb, (double) *ebeat);
        if (! a || ! b)
        {
            s.refusal = "Refused: the session has no usable tempo to place bars at" + nothing;
            return s;
        }
        s.start = *a;
        s.end = *b;
    }
    else if (const auto a = real (p, "startTimeValue"), b = real (p, "endTimeValue"); a && b)
    {
        s.given = true;
        s.start = *a;
        s.end = *b;
        s.text = secondsText (*a) + " to " + secondsText (*b) + " seconds";
        if (! std::isfinite (*a) || ! std::isfinite (*b) || *a < 0.0)
        {
            s.refusal = "Refused: " + (std::isfinite (*a) && std::isfinite (*b) ? s.text : std::string ("that range")) + " is not a range in the session" + nothing;
            return s;
        }
    }
    else
        return s;
    if (! (s.end > s.start))
        s.refusal = "Refused: the range " + s.text + " ends before it starts (" + secondsText (s.start) + " to " + secondsText (s.end) + " s)" + nothing;
    return s;
}

const char* missingPositionText (const char* key)
{
    return std::string (key) == "position" ? "Missing position parameter" : std::string (key) == "startPosition" ? "Missing start position parameter"
                                                                                                                 : "Missing end position parameter";
}
} // namespace

assistant::AssistantTask<bool> ActionExecutor::Core::settleClips (double seconds)
{
    // The lanes are re-read 50 to 100 ms after an edit; a full re-read is
    // published on the turn after that.
    co_await assistant::pause (steps, seconds);
    co_await assistant::nextTurn (steps);
    co_await assistant::nextTurn (steps);
    co_return edit.get() != nullptr;
}

//==============================================================================
// Split

assistant::AssistantTask<ActionResult> ActionExecutor::Core::splitClips (AIAction action, const Context& context, int aim)
{
    log ("Executing split: " + parametersForLog (action.parameters));
    auto* e = edit.get();
    if (e == nullptr)
        co_return failed (action, "Edit view model not available");
    const auto& p = action.parameters;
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
        if (crosses (c, span.start))
            cuts.emplace_back (c.trackId, span.start);
        if (crosses (c, span.end))
            cuts.emplace_back (c.trackId, span.end);
    }
    const auto where = track ? " on track " + track->name : aim == atCursor && ! lanes.empty() ? " on the " + std::to_string (lanes.size()) + " selected tracks"
                                                                                               : std::string (" on all tracks");
    if (cuts.empty())
        co_return failed (action, "Nothing to split: no clip lies across " + span.text + where, { { "splitCount", 0 } });

    const auto f = [] (double v) { return (float) v; };
    if (aim == atCursor)
    {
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
        auto* vm = edit.get();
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
            n += across ? 0 : 1;
        }
        return countOnly || ! provisional ? n : 0;
    };
    const std::function<bool()> done = [&taken, &cuts] { return taken (false) == cuts.size(); };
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
// Select, copy and cut

assistant::AssistantTask<std::optional<std::string>> ActionExecutor::Core::splitAtRangeEnds (double start, double end, std::optional<std::int64_t> lane)
{
    for (const auto& [t, reason] : { std::pair<double, const char*> { start, "split_range_start" }, std::pair<double, const char*> { end, "split_range_end" } })
    {
        auto* e = edit.get();
        if (e == nullptr)
            co_return std::string ("the session window closed");
        const auto across = [&e, lane, t = t] {
            for (const auto& c : e->clips.get())
                if ((! lane || c.trackId == *lane) && crosses (c, t))
                    return true;
            return false;
        };
        if (! across())
            continue;
        log (juce::String (juce::CharPointer_UTF8 ("\xe2\x9c\x82\xef\xb8\x8f Splitting overlapping clips at range ")) + (t == start ? "start " : "end ")
             + utf8 (secondsText (t)) + "s (track: " + (lane ? juce::String (*lane) : juce::String ("all")) + ")");
        e->splitClipAtTime ((float) t, lane);
        auto waiting = waitForEditViewModelTimelineUpdate (2.0, reason);
        co_await waiting;
        // The lanes as the engine gave them back, after the re-read that follows.
        auto settling = settleClips (0.1);
        if (! co_await settling)
            co_return std::string ("the session window closed");
        e = edit.get();
        if (across())
            co_return "the split at " + secondsText (t) + " s did not take, so nothing was copied";
    }
    co_return std::nullopt;
}

assistant::AssistantTask<ActionResult> ActionExecutor::Core::takeClips (AIAction action, const Context& context, int verb, int aim)
{
    log ("Executing " + juce::String (presentWord (verb)) + ": " + parametersForLog (action.parameters));
    auto* e = edit.get();
    if (e == nullptr)
        co_return failed (action, "Edit view model not available");
    const auto& p = action.parameters;
    const char* past = pastWord (verb);
    const auto nothing = std::string ("; nothing was ") + past;
    const bool ranged = aim == inRange || aim == allInRange;

    Span span;
    if (aim == atTime || aim == allAtTime || ranged)
    {
        span = ranged ? readRange (*this, *e, p, past) : readMoment (*this, p, past);
        if (! span.given)
            co_return failed (action, ranged ? "Missing time values or bar/beat values" : "Missing time value or bar/beat values");
        if (span.refusal)
            co_return failed (action, *span.refusal);
    }
    std::optional<std::int64_t> position, lastPosition;
    if (aim == atPosition || aim == atPositionRange)
    {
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
    std::optional<Track> track;
    const bool needsTrack = aim == onTrack || aim == atPosition || aim == atPositionRange || aim == firstOnTrack || aim == secondOnTrack || aim == lastOnTrack;
    if (needsTrack || aim == atTime || aim == inRange)
        if (const auto id = text (p, "trackIdentifier"))
        {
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
    if (needsTrack && ! track)
        co_return failed (action, "Missing track identifier");

    // Positions outside the track's clips name nothing: refused before the
    // selection is touched.
    if (track && (aim == atPosition || aim == atPositionRange || aim == secondOnTrack || aim == firstOnTrack || aim == lastOnTrack))
    {
        const auto count = (std::int64_t) e->clipsForTrack (track->id).size();
        const auto first = aim == atPosition || aim == atPositionRange ? *position : aim == secondOnTrack ? 2
                                                                                 : aim == firstOnTrack    ? 1
                                                                                                          : count;
        const auto last = aim == atPositionRange ? *lastPosition : first;
        if (count == 0)
            co_return failed (action, "Track " + track->name + " has no clips" + nothing, { { "count", 0 } });
        for (const auto v : { first, last })
            if (v < 1 || v > count)
                co_return failed (action,
                                  "Refused: track " + track->name + " has " + clipsText ((std::size_t) count) + ", so position " + std::to_string (v)
                                      + " names none" + nothing,
                                  { { "count", 0 } });
    }
    if (aim == theSelection && selectedOf (*e).empty())
        co_return failed (action, "No clip is selected to copy; nothing was copied", { { "count", 0 } });

    if (verb == copying && ranged)
    {
        auto cuttingEnds = splitAtRangeEnds (span.start, span.end, track ? std::optional<std::int64_t> (track->id) : std::nullopt);
        if (const auto failure = co_await cuttingEnds)
            co_return failed (action, "Failed to copy " + span.text + ": " + *failure, { { "count", 0 } });
    }
    e = edit.get();
    if (e == nullptr)
        co_return failed (action, "Not finished: the session window closed");

    const auto lane = track ? std::optional<std::int64_t> (track->id) : std::nullopt;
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
    const auto takenIds = idsOf (taken);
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
    details["clips"] = entriesOf (taken, e->tracks.get());

    if (taken.empty())
    {
        details["count"] = 0;
        co_return failed (action,
                          "No clip" + aimText + (verb == selecting ? ": nothing was selected" : ": nothing was " + std::string (past) + "; the clipboard keeps what it held"),
                          details);
    }

    if (verb == selecting)
    {
        details["count"] = (std::int64_t) taken.size();
        co_return succeeded (action, "Selected " + clipsText (taken.size()) + aimText, details);
    }

    // Copies and cuts: the clipboard holds the clips taken.
    std::vector<std::string> entryIds;
    for (const auto& entry : e->clipboard().multiClipClipboard())
        entryIds.push_back (entry.clipId);
    if (entryIds != takenIds)
    {
        details["count"] = 0;
        co_return failed (action, "The clipboard did not take the " + clipsText (taken.size()) + aimText + " (the engine is not available); nothing was " + past,
                          details);
    }
    if (verb == copying)
    {
        details["count"] = (std::int64_t) taken.size();
        co_return succeeded (action, "Copied " + clipsText (taken.size()) + aimText, details);
    }

    auto settling = settleClips (0.1);
    if (! co_await settling)
        co_return failed (action, "Not finished: the session window closed");
    e = edit.get();
    std::size_t removed = 0;
    std::vector<std::string> kept;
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
        if (! integral (p, "barValue") || ! integral (p, "beatValue"))
            co_return failed (action, "Missing bar or beat values");
        json::Json only { { "barValue", p["barValue"] }, { "beatValue", p["beatValue"] } };
        span = readMoment (*this, only, "pasted");
    }
    if (span.refusal)
        co_return failed (action, *span.refusal);

    const auto tracks = liveTracks (context);
    std::optional<Track> track;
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
    if (e->clipboard().multiClipClipboard().empty() && ! e->lastCopiedClipId.get())
        co_return failed (action, "Nothing to paste: the clipboard is empty; nothing was pasted", { { "count", 0 } });

    // A paste where the last range copy ended lays the clips after the copied ones.
    if ((aim == atTime || aim == atBarsBeats) && lastRangeCopyEndTime && std::abs (span.start - *lastRangeCopyEndTime) < 0.05)
        e->armSequentialMultiClipPasteAfterClipboardEnd();

    std::set<std::string> before;
    for (const auto& c : e->clips.get())
        before.insert (c.id);
    const auto expected = e->clipboard().multiClipClipboard().empty() ? std::size_t (1) : e->clipboard().multiClipClipboard().size();
    const auto lane = track ? std::optional<std::int64_t> (track->id) : std::nullopt;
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
        std::vector<AudioClip> out;
        if (auto* vm = edit.get())
            for (const auto& c : vm->clips.get())
                if (before.count (c.id) == 0)
                    out.push_back (c);
        return out;
    };
    const std::function<bool()> allThere = [&landed, expected] { return landed().size() >= expected; };
    auto waiting = waitUntil (allThere, 1.0);
    co_await waiting;
    auto settling = settleClips (0.0);
    if (! co_await settling)
        co_return failed (action, "Not finished: the session window closed");
    e = edit.get();
    auto made = landed();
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
    if (made.empty())
        co_return failed (action, "Nothing was pasted" + aimText + ": the clipboard's clips are no longer in the session or have no track to land on",
                          details);
    std::string landedText;
    for (const auto& c : made)
    {
        const auto name = c.trackId >= 0 && c.trackId < (std::int64_t) e->tracks->size() ? e->tracks.get()[(std::size_t) c.trackId].name : std::string ("?");
        landedText += (landedText.empty() ? "" : ", ") + name + " at " + secondsText ((double) c.startTime) + " s";
    }
    if (made.size() < expected)
        co_return failed (action,
                          "Pasted " + std::to_string (made.size()) + " of " + clipsText (expected) + aimText + " (" + landedText
                              + "); the others had no track to land on or are no longer in the session",
                          details);
    co_return succeeded (action, "Pasted " + clipsText (made.size()) + aimText + " (" + landedText + ")", details);
}

//==============================================================================
// Delete

assistant::AssistantTask<ActionResult> ActionExecutor::Core::deleteClips (AIAction action, const Context& context, bool allOfTrack)
{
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

//==============================================================================
// Count and list

ActionResult ActionExecutor::Core::countOrListClips (const AIAction& action, const Context& context, bool listing)
{
    const auto target = text (action.parameters, "target");
    if (! target)
        return failed (action, "Missing track identifier");
    const auto track = ActionExecutor::findTrack (*target, liveTracks (context), liveClips (context));
    if (! track)
        return failed (action, "Track not found: " + *target);
    auto* e = edit.get();
    if (e == nullptr)
        return failed (action, "Edit view model not available");
    const auto clips = e->clipsForTrack (track->id);
    auto entries = json::Json::array();
    for (const auto& c : clips)
        entries.push_back ({ { "id", c.id }, { "name", c.name }, { "start_time", (double) c.startTime }, { "duration", (double) c.duration } });
    json::Json details { { "track_id", track->id }, { "track_name", track->name } };
    const auto n = clips.size();
    const auto counted = "Track " + track->name + " has " + std::to_string (n) + " audio clip" + (n == 1 ? "" : "s");
    if (! listing)
    {
        details["clip_count"] = (std::int64_t) n;
        details["clips"] = entries;
        return succeeded (action, counted, details);
    }
    if (n == 0)
    {
        details["clips"] = entries;
        return succeeded (action, "Track " + track->name + " has no audio clips", details);
    }
    std::string lines;
    for (std::size_t i = 0; i < n; ++i)
        lines += (i > 0 ? "\n" : "") + std::to_string (i + 1) + ". " + clips[i].name + " (starts at " + twoDecimals ((double) clips[i].startTime)
                 + "s, duration: " + twoDecimals ((double) clips[i].duration) + "s)";
    details["clip_count"] = (std::int64_t) n;
    details["clips"] = entries;
    return succeeded (action, counted + ":\n" + lines, details);
}

} // namespace korimbale
