/*
 * Converts automation points between time and value and the pixels they are drawn at, and builds
 * hit testing, rectangle selection and group dragging on that mapping. Hits and drags are worked
 * out in pixels; movedPoints applies one clamped offset to the whole group and turns the result
 * back into times and values. The AutomationCurve functions work on point lists alone, and
 * planGroupMove takes pairs of the form movedPoints returns. Indices are positions in the list
 * passed in, so they hold only while its order is unchanged.
 */
#include "AutomationCurveGeometry.h"

#include "../../Utils/Json.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace korimbale
{

double AutomationCurveGeometry::xForTime (double time) const noexcept { return (double) (pixelsPerSecond * (float) time); }

double AutomationCurveGeometry::timeForX (double x) const noexcept
{
    return pixelsPerSecond > 0.0f ? (double) (float) (x / (double) pixelsPerSecond) : 0.0;
}

double AutomationCurveGeometry::normalised (double value) const noexcept
{
    const auto span = maxValue - minValue;
    // A zero or non-finite span maps to 0 instead of being divided by. A maximum below the minimum
    // still works: from 10 to 0, the value 2.5 gives -7.5 / -10 = 0.75.
    if (! (std::abs (span) > 0.0) || ! std::isfinite (span))
        return 0.0;
    const auto n = (value - minValue) / span;
    return n <= 0.0 ? 0.0 : (n > 1.0 ? 1.0 : n);
}

double AutomationCurveGeometry::yForValue (double value) const noexcept
{
    return (height - margin) - normalised (value) * (height - 2.0 * margin);
}

double AutomationCurveGeometry::valueForY (double y) const noexcept
{
    const auto inner = height - 2.0 * margin;
    // Also guards std::clamp below, whose lower bound must not exceed its upper one.
    if (! (inner > 0.0))
        return minValue;
    const auto clamped = std::clamp (y, margin, height - margin);
    return minValue + (maxValue - minValue) * ((height - margin) - clamped) / inner;
}

std::optional<std::size_t> AutomationCurveGeometry::hitTest (double x, double y, const std::vector<AutomationPoint>& points) const
{
    std::optional<std::size_t> best;
    double bestDistance = hitRadius;
    for (std::size_t i = 0; i < points.size(); ++i)
    {
        const auto d = std::hypot (x - xForTime (points[i].time), y - yForValue (points[i].value));
        // Strictly less, so a point exactly hitRadius away is missed and the lower index wins a
        // tie.
        if (d < bestDistance)
        {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

std::optional<AutomationPoint> AutomationCurveGeometry::pointOnLine (double x, double y, const std::vector<AutomationPoint>& points,
                                                                     std::optional<double> currentValue) const
{
    // The line as drawn, in pixels.
    std::vector<std::pair<double, double>> line;
    if (points.empty())
    {
        if (! currentValue)
            return std::nullopt;
        line = { { 0.0, yForValue (*currentValue) }, { width, yForValue (*currentValue) } };
    }
    else
    {
        // The curve runs flat from x = 0 to the first point and from the last point to the right
        // edge, so a click there counts as well.
        line.emplace_back (0.0, yForValue (points.front().value));
        for (const auto& p : points)
            line.emplace_back (xForTime (p.time), yForValue (p.value));
        line.emplace_back (std::max (width, line.back().first), yForValue (points.back().value));
    }
    std::optional<std::pair<double, double>> nearest;
    auto best = lineHitDistance;
    for (std::size_t i = 0; i + 1 < line.size(); ++i)
    {
        const auto [ax, ay] = line[i];
        const auto [bx, by] = line[i + 1];
        const auto dx = bx - ax, dy = by - ay;
        const auto length2 = dx * dx + dy * dy;
        // Projects the pointer onto the segment and keeps it between the ends: from (0, 0) to
        // (100, 0), a pointer at (30, 4) gives t = 0.3 and a distance of 4. A segment of no length
        // uses its start, which avoids dividing by zero.
        const auto t = length2 > 0.0 ? std::clamp (((x - ax) * dx + (y - ay) * dy) / length2, 0.0, 1.0) : 0.0;
        const std::pair<double, double> on { ax + t * dx, ay + t * dy };
        if (const auto d = std::hypot (x - on.first, y - on.second); d <= best)
        {
            best = d;
            nearest = on;
        }
    }
    if (! nearest)
        return std::nullopt;
    return AutomationPoint { timeForX (nearest->first), valueForY (nearest->second) };
}

std::set<std::size_t> AutomationCurveGeometry::pointsInRect (double x1, double y1, double x2, double y2,
                                                             const std::vector<AutomationPoint>& points) const
{
    const auto left = std::min (x1, x2), right = std::max (x1, x2), top = std::min (y1, y2), bottom = std::max (y1, y2);
    std::set<std::size_t> inside;
    for (std::size_t i = 0; i < points.size(); ++i)
    {
        const auto x = xForTime (points[i].time), y = yForValue (points[i].value);
        if (x >= left && x <= right && y >= top && y <= bottom)
            inside.insert (i);
    }
    return inside;
}

AutomationCurveGeometry::Offset AutomationCurveGeometry::clampedGroupOffset (double dx, double dy, const std::set<std::size_t>& indices,
                                                                             const std::vector<AutomationPoint>& points) const
{
    Offset o { dx, dy };
    for (const auto i : indices)
    {
        if (i >= points.size())
            continue;
        const auto x = xForTime (points[i].time), y = yForValue (points[i].value);
        // Each point is tested against the requested offset, and the shared one takes the
        // strictest limit, so the group keeps its shape. With points at x = 20 and 60 and dx =
        // -50, the first allows only -20, and they end at 0 and 40.
        if (x + dx < 0.0)
            o.dx = std::max (o.dx, -x);
        else if (x + dx > width)
            o.dx = std::min (o.dx, width - x);
        if (y + dy < margin)
            o.dy = std::max (o.dy, margin - y);
        else if (y + dy > height - margin)
            o.dy = std::min (o.dy, (height - margin) - y);
    }
    return o;
}

std::vector<std::pair<std::size_t, AutomationPoint>> AutomationCurveGeometry::movedPoints (double dx, double dy,
                                                                                           const std::set<std::size_t>& indices,
                                                                                           const std::vector<AutomationPoint>& points) const
{
    const auto o = clampedGroupOffset (dx, dy, indices, points);
    std::vector<std::pair<std::size_t, AutomationPoint>> moved;
    for (const auto i : indices)
    {
        if (i >= points.size())
            continue;
        const auto x = xForTime (points[i].time) + o.dx;
        const auto y = std::clamp (yForValue (points[i].value) + o.dy, margin, height - margin);
        moved.push_back ({ i, { timeForX (x), valueForY (y) } });
    }
    return moved;
}

namespace AutomationCurve
{
std::vector<AutomationPoint> parse (const std::string& text)
{
    std::vector<AutomationPoint> points;
    const auto doc = json::parse (text);
    if (! doc || ! doc->is_array())
        return points;
    for (const auto& item : *doc)
    {
        // Elements after the second are ignored, and a malformed item is skipped alone: [[0, 0.5],
        // ["a", 1], [2, 0.8, 9]] gives two points.
        if (! item.is_array() || item.size() < 2 || ! item[0].is_number() || ! item[1].is_number())
            continue;
        const auto t = item[0].get<double>(), v = item[1].get<double>();
        if (std::isfinite (t) && std::isfinite (v))
            points.push_back ({ t, v });
    }
    return points;
}

std::vector<AutomationPoint> copyRelative (const std::set<std::size_t>& indices, const std::vector<AutomationPoint>& points)
{
    std::vector<AutomationPoint> copied;
    for (const auto i : indices)
        if (i < points.size())
            copied.push_back (points[i]);
    if (! copied.empty())
    {
        // The lowest index sets the origin: times 4 and 5.5 become 0 and 1.5.
        const auto origin = copied.front().time;
        for (auto& p : copied)
            p.time -= origin;
    }
    return copied;
}

// Finds the earlier selection again by time and value instead of index; a point without a match is
// dropped. An index is taken once, so two identical points select two entries. The tolerance is
// 0.0001 up to magnitude 1 and grows beyond it, reaching 0.01 at 100.
std::set<std::size_t> reselect (const std::vector<AutomationPoint>& selectedBefore, const std::vector<AutomationPoint>& pointsNow)
{
    // The engine hands values back through single precision.
    const auto near = [] (double a, double b) { return std::abs (a - b) <= 1.0e-4 * std::max (1.0, std::abs (a)); };
    std::set<std::size_t> found;
    for (const auto& p : selectedBefore)
        for (std::size_t i = 0; i < pointsNow.size(); ++i)
            if (! found.count (i) && near (p.time, pointsNow[i].time) && near (p.value, pointsNow[i].value))
            {
                found.insert (i);
                break;
            }
    return found;
}

MovePlan planGroupMove (const std::vector<AutomationPoint>& points, const std::vector<std::pair<std::size_t, AutomationPoint>>& moved)
{
    // Times 0, 1, 2 with the first moved to 0.5 stay ordered and give one move; moved to 1.5, it
    // gives removal 0 and one addition.
    MovePlan plan;
    std::map<std::size_t, AutomationPoint> after;
    for (const auto& [i, p] : moved)
        if (i < points.size())
            after[i] = p;
    // In place when the list stays in time order with every index kept.
    bool ordered = true;
    for (std::size_t i = 1; i < points.size() && ordered; ++i)
    {
        // The count check comes first because operator[] on the map would insert a default point
        // for an index that did not move.
        const auto a = after.count (i - 1) ? after[i - 1].time : points[i - 1].time;
        const auto b = after.count (i) ? after[i].time : points[i].time;
        ordered = a <= b;
    }
    if (ordered)
    {
        plan.moves.assign (after.begin(), after.end());
        return plan;
    }
    // Highest index first, so that each removal leaves the indices still to be removed valid.
    for (auto it = after.rbegin(); it != after.rend(); ++it)
        plan.removals.push_back (it->first);
    for (const auto& [i, p] : after)
        plan.additions.push_back (p);
    return plan;
}
} // namespace AutomationCurve

} // namespace korimbale
