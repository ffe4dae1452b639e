/*
 * Formats a track header's volume and pan as text and turns pointer drags into new values, each
 * result depending on the arguments alone.
 */
#include "HeaderReadouts.h"

#include "../../Utils/FaderLaw.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace korimbale::HeaderReadouts
{

std::string volumeText (float faderPosition)
{
    char text[32];
    const auto db = (double) levelDbForFaderPosition (faderPosition);
    // A level a hair under 0 dB (the engine's default as a float) reads
    // "0.0", not "-0.0".
    std::snprintf (text, sizeof (text), "%.1f", std::abs (db) < 0.05 ? 0.0 : db);
    return text;
}

std::string panText (float pan)
{
    const auto p = std::isfinite (pan) ? std::clamp (pan, -1.0f, 1.0f) : 0.0f;
    // Cuts toward 0 and keeps the sign, so 0.75 reads 37. A pan of 0.015 gives 0 but still gets
    // its triangle, since the side is judged from the pan itself.
    const auto number = std::to_string ((int) std::trunc (p * 50.0f));
    if (p < -0.01f)
        return "\xe2\x97\x80 " + number;
    if (p > 0.01f)
        return "\xe2\x96\xb6 " + number;
    return number;
}

float draggedVolume (float startVolume, double startY, double currentY) noexcept
{
    // Measured from the drag's start, with y growing downward: from 0.5, moving 30 points up gives
    // 0.8.
    const auto v = (double) startVolume + (startY - currentY) / 100.0;
    return (float) std::clamp (std::isfinite (v) ? v : 0.0, 0.0, 1.0);
}

float draggedPan (float startPan, double startX, double currentX) noexcept
{
    const auto p = (double) startPan + (currentX - startX) / 100.0;
    return (float) std::clamp (std::isfinite (p) ? p : 0.0, -1.0, 1.0);
}

} // namespace korimbale::HeaderReadouts
