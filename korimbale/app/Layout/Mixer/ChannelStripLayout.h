#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace korimbale::mixerLayout
{

/** A channel strip is this wide; strips stand this far apart. */
inline constexpr float stripWidth = 94.0f;
inline constexpr float stripGap = 3.0f;

/** The fader's travel in the meter area: it begins `verticalOffset` below
    the area's top and is the area's height less twice that (never below
    0). Positions are the engine's fader positions 0..1, so the travel is
    the fader law's: a level stands where the engine applies it. */
struct FaderTravel
{
    static constexpr float verticalOffset = 20.0f;
    float top = verticalOffset;
    float height = 0.0f;

    static FaderTravel forMeterArea (float areaHeight);
    /** The y of a fader position (clamped to 0..1). */
    float yForPosition (float position) const;
    /** The y of a level in dB, where the fader law puts it; -100 dB and below at the bottom. */
    float yForLevelDb (float levelDb) const;
    /** The position under a y, clamped to 0..1 (nothing to move on a travel of 0). */
    float positionForY (float y) const;
};

/** One label of the dB scale. */
struct ScaleTick
{
    float levelDb;
    const char* label;
};
/** +6, 0, -12, -24, -36, -48 and -inf (at the bottom). */
const std::array<ScaleTick, 7>& scaleTicks();
/** The ticks whose labels, `labelHeight` high, can be read on `travel`
    without standing on one another, top to bottom: -inf, 0 and +6 first,
    then -12 down to -48 where there is room between them. */
std::vector<ScaleTick> legibleScaleTicks (const FaderTravel& travel, float labelHeight);

/** The readout of a fader position: its level in dB from the fader law, one decimal ("-100.0" at the bottom). */
std::string levelReadout (float position);
/** The UI-test value of a position: six decimals. */
std::string positionValue (float position);

/** The pan a click or drag at `x` sets on a slider `width` wide: -1 at the
    left edge, +1 at the right, clamped; none on a slider of no width. */
std::optional<float> panForX (float x, float width);

/** The position each selected strip moves to when one of them is moved
    from `from` to `to`: the same change, clamped to 0..1. */
float linkedFaderPosition (float current, float from, float to);

/** The strips' pitch: a strip and the gap after it. A dragged strip's
    copy and its drop targets keep to it, so they stay over the strips. */
inline constexpr float stripPitch = stripWidth + stripGap;
/** The strip a strip dragged from `dragged` by `translation` points is
    over, not clamped (before the first strip, past the last). */
int stripDropIndex (int dragged, float translation);
/** Where a strip dragged so far lands among `count` strips when the drag
    ends: the strip it is over, kept within the list; `dragged` itself for
    no move. */
int stripReorderTarget (int dragged, float translation, int count);

/** A rectangle of the mixer page, in points of its parent. */
struct Frame
{
    int x = 0, y = 0, width = 0, height = 0;
    bool operator== (const Frame&) const = default;
};

/** Where a channel strip `width` by `height` puts its parts, from the top:
    the name (20), the plug-in slots and the input and output menus (52) while
    the mixer page is open (`controlsShown`; the master has no menus), the pan
    row (18), the volume section (120 to 400 points), the type row and the
    colour bar at the foot. */
struct StripFrames
{
    Frame name, nameField, plugins, io, panSlider, volumeSection, typeRow, colourBar;
};
StripFrames stripFrames (int width, int height, bool controlsShown, bool hasRouting);

/** The volume section of a strip, `width` by `height`: the readout, the
    UI tests' value and the arm, mute and solo buttons in a 32-point column
    on the left; the meter area beside it with the bars on the fader's travel
    and the fader, whose knob points at them. Nothing shows in a meter area
    16 points high or less. */
struct VolumeFrames
{
    Frame readout, testValue, buttons, meterArea, meters, fader;
    bool showsMeters = false;
};
VolumeFrames volumeFrames (int width, int height);

/** The bars of a strip's meter `height` high: one 6 points wide for a mono
    track, two 8 points apart otherwise. */
struct MeterBars
{
    Frame left, right;
    bool stereo = true;
    float cornerRadius = 2.0f;
};
MeterBars meterBars (int height, bool mono);

/** The row of `count` strips in a page whose scroll view is `viewportWidth`
    by `rowHeight` (its scroll bar left out): the strips a pitch apart from 6
    points in, 4 points from the top, then the drop area 500 wide (shown
    beside strips only). */
struct StripRowFrames
{
    std::vector<Frame> strips;
    Frame dropArea;
    bool showsDropArea = false;
    int rowWidth = 0;
};
StripRowFrames stripRowFrames (int count, int viewportWidth, int rowHeight, int dropAreaMinimumHeight);

/** The slot a plug-in dragged from slot `dragged` by `translation` points
    (down positive) lands on in a chain of `count` slots `pitch` apart:
    any move up targets the slot above, one less than a pitch down stays;
    kept within the chain. None when it stays where it is. */
std::optional<int> pluginDropIndex (int dragged, float translation, int count, float pitch);

} // namespace korimbale::mixerLayout
