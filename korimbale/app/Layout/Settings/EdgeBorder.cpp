/*
 * Turns each listed side into a filled strip. Strips run the full length of their side, so two
 * adjoining ones overlap in a corner square of w by w.
 */
#include "EdgeBorder.h"

namespace korimbale::EdgeBorder
{

std::vector<Rect> path (Rect area, float w, const std::vector<Edge>& edges)
{
    std::vector<Rect> rects;
    for (const auto edge : edges)
        switch (edge)
        {
            case Edge::top:
                rects.push_back ({ area.x, area.y, area.width, w });
                break;
            case Edge::leading:
                rects.push_back ({ area.x, area.y, w, area.height });
                break;
            case Edge::bottom:
                // With y 10, height 100 and w 2, the strip starts at 108.
                rects.push_back ({ area.x, area.y + area.height - w, area.width, w });
                break;
            case Edge::trailing:
                rects.push_back ({ area.x + area.width - w, area.y, w, area.height });
                break;
        }
    return rects;
}

} // namespace korimbale::EdgeBorder
