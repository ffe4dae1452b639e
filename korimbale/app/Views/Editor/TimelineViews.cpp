/*
 * Paints the timeline's grid lines, ruler, playhead, loop range and section markers, and the list
 * of marker locations. Each view connects to values of the edit view model and repaints or moves
 * itself when they change; gestures end in calls on the view model, whose new values come back the
 * same way. Seconds become pixels through pixelsPerSecond, and the ruler, loop and section views
 * also subtract the scroll offset, while the playhead does not. Loop and section drags stay in
 * local fields until the button is released, and a zoom change drops them because their pixel
 * offsets belong to the old scale.
 */
#include "TimelineViews.h"

#include "../../Utils/TimelineConstants.h"
#include "EditorStyle.h"
#include "../../Layout/Editor/GridLineLayout.h"
#include "../../Layout/Editor/RulerLayout.h"
#include "../../Layout/Editor/SectionLaneHitTest.h"

#include <cmath>

namespace korimbale
{

// Reads the view model afresh on each call, so a scale kept across a zoom, scroll or tempo change
// would place things by old numbers.
TimelineScale timelineScaleOf (const EditViewModel& vm)
{
    TimelineScale s;
    s.pixelsPerSecond = vm.pixelsPerSecond.get();
    s.time = vm.timeMap();
    s.viewportWidth = vm.timelineViewportWidth.get();
    s.scrollOffset = vm.layout().timelineHorizontalOffset();
    return s;
}

namespace
{
// The fold makes one connection per value and puts each in the bag. The callback holds the
// component by reference, so the bag must not outlive it; callers pass their own connections.
template <typename... Values>
void repaintOn (ConnectionBag& bag, juce::Component& c, Values&... values)
{
    (bag.add (values.onChange ([&c] (const auto&) { c.repaint(); })), ...);
}
} // namespace

//==============================================================================
TimelineGridLinesView::TimelineGridLinesView (EditViewModel& e) : vm (e)
{
    setInterceptsMouseClicks (false, false);
    repaintOn (connections, *this, vm.pixelsPerSecond, vm.bpm, vm.musicalTime, vm.timelineViewportWidth, vm.timelineHorizontalOffsetSubject);
}

void TimelineGridLinesView::paint (juce::Graphics& g)
{
    // The opaque views on the lanes over it (clips that keep the grid in
    // their images) hide it: no line is drawn under them.
    if (auto* parent = getParentComponent())
    {
        const auto shown = g.getClipBounds();
        // Children are listed back to front, so this flag turns true on reaching this view, and
        // lanes before it, which lie behind the grid, are skipped.
        bool over = false;
        for (auto* lane : parent->getChildren())
        {
            over = over || lane == this;
            // The lane's area is moved into this view's coordinates. A clip at (40, 2) in a lane
            // whose area starts at (0, 80) is then excluded at (40, 82).
            const auto laneArea = lane->getBounds() - getPosition();
            if (lane == this || ! over || ! lane->isVisible() || ! laneArea.intersects (shown))
                continue;
            // A transformed child is left out because getBounds does not include its transform, so
            // the wrong area would lose its lines.
            for (auto* child : lane->getChildren())
                if (child->isVisible() && child->isOpaque() && ! child->isTransformed())
                    g.excludeClipRegion (child->getBounds() + laneArea.getPosition());
        }
    }
    paintLines (g, GridLineLayout::linesOfWindow (timelineScaleOf (vm)), 0, (float) getHeight());
}

GridLineLayout::Lines TimelineGridLinesView::linesBetween (int fromX, int toX) const
{
    return GridLineLayout::linesBetween (timelineScaleOf (vm), fromX, toX);
}

// originX is the timeline x at which the target surface begins: with originX 500, a line at 512 is
// drawn at 12. The view's own paint passes 0, while a caller drawing a stretch taken from
// linesBetween passes the start of that stretch.
void TimelineGridLinesView::paintLines (juce::Graphics& g, const GridLineLayout::Lines& lines, int originX, float height)
{
    g.setColour (juce::Colours::black.withAlpha (0.15f));
    for (const auto x : lines.subdivisions)
        g.fillRect ((float) (x - originX), 0.0f, 1.0f, height);
    g.setColour (juce::Colours::black.withAlpha (0.3f));
    for (const auto x : lines.bars)
        g.fillRect ((float) (x - originX), 0.0f, 1.0f, height);
}

//==============================================================================
TimelineRulerMarkersView::TimelineRulerMarkersView (EditViewModel& e) : vm (e)
{
    setComponentID ("editor.timelineRuler");
    repaintOn (connections, *this, vm.pixelsPerSecond, vm.bpm, vm.musicalTime, vm.timelineViewportWidth, vm.timelineHorizontalOffsetSubject,
               vm.startMarker);
}

// The tip points down at the bottom centre of r and the flat side runs along its top. For a start
// marker at x 100, paint passes 94 to 106 across and 4 to 12 down, which puts the tip at (100,
// 12), exactly on the marker's time.
juce::Path TimelineRulerMarkersView::startMarkerTriangle (juce::Rectangle<float> r)
{
    juce::Path p;
    p.addTriangle (r.getCentreX(), r.getBottom(), r.getX(), r.getY(), r.getRight(), r.getY());
    return p;
}

void TimelineRulerMarkersView::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    g.fillAll (editor::colours::rulerBackground);
    g.setColour (editor::colours::timeRow);
    g.fillRect (0.0f, (float) TimelineConstants::barNumbersRowHeight, w, (float) TimelineConstants::timeMarkersRowHeight);
    if (getHeight() >= TimelineConstants::sectionMarkersRowY)
    {
        g.setColour (editor::colours::sectionRow);
        g.fillRect (0.0f, (float) TimelineConstants::sectionMarkersRowY, w, (float) TimelineConstants::sectionMarkersRowHeight);
    }
    const auto s = timelineScaleOf (vm);
    g.setFont (theme::font (9.0f));
    g.setColour (theme::colours::secondaryLabel);
    const auto markers = RulerLayout::markers (s);
    // Found before the labels are drawn because labelTextX takes it into account when placing each
    // label. It may be empty, in which case no triangle is painted.
    const auto startX = RulerLayout::startMarkerX (vm.startMarker.get(), s);
    const auto labelFont = g.getCurrentFont();
    for (const auto& m : markers)
    {
        const auto x = RulerLayout::labelTextX (RulerLayout::markerX (m, s), (double) labelFont.getStringWidthFloat (m.label), startX);
        g.drawText (m.label, juce::Rectangle<float> ((float) x, 0.0f, m.isBeat ? 30.0f : 20.0f, 18.0f), juce::Justification::centredLeft, false);
    }
    if (editor::isUITesting())
    {
        // The bar labels and where they stand, for the UI tests to read.
        juce::StringArray bars;
        for (const auto& m : markers)
            if (! m.isBeat)
                bars.add (juce::String (m.label) + "@" + juce::String ((int) RulerLayout::markerX (m, s)));
        setTitle (bars.joinIntoString (" "));
    }
    // The scroll offset is taken off after scaling: at 50 pixels per second and an offset of 120,
    // the label for 10 s gets a box from 380 to 420. The text is centred in that box, so it stands
    // to the right of its exact time.
    for (const auto sec : RulerLayout::timeLabels (s))
        g.drawText (RulerLayout::minutesSeconds (sec),
                    juce::Rectangle<float> ((float) ((double) sec * s.pixelsPerSecond - s.scrollOffset), 18.0f, 40.0f, 14.0f),
                    juce::Justification::centred, false);
    editor::setAccessibilityValue (*this, juce::String (vm.startMarker.get(), 3));
    if (startX)
    {
        g.setColour (editor::colours::accent);
        g.fillPath (startMarkerTriangle ({ (float) *startX - 6.0f, 4.0f, 12.0f, 8.0f }));
    }
}

