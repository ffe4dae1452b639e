/*
 * Lays out track headers and lanes so that both scroll vertically together while only the lanes
 * move sideways. The viewport holds one content component with the header column and a clip beside
 * it, and the lanes slide to negative x inside that clip. The sideways position lives in the view
 * model: the scroll bar, the wheel and outside callers go through scrollTo, which writes it, and
 * the observer set up in the constructor then moves the lanes and the bar. Changes in track count
 * rebuild the views, while changes in height or zoom only lay them out again.
 */
#include "ArrangementLanesView.h"

#include "../../Utils/TimelineConstants.h"
#include "EditorStyle.h"

namespace korimbale
{

// Everything that slides sideways as one piece, stacked from back to front: grid, click area,
// lanes, playhead.
class ArrangementLanesView::LaneContent final : public juce::Component
{
public:
    explicit LaneContent (EditViewModel& e) : vm (e),
                                              grid (e),
                                              clickArea (e),
                                              playhead (e)
    {
        addAndMakeVisible (grid);
        addAndMakeVisible (clickArea);
        addAndMakeVisible (playhead);
    }
    void rebuild()
    {
        lanes.clear();
        for (std::size_t i = 0; i < vm.tracks->size(); ++i)
        {
            auto lane = std::make_unique<TrackView> (vm, (std::int64_t) i);
            addAndMakeVisible (*lane);
            lanes.push_back (std::move (lane));
        }
        // Lanes just added lie above the older children, so the playhead has to be raised again
        // after each rebuild; false keeps it from taking the keyboard focus.
        playhead.toFront (false);
        resized();
    }
    void resized() override
    {
        grid.setBounds (getLocalBounds());
        for (std::size_t i = 0; i < lanes.size(); ++i)
        {
            const auto* t = lanes[i]->track();
            const auto top = (int) vm.trackTopY ((std::int64_t) i);
            // A lane finds its track by index and may get none, in which case it falls back to a
            // height of 100.
            const auto height = t != nullptr ? (int) vm.getTrackHeight (t->engineTrackId) : 100;
            lanes[i]->setBounds (0, top, getWidth(), height);
        }
        // The top of the track after the last one is the bottom of the stack. The click area takes
        // the rest, but at least 200: with lanes ending at 450 in a height of 600 it gets 200, not
        // 150.
        const auto below = (int) vm.trackTopY ((std::int64_t) lanes.size());
        clickArea.setBounds (0, below, getWidth(), std::max (200, getHeight() - below));
        // Called by hand because rebuild() runs this method directly, and JUCE tells children
        // about the parent's size only when that size really changes.
        playhead.parentSizeChanged();
    }
    EditViewModel& vm;
    TimelineGridLinesView grid;
    TimelineClickArea clickArea;
    PlayheadView playhead;
    std::vector<std::unique_ptr<TrackView>> lanes;
};

ArrangementLanesView::ArrangementLanesView (EditViewModel& e, TransportControls& transport) : vm (e),
                                                                                              transportRow (e, transport)
{
    setComponentID ("editor.lanes");
    lanes = std::make_unique<LaneContent> (vm);
    addAndMakeVisible (transportRow);
    addAndMakeVisible (ruler);
    addAndMakeVisible (sectionLane);
    addAndMakeVisible (loopLane);
    addAndMakeVisible (body);
    addAndMakeVisible (horizontal);
    // The content is a member, so the viewport must not delete it.
    body.setViewedComponent (&bodyContent, false);
    // The viewport scrolls vertically only; sideways movement belongs to the separate bar, which
    // leaves the headers in place.
    body.setScrollBarsShown (true, false);
    body.setComponentID ("editor.timelineScrollView");
    bodyContent.addAndMakeVisible (lanesClip);
    lanesClip.addAndMakeVisible (*lanes);
    horizontal.addListener (this);
    horizontal.setAutoHide (false);

    scrollState->scrollTo = [this] (double x) { scrollTo (x); };
    vm.timelineHorizontalScrollState = scrollState;

    // Headers and lanes hold an index, not a track, so a list of the same length needs only a new
    // layout.
    connections += vm.tracks.onChange ([this] (const auto& list) {
        if (list.size() != shownTracks)
            rebuildTracks();
        else
            layoutLanes();
    });
    const auto relayout = [this] (const auto&) { layoutLanes(); };
    connections += vm.trackHeights.onChange (relayout);
    connections += vm.liveTrackHeightOverrides.onChange (relayout);
    connections += vm.pixelsPerSecond.onChange (relayout);
    connections += vm.timelineHorizontalOffsetSubject.onChange ([this] (double x) {
        lanes->setTopLeftPosition (-(int) std::round (x), 0);
        // Without dontSendNotification the bar would call scrollTo and write the offset again from
        // inside its own change.
        horizontal.setCurrentRangeStart (x, juce::dontSendNotification);
    });
    rebuildTracks();
}

ArrangementLanesView::~ArrangementLanesView()
{
    horizontal.removeListener (this);
    // Clears the view model's reference only if it is still this view's, so one that another view
    // has since put there survives.
    if (vm.timelineHorizontalScrollState.lock() == scrollState)
        vm.timelineHorizontalScrollState.reset();
}

// Headers and lanes are both recreated from the same track list, and the layout comes last because
// it counts the headers.
void ArrangementLanesView::rebuildTracks()
{
    shownTracks = vm.tracks->size();
    headers.clear();
    for (std::size_t i = 0; i < shownTracks; ++i)
    {
        auto row = std::make_unique<TrackSidebarItem> (vm, header, (std::int64_t) i);
        bodyContent.addAndMakeVisible (*row);
        headers.push_back (std::move (row));
    }
    lanes->rebuild();
    layoutLanes();
}

void ArrangementLanesView::layoutLanes()
{
    const auto viewportWidth = std::max (1, getWidth() - headerWidth - body.getScrollBarThickness());
    const auto count = (std::int64_t) headers.size();
    // Leaves 200 pixels below the last track, the least height the click area takes.
    const auto stackHeight = (int) vm.trackTopY (count) + 200;
    bodyContent.setSize (headerWidth + viewportWidth, std::max (stackHeight, body.getHeight()));
    for (std::int64_t i = 0; i < count; ++i)
    {
        // Guards against a header whose index lies past the end of the track list; it gets a
        // height of 100.
        const auto* t = headers[(std::size_t) i] != nullptr && i < (std::int64_t) vm.tracks->size() ? &vm.tracks->at ((std::size_t) i) : nullptr;
        const auto height = t != nullptr ? (int) vm.getTrackHeight (t->engineTrackId) : 100;
        headers[(std::size_t) i]->setBounds (0, (int) vm.trackTopY (i), headerWidth, height);
    }
    lanesClip.setBounds (headerWidth, 0, viewportWidth, bodyContent.getHeight());
    const auto contentWidth = (int) std::ceil (vm.timelineContentWidth());
    // Never narrower than the visible part, so the grid and the click area still fill it when the
    // session is short.
    lanes->setBounds (-(int) std::round (vm.timelineHorizontalOffset), 0, std::max (contentWidth, viewportWidth), bodyContent.getHeight());
    horizontal.setRangeLimits (0.0, std::max ((double) contentWidth, (double) viewportWidth));
    horizontal.setCurrentRange (vm.timelineHorizontalOffset, viewportWidth, juce::dontSendNotification);
    if (vm.timelineViewportWidth.get() != viewportWidth)
        vm.timelineViewportWidth = (double) viewportWidth;
}

void ArrangementLanesView::scrollTo (double x)
{
    const auto viewportWidth = (double) std::max (1, getWidth() - headerWidth - body.getScrollBarThickness());
    // With content 3000 wide and 750 visible, x stays between 0 and 2250; content narrower than
    // the view gives an upper limit of 0.
    const auto clamped = std::clamp (x, 0.0, std::max (0.0, vm.timelineContentWidth() - viewportWidth));
    // The plain offset is written first, so observers of the subject that read it, or run
    // layoutLanes(), see the new position.
    vm.timelineHorizontalOffset = clamped;
    vm.timelineHorizontalOffsetSubject = clamped;
}

void ArrangementLanesView::scrollBarMoved (juce::ScrollBar*, double start) { scrollTo (start); }

void ArrangementLanesView::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Shift turns a vertical wheel sideways: with deltaX at 0, a deltaY of 0.5 moves the view 100
    // pixels towards the start. Other movement goes on to the default handling.
    if (e.mods.isShiftDown() || std::abs (wheel.deltaX) > std::abs (wheel.deltaY))
        scrollTo (vm.timelineHorizontalOffset - 200.0 * (std::abs (wheel.deltaX) > 0.0f ? wheel.deltaX : wheel.deltaY));
    else
        juce::Component::mouseWheelMove (e, wheel);
}

