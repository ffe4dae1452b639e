// What a clip view does with the mouse: clicks and double clicks on the body
// and the header, the body's drag for a range, the header's drag that moves
// (or with Alt copies) the clip or the selection, and the edges' trims.
#include "AudioClipView.h"

#include "../../../Utils/Log.h"
#include "../../../ViewModels/ClipGeneration.h"

namespace korimbale
{

namespace
{
// Messages from the body and the trims go through `log`; the header's move reports through
// `headerLog` under its own prefix.
const TypeLog log ("AudioClipView: ");
const TypeLog headerLog ("ClipHeaderView: ");

using clipview::headerHeight;

// Seconds from a high-resolution counter, not the time of day: a reading is useful for the gap to
// another one, which is what the click timers need.
double secondsNow() { return juce::Time::getMillisecondCounterHiRes() / 1000.0; }

/** The trim's provisional edge over the lane: the band between the old and
    the new edge and a line at the new one. */
class TrimPreview final : public juce::Component
{
public:
    // The band is kept in front of the clips on the lane, so it lets the mouse through to whatever
    // lies under it.
    TrimPreview() { setInterceptsMouseClicks (false, false); }
    // Takes both edges in the lane's x. For an old edge at 100 and a new one at 140 the bounds
    // become x 99, width 43, which leaves a spare point on each side so the 2-point line is not
    // cut off at either end.
    void show (double oldX, double newX, int height)
    {
        const auto left = std::min (oldX, newX), right = std::max (oldX, newX);
        setBounds ((int) std::floor (left) - 1, 0, (int) std::ceil (right - left) + 3, height);
        // Must follow setBounds, as it turns the lane's x into this component's own x: with the
        // bounds at 99, an edge at 140 gives 41.
        lineX = (float) (newX - getX());
        // A move of less than a point can leave the bounds as they were, and then setBounds alone
        // would not redraw the line.
        repaint();
    }
    void paint (juce::Graphics& g) override
    {
        g.setColour (juce::Colours::white.withAlpha (0.1f));
        g.fillRect (getLocalBounds().toFloat().reduced (1.0f, 0.0f));
        g.setColour (juce::Colours::white);
        g.fillRect (lineX - 1.0f, 0.0f, 2.0f, (float) getHeight());
    }

private:
    float lineX = 0.0f;
};
} // namespace

// Previews are children of the lane, not of this view, so they are found by type and by the clip
// id they carry as a name; those of other clips stay. The loop runs backwards because deleting a
// child takes it out of the parent and shifts the indices after it. Without a parent there is
// nothing to do.
void AudioClipView::dropTrimPreviews()
{
    if (auto* parent = getParentComponent())
        for (int i = parent->getNumChildComponents(); --i >= 0;)
            if (auto* preview = dynamic_cast<TrimPreview*> (parent->getChildComponent (i)); preview != nullptr && preview->getName() == juce::String (clip.id))
                delete preview;
}

void AudioClipView::mouseMove (const juce::MouseEvent& e)
{
    if (gesture != Gesture::none)
        return;
    // The same hit test as in mouseDown, so the cursor shows what a press at this point would
    // start.
    switch (clipview::pressTarget (e.position.x, e.position.y, (float) getWidth(), (float) getHeight()))
    {
        case clipview::PressTarget::header:
            setMouseCursor (juce::MouseCursor::DraggingHandCursor);
            break;
        case clipview::PressTarget::leftTrim:
        case clipview::PressTarget::rightTrim:
            setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
            break;
        case clipview::PressTarget::body:
            setMouseCursor (juce::MouseCursor::NormalCursor);
            break;
    }
}

void AudioClipView::mouseExit (const juce::MouseEvent&)
{
    if (gesture == Gesture::none)
        setMouseCursor (juce::MouseCursor::NormalCursor);
}

void AudioClipView::mouseDown (const juce::MouseEvent& e)
{
    // Starting from none means that a press which returns early, such as one for the context menu,
    // leaves the drag and release after it without effect.
    gesture = Gesture::none;
    if (e.mods.isPopupMenu())
    {
        showContextMenu();
        return;
    }
    switch (clipview::pressTarget (e.position.x, e.position.y, (float) getWidth(), (float) getHeight()))
    {
        case clipview::PressTarget::header:
            gesture = Gesture::header;
            break;
        case clipview::PressTarget::leftTrim:
        case clipview::PressTarget::rightTrim:
            if (isDraggingClip)
                return;
            gesture = Gesture::trim;
            // Both trim targets share this branch, so the half of the view that was pressed tells
            // the edge: in a view 80 wide, a trim press at x 3 takes the left edge and one at x 77
            // the right.
            trimEdge = e.position.x < (float) getWidth() * 0.5f ? clipview::Edge::left : clipview::Edge::right;
            // The initial values stay fixed for the whole gesture and each drag step is worked out
            // from them; the temp values hold the latest result, which trimEnd sends.
            initialStartTime = tempStartTime = clip.startTime;
            initialDuration = tempDuration = clip.duration;
            // A drag of zero length puts the preview on the lane at the press, before the pointer
            // has moved.
            trimDrag (0.0f);
            break;
        case clipview::PressTarget::body:
            gesture = Gesture::body;
            break;
    }
}

void AudioClipView::mouseDrag (const juce::MouseEvent& e)
{
    switch (gesture)
    {
        case Gesture::header:
            headerDrag (e);
            break;
        case Gesture::trim:
            // The distance since the press, not since the last event, so steps replace one another
            // and rounding does not add up.
            trimDrag (e.position.x - e.mouseDownPosition.x);
            break;
        case Gesture::body:
            bodyDrag (e);
            break;
        case Gesture::none:
            break;
    }
}

void AudioClipView::mouseUp (const juce::MouseEvent& e)
{
    const auto ended = gesture;
    // Cleared before the ending runs, because the view may be gone afterwards and its members must
    // not be written then.
    gesture = Gesture::none;
    // Each ending may hand the edit view model a command that replaces this
    // view: it is their last step.
    switch (ended)
    {
        case Gesture::header:
            headerUp (e);
            break;
        case Gesture::trim:
            trimEnd();
            break;
        case Gesture::body:
            bodyUp (e);
            break;
        case Gesture::none:
            break;
    }
}

//==============================================================================
void AudioClipView::bodyDrag (const juce::MouseEvent& e)
{
    const auto start = e.mouseDownPosition;
    // The zones are tested at the point of the press, so a drag that began in a permitted place
    // goes on when the pointer crosses another zone.
    if (blocked() || ! clipview::passesBodyZones (start.x, start.y, (float) getWidth(), trackHeight(), ClipGeneration::isGeneratedClip (vm, clip)))
        return;
    const auto distance = e.position.getDistanceFrom (start);
    // This also holds once the drag has begun: coming back this close to the press leaves the
    // range at its last value.
    if (distance <= clipview::clickDistance)
        return;
    log ("Drag on clip " + juce::String (clip.id) + " - distance: " + juce::String (distance));
    const auto pps = vm.pixelsPerSecond.get();
    const auto rawStart = clipview::timeAtX ((double) (clipX() + start.x), pps);
    const auto rawNow = clipview::timeAtX ((double) (clipX() + e.position.x), pps);
    if (! isDragging)
    {
        log ("Starting drag at time " + juce::String (rawStart) + " -> snapped to " + juce::String (vm.snapTimeToGrid (rawStart)));
        isDragging = true;
        // The start is snapped and stored once, at the first step past the click distance; later
        // steps move the other end.
        dragStartTime = vm.snapTimeToGrid (rawStart);
        dragStartY = start.y;
    }
    dragEndTime = vm.snapTimeToGrid (rawNow);
    dragEndY = e.position.y;
    const auto top = vm.trackTopY (clip.trackId);
    // Heights within the view become heights in the track stack, ordered for drags in either
    // direction. With the track's top at 200, a press at 30 and the pointer at -50, the range runs
    // from 150 to 230 and so reaches above this track.
    const auto minY = top + std::min (dragStartY, dragEndY), maxY = top + std::max (dragStartY, dragEndY);
    vm.setMultiTrackSelection (std::min (dragStartTime, dragEndTime), std::max (dragStartTime, dragEndTime), minY, maxY);
    log ("handleDrag: minY=" + juce::String (minY) + ", maxY=" + juce::String (maxY));
}

void AudioClipView::bodyUp (const juce::MouseEvent& e)
{
    const bool wasDragging = isDragging;
    isDragging = false;
    if (blocked())
        return;
    const auto start = e.mouseDownPosition;
    const auto distance = e.position.getDistanceFrom (start);
    const auto additive = e.mods.isShiftDown();
    // The distance comes first so that a longer drag's release is not counted as a click. The
    // double click is handled before the zone test below, so it also works where a single click is
    // ignored.
    if (distance < clipview::clickDistance && bodyClicks.click (secondsNow()))
    {
        handleDoubleClick (additive);
        return;
    }
    if (! clipview::passesBodyZones (start.x, start.y, (float) getWidth(), trackHeight(), ClipGeneration::isGeneratedClip (vm, clip)))
        return;
    // The release point decides: a drag that returns within the click distance ends as a click,
    // even though it has already set a range.
    if (distance < clipview::clickDistance)
        handleSingleClick ((double) (clipX() + start.x), additive);
    else if (wasDragging)
    {
        log ("Drag ended - setting start marker only");
        // The range itself was set during the drag; what remains is the marker at its earlier end,
        // whichever way the pointer went.
        vm.setStartMarker (std::min (dragStartTime, dragEndTime));
    }
}

void AudioClipView::handleSingleClick (double laneX, bool additive)
{
    // The model and the clip's values are taken into locals first, since the calls below may lead
    // to this view being replaced; nothing after them reads a member.
    auto& model = vm;
    const auto id = clip.id;
    const auto trackIndex = clip.trackId;
    const auto time = model.snapTimeToGrid (clipview::timeAtX (laneX, model.pixelsPerSecond.get()));
    model.selectClip (id, additive);
    model.setStartMarker (time);
    model.setCursor (time, std::to_string (trackIndex), trackIndex, additive);
}

void AudioClipView::handleDoubleClick (bool additive)
{
    // On a track that is not MIDI the second click does nothing, not even select.
    if (! isMidiTrack())
        return;
    auto& model = vm;
    const auto id = clip.id;
    model.selectClip (id, additive);
    model.openMidiClipDetail (id);
}

//==============================================================================
void AudioClipView::headerDrag (const juce::MouseEvent& e)
{
    const auto translation = e.position - e.mouseDownPosition;
    // The threshold counts until the move has begun. After that, steps near the press are followed
    // too, so the ghost can be brought back to where it started.
    if (! isDraggingClip && e.position.getDistanceFrom (e.mouseDownPosition) < clipview::headerDragDistance)
        return;
    const auto pps = vm.pixelsPerSecond.get();
    if (! isDraggingClip)
    {
        // The clip's left edge on the lane at the start of the move, the base for the offsets: a
        // start of 4 s at 50 points per second gives 200.
        dragStartPosition = clip.startTime * pps;
        clipDragStartY = e.mouseDownPosition.y;
        targetTrackId.reset();
        isDraggingClip = true;
        dragOffset = 0.0f;
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);
        // The clip stays in place, faded, while its ghost follows the pointer.
        setAlpha (0.3f);
    }
    const auto grid = context.state.timelineState.isGridMode.get();
    dragOffset = clipview::headerDragOffset (dragStartPosition, translation.x, pps, grid, [this] (float t) { return vm.snapTimeToGrid (t); });
    // The pointer's height in the whole track stack: a track top of 160, a press at 8 and a drag
    // of 90 downwards give 258, which is then looked up as a track index.
    const auto y = vm.trackTopY (clip.trackId) + (double) clipDragStartY + (double) translation.y;
    const auto candidate = clipview::acceptedTarget (vm.trackIndexAtTrackStackY (y), context.state.trackList.tracks.get(), clip.trackId);
    if (candidate != targetTrackId)
        targetTrackId = candidate;
    publishPreview();
}