// Undoes the drawing conversion: x 130 with an offset of 120 at 50 pixels per second is 5 s. A
// scale of zero gives time 0 instead of a division by zero. The seek reads the marker back from
// the view model, so the playhead goes to the value held there after the set, not to the raw
// pointer time.
void TimelineRulerMarkersView::moveStartMarkerTo (float viewportX)
{
    const auto pps = vm.pixelsPerSecond.get();
    const auto t = pps > 0.0f ? (float) (((double) viewportX + vm.layout().timelineHorizontalOffset()) / pps) : 0.0f;
    vm.setStartMarker (t);
    vm.seekTo (vm.startMarker.get());
}

void TimelineRulerMarkersView::mouseDown (const juce::MouseEvent& e)
{
    if (e.y < TimelineConstants::sectionMarkersRowY)
        moveStartMarkerTo ((float) e.x);
}

void TimelineRulerMarkersView::mouseDrag (const juce::MouseEvent& e)
{
    // The row where the press began decides, not the current one: a drag that slips down into the
    // section row keeps moving the start marker, and one begun in the section row does not move
    // it.
    if (e.getMouseDownY() < TimelineConstants::sectionMarkersRowY)
        moveStartMarkerTo ((float) e.x);
}

//==============================================================================
PlayheadView::PlayheadView (EditViewModel& e, const Clock& c) : vm (e),
                                                                clock (c)
{
    setComponentID ("editor.playhead");
    setInterceptsMouseClicks (false, false);
    // Set before the connections are made, because place() measures from it.
    reportedAt = clock.monotonicSeconds();
    connections += vm.currentTimeSubject.onChange ([this] (float) {
        // The stamp is renewed before place(), otherwise the time since the previous report would
        // be added to the new one and the playhead would jump ahead.
        reportedAt = clock.monotonicSeconds();
        place();
    });
    connections += vm.isPlaying.subscribe ([this] (bool playing) {
        // The timer runs only during playback, when the shown time moves on between reports. While
        // stopped, displayTime returns the reported time unchanged, so there is nothing to
        // animate.
        if (playing)
            startTimerHz (60);
        else
            stopTimer();
        place();
    });
    connections += vm.pixelsPerSecond.onChange ([this] (float) { place(); });
}

