#pragma once

#include <vector>

namespace korimbale
{

/** The envelope a clip's waveform is drawn from at the zoom shown: the
    engine's peak values (0 silence, 1 full scale) reduced to at most one
    value per pixel by keeping each bucket's largest, never read from audio. */
namespace WaveformPeaks
{
std::vector<float> forWidth (const std::vector<float>& peaks, int widthInPixels);

/** One channel's outline in a box: upper points left to right, then the
        lower points right to left, 40 % of the height per unit each side of
        the centre line, one step of width / n per value. */
struct Point
{
    float x, y;
};
std::vector<Point> outline (const std::vector<float>& values, float x, float y, float width, float height);
} // namespace WaveformPeaks

} // namespace korimbale