// Gathers everything the ghost needs, so it can be drawn without asking this view. The value is
// filled in completely before it is assigned to the context in one step.
void AudioClipView::publishPreview()
{
    DragPreviewData d;
    d.clipId = clip.id;
    d.previewX = (double) (dragStartPosition + dragOffset);
    d.targetTrackId = targetTrackId;
    d.dragOffset = dragOffset;
    d.dragStartPosition = dragStartPosition;
    d.width = (double) (clip.duration * vm.pixelsPerSecond.get());
    d.headerHeight = headerHeight;
    // The track may not be found; the ghost's track colour then stays unset.
    if (const auto* t = track())
        d.trackColorString = t->color;
    d.clipTrackId = clip.trackId;
    d.clipStartTime = clip.startTime;
    d.clipDuration = clip.duration;
    d.clipIsSelected = clip.isSelected;
    d.clipColor = clip.color;
    d.waveformData = clip.waveformData;
    d.waveformLeft = clip.waveformLeft;
    d.waveformRight = clip.waveformRight;
    d.clipName = clip.name;
    context.dragPreview = std::move (d);
}

void AudioClipView::headerUp (const juce::MouseEvent& e)
{
    if (! isDraggingClip)
    {
        // A tap: a click selects (Shift adds), a second within 0.35 s is a double click.
        if (headerClicks.click (secondsNow()))
            handleDoubleClick (e.mods.isShiftDown());
        else
        {
            auto& model = vm;
            const auto id = clip.id;
            model.selectClip (id, e.mods.isShiftDown());
        }
        return;
    }
    // Alt is read at the release, so pressing or letting go of it during the drag still decides
    // between copy and move.
    const bool option = e.mods.isAltDown();
    const auto pps = vm.pixelsPerSecond.get();
    const auto translation = (double) (e.position.x - e.mouseDownPosition.x);
    const auto newPosition = (double) dragStartPosition + translation;
    const auto grid = context.state.timelineState.isGridMode.get();
    // Worked out afresh from the release point rather than from the last `dragOffset`. The target
    // track, in contrast, is the one the last drag step found.
    const auto finalStartTime = clipview::dropStartTime (dragStartPosition, translation, pps, grid, [this] (float t) { return vm.snapTimeToGrid (t); });
    headerLog ("   Calculated newPosition=" + juce::String (newPosition) + ", finalStartTime=" + juce::String (finalStartTime));
    headerLog (juce::String ("   Option pressed: ") + (option ? "true" : "false"));
    // The plan needs the clip and `targetTrackId`, so it is made before the reset below clears the
    // drag's state. From here on the edit works from locals.
    const auto plan = clipview::planDrop (clip, vm.clips.get(), targetTrackId, finalStartTime, option);
    const auto tracks = context.state.trackList.tracks.get();
    const auto id = clip.id;
    auto& model = vm;

    // Back to idle before the edit: the edit may replace this view.
    isDraggingClip = false;
    dragOffset = dragStartPosition = clipDragStartY = 0.0f;
    targetTrackId.reset();
    setAlpha (1.0f);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    context.dragPreview = std::nullopt;

    using Kind = clipview::DropPlan::Kind;
    switch (plan.kind)
    {
        case Kind::copy:
            headerLog ("[OPTION-DRAG] Copying clip " + juce::String (id) + " to new location");
            if (! model.copyAndPasteClipsRelative (plan.clips, plan.timeOffset, plan.trackOffset))
                headerLog ("Failed to copy/paste selection");
            break;
        case Kind::groupMove:
            headerLog ("[MULTI-DRAG] Moving " + juce::String ((int) plan.clips.size()) + " clips with timeOffset=" + juce::String (plan.timeOffset)
                       + ", trackOffset=" + juce::String (plan.trackOffset));
            if (! model.moveClipsRelative (plan.clips, plan.timeOffset, plan.trackOffset))
                headerLog ("Failed to move selection");
            break;
        case Kind::moveToTrack:
            // The track list may have changed under the drag: a target it no
            // longer holds moves the clip in time on its own lane.
            if (*plan.targetTrack < (std::int64_t) tracks.size())
            {
                // The target is a position in the track list, while the model wants the engine's
                // track id as text. In a list of three, target 2 is looked up here and target 3
                // falls through to the move in time.
                const auto& target = tracks[(std::size_t) *plan.targetTrack];
                const auto ok = model.moveClipToTrack (id, std::to_string (target.engineTrackId), (double) finalStartTime);
                headerLog ((ok ? "Successfully moved clip " : "Failed to move clip ") + juce::String (id) + " to track "
                           + juce::String (*plan.targetTrack) + (ok ? " at time " + juce::String (finalStartTime) : juce::String()));
                break;
            }
            [[fallthrough]];
        case Kind::moveInTime:
        {
            const auto ok = model.moveClip (id, finalStartTime);
            headerLog ((ok ? "Successfully moved clip " : "Failed to move clip ") + juce::String (id) + (ok ? " to " + juce::String (finalStartTime) : juce::String()));
            break;
        }
    }
}