// Carries the last reported time forward by the clock so that the playhead moves smoothly between
// reports. With 4.0 s reported at clock 10.00, the result at 10.05 is 4.05. The step is capped at
// 0.1 s, so at 12.00 it is 4.1: if reports stop coming, the playhead waits instead of running
// away. Both clock values must come from the same clock.
float PlayheadView::displayTime (bool playing, float reported, double at, double now) noexcept
{
    if (! playing)
        return reported;
    return reported + std::min ((float) (now - at), 0.1f);
}

void PlayheadView::place()
{
    const auto t = displayTime (vm.isPlaying.get(), vm.currentTimeSubject.get(), reportedAt, clock.monotonicSeconds());
    // No scroll offset is subtracted, so the parent's coordinates have to be those of the whole
    // timeline, starting at time 0, and not those of the visible window.
    const auto x = (int) std::floor ((double) t * vm.pixelsPerSecond.get());
    const auto height = getParentComponent() != nullptr ? getParentHeight() : getHeight();
    setBounds (x, 0, 2, height);
    editor::setAccessibilityValue (*this, juce::String (t, 3));
}

void PlayheadView::paint (juce::Graphics& g) { g.fillAll (juce::Colours::white); }

//==============================================================================
LoopMarkersView::LoopMarkersView (EditViewModel& e) : vm (e)
{
    setComponentID ("editor.loopMarkers");
    repaintOn (connections, *this, vm.loopStartTime, vm.loopEndTime, vm.isLoopEnabled, vm.pixelsPerSecond, vm.timelineHorizontalOffsetSubject);
    // A zoom change drops a drag in progress: its offsets belong to the old scale.
    connections += vm.zoomLevel.onChange ([this] (float) {
        dragging = LoopLaneGeometry::Part::none;
        dragOffset = 0.0;
        repaint();
    });
}

float LoopMarkersView::placeTime (float t) const
{
    if (vm.isGridMode.get())
        return vm.snapTimeToGrid (t);
    // In Slip mode a dragged handle follows the pointer; only the range
    // sent at the end of the drag lands on a whole beat, the beat the
    // boundary was let go in, which is all the engine keeps.
    return t;
}

float LoopMarkersView::minimumLength() const
{
    // A beat from the loop's start, or a grid step there while the grid is on
    // (the range is at least one beat long).
    const auto start = vm.loopStartTime.get();
    const auto beat = (float) (vm.timeMap().secondsAfter (start, 1.0) - (double) start);
    // The outer maximum keeps a fine grid from allowing less than a beat: where a beat lasts 0.5
    // s, a grid step of 0.125 s still gives 0.5, while a step of 2 s gives 2.
    return std::max (vm.isGridMode.get() ? vm.getGridSpacingInSeconds (start) : beat, beat);
}

// Works from the view model's stored range and the whole distance since the press, so nothing
// accumulates from one mouse event to the next. It reads the dragging field to know which part
// moves, so that field must be set when this is called.
LoopLaneGeometry::Range LoopMarkersView::draggedRange (double dx) const
{
    return LoopLaneGeometry::dragged (
        dragging, dx, { vm.loopStartTime.get(), vm.loopEndTime.get() }, vm.pixelsPerSecond.get(),
        [this] (float t) { return placeTime (t); }, minimumLength());
}

void LoopMarkersView::paint (juce::Graphics& g)
{
    const auto pps = vm.pixelsPerSecond.get();
    const auto offset = vm.layout().timelineHorizontalOffset();
    auto range = LoopLaneGeometry::Range { vm.loopStartTime.get(), vm.loopEndTime.get() };
    // The preview starts only beyond the click threshold, the same limit mouseUp uses, so the bar
    // does not twitch during a press that will end as a toggle.
    if (dragging != LoopLaneGeometry::Part::none && std::abs (dragOffset) > LoopLaneGeometry::clickThreshold)
        range = draggedRange (dragOffset);
    const auto s = (float) ((double) (range.start * pps) - offset), e = (float) ((double) (range.end * pps) - offset);
    const bool on = vm.isLoopEnabled.get();
    const auto bar = juce::Rectangle<float> (s, 4.0f, std::max (0.0f, e - s), 10.0f);
    g.setColour (juce::Colours::white.withAlpha (on ? 0.4f : 0.03f));
    g.fillRect (bar);
    g.setColour (juce::Colours::white.withAlpha (0.2f));
    g.drawRect (bar, 1.0f);
    g.setColour (on ? juce::Colours::black.withAlpha (0.3f) : juce::Colours::white.withAlpha (0.2f));
    juce::Path left, right;
    // Both handles are 10 points wide and point inwards, with their upright sides on the exact
    // loop boundaries.
    left.addTriangle (s, 4.0f, s, 14.0f, s + 10.0f, 9.0f);
    right.addTriangle (e, 4.0f, e, 14.0f, e - 10.0f, 9.0f);
    g.fillPath (left);
    g.fillPath (right);
    // This reports the range stored in the view model, not the preview, so it stays the same
    // during a drag until the engine's range changes.
    editor::setAccessibilityValue (*this, juce::String (vm.loopStartTime.get(), 3) + "-" + juce::String (vm.loopEndTime.get(), 3) + (on ? " on" : " off"));
}

