#pragma once

#include <optional>
#include <string>
#include <vector>

namespace korimbale
{

/** The section-marker row: which marker a press takes, click against drag
    and double click, and the chip colour. */
namespace SectionLaneHitTest
{
/** The marker (its index in `markerXs`, in list order) whose start lies
        nearest to x and less than 40 points away; the earlier on a tie. */
std::optional<std::size_t> markerAt (double x, const std::vector<double>& markerXs) noexcept;
/** A press that moved no more than 3 points (straight-line) is a click. */
bool isClick (double dx, double dy) noexcept;
/** Two clicks on one marker less than 0.35 s apart. */
bool isDoubleClick (double secondsSinceLastClick, bool sameMarker) noexcept;
/** The chip's hue 0..1 from the name in lower case (names equal but for
        case share a colour, stable between runs). */
float hueForName (const std::string& name);

/** The name of a marker a person adds: "Section 1", or the first
    "Section n" no marker has yet. */
std::string newMarkerName (const std::vector<std::string>& existingNames);
/** A new marker's span from `start`: up to the next marker that starts
    after it, at most `defaultLength` (8 s when that is no length); never
    shorter than 0.1 s. */
double newMarkerLength (double start, const std::vector<double>& markerStarts, double defaultLength) noexcept;
} // namespace SectionLaneHitTest

} // namespace korimbale
