/*
 * Works out what presses, drags, drops, trims and fades do to a clip, as functions that take plain
 * values and return plans or shapes for the caller to apply. Only ClickTimer keeps state between
 * calls. A header drag goes through headerDragOffset while it moves, and its drop is described by
 * dropStartTime, acceptedTarget and planDrop. The snap function is called only in grid mode, so
 * without the grid it may be empty. Divisions by a zoom, width or duration are guarded, and a zero
 * there gives a fixed answer.
 */
#include "ClipRules.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace korimbale::clipview
{

namespace
{
std::uint32_t argb (float r, float g, float b, float a = 1.0f)
{
    // The clamp comes before the rounding so that a channel can't spill into its neighbour's bits;
    // 0.45 becomes 115, or 0x73.
    const auto byte = [] (float v) { return (std::uint32_t) std::lround (std::clamp (v, 0.0f, 1.0f) * 255.0f); };
    return (byte (a) << 24) | (byte (r) << 16) | (byte (g) << 8) | byte (b);
}

const AudioClip* findClip (const std::vector<AudioClip>& clips, const std::string& id)
{
    // The pointer answered points into the caller's vector and holds only while that vector is
    // unchanged.
    for (const auto& c : clips)
        if (c.id == id)
            return &c;
    return nullptr;
}

const Track* trackWithId (const std::vector<Track>& tracks, std::int64_t id)
{
    for (const auto& t : tracks)
        if (t.id == id)
            return &t;
    return nullptr;
}

bool takesClips (TrackType t) { return t == TrackType::audio || t == TrackType::midi || t == TrackType::stem; }
} // namespace

//==============================================================================
std::optional<std::uint32_t> colourFromHex (const std::optional<std::string>& text)
{
    if (! text)
        return std::nullopt;
    std::string_view s (*text);
    // The cast matters: isspace is undefined for a negative char, which a non-ASCII byte may be.
    while (! s.empty() && std::isspace ((unsigned char) s.front()))
        s.remove_prefix (1);
    while (! s.empty() && std::isspace ((unsigned char) s.back()))
        s.remove_suffix (1);
    if (! s.empty() && s.front() == '#')
        s.remove_prefix (1);
    // Checking length and digits first means stoul can't throw on the text, and eight digits still
    // fit in 32 bits.
    if ((s.size() != 6 && s.size() != 8) || ! std::all_of (s.begin(), s.end(), [] (char c) { return std::isxdigit ((unsigned char) c) != 0; }))
        return std::nullopt;
    const auto value = (std::uint32_t) std::stoul (std::string (s), nullptr, 16);
    // Six digits get a full alpha. With eight, the alpha moves from the lowest byte to the top, so
    // FF950080 becomes 0x80ff9500.
    if (s.size() == 6)
        return 0xff000000u | value;
    // RGBA to ARGB.
    return ((value & 0xffu) << 24) | (value >> 8);
}

std::uint32_t bodyColour (const std::optional<std::string>& trackColour, const std::optional<std::string>& clipColour)
{
    // A track colour that can't be read counts as absent and falls through to the clip's.
    if (const auto c = colourFromHex (trackColour))
        return *c;
    if (const auto c = colourFromHex (clipColour))
        return *c;
    return argb (0.45f, 0.45f, 0.45f);
}

std::uint32_t headerColour (const std::optional<std::string>& trackColour, const std::optional<std::string>& clipColour)
{
    if (const auto c = colourFromHex (trackColour))
        return *c;
    if (const auto c = colourFromHex (clipColour))
        return *c;
    return 0xffff9500; // the standard orange
}

//==============================================================================
float drawnWidth (float duration, float pixelsPerSecond) { return std::max (duration * pixelsPerSecond, minimumDrawnWidth); }

float timeAtX (double x, float pixelsPerSecond) { return pixelsPerSecond > 0.0f ? (float) (x / (double) pixelsPerSecond) : 0.0f; }

bool passesBodyZones (float localX, float y, float width, float trackHeight, bool isGenerated)
{
    // Both edge limits themselves pass, as does y 38, the first below the header and its band. A
    // clip 20 points wide is left with x 8 to 12.
    if (localX < edgeZone || localX > width - edgeZone || ! (y > headerHeight) || y - headerHeight < underHeaderBand)
        return false;
    return ! (isGenerated && localX > width - regenerateCorner && y > trackHeight - regenerateCorner);
}

std::string accessibilityValue (bool isSelected, bool isDisabled)
{
    return std::string (isSelected ? "selected" : "unselected") + "," + (isDisabled ? "disabled" : "enabled");
}

bool ClickTimer::click (double now)
{
    if (last && now - *last < doubleClickInterval)
    {
        // Forgetting the click keeps a third quick one from pairing with the second: clicks at 0,
        // 0.2 and 0.4 s give false, true, false.
        last.reset();
        return true;
    }
    last = now;
    return false;
}

PressTarget pressTarget (float localX, float y, float width, float height)
{
    if (y < headerHeight)
        return PressTarget::header;
    // Above the middle the edges count as body, which leaves the upper corners to other gestures
    // than trimming.
    if (y >= height * 0.5f)
    {
        if (localX < edgeZone)
            return PressTarget::leftTrim;
        if (localX >= width - edgeZone)
            return PressTarget::rightTrim;
    }
    return PressTarget::body;
}

//==============================================================================
float headerDragOffset (float dragStartPosition, float translation, float pixelsPerSecond, bool gridMode, const Snap& snap)
{
    if (! gridMode)
        return translation;
    const auto t = pixelsPerSecond > 0.0f ? (dragStartPosition + translation) / pixelsPerSecond : 0.0f;
    // The whole position is snapped, not the distance moved, so a clip that began off the grid
    // lands on it. From 100 points, moved by 30 at 100 points a second with half-second snapping,
    // 1.3 s becomes 1.5 s and the offset 50.
    return snap (t) * pixelsPerSecond - dragStartPosition;
}

float dropStartTime (double dragStartPosition, double translation, float pixelsPerSecond, bool gridMode, const Snap& snap)
{
    const auto position = dragStartPosition + translation;
    const auto start = pixelsPerSecond > 0.0f ? (float) (position / (double) pixelsPerSecond) : 0.0f;
    // Raised to 0 before snapping, so the snap function never receives a negative time.
    const auto raised = std::max (start, 0.0f);
    return gridMode ? snap (raised) : raised;
}

bool laneAccepts (TrackType source, TrackType target) { return source == target && takesClips (source); }

std::optional<std::int64_t> acceptedTarget (std::optional<std::int64_t> index, const std::vector<Track>& tracks, std::int64_t clipTrackId)
{
    // The range is tested while the index is still signed; a negative one cast to size_t would
    // become huge.
    if (! index || *index < 0 || *index >= (std::int64_t) tracks.size())
        return std::nullopt;
    // The source lane is looked up by id while the target is taken by position. A clip whose lane
    // isn't in the list is accepted nowhere.
    const auto* source = trackWithId (tracks, clipTrackId);
    if (source == nullptr || ! laneAccepts (source->type, tracks[(std::size_t) *index].type))
        return std::nullopt;
    return index;
}

DropPlan planDrop (const AudioClip& clip, const std::vector<AudioClip>& clips, std::optional<std::int64_t> target, float startTime, bool optionHeld)
{
    DropPlan plan;
    plan.startTime = startTime;
    plan.targetTrack = target;
    plan.trackOffset = target.value_or (clip.trackId) - clip.trackId;
    // Both offsets are measured from the dragged clip, also when the plan carries a whole group.
    plan.timeOffset = startTime - clip.startTime;

    std::vector<AudioClip> selected;
    bool holdsClip = false;
    // One pass collects the selection in list order and notes whether the dragged clip is in it,
    // matched by id.
    for (const auto& c : clips)
        if (c.isSelected)
        {
            selected.push_back (c);
            holdsClip = holdsClip || c.id == clip.id;
        }

    if (optionHeld)
    {
        plan.kind = DropPlan::Kind::copy;
        // What the ghosts show: a selection of two or more with the dragged
        // clip, else the dragged clip alone.
        if (selected.size() >= 2)
        {
            for (const auto& c : clips)
                if (c.isSelected || c.id == clip.id)
                    plan.clips.push_back (c);
            // A dragged clip absent from the list is added last, so a copy plan contains it in
            // every case.
            if (findClip (clips, clip.id) == nullptr)
                plan.clips.push_back (clip);
        }
        else
            plan.clips = { clip };
        return plan;
    }
    // Dragging a clip outside the selection leaves the selection alone and moves just that clip.
    if (selected.size() > 1 && holdsClip)
    {
        plan.kind = DropPlan::Kind::groupMove;
        plan.clips = std::move (selected);
        return plan;
    }
    plan.clips = { clip };
    plan.kind = (! target || *target == clip.trackId) ? DropPlan::Kind::moveInTime : DropPlan::Kind::moveToTrack;
    return plan;
}

//==============================================================================
Trim trim (Edge edge, float s, float d, std::optional<float> f, float delta, bool gridMode, const Snap& snap)
{
    // A source length that is missing, zero or negative sets no limit.
    const bool limited = f && *f > 0.0f;
    if (edge == Edge::right)
    {
        auto end = s + d + delta;
        // With start 2, length 3 and a drag of -4, the end would fall at 1; it stops at 2.1
        // instead.
        if (end - s < minimumTrimLength)
            end = s + minimumTrimLength;
        if (limited && *f < end - s)
            end = s + *f;
        if (gridMode)
            end = snap (end);
        // Snapping may pull the end back to the start or before it, so the minimum is applied once
        // more.
        return { s, std::max (end - s, minimumTrimLength) };
    }
    const auto end = s + d;
    // The end holds: a start dragged past it stops the minimum length before
    // it, so the clip never moves beyond its own end (nor its source offset
    // beyond the source).
    const auto latestStart = std::max (end - minimumTrimLength, 0.0f);
    // latestStart is never below 0, which keeps the clamp's bounds in order even for a clip
    // shorter than the minimum.
    auto start = std::clamp (s + delta, 0.0f, latestStart);
    // The end stays and the start gives way: with start 5, length 2, a 3 s source and a drag of
    // -2, the start goes to 3, then back to 4.
    if (limited && *f < std::max (end - start, minimumTrimLength))
        start = end - *f;
    if (gridMode)
        start = std::clamp (snap (start), 0.0f, latestStart);
    return { start, std::max (end - start, minimumTrimLength) };
}

//==============================================================================
double fadeGain (std::int64_t curveType, bool fadeOut, double t)
{
    // Flipping t lets one set of formulas serve both directions: at t 0.25, type 2 gives 0.0625
    // for a fade-in and 0.5625 for a fade-out.
    if (fadeOut)
        t = 1.0 - t;
    switch (curveType)
    {
        case 2:
            return t * t;
        case 3:
            return 1.0 - (1.0 - t) * (1.0 - t);
        case 4:
            // The two halves meet at 0.5 when t is 0.5, so the S has no jump.
            return t < 0.5 ? 2.0 * t * t : 1.0 - 2.0 * (1.0 - t) * (1.0 - t);
        default:
            return t;
    }
}

std::vector<Point> fadeCurvePoints (bool fadeOut, double fw, double h, std::int64_t curveType, double width)
{
    std::vector<Point> points;
    points.reserve (51);
    // Counting to 50 inclusive puts points exactly at both ends of the fade.
    for (int j = 0; j <= 50; ++j)
    {
        const auto t = j / 50.0;
        const auto x = fadeOut ? width - fw + t * fw : t * fw;
        points.push_back ({ x, h * (1.0 - fadeGain (curveType, fadeOut, t)) });
    }
    return points;
}

double fadeWidth (double width, double fade, double duration) { return duration > 0.0 ? width * fade / duration : 0.0; }

double fadeDragValue (bool fadeOut, double initialFade, double translation, double width, double duration, double otherFade)
{
    // A clip without length has no room for a fade.
    if (! (duration > 0.0))
        return 0.0;
    // On a 200-point overlay of a 4 s clip, 50 points to the right are 1 s: a fade-in of 0.5 s
    // grows to 1.5 s, a fade-out of 0.5 s ends at 0.
    const auto delta = width > 0.0 ? translation / width * duration : 0.0;
    const auto candidate = fadeOut ? initialFade - delta : initialFade + delta;
    // The outer maximum is for another fade longer than the clip, where the room left would be
    // negative.
    return std::max (0.0, std::min (duration - otherFade, std::max (0.0, std::min (duration, candidate))));
}

double fadeHandleX (bool fadeOut, double storedFade, double width, double duration)
{
    const auto share = duration > 0.0 ? width * storedFade / duration : 0.0;
    const auto x = fadeOut ? width - share : share;
    // The lower limit is applied last and wins on an overlay under 10 points wide, putting the
    // centre at 5.
    return std::max (std::min (x, width - fadeHandleSize * 0.5), (double) fadeHandleSize * 0.5);
}

std::vector<TimeSpan> overlaps (std::vector<AudioClip> clips)
{
    // The list is taken by value, so sorting leaves the caller's order alone; the pass below needs
    // ascending starts.
    std::sort (clips.begin(), clips.end(), [] (const AudioClip& a, const AudioClip& b) { return a.startTime < b.startTime; });
    std::vector<TimeSpan> spans;
    std::optional<float> latestEnd;
    for (const auto& c : clips)
    {
        const auto end = c.startTime + std::max (c.duration, 0.0f);
        // Each clip is compared with the furthest end so far, not with its predecessor's. For
        // clips at 0-10, 2-3 and 5-6, the last still overlaps the first.
        if (latestEnd && c.startTime < *latestEnd)
        {
            const TimeSpan span { c.startTime, std::min (end, *latestEnd) };
            // Clips at 0-4, 2-6 and 4-7 give 2-4 and then 4-6, joined into 2-6. A clip without
            // length adds no span of its own.
            if (! spans.empty() && span.start <= spans.back().end)
                spans.back().end = std::max (spans.back().end, span.end);
            else if (span.end > span.start)
                spans.push_back (span);
        }
        latestEnd = latestEnd ? std::max (*latestEnd, end) : end;
    }
    return spans;
}

std::pair<double, double> separatedFadeHandles (double inX, double outX, double width)
{
    const auto size = (double) fadeHandleSize;
    if (outX - inX >= size)
        return { inX, outX };
    const auto half = size * 0.5;
    const auto meet = (inX + outX) * 0.5;
    auto left = std::max (meet - half, half);
    auto right = left + size;
    // Too far right, the pair shifts left as a whole: both at 195 on a width of 200 would give 190
    // and 200, and become 185 and 195.
    if (right > width - half)
    {
        right = std::max (width - half, half);
        left = std::max (right - size, half);
    }
    return { left, right };
}

//==============================================================================
std::int64_t ghostLane (std::optional<std::int64_t> targetTrackId, std::int64_t clipTrackId, std::size_t trackCount)
{
    // Zero lanes must give 0 here, since clamp is undefined with an upper bound of -1.
    const auto last = trackCount < 2 ? (std::int64_t) 0 : (std::int64_t) trackCount - 1;
    return std::clamp (targetTrackId.value_or (clipTrackId), (std::int64_t) 0, last);
}

GhostTint ghostTint (std::optional<std::int64_t> targetTrackId, std::int64_t clipTrackId, const std::vector<Track>& tracks)
{
    if (! targetTrackId || *targetTrackId == clipTrackId)
        return GhostTint::neutral;
    const auto* source = trackWithId (tracks, clipTrackId);
    const auto* target = trackWithId (tracks, *targetTrackId);
    // A lane that can't be found gives no verdict, so the ghost isn't shown as refused.
    if (source == nullptr || target == nullptr)
        return GhostTint::neutral;
    return laneAccepts (source->type, target->type) ? GhostTint::accepted : GhostTint::refused;
}

//==============================================================================
std::vector<Point> recordingEnvelope (const std::vector<float>& levels, float spacing, double b, double c)
{
    std::vector<Point> points;
    const auto n = levels.size();
    points.reserve (n * 2);
    for (std::size_t i = 0; i < n; ++i)
        points.push_back ({ (double) (spacing * (float) i), c + b * (double) levels[i] * (-0.8) * 0.5 });
    // The test runs before the decrement, so index 0 is visited and the unsigned counter ends the
    // loop without wrapping. Together the two passes trace a closed outline.
    for (std::size_t i = n; i-- > 0;)
        points.push_back ({ (double) (spacing * (float) i), c + b * (double) levels[i] * 0.8 * 0.5 });
    return points;
}

} // namespace korimbale::clipview