void LoopMarkersView::mouseDown (const juce::MouseEvent& e)
{
    const auto pps = vm.pixelsPerSecond.get();
    const auto startX = (double) (vm.loopStartTime.get() * pps) - vm.layout().timelineHorizontalOffset();
    const auto endX = (double) (vm.loopEndTime.get() * pps) - vm.layout().timelineHorizontalOffset();
    dragging = LoopLaneGeometry::hitZone (e.x, e.y, startX, endX);
    dragOffset = 0.0;
    // Kept so that mouseUp can tell whether the zoom changed while the button was down.
    zoomAtPress = vm.zoomLevel.get();
}

void LoopMarkersView::mouseDrag (const juce::MouseEvent& e)
{
    if (dragging == LoopLaneGeometry::Part::none)
        return;
    dragOffset = e.getDistanceFromDragStartX();
    repaint();
}

void LoopMarkersView::mouseUp (const juce::MouseEvent& e)
{
    // The part is copied and the drag fields are cleared before any return, so whichever way the
    // gesture ends, paint goes back to the stored range.
    const auto part = dragging;
    const auto dx = (double) e.getDistanceFromDragStartX();
    const bool sameZoom = zoomAtPress == vm.zoomLevel.get();
    dragging = LoopLaneGeometry::Part::none;
    dragOffset = 0.0;
    repaint();
    // After a zoom change the distance spans two scales, so the gesture is dropped entirely, and
    // it does not count as a click either.
    if (part == LoopLaneGeometry::Part::none || ! sameZoom)
        return;
    if (std::abs (dx) <= LoopLaneGeometry::clickThreshold)
    {
        vm.toggleLooping();
        return;
    }
    // Put back just for this call, because draggedRange reads the field that was cleared above.
    dragging = part;
    const auto range = draggedRange (dx);
    dragging = LoopLaneGeometry::Part::none;
    commit (part, range);
}

void LoopMarkersView::commit (LoopLaneGeometry::Part part, LoopLaneGeometry::Range r)
{
    // The loop is sent to the engine as bars and beats, so each boundary becomes the beat that
    // contains it, whatever fraction of a beat the drag ended on.
    const auto time = vm.timeMap();
    const auto start = LoopLaneGeometry::beatContaining (r.start, time);
    const auto end = LoopLaneGeometry::beatContaining (r.end, time);
    // Only what was dragged is sent: the boundary left where it was keeps its beat.
    switch (part)
    {
        case LoopLaneGeometry::Part::start:
            vm.setLoopMarkerStartPosition (start.bars, start.beats);
            break;
        case LoopLaneGeometry::Part::end:
            vm.setLoopMarkerEndPosition (end.bars, end.beats);
            break;
        case LoopLaneGeometry::Part::body:
            // The engine refuses a start at or after its end: move whichever
            // end keeps the range valid first.
            if (r.start >= vm.loopEndTime.get())
            {
                vm.setLoopMarkerEndPosition (end.bars, end.beats);
                vm.setLoopMarkerStartPosition (start.bars, start.beats);
            }
            else
            {
                // With the loop at 4 to 8 s, a drag to 0 to 4 must send the start first, since an
                // end at 4 would meet the old start. A drag to 10 to 14 takes the branch above,
                // since a start at 10 would pass the old end at 8.
                vm.setLoopMarkerStartPosition (start.bars, start.beats);
                vm.setLoopMarkerEndPosition (end.bars, end.beats);
            }
            break;
        case LoopLaneGeometry::Part::none:
            break;
    }
}

//==============================================================================
SectionMarkersView::SectionMarkersView (EditViewModel& e) : vm (e)
{
    setComponentID ("editor.sectionMarkers");
    repaintOn (connections, *this, vm.sectionMarkers, vm.pixelsPerSecond, vm.timelineHorizontalOffsetSubject);
    connections += vm.zoomLevel.onChange ([this] (float) {
        // Besides the drag, the remembered first click is forgotten, so clicks on either side of a
        // zoom do not make a double click.
        draggingId.reset();
        dragOffset = 0.0;
        lastClickId.reset();
        if (editingId)
        {
            // Cleared before the field closes: if hiding it raises a focus loss, commitRename
            // finds no id and the half-typed name is dropped instead of saved.
            editingId.reset();
            closeNameField();
        }
        repaint();
    });
    nameField.onInputElsewhere = [this] { commitRename(); };
    nameField.setFont (theme::font (9.0f, theme::Weight::medium));
    nameField.setTextToShowWhenEmpty ("Name", juce::Colours::white.withAlpha (0.4f));
    nameField.setComponentID ("editor.sectionMarkers.nameField");
    nameField.addListener (this);
    // Added hidden; beginRename shows it and closeNameField hides it again.
    addChildComponent (nameField);
}

SectionMarkersView::~SectionMarkersView()
{
    closeNameField();
    // The desktop keeps a plain pointer to its listeners, so this one has to be taken off before
    // the view is destroyed. Removing a listener that was not added does nothing.
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    nameField.removeListener (this);
}

