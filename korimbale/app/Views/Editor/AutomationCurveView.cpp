/*
 * Draws one automation curve with its points and turns mouse and key input into edit requests. The
 * view never changes the curve's points itself: a move, an addition or a deletion goes out through
 * a callback, and setCurve brings in the new list. A gesture lives in pressedPoint, dragged,
 * dragOffset and rubberBand, which mouseDown resets, mouseDrag updates and mouseUp consumes. The
 * selection is kept as point values and turned into indices just when needed, so indices are not
 * stored across a reload.
 */
#include "AutomationCurveView.h"

#include "EditorStyle.h"

namespace korimbale
{

AutomationCurveView::AutomationCurveView (EditViewModel& e) : vm (e)
{
    // keyPressed gets Delete, copy and paste only with the focus, which a click must therefore
    // bring.
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (true);
    // paint places the marker line and the points from these two values, so either change makes
    // the drawing stale.
    connections += vm.startMarker.onChange ([this] (float) { repaint(); });
    connections += vm.pixelsPerSecond.onChange ([this] (float) { repaint(); });
}

AutomationCurveGeometry AutomationCurveView::geometry() const
{
    // Built anew for each use from the current zoom, size and value range, so drawing and hit
    // testing share one mapping and nothing needs refreshing after a resize.
    AutomationCurveGeometry g;
    g.pixelsPerSecond = vm.pixelsPerSecond.get();
    g.width = getWidth();
    g.height = getHeight();
    g.minValue = curve.minValue;
    g.maxValue = curve.maxValue;
    return g;
}

void AutomationCurveView::setCurve (Curve c)
{
    curve = std::move (c);
    // Held by identity: the same points stay selected whatever their indices now.
    const auto found = AutomationCurve::reselect (selected, curve.points);
    // The old selection has already been matched against the new list, so it can be emptied and
    // refilled with the new list's own points.
    selected.clear();
    for (const auto i : found)
        selected.push_back (curve.points[i]);
    editor::setAccessibilityValue (*this, juce::String ((int) curve.points.size()) + " points");
    repaint();
}

std::set<std::size_t> AutomationCurveView::selectedIndices() const { return AutomationCurve::reselect (selected, curve.points); }

void AutomationCurveView::select (std::set<std::size_t> indices)
{
    // Indices past the end of the curve are skipped. The selection is replaced, not extended; a
    // caller that wants to add passes the union.
    selected.clear();
    for (const auto i : indices)
        if (i < curve.points.size())
            selected.push_back (curve.points[i]);
    repaint();
}

void AutomationCurveView::paint (juce::Graphics& g)
{
    const auto geo = geometry();
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto& points = curve.points;
    if (! points.empty())
    {
        juce::Path line;
        // The line starts at the left edge at the first point's value and ends at the right edge
        // at the last one's, so a single point gives a level line over the whole width.
        line.startNewSubPath (0.0f, (float) geo.yForValue (points.front().value));
        for (const auto& p : points)
            line.lineTo ((float) geo.xForTime (p.time), (float) geo.yForValue (p.value));
        line.lineTo (w, (float) geo.yForValue (points.back().value));
        g.setColour (curve.colour);
        g.strokePath (line, juce::PathStrokeType (1.5f));
    }
    else if (curve.currentValue)
    {
        // With no points the curve is a level line at the current value, slightly transparent;
        // with no current value either, nothing is drawn.
        g.setColour (curve.colour.withAlpha (0.8f));
        const auto y = (float) geo.yForValue (*curve.currentValue);
        g.drawLine (0.0f, y, w, y, 1.5f);
    }
    if (rubberBand)
    {
        g.setColour (juce::Colours::white.withAlpha (0.1f));
        g.fillRect (*rubberBand);
        g.setColour (juce::Colours::white.withAlpha (0.5f));
        juce::Path outline;
        outline.addRectangle (*rubberBand);
        juce::Path dashed;
        const float dashes[] = { 5.0f, 3.0f };
        // createDashedStroke returns the outline of the dashes, 5 on and 3 off, which is why the
        // result is filled and not stroked.
        juce::PathStrokeType (1.0f).createDashedStroke (dashed, outline, dashes, 2);
        g.fillPath (dashed);
    }
    // The start marker turns green while the clipboard holds points, since paste inserts there. At
    // 50 pixels per second a marker at 2 s stands at x = 100.
    const auto s = (float) (vm.startMarker.get() * vm.pixelsPerSecond.get());
    g.setColour (copied.empty() ? juce::Colours::white.withAlpha (0.3f) : juce::Colours::green.withAlpha (0.7f));
    g.fillRect (s, 0.0f, 1.0f, h);

    const auto chosen = selectedIndices();
    for (std::size_t i = 0; i < points.size(); ++i)
    {
        auto x = (float) geo.xForTime (points[i].time), y = (float) geo.yForValue (points[i].value);
        const bool moving = dragged.count (i) > 0;
        // Just the dots follow the drag; the line above is drawn from the stored points until
        // setCurve brings the moved ones.
        if (moving)
        {
            x += dragOffset.x;
            y += dragOffset.y;
        }
        if (x < -50.0f || x > w + 50.0f || y < -50.0f || y > h + 50.0f)
            continue;
        const auto d = moving ? 8.0f : 6.0f;
        const auto dot = juce::Rectangle<float> (d, d).withCentre ({ x, y });
        const bool isSelected = chosen.count (i) > 0;
        g.setColour (isSelected ? juce::Colours::white : curve.colour);
        g.fillEllipse (dot);
        g.setColour (isSelected ? curve.colour : juce::Colours::white.withAlpha (0.8f));
        g.drawEllipse (dot, 1.0f);
    }
    if (hasKeyboardFocus (false))
    {
        g.setColour (editor::colours::accent.withAlpha (0.5f));
        g.drawRect (getLocalBounds(), 1);
    }
}

void AutomationCurveView::mouseDown (const juce::MouseEvent& e)
{
    dragged.clear();
    dragOffset = {};
    rubberBand.reset();
    // An Alt press skips the hit test, so it can neither select nor drag a point and mouseUp
    // treats it as a request to add.
    pressedPoint = e.mods.isAltDown() ? std::nullopt : geometry().hitTest (e.x, e.y, curve.points);
    if (pressedPoint)
    {
        const auto chosen = selectedIndices();
        // Pressing a selected point drags the whole selection; pressing another one first makes it
        // the sole selection.
        if (chosen.count (*pressedPoint))
            dragged = chosen;
        else
        {
            // The point clicked is what the person picked: Delete removes it.
            selected.assign (1, curve.points[*pressedPoint]);
            dragged = { *pressedPoint };
        }
        repaint();
    }
}

void AutomationCurveView::mouseDrag (const juce::MouseEvent& e)
{
    if (pressedPoint)
    {
        // Measured from the press and not from the last event, so rounding does not add up.
        dragOffset = e.getOffsetFromDragStart().toFloat();
        repaint();
        return;
    }
    // Up to 2 pixels of travel still count as a click, matching the limit of 3 in mouseUp.
    if (e.mods.isAltDown() || e.getDistanceFromDragStart() <= 2)
        return;
    rubberBand = juce::Rectangle<float> (e.mouseDownPosition, e.position);
    repaint();
}

void AutomationCurveView::mouseUp (const juce::MouseEvent& e)
{
    const auto geo = geometry();
    if (pressedPoint)
    {
        // Must be computed before dragged and dragOffset are cleared below.
        const auto moved = geo.movedPoints (dragOffset.x, dragOffset.y, dragged, curve.points);
        const bool anyMovement = e.getDistanceFromDragStart() > 0;
        dragged.clear();
        dragOffset = {};
        pressedPoint.reset();
        // The moved points stay selected at their new places once the curve comes back.
        if (anyMovement && ! moved.empty())
        {
            // The new places are selected before the callback runs, because the host may call
            // setCurve from inside it, and that looks for the selected points in the new list.
            selected.clear();
            for (const auto& [i, p] : moved)
                selected.push_back (p);
            if (onPointsMoved)
                onPointsMoved (moved);
        }
        repaint();
        return;
    }
    const bool click = e.getDistanceFromDragStart() < 3;
    if (click)
    {
        // A band pulled back to where it began ends as a click and selects nothing.
        rubberBand.reset();
        // A double-click on the line adds a point too: window managers take
        // Alt-clicks for moving windows, no one takes this.
        const bool doubleClick = e.getNumberOfClicks() >= 2 && ! e.mods.isAltDown();
        const auto onLine = doubleClick ? geo.pointOnLine (e.x, e.y, curve.points, curve.currentValue) : std::nullopt;
        if (e.mods.isAltDown() && onPointAdded)
        {
            // An Alt-click on an existing point adds nothing.
            if (! geo.hitTest (e.x, e.y, curve.points))
                onPointAdded (geo.timeForX (e.x), geo.valueForY (e.y));
        }
        else if (onLine && onPointAdded)
            onPointAdded (onLine->time, onLine->value);
        else
        {
            selected.clear();
            vm.setStartMarker (vm.snapTimeToGrid ((float) geo.timeForX (e.x)));
        }
        repaint();
        return;
    }
    if (rubberBand)
    {
        const auto inside = geo.pointsInRect (rubberBand->getX(), rubberBand->getY(), rubberBand->getRight(), rubberBand->getBottom(), curve.points);
        // Shift starts from the current selection: with 1 and 3 selected, a band around 3 and 4
        // gives 1, 3 and 4.
        auto next = e.mods.isShiftDown() ? selectedIndices() : std::set<std::size_t>();
        next.insert (inside.begin(), inside.end());
        select (next);
    }
    rubberBand.reset();
    repaint();
}

void AutomationCurveView::copySelection()
{
    const auto chosen = selectedIndices();
    // With nothing selected the clipboard keeps its earlier points. The repaint updates the
    // marker's colour.
    const auto points = AutomationCurve::copyRelative (chosen, curve.points);
    if (! points.empty())
        copied = points;
    repaint();
}

void AutomationCurveView::paste()
{
    if (copied.empty() || ! onPointAdded)
        return;
    // Read once, so the points keep their distances even if a callback moves the marker. With the
    // marker at 4.0, copied times 0 and 1.5 go to 4.0 and 5.5.
    const auto at = (double) vm.startMarker.get();
    for (const auto& p : copied)
        onPointAdded (at + p.time, p.value);
}

bool AutomationCurveView::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if ((key.isKeyCode (juce::KeyPress::deleteKey) || key.isKeyCode (juce::KeyPress::backspaceKey)) && ! mods.isCommandDown())
    {
        // The curve has the keys because it was clicked last: Delete is its
        // own even with no point chosen, and never reaches a clip.
        const auto chosen = selectedIndices();
        if (chosen.empty() || ! onPointsDeleted)
            return true;
        // Cleared before the callback, so a setCurve made inside it has no deleted points to look
        // for. The indices go out ascending, as the set orders them.
        selected.clear();
        onPointsDeleted (std::vector<std::size_t> (chosen.begin(), chosen.end()));
        return true;
    }
    if (mods.isCommandDown() && ! mods.isShiftDown() && juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) key.getKeyCode()) == 'C')
    {
        copySelection();
        return true;
    }
    if (mods.isCommandDown() && ! mods.isShiftDown() && juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) key.getKeyCode()) == 'V')
    {
        paste();
        return true;
    }
    // Other keys are left to the parent components.
    return false;
}

} // namespace korimbale
