/*
 * Limits a setting to lo..hi; NaN and either infinity give the fallback, not a limit.
 */
#include "EffectDsp.h"

#include <algorithm>
#include <cmath>

namespace daw::effects
{

float clampSetting (float value, float lo, float hi, float fallback) noexcept
{
    if (! std::isfinite (value))
        return fallback;
    return std::min (std::max (value, lo), hi);
}

} // namespace daw::effects