// One x per marker, in the view model's own order. The hit test's result is used as an index into
// vm.sectionMarkers, so this list must not be sorted or filtered on its own.
std::vector<double> SectionMarkersView::markerXs() const
{
    std::vector<double> xs;
    for (const auto& m : vm.sectionMarkers.get())
        xs.push_back ((double) (vm.pixelsPerSecond.get() * (float) m.position) - vm.layout().timelineHorizontalOffset());
    return xs;
}

void SectionMarkersView::resized() {}

void SectionMarkersView::paint (juce::Graphics& g)
{
    const auto xs = markerXs();
    const auto& markers = vm.sectionMarkers.get();
    g.setFont (theme::font (9.0f, theme::Weight::medium));
    for (std::size_t i = 0; i < markers.size(); ++i)
    {
        auto x = xs[i];
        if (draggingId && *draggingId == markers[i].id)
            x += dragOffset;
        // The margin of 100 points keeps a chip whose left edge has just scrolled out from
        // vanishing while its name is still partly visible. The marker being renamed is skipped
        // because the name field stands in its place.
        if (x <= -100.0 || x >= getWidth() + 100.0 || (editingId && *editingId == markers[i].id))
            continue;
        const auto colour = juce::Colour::fromHSV (SectionLaneHitTest::hueForName (markers[i].name), 0.5f, 0.85f, 1.0f);
        const auto textWidth = g.getCurrentFont().getStringWidthFloat (markers[i].name);
        // The width is 3 of padding, 8 for the triangle, 1 of gap, the text and 3 more, so a name
        // 30 points wide makes a chip of 45. The 12 trimmed off below for the text is the sum of
        // the first three.
        const auto chip = juce::Rectangle<float> ((float) x, 2.0f, 3.0f + 8.0f + 1.0f + textWidth + 3.0f, 14.0f);
        g.setColour (colour.withAlpha (0.6f));
        g.fillRoundedRectangle (chip, 2.0f);
        g.setColour (colour);
        juce::Path triangle;
        triangle.addTriangle (chip.getX() + 3.0f, 5.0f, chip.getX() + 11.0f, 5.0f, chip.getX() + 7.0f, 13.0f);
        g.fillPath (triangle);
        g.setColour (juce::Colours::white);
        g.drawText (markers[i].name, chip.withTrimmedLeft (12.0f), juce::Justification::centredLeft, false);
    }
}

// Takes a drag distance in pixels and returns the one that puts the marker on the grid. It snaps
// the place of landing, not the distance, so a marker that starts off the grid still ends on it.
// At 100 pixels per second, a marker at 2.0 s dragged by 30 would land at 2.3 s; if that snaps to
// 2.5, the result is 50.
float SectionMarkersView::snapOffset (double offset, double fromTime) const
{
    if (! vm.isGridMode.get())
        return (float) offset;
    const auto pps = vm.pixelsPerSecond.get();
    // Written as a negation so that a scale that is not a number is caught together with zero and
    // negative ones.
    if (! (pps > 0.0f))
        return (float) offset;
    const auto t = vm.snapTimeToGrid ((float) (offset / pps + fromTime));
    return (t - (float) fromTime) * pps;
}

namespace
{
/** A menu entry carried out inside the click that chooses it, not on a
    later turn as an entry's action is: what is typed straight after the
    click finds the name field already there. */
juce::PopupMenu::Item chosenAtOnce (juce::String text, std::function<void()> choice)
{
    struct Choice final : juce::PopupMenu::CustomCallback
    {
        explicit Choice (std::function<void()> f) : run (std::move (f)) {}
        bool menuItemTriggered() override
        {
            run();
            // Done here: the menu closes without an action of its own.
            return false;
        }
        std::function<void()> run;
    };
    juce::PopupMenu::Item item (std::move (text));
    // An id of 0 means that nothing was chosen in a menu, so the entry needs another one to be
    // selectable.
    item.setID (1);
    // The item holds its callback in a reference-counted pointer, which takes over the new object
    // and deletes it.
    item.customCallback = new Choice (std::move (choice));
    return item;
}
} // namespace

// A modal component gets this call when the person tries to use something outside it. The click
// itself is held back by the modal state, so this is where the name field learns that the naming
// should end.
void MarkerNameField::inputAttemptWhenModal()
{
    if (onInputElsewhere)
        onInputElsewhere();
}

void SectionMarkersView::mouseDown (const juce::MouseEvent& e)
{
    zoomAtPress = vm.zoomLevel.get();
    if (! e.mods.isPopupMenu())
        return;
    const auto hit = SectionLaneHitTest::markerAt (e.x, markerXs());
    // The lane may be gone (a zoom rebuilds it) by the time an entry is chosen.
    juce::Component::SafePointer<SectionMarkersView> self (this);
    if (! hit)
    {
        // Empty space of the row: a new marker where the person clicked.
        const auto pps = vm.pixelsPerSecond.get();
        // The time is fixed at the moment of the click, so a scroll while the menu is open does
        // not move the new marker. It is held at 0 or later.
        const auto at = pps > 0.0f ? std::max (0.0, ((double) e.x + vm.layout().timelineHorizontalOffset()) / (double) pps) : 0.0;
        juce::PopupMenu menu;
        menu.addItem (chosenAtOnce ("Add Section Marker", [self, at] {
            if (self != nullptr)
                self->addMarkerAt (at);
        }));
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMousePosition());
        return;
    }
    // A copy, because the menu runs asynchronously and the list may have changed by the time an
    // entry is chosen; an index or a reference could then mean another marker.
    const auto marker = vm.sectionMarkers->at (*hit);
    juce::PopupMenu menu;
    menu.addItem (chosenAtOnce ("Rename", [self, marker] {
        if (self != nullptr)
            self->beginRename (marker);
    }));
    menu.addItem (juce::PopupMenu::Item ("Delete").setColour (editor::colours::destructive).setAction ([self, marker] {
        if (self != nullptr)
            self->removeMarker (marker);
    }));
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMousePosition());
}

