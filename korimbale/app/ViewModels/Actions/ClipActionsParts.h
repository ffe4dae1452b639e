#pragma once
// What the clip actions' files share: the words of their answers and the
// readings of the moments and ranges an action names.
#include "ActionRun.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

namespace korimbale::actions
{

/** Clip actions: split, select, copy, cut, paste, delete, count and list,
    each through the edit view model's own command, each answer read back
    from the lanes as the engine gave them back (what was cut, copied,
    removed or pasted, not what was asked for). */
class ClipActions
{
public:
    Task<ActionResult> perform (ClipAction params, ActionRun& run);
    Task<ActionResult> perform (DeleteClips params, ActionRun& run);
    Task<ActionResult> perform (CountClips params, ActionRun& run);
    /** One clip's stems from the backend, each a new audio track where the clip starts. */
    Task<ActionResult> perform (SeparateStems params, ActionRun& run);

private:
    Task<ActionResult> split (ClipAction params, ActionRun& run);
    Task<ActionResult> take (ClipAction params, ActionRun& run);
    Task<ActionResult> paste (ClipAction params, ActionRun& run);
    /** Cuts the clips that cross a range copy's ends, each cut waited for; the failure when one did not take. */
    Task<std::optional<std::string>> splitAtRangeEnds (ActionRun& run, double start, double end, std::optional<std::int64_t> lane);

    /** Where the last range copy ended, in seconds: a paste there continues after the copied clips. */
    std::optional<double> lastRangeCopyEndTime;
};

} // namespace korimbale::actions

namespace korimbale::actions::clips
{

inline const char* pastWord (ClipVerb verb)
{
    switch (verb)
    {
        case ClipVerb::split:
            return "split";
        case ClipVerb::select:
            return "selected";
        case ClipVerb::copy:
            return "copied";
        case ClipVerb::cut:
            return "cut";
        default:
            return "pasted";
    }
}

inline const char* presentWord (ClipVerb verb)
{
    switch (verb)
    {
        case ClipVerb::split:
            return "split";
        case ClipVerb::select:
            return "select";
        case ClipVerb::copy:
            return "copy";
        case ClipVerb::cut:
            return "cut";
        default:
            return "paste";
    }
}

inline std::string clipsText (std::size_t n) { return std::to_string (n) + (n == 1 ? " clip" : " clips"); }

/** Seconds in the answers: shortest form, ".0" on whole ones. */
inline std::string secondsText (double s) { return numberText (s); }

inline std::string twoDecimals (double v)
{
    char buf[48];
    std::snprintf (buf, sizeof (buf), "%.2f", v);
    return buf;
}

/** A moment or a range an action names, in seconds on the ruler's map. */
struct ClipSpan
{
    double start = 0.0, end = 0.0;
    std::string text;
    bool given = false;
    std::optional<std::string> refusal;
};

inline constexpr std::int64_t mostBars = 1000000;
inline constexpr double edge = 1.0e-3;

inline bool crosses (const AudioClip& c, double t) { return (double) c.startTime + edge < t && t < (double) (c.startTime + c.duration) - edge; }

inline std::vector<std::string> idsOf (const std::vector<AudioClip>& clips)
{
    std::vector<std::string> ids;
    for (const auto& c : clips)
        ids.push_back (c.id);
    return ids;
}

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

/** A moment: bars and beats (both given) win over seconds. */
inline ClipSpan readMoment (const ActionSession& session, const Moment& m, const char* verb)
{
    ClipSpan s;
    const auto nothing = std::string ("; nothing was ") + verb;
    if (m.byBars())
    {
        s.given = true;
        s.text = "bar " + std::to_string (*m.bar) + " beat " + std::to_string (*m.beat);
        if (*m.bar < 1 || *m.beat < 1 || *m.bar > mostBars)
        {
            s.refusal = "Refused: " + s.text + " is not a place in the session (bars and beats count from 1)" + nothing;
            return s;
        }
        const auto at = session.secondsAtBarBeat (*m.bar, (double) *m.beat);
        if (! at)
        {
            s.refusal = "Refused: the session has no usable tempo to place bars at" + nothing;
            return s;
        }
        s.start = s.end = *at;
        return s;
    }
    if (m.seconds)
    {
        const auto t = *m.seconds;
        s.given = true;
        s.text = secondsText (t) + " seconds";
        if (! std::isfinite (t) || t < 0.0)
            s.refusal = "Refused: " + (std::isfinite (t) ? s.text : std::string ("that time")) + " is not a time in the session" + nothing;
        s.start = s.end = t;
    }
    return s;
}

/** A range; a range in bars ends, when its end beat is the last of its bar,
    where that bar ends. */
inline ClipSpan readRange (const ActionSession& session, const EditViewModel& e, const Span& r, const char* verb)
{
    ClipSpan s;
    const auto nothing = std::string ("; nothing was ") + verb;
    if (r.byBars())
    {
        const auto sb = *r.startBar, sbeat = *r.startBeat, eb = *r.endBar, ebeat = *r.endBeat;
        s.given = true;
        s.text = "bar " + std::to_string (sb) + " beat " + std::to_string (sbeat) + " to bar " + std::to_string (eb) + " beat " + std::to_string (ebeat)
                 + " (inclusive)";
        if (sb < 1 || sbeat < 1 || eb < 1 || ebeat < 1 || sb > mostBars || eb > mostBars)
        {
            s.refusal = "Refused: " + s.text + " is not a range in the session (bars and beats count from 1)" + nothing;
            return s;
        }
        const auto map = e.timeMap();
        const bool lastBeat = std::abs (map.beatsInBar (eb - 1) - (double) ebeat) < 1.0e-9;
        const auto a = session.secondsAtBarBeat (sb, (double) sbeat);
        const auto b = lastBeat ? session.secondsAtBarBeat (eb + 1, 1.0) : session.secondsAtBarBeat (eb, (double) ebeat);
        if (! a || ! b)
        {
            s.refusal = "Refused: the session has no usable tempo to place bars at" + nothing;
            return s;
        }
        s.start = *a;
        s.end = *b;
    }
    else if (r.bySeconds())
    {
        const auto a = *r.startSeconds, b = *r.endSeconds;
        s.given = true;
        s.start = a;
        s.end = b;
        s.text = secondsText (a) + " to " + secondsText (b) + " seconds";
        if (! std::isfinite (a) || ! std::isfinite (b) || a < 0.0)
        {
            s.refusal = "Refused: " + (std::isfinite (a) && std::isfinite (b) ? s.text : std::string ("that range")) + " is not a range in the session" + nothing;
            return s;
        }
    }
    else
        return s;
    if (! (s.end > s.start))
        s.refusal = "Refused: the range " + s.text + " ends before it starts (" + secondsText (s.start) + " to " + secondsText (s.end) + " s)" + nothing;
    return s;
}

} // namespace korimbale::actions::clips
