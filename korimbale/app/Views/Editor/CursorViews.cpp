/*
 * Draws the edit cursor twice, as a thin line over the lanes and as a triangle in the ruler, and
 * holds the small helpers for shapes, colours and lane heights that this needs. Both views take
 * their lanes and time from the same two helpers, so selection and cursor state affect them alike.
 * The line moves by changing its own bounds, while the marker keeps its bounds and repaints at a
 * position worked out from the scroll offset.
 */
#include "CursorViews.h"

namespace korimbale
{

juce::Path shapes::cursorTriangle (juce::Rectangle<float> area)
{
    juce::Path p;
    p.startNewSubPath (area.getCentreX(), area.getBottom());
    p.lineTo (area.getX(), area.getY());
    p.lineTo (area.getRight(), area.getY());
    p.closeSubPath();
    return p;
}

juce::Colour arrangementColours::fromHex (const std::optional<std::string>& hex, juce::Colour fallback)
{
    if (! hex || hex->empty())
        return fallback;
    // "#FF8800" becomes "FF8800" and then 0xffff8800, fully opaque. Text of another length, such
    // as eight digits with alpha, gives the fallback.
    auto text = juce::String (*hex).trimCharactersAtStart ("#");
    if (text.length() != 6 || ! text.containsOnly ("0123456789abcdefABCDEF"))
        return fallback;
    return juce::Colour ((juce::uint32) (0xff000000u | (juce::uint32) text.getHexValue32()));
}

std::vector<double> laneHeights (ArrangementState& state)
{
    // One height per track, in track order, so that a lane's index is also its index here.
    std::vector<double> heights;
    heights.reserve (state.trackList.tracks->size());
    for (const auto& track : state.trackList.tracks.get())
        heights.push_back (state.trackLayout->getEffectiveHeight (track.engineTrackId));
    return heights;
}

namespace
{
std::optional<arrangement::LaneSpan> currentLanes (ArrangementState& s)
{
    return arrangement::cursorLanes (s.selectionState.hasActiveSelection, s.selectionState.selectedTrackIndices.get(),
                                     s.cursorState.cursorTrackIndex.get());
}

float currentTime (ArrangementState& s)
{
    return arrangement::cursorDisplayTime (s.selectionState.hasActiveSelection, s.selectionState.selectionStartTime, s.cursorState.cursorTime);
}
} // namespace

CursorView::CursorView (ArrangementContext& c) : context (c)
{
    setInterceptsMouseClicks (false, false);
    auto& s = context.state;
    const auto refresh = [this] { update(); };
    connections += s.cursorState.changed.connect (refresh);
    connections += s.selectionState.changed.connect (refresh);
    connections += s.timelineState.changed.connect (refresh);
    connections += s.trackList.changed.connect (refresh);
    connections += s.trackLayout->changed.connect (refresh);
}

void CursorView::update()
{
    auto& s = context.state;
    const auto lanes = currentLanes (s);
    setVisible (lanes.has_value());
    if (! lanes)
        return;
    // Lane content coordinates start at the first lane: the ruler lies outside the scrolled area.
    const auto line = arrangement::cursorLine (currentTime (s), s.timelineState.pixelsPerSecond, *lanes, laneHeights (s));
    // The height is at least 1: a line of 0.3 points would round to 0 and vanish.
    setBounds ((int) line.x, (int) (line.y - arrangement::rulerHeight), 1, juce::jmax (1, (int) std::round (line.height)));
}

void CursorView::paint (juce::Graphics& g)
{
    g.fillAll (arrangementColours::cursor);
}

CursorMarkerView::CursorMarkerView (ArrangementContext& c) : context (c)
{
    setInterceptsMouseClicks (false, false);
    auto& s = context.state;
    const auto refresh = [this] { repaint(); };
    connections += s.cursorState.changed.connect (refresh);
    connections += s.selectionState.changed.connect (refresh);
    connections += s.timelineState.changed.connect (refresh);
    // The marker sits outside the scrolled content, so unlike the line it must also redraw on a
    // horizontal scroll.
    connections += s.scrollState.timelineHorizontal->changed.connect (refresh);
}

void CursorMarkerView::paint (juce::Graphics& g)
{
    auto& s = context.state;
    if (! currentLanes (s))
        return;
    const auto x = arrangement::cursorMarkerX (currentTime (s), s.timelineState.pixelsPerSecond, s.scrollState.timelineHorizontal->offset);
    if (! arrangement::isCursorMarkerVisible (x, (double) getWidth()))
        return;
    g.setColour (arrangementColours::cursor);
    // Centred on x with the tip down: for x = 100 it spans 94 to 106, with its tip at (100, 12).
    g.fillPath (shapes::cursorTriangle ({ (float) x - 6.0f, 4.0f, 12.0f, 8.0f }));
}

} // namespace korimbale