void SectionMarkersView::mouseDrag (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
        return;
    const auto dx = (double) e.getDistanceFromDragStartX(), dy = (double) e.getDistanceFromDragStartY();
    // The marker is picked from the x of the press, not the current x, once the movement is more
    // than a click. It is remembered by id, so a list that changes during the drag cannot swap it
    // for a neighbour.
    if (! draggingId && ! SectionLaneHitTest::isClick (dx, dy))
        if (const auto hit = SectionLaneHitTest::markerAt (e.getMouseDownX(), markerXs()))
            draggingId = vm.sectionMarkers->at (*hit).id;
    if (! draggingId)
        return;
    for (const auto& m : vm.sectionMarkers.get())
        if (m.id == *draggingId)
        {
            dragOffset = snapOffset (dx, m.position);
            repaint();
            return;
        }
    // Reached when the dragged marker is no longer in the list.
    draggingId.reset();
}

void SectionMarkersView::mouseUp (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
        return;
    const auto dx = (double) e.getDistanceFromDragStartX(), dy = (double) e.getDistanceFromDragStartY();
    // Both fields are taken and cleared in one step before the returns below, so no way out leaves
    // a chip drawn at a dragged position.
    const auto held = std::exchange (draggingId, std::nullopt);
    const auto offset = std::exchange (dragOffset, 0.0);
    repaint();
    if (zoomAtPress != vm.zoomLevel.get())
        return;
    if (SectionLaneHitTest::isClick (dx, dy))
    {
        const auto hit = SectionLaneHitTest::markerAt (e.getMouseDownX(), markerXs());
        if (! hit)
            return;
        const auto marker = vm.sectionMarkers->at (*hit);
        const auto now = juce::Time::getMillisecondCounterHiRes() / 1000.0;
        // The two clicks must fall on the same marker as well as close together in time, so quick
        // clicks on two neighbours do not start a rename.
        if (SectionLaneHitTest::isDoubleClick (now - lastClickTime, lastClickId == marker.id))
        {
            // Forgetting the pair makes a third quick click the first of a new one instead of a
            // second double click.
            lastClickTime = -1.0e9;
            lastClickId.reset();
            beginRename (marker);
        }
        else
        {
            lastClickTime = now;
            lastClickId = marker.id;
        }
        return;
    }
    if (! held)
        return;
    for (const auto& m : vm.sectionMarkers.get())
        if (m.id == *held)
        {
            const auto pps = vm.pixelsPerSecond.get();
            const auto used = vm.isGridMode.get() ? offset : dx;
            // Back to seconds: at 100 pixels per second, a marker at 2.0 s with an offset of 50
            // gives (50 + 200) / 100 = 2.5. In grid mode the offset is the one already shown
            // during the drag.
            const auto x = pps > 0.0f ? (float) ((used + (double) (pps * (float) m.position)) / pps) : 0.0f;
            // The loop variable refers into the view model's list, which the edit may replace, so
            // the values come from a copy and the loop is left straight after the call.
            const auto copy = m;
            vm.editSectionMarker (copy.id, copy.name, std::max (0.0, (double) vm.snapTimeToGrid (x)), copy.length);
            return;
        }
}

void SectionMarkersView::addMarkerAt (double seconds)
{
    // The new marker is looked up by id in the list as it stands after the command, so the name
    // field opens with the stored name and position. If the list does not hold it, no rename
    // starts.
    if (const auto id = addSectionMarkerAt (vm, seconds))
        for (const auto& m : vm.sectionMarkers.get())
            if (m.id == *id)
            {
                // Named at once, in place, as a double click would.
                beginRename (m);
                break;
            }
}

// Adds a marker with a generated name and returns its id. An empty id from the view model is
// turned into no value, so a caller that gets one can use it for a lookup.
std::optional<std::string> addSectionMarkerAt (EditViewModel& vm, double seconds)
{
    const auto start = std::max (0.0, vm.isGridMode.get() ? (double) vm.snapTimeToGrid ((float) seconds) : seconds);
    std::vector<std::string> names;
    std::vector<double> starts;
    for (const auto& m : vm.sectionMarkers.get())
    {
        names.push_back (m.name);
        starts.push_back (m.position);
    }
    const auto map = vm.timeMap();
    // Sixteen beats are measured from the marker's own start through the time map, so the tempo
    // there counts: at a steady 0.5 s per beat this passes 8 s. The other markers' starts go in
    // too, for the length to be fitted to them.
    const auto length = SectionLaneHitTest::newMarkerLength (start, starts, map.secondsAfter (start, 16.0) - start);
    const auto id = vm.addSectionMarker (SectionLaneHitTest::newMarkerName (names), start, length);
    if (! id || id->empty())
        return std::nullopt;
    return id;
}

