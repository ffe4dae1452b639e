/*
 * Maps action names to a verb and an aim through one constant table, and turns an action's JSON
 * parameters into a Span of seconds or a refusal. The two readers take either bars with beats or
 * plain seconds, resolve bars through the core, and hand problems back inside the Span instead of
 * throwing or answering themselves. The smaller helpers pick out, test and describe clips and
 * tracks for the answers. Inputs come in by value or const reference and no state is kept between
 * calls.
 */
#pragma once
// What the clip actions' files share: their vocabulary, the words of their
// answers and the readings of the moments and ranges an action names.
#include "ActionExecutorCore.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

namespace korimbale::executor::clips
{
// Unscoped, so the table below can use the bare names and a value converts to the int that
// pastWord and presentWord take.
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
    // Aims are independent of verbs, but not every pair has a row in the table: theSelection and
    // secondOnTrack appear only with copying, and atBarsBeats only with pasting.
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

// One row of the table: the action's name split into what to do and what to do it to. For example
// "cut_all_clips_range" becomes cutting with allInRange.
struct Operation
{
    const char* name;
    Verb verb;
    Aim aim;
};

// The vocabulary of the assistant's clip actions.
inline constexpr Operation operations[] = {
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

// The word for finished work, as in "3 clips selected". Pasting has no case of its own: it falls
// to the default, as would a value outside Verb, so a new verb needs a case here and in
// presentWord.
inline const char* pastWord (int verb)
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

// Differs from pastWord for selecting, copying and pasting; "split" and "cut" read the same in
// both.
inline const char* presentWord (int verb)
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

// Zero takes the plural: "0 clips", "1 clip", "2 clips".
inline std::string clipsText (std::size_t n) { return std::to_string (n) + (n == 1 ? " clip" : " clips"); }

/** Seconds in the answers: shortest form, ".0" on whole ones. */
inline std::string secondsText (double s) { return numberText (s); }

inline std::string twoDecimals (double v)
{
    // snprintf is given the buffer's size, so a number too long for it is cut short and still
    // terminated. Ordinary times fit easily: 3.14159 becomes "3.14".
    char buf[48];
    std::snprintf (buf, sizeof (buf), "%.2f", v);
    return buf;
}

/** A moment or a range an action names, in seconds on the ruler's map. */
struct Span
{
    // A moment sets start and end to the same value; a range that is accepted has end greater than
    // start.
    double start = 0.0, end = 0.0;
    std::string text;
    // Stays false when the action has no complete set of keys, which is different from a refusal:
    // then text is empty and start and end are still 0.
    bool given = false;
    // Filled when keys were present but unusable. Check it before using start and end, which may
    // hold zeros or the rejected values.
    std::optional<std::string> refusal;
};

// Upper bound for bar numbers, tested before they reach the tempo map; it also keeps the end bar
// plus one in readRange far from overflow.
inline constexpr std::int64_t mostBars = 1000000;
// Margin in seconds that crosses keeps clear of both ends of a clip.
inline constexpr double edge = 1.0e-3;

// True only strictly inside the clip. A clip from 2.0 lasting 3.0 is crossed between 2.001 and
// 4.999, so a moment on the joint of two adjoining clips crosses neither, and a clip no longer
// than twice the margin is never crossed.
inline bool crosses (const AudioClip& c, double t) { return (double) c.startTime + edge < t && t < (double) (c.startTime + c.duration) - edge; }

inline std::vector<std::string> idsOf (const std::vector<AudioClip>& clips)
{
    std::vector<std::string> ids;
    for (const auto& c : clips)
        ids.push_back (c.id);
    return ids;
}

// Returns copies in the order of the model's list, so later changes to the model don't alter the
// result.
inline std::vector<AudioClip> selectedOf (const EditViewModel& e)
{
    std::vector<AudioClip> out;
    for (const auto& c : e.clips.get())
        if (c.isSelected)
            out.push_back (c);
    return out;
}

inline bool holds (const EditViewModel& e, const std::string& id)
{
    const auto& list = e.clips.get();
    return std::any_of (list.begin(), list.end(), [&id] (const AudioClip& c) { return c.id == id; });
}

// trackId serves as an index into tracks here, hence the range check: a clip whose trackId is
// negative or past the end keeps its entry but gets no "trackName".
inline json::Json entriesOf (const std::vector<AudioClip>& clips, const std::vector<Track>& tracks)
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

// Joins the candidates with ", " and no trailing separator; an empty list gives an empty string.
// The full track list is passed along because numbered needs it to label each candidate.
inline std::string candidatesText (const std::vector<Track>& candidates, const std::vector<Track>& tracks)
{
    std::string out;
    for (const auto& c : candidates)
        out += (out.empty() ? "" : ", ") + numbered (c, tracks);
    return out;
}

/** The keys of a moment: bars and beats (both integral) win over seconds. */
inline Span readMoment (const ActionExecutor::Core& core, const json::Json& p, const char* verb)
{
    Span s;
    // verb completes this sentence, so it has to be a past form such as pastWord returns: ";
    // nothing was cut".
    const auto nothing = std::string ("; nothing was ") + verb;
    // Both keys are needed. With only one of them the pair is passed over and "timeValue" is tried
    // instead.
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
        // A negative time is quoted back, while NaN or infinity is called "that time" because it
        // has no sensible number to show. start and end are still set below, so the refusal is
        // what marks the Span as unusable.
        if (! std::isfinite (*t) || *t < 0.0)
            s.refusal = "Refused: " + (std::isfinite (*t) ? s.text : std::string ("that time")) + " is not a time in the session" + nothing;
        s.start = s.end = *t;
    }
    return s;
}

/** The keys of a range; a range in bars ends, when its end beat is the last
    of its bar, where that bar ends. */
inline Span readRange (const ActionExecutor::Core& core, const EditViewModel& e, const json::Json& p, const char* verb)
{
    Span s;
    const auto nothing = std::string ("; nothing was ") + verb;
    const auto sb = integral (p, "startBarValue"), sbeat = integral (p, "startBeatValue");
    const auto eb = integral (p, "endBarValue"), ebeat = integral (p, "endBeatValue");
    // All four keys must be integral; if one is missing, the range is read from the seconds keys
    // instead.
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
        // The map counts bars from 0, hence the minus one above. Its beat count is fractional, so
        // it is compared with a tolerance; a bar of 3.5 beats matches no whole end beat.
        const bool lastBeat = std::abs (beatsInEndBar - (double) *ebeat) < 1.0e-9;
        const auto a = core.secondsAtBarBeat (*sb, (double) *sbeat);
        // In 4/4, an end at bar 2 beat 4 matches the 4 beats of that bar and resolves to bar 3
        // beat 1, so the whole last beat lies inside the range.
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
        // A negative end needs no test here: with a start of at least 0 it fails the order check
        // below. Returning at once keeps that check from replacing this refusal with its own.
        if (! std::isfinite (*a) || ! std::isfinite (*b) || *a < 0.0)
        {
            s.refusal = "Refused: " + (std::isfinite (*a) && std::isfinite (*b) ? s.text : std::string ("that range")) + " is not a range in the session" + nothing;
            return s;
        }
    }
    else
        return s;
    // Reached by bars and seconds alike. Equal ends are refused too, so 2 to 2 seconds is no
    // range, and the message shows the resolved seconds next to the range as it was named.
    if (! (s.end > s.start))
        s.refusal = "Refused: the range " + s.text + " ends before it starts (" + secondsText (s.start) + " to " + secondsText (s.end) + " s)" + nothing;
    return s;
}

// Returns string literals, so the pointer outlives the temporary strings used for comparing. A key
// other than "position" or "startPosition" gets the end position text.
inline const char* missingPositionText (const char* key)
{
    return std::string (key) == "position" ? "Missing position parameter" : std::string (key) == "startPosition" ? "Missing start position parameter"
                                                                                                                 : "Missing end position parameter";
}
} // namespace korimbale::executor::clips
