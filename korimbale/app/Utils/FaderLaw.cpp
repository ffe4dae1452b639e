/*
 * Converts between fader position and decibels with the law 20 * ln(position) + 6, a natural
 * logarithm, limited at both ends; position 0.5 gives about -7.9 dB.
 */
#include "FaderLaw.h"

#include <algorithm>
#include <cmath>

namespace korimbale
{

float levelDbForFaderPosition (float position) noexcept
{
    // The negated test also sends NaN to silence.
    if (! (position > 0.0f))
        return -100.0f;
    return std::max (-100.0f, 20.0f * std::log (std::min (position, 1.0f)) + 6.0f);
}

float faderPositionForLevelDb (float levelDb) noexcept
{
    if (! (levelDb > -100.0f))
        return 0.0f;
    if (levelDb >= 6.0f)
        return 1.0f;
    return std::exp ((levelDb - 6.0f) / 20.0f);
}

} // namespace korimbale