//==============================================================================
void AudioClipView::trimDrag (float translation)
{
    if (! trimEdge)
        return;
    const auto pps = vm.pixelsPerSecond.get();
    // Points become seconds: 25 points at 50 per second are 0.5 s. A scale of zero gives no change
    // instead of a division by zero.
    const auto delta = pps > 0.0f ? translation / pps : 0.0f;
    const auto grid = context.state.timelineState.isGridMode.get();
    const auto t = clipview::trim (*trimEdge, initialStartTime, initialDuration, clip.fullSourceDuration, delta, grid,
                                   [this] (float time) { return vm.snapTimeToGrid (time); });
    tempStartTime = t.startTime;
    tempDuration = t.duration;

    // The provisional edge, drawn over the lane (it may lie outside the clip).
    auto* parent = getParentComponent();
    // The temp values are already stored by now, so without a lane just the drawing is skipped.
    if (parent == nullptr)
        return;
    TrimPreview* preview = nullptr;
    // Looks for the preview an earlier step of this trim added, so that one is moved along instead
    // of a new one being added at each step.
    for (int i = 0; i < parent->getNumChildComponents() && preview == nullptr; ++i)
        if (auto* p = dynamic_cast<TrimPreview*> (parent->getChildComponent (i)); p != nullptr && p->getName() == juce::String (clip.id))
            preview = p;
    if (preview == nullptr)
    {
        preview = new TrimPreview();
        preview->setName (clip.id);
        preview->setComponentID ("clip.trimPreview");
        // The parent does not take ownership of a child added this way; trimEnd or
        // dropTrimPreviews has to delete it.
        parent->addAndMakeVisible (preview);
    }
    // The old edge comes from the clip, which the drag leaves unchanged. For a right trim of a
    // clip at 4 s lasting 2 s, stretched to 2.5 s at 50 points per second, the edges are 300 and
    // 325.
    const auto oldX = (double) ((*trimEdge == clipview::Edge::left ? clip.startTime : clip.startTime + clip.duration) * pps);
    const auto newX = (double) ((*trimEdge == clipview::Edge::left ? tempStartTime : tempStartTime + tempDuration) * pps);
    preview->show (oldX, newX, parent->getHeight());
    // Brings the preview above the lane's other children without taking the keyboard focus.
    preview->toFront (false);
}

void AudioClipView::trimEnd()
{
    if (! trimEdge)
        return;
    // The trim's state and its preview go first, as the resize may replace this view.
    trimEdge.reset();
    if (auto* parent = getParentComponent())
        for (int i = parent->getNumChildComponents(); --i >= 0;)
            if (auto* preview = dynamic_cast<TrimPreview*> (parent->getChildComponent (i)); preview != nullptr && preview->getName() == juce::String (clip.id))
                delete preview;
    auto& model = vm;
    const auto id = clip.id;
    // The model takes a start and an end, not a duration: a start of 4 s and a duration of 2.5 s
    // are sent as 4 and 6.5.
    const auto start = tempStartTime, end = tempStartTime + tempDuration;
    if (! model.resizeClip (id, start, end))
        log ("Failed to resize clip " + juce::String (id));
}

} // namespace korimbale
