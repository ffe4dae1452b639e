/*
 * Draws peak lists as filled outlines and turns pointer gestures on them into time ranges.
 * Painting reduces the peaks to the component's width, traces them with `envelope` and fills the
 * path; the stereo view does so once per half. The gestures share `timeAt`, which maps x linearly
 * onto the clip's duration, and the `dragging` flag, by which a release tells a finished drag from
 * a click.
 */
#include "WaveformView.h"

#include "../../Layout/Editor/WaveformPeaks.h"

#include <algorithm>

namespace korimbale
{

WaveformView::WaveformView (PeakList d, juce::Colour c, float duration, bool allowDragSelection)
    : clipDuration (duration),
      data (std::move (d)),
      colour (c)
{
    // With selection off, hit testing fails here, so clicks go to whatever lies beneath the
    // waveform.
    setInterceptsMouseClicks (allowDragSelection, false);
}

juce::Path WaveformView::envelope (const std::vector<float>& values, juce::Rectangle<float> box)
{
    juce::Path p;
    const auto points = WaveformPeaks::outline (values, box.getX(), box.getY(), box.getWidth(), box.getHeight());
    if (points.empty())
        return p;
    p.startNewSubPath (points[0].x, points[0].y);
    for (std::size_t i = 1; i < points.size(); ++i)
    {
        const auto& a = points[i - 1];
        const auto& b = points[i];
        const auto mid = a.x + (b.x - a.x) * 0.5f;
        // Both control points sit at the middle x, each at its own end's height, so a segment
        // leaves and arrives level: from (0, 10) to (4, 2) they are (2, 10) and (2, 2).
        p.cubicTo (mid, a.y, mid, b.y, b.x, b.y);
    }
    p.closeSubPath();
    return p;
}

void WaveformView::paint (juce::Graphics& g)
{
    // Reduced to the pixels shown: a ten-minute clip costs what its width does.
    const auto values = WaveformPeaks::forWidth (data.orEmpty(), std::max (1, getWidth()));
    g.setColour (colour);
    g.fillPath (envelope (values, getLocalBounds().toFloat()));
}

// In a view 200 wide over an 8 s clip, x 50 is 2 s. A view without width answers 0 instead of
// dividing by zero.
float WaveformView::timeAt (float x) const { return getWidth() > 0 ? clipDuration * (x / (float) getWidth()) : 0.0f; }

void WaveformView::mouseDrag (const juce::MouseEvent& e)
{
    if (e.getDistanceFromDragStart() < 3)
        return;
    if (! dragging)
    {
        dragging = true;
        dragStart = timeAt ((float) e.getMouseDownX());
    }
    const auto now = timeAt ((float) e.x);
    // Ordered, so a drag to the left still reports its start before its end.
    if (onSelectionChanged)
        onSelectionChanged (std::min (dragStart, now), std::max (dragStart, now));
}

void WaveformView::mouseUp (const juce::MouseEvent& e)
{
    // Clears the flag for the next press; after a drag, the range last reported by `mouseDrag`
    // stands.
    if (std::exchange (dragging, false))
        return;
    const auto t = timeAt ((float) e.x);
    // In a 10 s clip, a click at 0.4 s reports 0 to 1.4 s.
    if (onSelectionChanged)
        onSelectionChanged (std::max (t - 1.0f, 0.0f), std::min (t + 1.0f, clipDuration));
}

// The base gets an empty peak list because `paint` here reads the two lists of its own; the base
// still supplies the duration and the gestures.
StereoWaveformView::StereoWaveformView (PeakList l, PeakList r, juce::Colour lc, juce::Colour rc, float duration, bool allow)
    : WaveformView ({}, lc, duration, allow),
      left (std::move (l)),
      right (std::move (r)),
      leftColour (lc),
      rightColour (rc)
{
}

void StereoWaveformView::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat();
    const auto width = std::max (1, getWidth());
    g.setColour (leftColour);
    g.fillPath (envelope (WaveformPeaks::forWidth (left.orEmpty(), width), area.withHeight (area.getHeight() * 0.5f)));
    g.setColour (rightColour);
    g.fillPath (envelope (WaveformPeaks::forWidth (right.orEmpty(), width), area.withTrimmedTop (area.getHeight() * 0.5f)));
    g.setColour (juce::Colours::grey.withAlpha (0.3f));
    g.fillRect (0.0f, area.getCentreY() - 0.5f, area.getWidth(), 1.0f);
}

} // namespace korimbale
