/*
 * Computes the mixer's geometry and the values its gestures stand for, as functions of their
 * arguments that keep no state. FaderTravel is the shared measure: the scale's labels are thinned
 * out on it and volumeFrames sets the meter bars along it, so both follow the same travel. Frames
 * are whole points, while travel and drag distances are floats. The drop functions turn a drag
 * distance into an index by rounding down, then keep it inside the list.
 */
#include "ChannelStripLayout.h"

#include "../../Utils/FaderLaw.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace korimbale::mixerLayout
{

FaderTravel FaderTravel::forMeterArea (float areaHeight)
{
    FaderTravel t;
    // An area 200 high gives a travel of 160, from y 20 to y 180; one 40 high or less gives 0.
    t.height = std::max (0.0f, areaHeight - 2.0f * verticalOffset);
    return t;
}

float FaderTravel::yForPosition (float position) const
{
    // Clamping would let NaN through, so a position that is not finite goes to the bottom. The y
    // grows downward, hence 1 - p.
    const auto p = std::isfinite (position) ? std::clamp (position, 0.0f, 1.0f) : 0.0f;
    return top + height * (1.0f - p);
}

float FaderTravel::yForLevelDb (float levelDb) const { return yForPosition (faderPositionForLevelDb (levelDb)); }

float FaderTravel::positionForY (float y) const
{
    // Written as a negated test so that a NaN height is caught along with 0, before the division
    // below.
    if (! (height > 0.0f))
        return 0.0f;
    const auto c = std::clamp (y - top, 0.0f, height);
    return std::clamp (1.0f - c / height, 0.0f, 1.0f);
}

const std::array<ScaleTick, 7>& scaleTicks()
{
    static const std::array<ScaleTick, 7> ticks { { { 6.0f, "+6" },
                                                    { 0.0f, "0" },
                                                    { -12.0f, "-12" },
                                                    { -24.0f, "-24" },
                                                    { -36.0f, "-36" },
                                                    { -48.0f, "-48" },
                                                    { -100.0f, "-\xe2\x88\x9e" } } };
    return ticks;
}

std::vector<ScaleTick> legibleScaleTicks (const FaderTravel& travel, float labelHeight)
{
    const auto& ticks = scaleTicks();
    // The ends and unity say most; the others fill in where they fit.
    constexpr std::size_t byImportance[] = { 6, 1, 0, 2, 3, 4, 5 };
    // Ticks are taken in order of importance, and one is kept if it stands at least a label's
    // height from each tick kept before it; an earlier tick never gives way to a later one. On a
    // travel of 0 all ticks share one y, so with a positive label height just the bottom one
    // stays.
    std::vector<bool> kept (ticks.size(), false);
    std::vector<float> keptY;
    for (const auto i : byImportance)
    {
        const auto y = travel.yForLevelDb (ticks[i].levelDb);
        if (std::all_of (keptY.begin(), keptY.end(), [&] (float other) { return std::abs (other - y) >= labelHeight; }))
        {
            kept[i] = true;
            keptY.push_back (y);
        }
    }
    // The second pass goes by index, which puts the kept ticks back in top to bottom order.
    std::vector<ScaleTick> shown;
    for (std::size_t i = 0; i < ticks.size(); ++i)
        if (kept[i])
            shown.push_back (ticks[i]);
    return shown;
}

std::string levelReadout (float position)
{
    char text[16];
    std::snprintf (text, sizeof (text), "%.1f", (double) levelDbForFaderPosition (position));
    return text;
}

std::string positionValue (float position)
{
    char text[24];
    std::snprintf (text, sizeof (text), "%.6f", (double) position);
    return text;
}

std::optional<float> panForX (float x, float width)
{
    if (! (width > 0.0f))
        return std::nullopt;
    // On a slider 100 wide, x 75 is 25 right of the centre, which gives 25 / 50 = 0.5.
    const auto v = (x - width / 2.0f) / (width * 0.5f);
    return std::clamp (v, -1.0f, 1.0f);
}

// Strips keep their distances until one meets an end: a strip at 0.9 moved by +0.2 stops at 1.0.
float linkedFaderPosition (float current, float from, float to) { return std::clamp (current + (to - from), 0.0f, 1.0f); }

// Rounding down makes the directions differ: from strip 2, -1 point gives (194 - 1) / 97, so strip
// 1, while going right takes a full 97 points to reach strip 3.
int stripDropIndex (int dragged, float translation) { return (int) std::floor (((float) dragged * stripPitch + translation) / stripPitch); }

int stripReorderTarget (int dragged, float translation, int count)
{
    if (dragged < 0 || dragged >= count)
        return dragged;
    const int over = stripDropIndex (dragged, translation);
    if (over > dragged)
        return std::min (over, count - 1);
    if (over < dragged)
        return std::max (over, 0);
    return dragged;
}

StripFrames stripFrames (int width, int height, bool controlsShown, bool hasRouting)
{
    StripFrames f;
    width = std::max (width, 0);
    height = std::max (height, 0);
    f.name = { 0, 0, width, 20 };
    f.nameField = { 4, 1, std::max (0, width - 8), 18 };
    f.colourBar = { 4, height - 6, std::max (0, width - 8), 6 };
    f.typeRow = { 6, height - 6 - 8 - 14, std::max (0, width - 12), 14 };
    // Below the name and a gap; above the colour bar, the type row and a gap.
    int top = 20 + 8, bottom = height - 6 - (8 + 14) - 8;
    // The 18, 8 and 120 leave room for the pan row, a gap and the parts above. At height 600,
    // bottom is 564 and top 28, so the volume section gets 390. On a short strip the minimum of
    // 120 wins and the plug-in area shrinks, down to 0. From here bottom moves up past each part
    // placed, so the order of the blocks is the layout.
    const int volumeHeight = std::min (400, std::max (120, bottom - top - 18 - 8 - 120));
    f.volumeSection = { 0, bottom - volumeHeight, width, volumeHeight };
    bottom -= volumeHeight + 8;
    // The pan row: 18 high, its first two points and 6 on either side left
    // clear, the slider 12 in from each end (for "L" and "R").
    const Frame panRow { 6, bottom - 16, std::max (0, width - 12), 16 };
    f.panSlider = { panRow.x + 12, panRow.y + 1, std::max (0, panRow.width - 24), std::max (0, panRow.height - 2) };
    bottom -= 18 + 8;
    if (controlsShown && hasRouting)
    {
        f.io = { 0, bottom - 52, width, 52 };
        bottom -= 52;
    }
    // The plug-ins take what is left, so this must come after the menus have claimed their 52.
    if (controlsShown)
        f.plugins = { 0, top, width, std::max (0, bottom - top) };
    return f;
}

VolumeFrames volumeFrames (int width, int height)
{
    VolumeFrames f;
    const int column = 6, columnWidth = 32;
    f.readout = { column, 0, columnWidth, 14 };
    f.testValue = { column, 14, columnWidth, 2 };
    const int buttons = std::min (100, 3 * 16 + 2 * 4);
    f.buttons = { column + (columnWidth - 16) / 2, height - buttons, 16, buttons };
    const int left = column + columnWidth + 10;
    f.meterArea = { left, 0, std::max (0, width - left), std::max (0, height) };
    f.showsMeters = f.meterArea.height > 16 && f.meterArea.width > 0;
    const auto travel = FaderTravel::forMeterArea ((float) f.meterArea.height);
    // The bars span the fader's travel, where the scale's ticks stand.
    f.meters = { left + 6, (int) travel.top, 20, (int) travel.height };
    // The fader reaches 24 left of the meter area and spans x 24 to 80, over the bars at 54 to 74.
    // Its height equals the area's once that is 40 or more.
    f.fader = { left - 24, 0, 56, (int) (travel.top + travel.height + travel.top) };
    return f;
}

MeterBars meterBars (int height, bool mono)
{
    MeterBars b;
    b.stereo = ! mono;
    b.left = { 0, 0, 6, std::max (0, height) };
    b.right = mono ? Frame {} : Frame { 8, 0, 6, std::max (0, height) };
    return b;
}

StripRowFrames stripRowFrames (int count, int viewportWidth, int rowHeight, int dropAreaMinimumHeight)
{
    StripRowFrames f;
    const int pitch = (int) stripPitch;
    const int stripHeight = std::max (0, rowHeight - 8);
    for (int i = 0; i < count; ++i)
        f.strips.push_back ({ 6 + i * pitch, 4, (int) stripWidth, stripHeight });
    f.showsDropArea = count > 0;
    const int dropX = 6 + count * pitch;
    f.dropArea = { dropX, 4, 500, std::max (stripHeight, dropAreaMinimumHeight) };
    // Three strips put the drop area at 6 + 3 * 97 = 297, so the row is at least 803 wide.
    f.rowWidth = std::max (viewportWidth, dropX + (f.showsDropArea ? 500 + 6 : 0));
    return f;
}

std::optional<int> pluginDropIndex (int dragged, float translation, int count, float pitch)
{
    // Converting a NaN or infinite quotient to int is undefined, so such input is turned away
    // before the cast.
    if (count <= 0 || ! (pitch > 0.0f) || ! std::isfinite (translation))
        return std::nullopt;
    const int over = std::clamp (dragged + (int) std::floor (translation / pitch), 0, count - 1);
    if (over == dragged)
        return std::nullopt;
    return over;
}

} // namespace korimbale::mixerLayout