void SectionMarkersView::beginRename (const SectionMarker& m)
{
    // Set first, because paint, the focus handlers and keepNameFieldFocused all use it to tell
    // whether a naming is in progress and which one.
    editingId = m.id;
    const auto x = (int) ((double) (vm.pixelsPerSecond.get() * (float) m.position) - vm.layout().timelineHorizontalOffset()) + 4;
    nameField.setBounds (x, 0, 60, (int) TimelineConstants::sectionMarkersRowHeight);
    nameField.setText (m.name, false);
    // Shown before the keyboard is asked for, because a component that is not showing cannot take
    // the focus.
    nameField.setVisible (true);
    // Modal while it shows: keys reach it even while the window hands the
    // keyboard to what had it before the menu (a moment later, without
    // telling the field), and until it takes the keyboard back.
    if (! nameField.isCurrentlyModal (false))
        nameField.enterModalState (false);
    nameField.grabKeyboardFocus();
    // The name shows selected: what is typed replaces it.
    nameField.selectAll();
    // Started from a menu, whose closing gives the keyboard back to the
    // window a moment later: the field takes it again then.
    keepNameFieldFocused();
    // Stays registered until commitRename or the destructor removes it; globalFocusChanged does
    // nothing while no marker is being named.
    juce::Desktop::getInstance().addFocusChangeListener (this);
    repaint();
}

void SectionMarkersView::globalFocusChanged (juce::Component* focused)
{
    // The window, given the keyboard back by the window manager after the
    // menu, hands it to what had it before the menu, without telling the
    // field: the field takes it back. A click elsewhere has ended the
    // naming first (the field heard of its loss).
    if (editingId && focused != &nameField && ! nameField.hasKeyboardFocus (true))
        keepNameFieldFocused();
}

void SectionMarkersView::textEditorFocusLost (juce::TextEditor&)
{
    // The keyboard handed to the window itself (a menu closing, the window
    // brought to the front) is no click elsewhere: the name being typed keeps it.
    auto* now = juce::Component::getCurrentlyFocusedComponent();
    if (editingId && (now == nullptr || now == getTopLevelComponent()))
        return keepNameFieldFocused();
    commitRename();
}

void SectionMarkersView::keepNameFieldFocused()
{
    juce::Component::SafePointer<SectionMarkersView> self (this);
    // Runs on a later turn of the message loop, after the window has finished handing the focus
    // around. By then the view may be gone or another marker's naming may have begun, so the
    // pointer and the id captured here are both checked before the field takes the keyboard.
    juce::MessageManager::callAsync ([self, id = editingId] {
        if (self != nullptr && self->editingId == id && self->nameField.isShowing() && ! self->nameField.hasKeyboardFocus (true))
            self->nameField.grabKeyboardFocus();
    });
}

// Works whether or not the field is open, since it is called from several places. It leaves
// editingId alone, and a caller that wants the text dropped clears the id beforehand.
void SectionMarkersView::closeNameField()
{
    if (nameField.isCurrentlyModal (false))
        nameField.exitModalState (0);
    nameField.setVisible (false);
}

void SectionMarkersView::commitRename()
{
    if (! editingId)
        return;
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    // Emptied before the field is closed. Closing can raise a focus loss that leads back here, and
    // that second call must return at the test above instead of sending the edit twice.
    const auto id = *std::exchange (editingId, std::nullopt);
    const auto name = nameField.getText().trim().toStdString();
    closeNameField();
    for (const auto& m : vm.sectionMarkers.get())
        if (m.id == id)
        {
            // An empty name, or one of spaces alone after trimming, counts as giving up: nothing
            // is sent and the old name stays.
            if (! name.empty() && name != m.name)
            {
                const auto copy = m;
                vm.editSectionMarker (copy.id, name, copy.position, copy.length);
            }
            break;
        }
    repaint();
}

void SectionMarkersView::removeMarker (const SectionMarker& m)
{
    // The command reads the markers back, even when the engine's text looks unchanged.
    (void) vm.removeSectionMarker (m.id);
}

//==============================================================================
MarkerLocationsView::MarkerLocationsView (EditViewModel& e) : vm (e)
{
    setComponentID ("markerLocations");
    setSize (344, 400);
    repaintOn (connections, *this, vm.sectionMarkers);
}

// Whole seconds are cut off, not rounded, so 125.9 reads 2:05. Values that are not finite or are
// beyond the limit show 0:00, because converting them to an integer could be undefined.
juce::String MarkerLocationsView::formatTime (double seconds)
{
    if (! std::isfinite (seconds) || std::abs (seconds) > 9.0e15)
        return "0:00";
    const auto whole = (long long) std::trunc (seconds);
    return juce::String::formatted ("%lld:%02lld", whole / 60, whole % 60);
}

