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

/** The slot a plug-in dragged from slot `dragged` by `translation` points
    (down positive) lands on in a chain of `count` slots `pitch` apart:
    any move up targets the slot above, one less than a pitch down stays;
    kept within the chain. None when it stays where it is. */
std::optional<int> pluginDropIndex (int dragged, float translation, int count, float pitch);

} // namespace korimbale::mixerLayout
