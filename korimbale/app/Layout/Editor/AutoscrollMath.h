#pragma once

#include <optional>

namespace korimbale
{

/** The edge autoscroll of a range drag: 36-point zones at both sides of the
    visible lanes, 450 points a second at a zone's inner edge rising to 2000
    at the edge and beyond, one step per 1/60 s tick. */
namespace AutoscrollMath
{
constexpr double edgeZone = 36.0;
constexpr double tickSeconds = 1.0 / 60.0;

/** -1, 0 or +1 for a pointer x measured from the visible lanes' left edge. */
int direction (double pointerViewportX, double viewportWidth) noexcept;
/** Points a second for a direction and pointer position. */
double speed (int direction, double pointerViewportX, double viewportWidth) noexcept;
/** The new scroll offset after one tick, within 0 and the content's end;
        none when the step would be under 0.25 points. */
std::optional<double> step (int direction, double offset, double pointerViewportX, double viewportWidth, double contentWidth) noexcept;
/** A pointer x taken as content x when it lies within the visible lanes
        (2 points' tolerance), else as a viewport x already. */
double resolveViewportX (double x, double scrollOffset, double viewportWidth) noexcept;
} // namespace AutoscrollMath

} // namespace korimbale