void ArrangementLanesView::paint (juce::Graphics& g)
{
    g.fillAll (theme::colours::underPageBackground);
    g.setColour (editor::colours::rulerBackground);
    g.fillRect (0, transportHeight, headerWidth, (int) TimelineConstants::rulerHeight);
}

void ArrangementLanesView::resized()
{
    auto area = getLocalBounds();
    transportRow.setBounds (area.removeFromTop (transportHeight));
    auto rulerRow = area.removeFromTop ((int) TimelineConstants::rulerHeight);
    rulerRow.removeFromLeft (headerWidth);
    // Cutting off the header column and the vertical bar's thickness gives the ruler the same left
    // edge and width as the lanes, so times line up.
    rulerRow.removeFromRight (body.getScrollBarThickness());
    ruler.setBounds (rulerRow);
    sectionLane.setBounds (rulerRow.withY (rulerRow.getY() + (int) TimelineConstants::sectionMarkersRowY).withHeight (18));
    loopLane.setBounds (rulerRow.withY (rulerRow.getY() + (int) TimelineConstants::loopControlRowY).withHeight (18));
    auto bottom = area.removeFromBottom (12);
    bottom.removeFromLeft (headerWidth);
    horizontal.setBounds (bottom);
    body.setBounds (area);
    // Has to follow body.setBounds, because the content is made at least as high as the viewport.
    layoutLanes();
}

} // namespace korimbale