// Takes its own copy, so the view model's order is untouched. The sort is stable, so markers at
// equal positions keep their order; paint and mouseUp both rely on this to agree on which marker a
// row shows.
std::vector<SectionMarker> MarkerLocationsView::sorted (std::vector<SectionMarker> markers)
{
    std::stable_sort (markers.begin(), markers.end(), [] (const auto& a, const auto& b) { return a.position < b.position; });
    return markers;
}

namespace
{
constexpr int titleHeight = 36, headerHeight = 24, rowHeight = 24;
}

// Mirrors the heights used in paint and must change with them. The first row starts at 36 + 1 + 24
// + 1 = 62 and each takes 25 with its line, so y 62 to 86 is row 0 and 87 starts row 1. The early
// return is needed because dividing a small negative number would round to row 0.
int MarkerLocationsView::rowAt (int y) const
{
    const auto first = titleHeight + 1 + headerHeight + 1;
    if (y < first)
        return -1;
    const auto row = (y - first) / (rowHeight + 1);
    return row < (int) vm.sectionMarkers->size() ? row : -1;
}

void MarkerLocationsView::paint (juce::Graphics& g)
{
    g.fillAll (theme::colours::windowBackground);
    auto area = getLocalBounds();
    auto title = area.removeFromTop (titleHeight);
    g.setColour (editor::colours::controlBackground);
    g.fillRect (title);
    g.setColour (juce::Colours::white);
    g.setFont (theme::font (13.0f, theme::Weight::semibold));
    g.drawText ("Marker Locations", title.reduced (12, 0), juce::Justification::centredLeft);
    g.setColour (juce::Colours::white.withAlpha (0.15f));
    g.fillRect (area.removeFromTop (1));
    const auto markers = sorted (vm.sectionMarkers.get());
    if (markers.empty())
    {
        g.setColour (theme::colours::secondaryLabel);
        g.setFont (theme::font (12.0f));
        g.drawText ("No section markers", area, juce::Justification::centred);
        return;
    }
    // Used for the header and the rows alike, so they line up. The columns take 120 + 3 × 60 = 300
    // points after the inset of 12.
    const auto columns = [] (juce::Rectangle<int> row) {
        row = row.reduced (12, 0);
        std::array<juce::Rectangle<int>, 4> c;
        c[0] = row.removeFromLeft (120);
        for (int i = 1; i < 4; ++i)
            c[(std::size_t) i] = row.removeFromLeft (60);
        return c;
    };
    auto header = area.removeFromTop (headerHeight);
    g.setColour (editor::colours::controlBackground.withAlpha (0.5f));
    g.fillRect (header);
    g.setColour (theme::colours::secondaryLabel);
    g.setFont (theme::font (10.0f, theme::Weight::semibold));
    const auto h = columns (header);
    g.drawText ("Name", h[0], juce::Justification::centredLeft);
    g.drawText ("Start", h[1], juce::Justification::centredRight);
    g.drawText ("End", h[2], juce::Justification::centredRight);
    g.drawText ("Length", h[3], juce::Justification::centredRight);
    g.setColour (juce::Colours::white.withAlpha (0.15f));
    g.fillRect (area.removeFromTop (1));
    // Stops when the view's height is used up, so markers beyond the bottom edge are not painted.
    for (int i = 0; i < (int) markers.size() && ! area.isEmpty(); ++i)
    {
        auto row = area.removeFromTop (rowHeight);
        if (i == hovered)
        {
            g.setColour (editor::colours::accent.withAlpha (0.15f));
            g.fillRect (row);
        }
        const auto c = columns (row);
        const auto& m = markers[(std::size_t) i];
        g.setColour (juce::Colours::white);
        g.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 12.0f, juce::Font::plain));
        g.drawText (m.name, c[0], juce::Justification::centredLeft, true);
        g.setColour (theme::colours::secondaryLabel);
        g.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 10.0f, juce::Font::plain));
        g.drawText (formatTime (m.position), c[1], juce::Justification::centredRight);
        g.drawText (formatTime (m.end), c[2], juce::Justification::centredRight);
        g.drawText (formatTime (m.length), c[3], juce::Justification::centredRight);
        g.setColour (juce::Colours::white.withAlpha (0.15f));
        g.fillRect (area.removeFromTop (1));
    }
}

void MarkerLocationsView::mouseMove (const juce::MouseEvent& e)
{
    // Repaints only when the pointer reaches another row, not on each movement.
    if (const auto row = rowAt (e.y); row != hovered)
    {
        hovered = row;
        repaint();
    }
}

void MarkerLocationsView::mouseExit (const juce::MouseEvent&)
{
    hovered = -1;
    repaint();
}

void MarkerLocationsView::mouseUp (const juce::MouseEvent& e)
{
    const auto row = rowAt (e.y);
    const auto markers = sorted (vm.sectionMarkers.get());
    // The row under the release counts, wherever the press was. Headers and empty space give -1
    // and do nothing; otherwise the row indexes the sorted copy, as it does in paint.
    if (row >= 0 && row < (int) markers.size())
        vm.seekTo ((float) markers[(std::size_t) row].position);
}

} // namespace korimbale
