/*
 * Scrolls the lanes while a drag is held near an edge, with no stored state: direction picks the
 * side from a viewport x, and step turns it into the next offset, taking its pace from speed.
 */
#include "AutoscrollMath.h"

#include <algorithm>
#include <cmath>

namespace korimbale::AutoscrollMath
{

int direction (double x, double viewportWidth) noexcept
{
    const auto w = std::max (viewportWidth, 1.0);
    if (x < edgeZone)
        return -1;
    if (x > w - edgeZone)
        return 1;
    return 0;
}

double speed (int dir, double x, double viewportWidth) noexcept
{
    const auto w = std::max (viewportWidth, 1.0);
    const auto overshoot = dir < 0 ? std::max (edgeZone - x, 0.0) : std::max (x - (w - edgeZone), 0.0);
    const auto n = std::max (overshoot / edgeZone, 0.0);
    // Halfway into a zone the overshoot is 18 of 36 points, so n is 0.5 and the speed 1225 points
    // a second.
    return n < 1.0 ? 450.0 + 1550.0 * n : 2000.0;
}

std::optional<double> step (int dir, double offset, double x, double viewportWidth, double contentWidth) noexcept
{
    if (dir == 0)
        return std::nullopt;
    const auto w = std::max (viewportWidth, 1.0);
    const auto target = std::max (offset + (double) dir * speed (dir, x, viewportWidth) * tickSeconds, 0.0);
    const auto next = std::min (target, std::max (contentWidth - w, 0.0));
    // At either end the limits leave no distance, so this ends the step there too.
    if (std::abs (next - offset) < 0.25)
        return std::nullopt;
    return next;
}

double resolveViewportX (double x, double scrollOffset, double viewportWidth) noexcept
{
    const auto d = x - scrollOffset;
    if (d >= -2.0 && d <= std::max (viewportWidth, 1.0) + 2.0)
        return d;
    return x;
}

} // namespace korimbale::AutoscrollMath
