#pragma once

#include <vector>

namespace korimbale::EdgeBorder
{

enum class Edge
{
    top,
    leading,
    bottom,
    trailing
};

struct Rect
{
    float x = 0, y = 0, width = 0, height = 0;
    bool operator== (const Rect&) const = default;
};

/** One filled rectangle of thickness `width` along each listed side of
    `area`, in list order (a side listed twice is drawn twice), each wholly
    inside it; nothing is clamped. */
std::vector<Rect> path (Rect area, float width, const std::vector<Edge>& edges);

} // namespace korimbale::EdgeBorder
