#pragma once

#include "../../Models/AudioClip.h"
#include "../../Models/DragPreviewData.h"
#include "../../Models/Track.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/** The rules of one clip on a lane, as plain functions: where its parts
    lie, what a press on it starts, what its header, edges and fade handles
    make of a drag, and the shapes of fades and of a recording's envelope.
    Lengths are points of the lane (x 0 at time 0), times seconds. */
namespace korimbale::clipview
{

inline constexpr float headerHeight = 18.0f;
inline constexpr float minimumDrawnWidth = 20.0f;
/** The edges the trim grips take, and the band under the header the fade handles take. */
inline constexpr float edgeZone = 8.0f;
inline constexpr float underHeaderBand = 20.0f;
inline constexpr float regenerateCorner = 28.0f;
/** A release under this distance is a click; a body drag starts beyond it. */
inline constexpr float clickDistance = 10.0f;
inline constexpr double doubleClickInterval = 0.35;
/** The header starts a move beyond this distance. */
inline constexpr float headerDragDistance = 5.0f;
/** A tap this soon after a header drag ended is part of the drag. */
inline constexpr double tapAfterDragSwallow = 0.05;
inline constexpr float minimumTrimLength = 0.1f;
inline constexpr float fadeHandleSize = 10.0f;
/** Seconds between two level readings of a recording. */
inline constexpr float recordingValueInterval = 0.05f;
/** The grey of every clip waveform: 30/255 on each channel. */
inline constexpr std::uint32_t waveformGrey = 0xff1e1e1e;

using Snap = std::function<float (float)>;

//==============================================================================
// Colours

/** A colour text: trimmed, one leading "#" dropped, six (opaque) or eight
    (RGBA) hexadecimal digits; answered as ARGB. Anything else: none. */
std::optional<std::uint32_t> colourFromHex (const std::optional<std::string>& text);
/** The body: the track's colour, else the clip's, else grey 0.45. */
std::uint32_t bodyColour (const std::optional<std::string>& trackColour, const std::optional<std::string>& clipColour);
/** The header: the track's colour, else the clip's, else orange. */
std::uint32_t headerColour (const std::optional<std::string>& trackColour, const std::optional<std::string>& clipColour);

//==============================================================================
// Placement and the body's gestures

/** The clip's width at the zoom, at least 20 points; none at a zoom of 0 or less gives 20. */
float drawnWidth (float duration, float pixelsPerSecond);
/** The time under a lane x (0 at a zoom of 0 or less), before snapping. */
float timeAtX (double x, float pixelsPerSecond);

/** Whether a press at (localX, y) of the clip view (y 0 at the header's
    top) lies where the body's own gestures act: away from both edges,
    below the header and the band under it, and, on a generated clip,
    outside the regenerate corner. */
bool passesBodyZones (float localX, float y, float width, float trackHeight, bool isGenerated);

/** "selected" or "unselected", a bare comma, "disabled" or "enabled". */
std::string accessibilityValue (bool isSelected, bool isDisabled);

/** Tells a double click from a click: the second click within 0.35 s of the
    last one that did not complete a double click. */
class ClickTimer
{
public:
    /** True when this click completes a double click (the timer then starts over). */
    bool click (double now);

private:
    std::optional<double> last;
};

/** What a press at a point of the clip view starts. */
enum class PressTarget
{
    header,
    leftTrim,
    rightTrim,
    body
};
/** The header is the top 18 points; the trim grips are the lower halves of
    the 8-point edges; the rest is the body. */
PressTarget pressTarget (float localX, float y, float width, float height);

//==============================================================================
// Moving by the header

/** The offset the header's drag draws the clip at: with the grid, the
    snapped start's position; without it, the translation itself. */
float headerDragOffset (float dragStartPosition, float translation, float pixelsPerSecond, bool gridMode, const Snap& snap);

/** The start the drop asks for: the position over the zoom (0 at a zoom of
    0 or less), never below 0, snapped with the grid. */
float dropStartTime (double dragStartPosition, double translation, float pixelsPerSecond, bool gridMode, const Snap& snap);

/** Whether a clip of a lane of the source type may land on a lane of the
    target type: the same type, and that audio, MIDI or stem. */
bool laneAccepts (TrackType source, TrackType target);

/** The lane index under the pointer that would take the clip (a position in
    `tracks`), or none. */
std::optional<std::int64_t> acceptedTarget (std::optional<std::int64_t> index, const std::vector<Track>& tracks, std::int64_t clipTrackId);

/** What the header's drop sends. */
struct DropPlan
{
    enum class Kind
    {
        copy,
        groupMove,
        moveInTime,
        moveToTrack
    } kind = Kind::moveInTime;
    std::vector<AudioClip> clips;
    float timeOffset = 0.0f;
    std::int64_t trackOffset = 0;
    float startTime = 0.0f;
    std::optional<std::int64_t> targetTrack;
};

/** The drop of `clip` at `startTime` over `target` (an accepted lane index
    or none). With Option: a copy of the selected clips, the dragged one
    among them (alone when nothing is selected), as the drag's ghosts show.
    Without: the selection moves when it holds the clip and another; else
    the clip moves, to the target lane when that is not its own. */
DropPlan planDrop (const AudioClip& clip, const std::vector<AudioClip>& clips, std::optional<std::int64_t> target, float startTime, bool optionHeld);

//==============================================================================
// Trimming by an edge

enum class Edge
{
    left,
    right
};

struct Trim
{
    float startTime, duration;
    bool operator== (const Trim&) const = default;
};

/** The provisional start and length of a trim from the values the drag
    began with and the time it moved by: at least 0.1 s long, no longer than
    a known source, the start never below 0 nor past the end less that
    length, and only the moving edge snapped (after the source limit). */
Trim trim (Edge edge, float startTime, float duration, std::optional<float> fullSourceDuration, float delta, bool gridMode, const Snap& snap);

//==============================================================================
// Fades

/** The gain a curve type draws at t (0 at the fade's start, 1 at its end):
    1 linear, 2 t squared, 3 its mirror, 4 an S; other types as 1. A
    fade-out is the fade-in of the same type mirrored. */
double fadeGain (std::int64_t curveType, bool fadeOut, double t);

struct Point
{
    double x, y;
    bool operator== (const Point&) const = default;
};

/** The 51 points of a fade's curve in a box of `width` x `height` (y down,
    full gain at the top); `fadeWidth` points long, from the left edge for a
    fade-in and to the right edge for a fade-out. */
std::vector<Point> fadeCurvePoints (bool fadeOut, double fadeWidth, double height, std::int64_t curveType, double width);

/** A fade's width in points: the overlay's width scaled by fade over
    duration; 0 for a clip without length. */
double fadeWidth (double width, double fade, double duration);

/** The fade length a handle's drag gives: the stored length moved by the
    translation's share of the clip (right lengthens a fade-in and shortens
    a fade-out), within the clip and leaving room for the other fade. */
double fadeDragValue (bool fadeOut, double initialFade, double translation, double width, double duration, double otherFade);

/** A resting handle's centre x: at the fade's end, kept 5 points inside the overlay. */
double fadeHandleX (bool fadeOut, double storedFade, double width, double duration);

/** The two resting handles' centres: where the fades meet (or the handles
    would overlap) they sit side by side around the meeting point, the
    fade-in's on the left, so that neither covers the other; both stay 5
    points inside the overlay where it is wide enough for two. */
std::pair<double, double> separatedFadeHandles (double fadeInX, double fadeOutX, double width);

//==============================================================================
// Overlaps on a lane

struct TimeSpan
{
    float start, end;
    bool operator== (const TimeSpan&) const = default;
};

/** Where clips of one lane lie over one another, in time order, touching
    spans joined: the lane marks them, since the clips there are drawn
    over each other. */
std::vector<TimeSpan> overlaps (std::vector<AudioClip> clips);

//==============================================================================
// The ghost of a moved clip

/** The lane a ghost lies over: the target, else the clip's own, within the lanes. */
std::int64_t ghostLane (std::optional<std::int64_t> targetTrackId, std::int64_t clipTrackId, std::size_t trackCount);

enum class GhostTint
{
    neutral,
    accepted,
    refused
};
GhostTint ghostTint (std::optional<std::int64_t> targetTrackId, std::int64_t clipTrackId, const std::vector<Track>& tracks);

//==============================================================================
// A recording's envelope

/** The 2n points of one envelope: the upper edge left to right, then the
    lower edge right to left, values `spacing` apart, a level of 1 reaching
    0.4 of the band's height on each side of its centre. */
std::vector<Point> recordingEnvelope (const std::vector<float>& levels, float spacing, double bandHeight, double centre);

/** The spacing of a recording's values at the zoom: 0.05 s apart, or
    `interval` seconds. */
inline float recordingSpacing (float pixelsPerSecond, double interval = recordingValueInterval)
{
    return pixelsPerSecond * (float) interval;
}

} // namespace korimbale::clipview
