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
    t.height = std::max (0.0f, areaHeight - 2.0f * verticalOffset);
    return t;
}

float FaderTravel::yForPosition (float position) const
{
    const auto p = std::isfinite (position) ? std::clamp (position, 0.0f, 1.0f) : 0.0f;
    return top + height * (1.0f - p);
}

float FaderTravel::yForLevelDb (float levelDb) const { return yForPosition (faderPositionForLevelDb (levelDb)); }

float FaderTravel::positionForY (float y) const
{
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
    const auto v = (x - width / 2.0f) / (width * 0.5f);
    return std::clamp (v, -1.0f, 1.0f);
}

float linkedFaderPosition (float current, float from, float to) { return std::clamp (current + (to - from), 0.0f, 1.0f); }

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

std::optional<int> pluginDropIndex (int dragged, float translation, int count, float pitch)
{
    if (count <= 0 || ! (pitch > 0.0f) || ! std::isfinite (translation))
        return std::nullopt;
    const int over = std::clamp (dragged + (int) std::floor (translation / pitch), 0, count - 1);
    if (over == dragged)
        return std::nullopt;
    return over;
}

} // namespace korimbale::mixerLayout
