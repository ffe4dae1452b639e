#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace korimbale
{

/** One point of an automation curve: seconds and the curve's own units. */
struct AutomationPoint
{
    double time = 0.0;
    double value = 0.0;
    bool operator== (const AutomationPoint&) const = default;
};

/** The curve editor's geometry: x is pixels from time 0, y runs from the
    range's top 4 points below the lane's top to its bottom 4 points above
    the lane's bottom. */
struct AutomationCurveGeometry
{
    float pixelsPerSecond = 100.0f;
    double width = 0.0, height = 100.0;
    double minValue = 0.0, maxValue = 1.0;

    static constexpr double margin = 4.0;
    static constexpr double hitRadius = 15.0;

    double xForTime (double time) const noexcept;
    double timeForX (double x) const noexcept;
    /** The value's place in the range, 0..1 (a range of no width gives 0). */
    double normalised (double value) const noexcept;
    double yForValue (double value) const noexcept;
    double valueForY (double y) const noexcept;

    /** The nearest point closer than 15 pixels; the earlier on a tie. */
    std::optional<std::size_t> hitTest (double x, double y, const std::vector<AutomationPoint>& points) const;

    /** How near the drawn line a double-click must land to add a point on it. */
    static constexpr double lineHitDistance = 8.0;
    /** The point a double-click at (x, y) adds: the place on the drawn line
        (flat from the lane's left edge to the first point, through every
        point, flat to its right edge; or the flat line at `currentValue`
        while there are no points) nearest the click, so the curve keeps
        its shape. None when the click is farther than lineHitDistance from
        it, or no line is drawn. */
    std::optional<AutomationPoint> pointOnLine (double x, double y, const std::vector<AutomationPoint>& points,
                                                std::optional<double> currentValue) const;

    /** The points of a rubber band (corners included). */
    std::set<std::size_t> pointsInRect (double x1, double y1, double x2, double y2, const std::vector<AutomationPoint>& points) const;

    /** A group drag's translation, cut where the first of its points would
        leave the lane, so the group keeps its shape. */
    struct Offset
    {
        double dx = 0.0, dy = 0.0;
    };
    Offset clampedGroupOffset (double dx, double dy, const std::set<std::size_t>& indices, const std::vector<AutomationPoint>& points) const;

    /** Where each dragged point lands (ascending index) after a clamped drag. */
    std::vector<std::pair<std::size_t, AutomationPoint>> movedPoints (double dx, double dy, const std::set<std::size_t>& indices,
                                                                      const std::vector<AutomationPoint>& points) const;
};

namespace AutomationCurve
{
/** An engine curve document: one array per point, time then value (any
        JSON number); other elements are skipped, and so is text that is not
        an array of arrays. */
std::vector<AutomationPoint> parse (const std::string& json);

/** Copied points, times from the first copied one. */
std::vector<AutomationPoint> copyRelative (const std::set<std::size_t>& indices, const std::vector<AutomationPoint>& points);

/** The selection after the list was re-read: the selected points found
        again by time and value (each matched once), so a reload that shifts
        indices keeps the same points selected, and points that are gone
        drop out. */
std::set<std::size_t> reselect (const std::vector<AutomationPoint>& selectedBefore, const std::vector<AutomationPoint>& pointsNow);

/** How a group move reaches an engine that addresses points by index and
        keeps them in time order: moves in place while no point passes a
        neighbour that stays, otherwise the moved points are removed (from
        the highest index down) and added again at their new places. */
struct MovePlan
{
    std::vector<std::pair<std::size_t, AutomationPoint>> moves;
    std::vector<std::size_t> removals;
    std::vector<AutomationPoint> additions;
};
MovePlan planGroupMove (const std::vector<AutomationPoint>& points, const std::vector<std::pair<std::size_t, AutomationPoint>>& moved);
} // namespace AutomationCurve

} // namespace korimbale
