/*
 * Reduces a clip's peaks to the pixels available and traces a channel's values as one closed
 * shape, upper edge out and lower edge back.
 */
#include "WaveformPeaks.h"

#include <algorithm>

namespace korimbale::WaveformPeaks
{

std::vector<float> forWidth (const std::vector<float>& peaks, int width)
{
    if (width <= 0 || peaks.empty())
        return {};
    if ((int) peaks.size() <= width)
        return peaks;
    std::vector<float> reduced ((std::size_t) width, 0.0f);
    const auto n = peaks.size();
    for (std::size_t i = 0; i < (std::size_t) width; ++i)
    {
        // There are more peaks than pixels here, so no bucket is empty and none skips a peak: 5
        // peaks on 2 pixels split into 0 to 1 and 2 to 4.
        const auto from = i * n / (std::size_t) width, to = std::max (from + 1, (i + 1) * n / (std::size_t) width);
        reduced[i] = *std::max_element (peaks.begin() + (std::ptrdiff_t) from, peaks.begin() + (std::ptrdiff_t) std::min (to, n));
    }
    return reduced;
}

std::vector<Point> outline (const std::vector<float>& values, float x, float y, float width, float height)
{
    std::vector<Point> points;
    const auto n = values.size();
    if (n == 0)
        return points;
    points.reserve (2 * n);
    const auto step = width / (float) n, centre = y + height * 0.5f, scale = height * 0.8f * 0.5f;
    for (std::size_t j = 0; j < n; ++j)
        points.push_back ({ x + step * (float) j, centre - values[j] * scale });
    // Testing before the decrement lets the unsigned index reach 0 without wrapping.
    for (std::size_t j = n; j-- > 0;)
        points.push_back ({ x + step * (float) j, centre + values[j] * scale });
    return points;
}

} // namespace korimbale::WaveformPeaks
