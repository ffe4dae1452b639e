/*
 * Builds the arrangement editor: the track sidebar on the left, the ruler on top, the scrolled
 * lanes below it and a master lane at the bottom when there is a master track. The parts read the
 * shared ArrangementState and listen to it, while gestures and keys go back through EditViewModel.
 * The stored horizontal offset ties the lanes, cursor marker and master lane together: scrolling
 * publishes it, and code moves the viewport through position holders. Lanes are told which area is
 * near the view, so that only clips around it need views. Accepted key commands run later, from
 * the message queue.
 */
#include "EditView.h"

#include "../../Layout/Editor/EditorKeys.h"

#include "Clip/AudioClipView.h"
#include "TimelineViews.h"
#include "TrackView.h"

#include "../../Utils/Json.h"
#include "../../Utils/ProgramEnd.h"
#include "../UITesting/ProcessFigures.h"
#include "../Utils/Theme.h"

#include <cmath>

namespace korimbale
{

namespace
{
/** Wheel deltas as JUCE reports them (about 0.2 a notch) to points. */
constexpr double wheelPointsPerUnit = 256.0;

} // namespace

//==============================================================================
/** Draws the ghosts of the clips being dragged, above the lanes. */
class EditView::GhostLayer final : public juce::Component
{
public:
    explicit GhostLayer (ArrangementContext& c) : context (c)
    {
        setComponentID ("editor.dragGhosts");
        setInterceptsMouseClicks (false, false);
        // Only a change of the drag preview recomputes the ghosts; a change of zoom or track
        // heights alone leaves them as they are until the next one.
        connections += context.dragPreview.onChange ([this] (const auto&) { update(); });
    }

    void paint (juce::Graphics& g) override
    {
        const auto& tracks = context.state.trackList.tracks.get();
        for (const auto& ghost : ghosts)
            AudioClipView::paintGhost (g, ghost.first, ghost.second.toFloat(), tracks);
    }

private:
    void update()
    {
        // The old boxes are marked for repaint before the list is cleared, and the new ones after
        // it is filled. Without the first pass a moved ghost would leave its former image behind.
        // The 2 extra points cover edges drawn just outside a box.
        for (const auto& ghost : ghosts)
            repaint (ghost.second.expanded (2));
        ghosts.clear();
        if (const auto& d = context.dragPreview.get())
        {
            auto& s = context.state;
            const auto& tracks = s.trackList.tracks.get();
            const auto heights = laneHeights (s);
            // Read from the keyboard itself, as no mouse event is at hand here. Pressing or
            // releasing Alt counts from the next change of the preview.
            const auto alt = juce::ModifierKeys::getCurrentModifiersRealtime().isAltDown();
            for (auto& ghost : arrangement::dragGhosts (*d, s.clipsState.clips.get(), s.timelineState.pixelsPerSecond, tracks, alt))
            {
                // Without tracks there is no lane to place a ghost on, and heights would be
                // indexed while empty.
                if (tracks.empty())
                    break;
                const auto lane = clipview::ghostLane (ghost.targetTrackId, ghost.clipTrackId, tracks.size());
                const auto top = arrangement::rowTop (heights, lane);
                // The box is in lane content coordinates and keeps a height of at least 4 points,
                // so a ghost over a very low lane can still be seen.
                const juce::Rectangle<int> box ((int) std::round (ghost.previewX), (int) std::round (top),
                                                (int) std::round (clipview::drawnWidth ((float) ghost.width, 1.0f)),
                                                juce::jmax (4, (int) std::round (heights[(std::size_t) lane])));
                // The box is worked out first because this moves the ghost's data away.
                ghosts.emplace_back (std::move (ghost), box);
            }
        }
        for (const auto& ghost : ghosts)
            repaint (ghost.second.expanded (2));
    }

    ArrangementContext& context;
    std::vector<std::pair<DragPreviewData, juce::Rectangle<int>>> ghosts;
    ConnectionBag connections;
};

//==============================================================================
/** The scrolled content of the lanes: the grid behind, one lane per track
    2 points apart with the area below them, the cursor line, the playhead
    and the ghosts above. */
class EditView::LaneContent final : public juce::Component
{
public:
    LaneContent (ArrangementContext& c, const ArrangementViewFactory& f) : context (c),
                                                                           factory (f),
                                                                           cursor (c),
                                                                           ghostLayer (c)
    {
        setComponentID ("editor.laneContent");
        // Children are added from back to front, and the ghosts come last. The grid, the area
        // below the lanes and the playhead must exist before the subscriptions further down, whose
        // handlers use them.
        grid = factory.gridLines (context);
        addAndMakeVisible (*grid);
        belowLanes = factory.belowLanes (context);
        addAndMakeVisible (*belowLanes);
        addAndMakeVisible (cursor);
        playhead = factory.playhead (context);
        addAndMakeVisible (*playhead);
        addAndMakeVisible (ghostLayer);
        auto& s = context.state;
        connections += s.trackList.tracks.subscribe ([this] (const auto&) { rebuild(); });
        connections += s.trackLayout->changed.connect ([this] { layout(); });
        // Clips, zoom, loop, section markers and the start marker can each change how wide the
        // content must be, so they share one handler that only checks the size.
        const auto resize = [this] { updateSize(); };
        connections += s.clipsState.clips.onChange ([resize] (const auto&) { resize(); });
        connections += s.timelineState.changed.connect (resize);
        connections += s.loopState.changed.connect (resize);
        connections += s.sectionMarkerState.changed.connect (resize);
        connections += context.editViewModel.startMarker.onChange ([resize] (const auto&) { resize(); });
    }

    void setViewportHeight (int h)
    {
        // Stored first, since updateSize works out the content height from it.
        viewportHeight = h;
        updateSize();
        updateShownArea();
    }

    /** How far the header column beside the lanes scrolls: the lanes take
        room to scroll as far (EditView sets it). */
    std::function<double()> columnScrollRange;

    // The view's height changes with its horizontal scroll bar too, which
    // comes and goes with the content's width, not only with the editor's size.
    void parentSizeChanged() override
    {
        // The comparison avoids doing the work twice when EditView has already passed on the same
        // height.
        if (getParentHeight() != viewportHeight)
            setViewportHeight (getParentHeight());
    }

    /** Tells each lane which of its clips are in or near the view: those
        within half a view of it get views, those beyond a whole view lose
        them. Until the view has a size the lanes are told nothing. */
    void updateShownArea()
    {
        auto* viewport = findParentComponentOfClass<juce::Viewport>();
        if (viewport == nullptr || viewport->getViewWidth() <= 0 || viewport->getViewHeight() <= 0)
            return;
        const auto view = viewport->getViewArea();
        // For a view from x = 2000 to 3000, clips are made from 1500 to 3500 and kept from 1000 to
        // 4000. The gap between the two areas keeps a small scroll back and forth from making and
        // dropping the same clip views again and again.
        const auto make = view.expanded (view.getWidth() / 2, view.getHeight() / 2);
        const auto keep = view.expanded (view.getWidth(), view.getHeight());
        const auto spanOf = [] (juce::Rectangle<int> area, juce::Rectangle<int> lane) {
            // A lane that does not overlap the area vertically gets an empty range, so its clips
            // count as out of reach whatever their horizontal place. Lanes that only touch the
            // area's edge do not overlap it.
            return area.getY() < lane.getBottom() && lane.getY() < area.getBottom() ? juce::Range<int> (area.getX(), area.getRight())
                                                                                    : juce::Range<int>();
        };
        // The factory hands out plain components; lanes that are not a TrackView have no clip
        // views to manage and are skipped.
        for (auto& lane : lanes)
            if (auto* trackView = dynamic_cast<TrackView*> (lane.get()))
                trackView->showSpan (spanOf (make, trackView->getBounds()), spanOf (keep, trackView->getBounds()));
    }

    // The total counts the ruler's height, which lies outside the scrolled content and is taken
    // off here. Rounding up keeps the last fraction of a point reachable.
    int lanesHeight() const { return (int) std::ceil (arrangement::totalLaneContentHeight (laneHeights (context.state)) - arrangement::rulerHeight); }

    void resized() override
    {
        grid->setBounds (getLocalBounds());
        ghostLayer.setBounds (getLocalBounds());
        layout();
    }

private:
    void rebuild()
    {
        // A change of the track list makes all lanes anew, so pointers to lane components must not
        // be held across it.
        for (auto& lane : lanes)
            removeChildComponent (lane.get());
        lanes.clear();
        const auto& tracks = context.state.trackList.tracks.get();
        for (std::size_t i = 0; i < tracks.size(); ++i)
        {
            // As the headers: a program that ends meanwhile makes no more lanes.
            if (programIsEnding())
                return;
            lanes.push_back (factory.lane (context, tracks[i], (std::int64_t) i));
            addAndMakeVisible (*lanes.back());
            // Under a lane: the editor's background and the grid, which its
            // clips may keep in their images.
            if (auto* trackView = dynamic_cast<TrackView*> (lanes.back().get()))
                if (auto* lines = dynamic_cast<TimelineGridLinesView*> (grid.get()))
                    trackView->setUnderlay (arrangementColours::background, [lines] (int fromX, int toX) { return lines->linesBetween (fromX, toX); });
        }
        // The new lanes were added on top of everything. Bringing these three forward in this
        // order restores the stacking: cursor line, playhead, then ghosts uppermost.
        cursor.toFront (false);
        playhead->toFront (false);
        ghostLayer.toFront (false);
        updateSize();
        layout();
    }

    void layout()
    {
        const auto heights = laneHeights (context.state);
        double y = 0.0;
        // Both sizes are checked because the height list is computed from the current tracks,
        // while the lanes may still be those of the last rebuild.
        for (std::size_t i = 0; i < lanes.size() && i < heights.size(); ++i)
        {
            // Each position is rounded from the exact sum, so errors do not add up down the list.
            // With heights of 60.4 and a spacing of 2 the lanes start at 0, 62 (from 62.4) and 125
            // (from 124.8).
            lanes[i]->setBounds (0, (int) std::round (y), getWidth(), (int) std::round (heights[i]));
            y += heights[i] + arrangement::trackSpacing;
        }
        // The loop adds a spacing after the last lane too, which is taken off again. With no lanes
        // the area below starts at the top and fills the whole content.
        const auto lanesBottom = lanes.empty() ? 0 : (int) std::round (y - arrangement::trackSpacing);
        belowLanes->setBounds (0, lanesBottom, getWidth(), juce::jmax (0, getHeight() - lanesBottom));
        cursor.update();
        updateSize();
        updateShownArea();
    }

    void updateSize()
    {
        const auto width = (int) std::ceil (context.editViewModel.timelineContentWidth());
        const auto range = columnScrollRange ? columnScrollRange() : 0.0;
        const auto height = (int) std::ceil (arrangement::lanesContentHeight (lanesHeight(), viewportHeight, range));
        // setSize calls resized, which lays out and comes back here. The second pass finds the
        // size already right, and this comparison ends the recursion.
        if (width != getWidth() || height != getHeight())
            setSize (width, height);
    }

    ArrangementContext& context;
    const ArrangementViewFactory& factory;
    // Keep these ahead of the lanes: members are destroyed in reverse order, and the lanes draw
    // with the grid.
    std::unique_ptr<juce::Component> grid, belowLanes, playhead;
    std::vector<std::unique_ptr<juce::Component>> lanes;
    CursorView cursor;
    GhostLayer ghostLayer;
    int viewportHeight = 0;
    ConnectionBag connections;
};

//==============================================================================
/** The top 32 points of the ruler: a click or drag seeks and moves the start marker. */
class EditView::RulerClickStrip final : public juce::Component
{
public:
    // Holds a plain reference to the editor, which owns the strip and so must outlive it.
    explicit RulerClickStrip (EditView& e) : editor (e)
    {
        setComponentID ("editor.timelineRulerClickArea");
        setTitle ("Timeline ruler");
    }

    void mouseDown (const juce::MouseEvent& e) override
    {
        // Taken before the seek below moves the transport; otherwise the report on release would
        // start from the clicked place.
        from = editor.editViewModel.transport().currentTime();
        editor.handleRulerClick (e.position.x, false);
    }
    void mouseDrag (const juce::MouseEvent& e) override { editor.handleRulerClick (e.position.x, false); }
    // One gesture, one seek report: from where it began to where it ended.
    void mouseUp (const juce::MouseEvent&) override { editor.editViewModel.reportSeek (from, editor.editViewModel.transport().currentTime()); }

private:
    EditView& editor;
    float from = 0.0f;
};

//==============================================================================
/** The master lane: scrolls horizontally with the lanes, stays in view vertically. */
class EditView::MasterLaneHolder final : public juce::Component
{
public:
    MasterLaneHolder (ArrangementContext& c, std::unique_ptr<juce::Component> l) : context (c),
                                                                                   lane (std::move (l))
    {
        setComponentID ("editor.masterLane");
        addAndMakeVisible (*lane);
        // The holder's own bounds stay the same on a scroll, so JUCE would not call resized; it is
        // called directly to move the lane inside.
        connections += context.state.scrollState.timelineHorizontal->offset.onChange ([this] (const double&) { resized(); });
    }
    void resized() override
    {
        // The lane is as wide as the whole timeline and shifted left by the offset: at 250 it
        // starts at x = -250, and the holder cuts off what lies outside itself.
        lane->setBounds ((int) -std::round (context.state.scrollState.timelineHorizontal->offset.get()), 0,
                         (int) std::ceil (context.editViewModel.timelineContentWidth()), getHeight());
    }

private:
    ArrangementContext& context;
    std::unique_ptr<juce::Component> lane;
    ConnectionBag connections;
};

//==============================================================================
EditView::EditView (EditViewModel& vm, ArrangementState& s, bool uiTesting, ArrangementViewFactory f)
    : editViewModel (vm),
      state (s),
      factory (std::move (f)),
      context (vm, s, uiTesting),
      sidebar (context, factory),
      cursorMarker (context)
{
    setComponentID ("editor");
    setWantsKeyboardFocus (true);
    // It fills all it covers: the window is not filled under it first.
    setOpaque (true);
    addAndMakeVisible (sidebar);

    // The content is built before its scroll range callback is set; until then updateSize counts
    // the range as 0.
    laneContent = std::make_unique<LaneContent> (context, factory);
    laneContent->columnScrollRange = [this] { return sidebar.scrollRange(); };
    lanesViewport.setComponentID ("editor.timelineScrollView");
    // The viewport is told not to delete the content, which the unique_ptr owns. Passing true
    // would delete it twice.
    lanesViewport.setViewedComponent (laneContent.get(), false);
    lanesViewport.setScrollBarsShown (true, true);
    addAndMakeVisible (lanesViewport);

    rulerRows = factory.rulerRows (context);
    rulerRows->setComponentID ("editor.rulerRows");
    addAndMakeVisible (*rulerRows);
    // Added after the ruler rows so that it lies above them and gets the clicks in its strip. The
    // cursor marker comes above both but lets the mouse through.
    rulerClickStrip = std::make_unique<RulerClickStrip> (*this);
    addAndMakeVisible (*rulerClickStrip);
    cursorMarker.setComponentID ("editor.cursorMarker");
    addAndMakeVisible (cursorMarker);

    // A click anywhere, also on a child, gives the key commands back to the editor.
    addMouseListener (this, true);

    // The master lane comes and goes with the master track; its changes
    // (a fader drag) reach the lane through the track it shows.
    connections += state.masterTrack.subscribe ([this] (const std::optional<Track>& master) {
        // Only the coming or going of the master track matters here. While a lane exists, a
        // changed master leaves it in place, so a fader drag does not rebuild it under the mouse.
        if (master.has_value() == (masterLane != nullptr))
            return;
        masterLane.reset();
        if (master)
        {
            // The first height is set only when none is stored, so a height chosen earlier
            // survives the lane being removed and made again.
            if (state.trackLayout->trackHeights->count (master->engineTrackId) == 0)
                editViewModel.setTrackHeight (master->engineTrackId, arrangement::masterLaneFirstHeight);
            // The index -1 lies outside the indices of the ordinary tracks, which count from 0.
            masterLane = std::make_unique<MasterLaneHolder> (context, factory.lane (context, *master, -1));
            addAndMakeVisible (*masterLane);
        }
        // The lane has just been added or removed, so the room for the scrolled lanes changes.
        resized();
    });
    connections += state.trackLayout->changed.connect ([this] { resized(); });
    connections += state.trackList.tracks.onChange ([this] (const auto&) { resized(); });
    connections += state.selectionState.selectedTrackIndices.onChange ([this] (const std::set<std::int64_t>& indices) { handOffSelection (indices); });

    wireScrolling();

    if (uiTesting)
    {
        drawnMark = std::make_unique<uitesting::DrawnMark>();
        clipProbe.setComponentID ("uitest.clipProbe");
        addAndMakeVisible (clipProbe);
        const auto refresh = [this] { updateClipProbe(); };
        connections += state.clipsState.changed.connect (refresh);
        connections += state.timelineState.changed.connect (refresh);
        connections += state.cursorState.changed.connect (refresh);
        connections += state.scrollState.timelineHorizontal->offset.onChange ([refresh] (const double&) { refresh(); });
        updateClipProbe();
        addProbePanels();
    }
}

void EditView::addProbePanels()
{
    auto& midiData = MidiDataManager::shared();
    auto clipValues = std::make_unique<uitesting::ProbePanel> ([this] {
        return uitest::clipProbe (editViewModel, state.timelineState, state.scrollState.timelineHorizontal->offset.get(), pinnedClipIds);
    });
    clipValues->addButton ("uitest.selectFirstTwoClips", [this] {
        // The pinned ids are replaced only when the call returns a value; otherwise the earlier
        // ones stay in the probe.
        if (auto pinned = uitest::selectFirstTwoClips (editViewModel))
            pinnedClipIds = std::move (*pinned);
    });
    auto recordingValues = std::make_unique<uitesting::ProbePanel> ([this] { return uitest::recordingProbe (state.recordingState); });
    auto midiValues = std::make_unique<uitesting::ProbePanel> ([this, &midiData] { return uitest::midiProbe (editViewModel, midiData); });
    midiValues->addButton ("uitest.createMidiTrackWithClip", [this, &midiData] { uitest::createMidiTrackWithTestClip (editViewModel, midiData, Scheduler::shared()); });
    midiValues->addButton ("uitest.openFirstMidiClip", [this, &midiData] { uitest::selectFirstMidiClipAndOpenDetail (editViewModel, midiData); });
    midiValues->addButton ("uitest.addMidiNote", [this, &midiData] { uitest::addTestNoteToFocusedClip (editViewModel, midiData, Scheduler::shared()); });
    midiValues->addButton ("uitest.deleteMidiNote", [this, &midiData] { uitest::deleteFirstNoteFromFocusedClip (editViewModel, midiData, Scheduler::shared()); });
    // This has to run before the panels are moved into the list below, which leaves these local
    // pointers null.
    for (auto* panel : { clipValues.get(), recordingValues.get(), midiValues.get() })
        addAndMakeVisible (*panel);
    probePanels.push_back (std::move (clipValues));
    probePanels.push_back (std::move (recordingValues));
    probePanels.push_back (std::move (midiValues));

    // One handler refreshes all panels whatever changed, so a panel need not know which sources
    // its text depends on.
    const auto refresh = [this] {
        for (auto& panel : probePanels)
            panel->refresh();
    };
    connections += editViewModel.changed.connect (refresh);
    connections += state.timelineState.changed.connect (refresh);
    connections += state.recordingState.changed.connect (refresh);
    connections += midiData.changed.connect (refresh);
    connections += state.scrollState.timelineHorizontal->offset.onChange ([refresh] (const double&) { refresh(); });
}

EditView::~EditView()
{
    // Pairs with addMouseListener in the constructor, which registered the editor for clicks on
    // its children too.
    removeMouseListener (this);
}

void EditView::paint (juce::Graphics& g)
{
    g.fillAll (arrangementColours::background);
}

void EditView::paintOverChildren (juce::Graphics&)
{
    // Children have been drawn: under test, say when the clips first show.
    if (drawnMark != nullptr)
        drawnMark->drawn (state.trackList.tracks.get().size(), state.clipsState.clips.get().size());
}

void EditView::resized()
{
    // The pieces are cut off in a fixed order: the sidebar takes the full height, the ruler the
    // top of the rest, the master lane the bottom. The scrolled lanes get what remains, so the
    // column must not be used for them earlier.
    auto area = getLocalBounds();
    sidebar.setBounds (area.removeFromLeft (sidebar.preferredWidth()));
    auto column = area;
    const auto ruler = column.removeFromTop ((int) arrangement::rulerHeight);
    rulerRows->setBounds (ruler);
    rulerClickStrip->setBounds (ruler.withHeight ((int) arrangement::rulerClickStripHeight));
    cursorMarker.setBounds (ruler);
    if (masterLane != nullptr)
    {
        // The dereference relies on a master lane existing only together with a master track,
        // which the subscription in the constructor keeps up.
        const auto& master = *state.masterTrack.get();
        masterLane->setBounds (column.removeFromBottom ((int) std::round (state.trackLayout->getEffectiveHeight (master.engineTrackId))));
    }

    // The lanes scroll vertically only when they are taller than the view,
    // or when the header column beside them scrolls: they follow it.
    const auto total = arrangement::totalLaneContentHeight (laneHeights (state));
    // The total includes the ruler, so the ruler's height is added to the column's before the two
    // are compared. A sidebar range under half a point counts as no scrolling.
    const auto fits = arrangement::shouldDisableVerticalScroll (total, (double) column.getHeight() + arrangement::rulerHeight)
                      && sidebar.scrollRange() < 0.5;
    // The last two arguments allow scrolling without a visible bar. When everything fits, the
    // vertical bar goes and vertical scrolling with it; horizontal scrolling stays on.
    lanesViewport.setScrollBarsShown (! fits, true, ! fits, true);
    lanesViewport.setBounds (column);
    // Asked after setBounds, since the visible height follows from the new bounds and leaves out
    // the horizontal scroll bar.
    laneContent->setViewportHeight (lanesViewport.getMaximumVisibleHeight());
    // Stored only when it differs: every listener of the width redraws.
    if (const auto width = (double) lanesViewport.getMaximumVisibleWidth(); width != editViewModel.timelineViewportWidth.get())
        editViewModel.timelineViewportWidth = width;
    // The probes have no area, so they draw nothing and take no clicks from the editor.
    clipProbe.setBounds (0, 0, 0, 0);
    for (auto& panel : probePanels)
        panel->setBounds (0, 0, 0, 0);
}

void EditView::wireScrolling()
{
    auto& scroll = state.scrollState;

    lanesViewport.onOffsetChanged = [this] (juce::Point<int> previous, juce::Point<int> now) {
        // Viewport positions are whole numbers while the stored offset is not. With 120.3 stored
        // and the viewport at 120 the difference is 0.3, so nothing is published and the fraction
        // survives. Positions that come up while a zoom is being applied are left out too.
        if (now.x != previous.x && ! editViewModel.layout().isApplyingZoom()
            && std::abs ((double) now.x - state.scrollState.timelineHorizontal->offset.get()) > 0.5)
            publishHorizontalOffset ((double) now.x);
        if (now.y != previous.y)
            editViewModel.syncScrollFromEdit ((double) now.y);
    };
    // The viewport has taken its new area when it says so: the lanes then
    // make the views of the clips that came near it.
    lanesViewport.onVisibleAreaChanged = [this] (juce::Rectangle<int>) { laneContent->updateShownArea(); };
    // Called with true when scrolling starts and false when it ends. The flags are kept both in
    // the scroll state and in the layout model, and the two must be changed together.
    lanesViewport.onScrollPhase = [this] (bool scrolling) {
        // The meters keep polling but stop waking the message thread meanwhile.
        if (auto* mixer = state.mixerViewModel)
            mixer->setIsUserScrollingEditor (scrolling);
        auto& sc = state.scrollState;
        sc.timelineHorizontal->isScrolledByUser = scrolling;
        editViewModel.layout().setTimelineScrolledByUser (scrolling);
        // The lanes lead unless the header column already does.
        const auto lead = scrolling && ! sc.sidebarVertical->isScrolledByUser.get();
        // When scrolling ends, lead is false, so this also gives up the lead for the next scroll
        // of either side.
        sc.editVertical->isScrolledByUser = lead;
        editViewModel.layout().setEditScrolledByUser (lead);
        if (lead)
        {
            sc.sidebarVertical->isScrolledByUser = false;
            editViewModel.layout().setSidebarScrolledByUser (false);
        }
    };
    lanesViewport.onWheel = [this] (const juce::MouseEvent& e, const juce::MouseWheelDetails& w) { return handleWheel (e, w); };

    auto& column = sidebar.scrollView();
    // The header column passes on only vertical movement; the lanes then follow through the view
    // model.
    column.onOffsetChanged = [this] (juce::Point<int> previous, juce::Point<int> now) {
        if (now.y != previous.y)
            editViewModel.syncScrollFromSidebar ((double) now.y);
    };
    column.onScrollPhase = [this] (bool scrolling) {
        if (auto* mixer = state.mixerViewModel)
            mixer->setIsUserScrollingEditor (scrolling);
        auto& sc = state.scrollState;
        // The mirror of the lanes' rule: the side that began to scroll keeps the lead, and the
        // other side, moved along with it, does not take it over.
        const auto lead = scrolling && ! sc.editVertical->isScrolledByUser.get();
        sc.sidebarVertical->isScrolledByUser = lead;
        editViewModel.layout().setSidebarScrolledByUser (lead);
        if (lead)
        {
            sc.editVertical->isScrolledByUser = false;
            editViewModel.layout().setEditScrolledByUser (false);
        }
    };

    // What code asks of the holders moves the scroll views.
    connections += scroll.timelineHorizontal->positionHolder->position.onChange ([this] (const std::optional<double>& x) {
        if (x)
            lanesViewport.scrollFromCode ((int) std::round (*x), lanesViewport.getViewPositionY());
    });
    connections += scroll.editVertical->positionHolder->position.onChange ([this] (const std::optional<double>& y) {
        if (y)
            lanesViewport.scrollFromCode (lanesViewport.getViewPositionX(), (int) std::round (*y));
    });
    connections += scroll.sidebarVertical->positionHolder->position.onChange ([this] (const std::optional<double>& y) {
        if (y)
            sidebar.scrollView().scrollFromCode (0, (int) std::round (*y));
    });
}

void EditView::publishHorizontalOffset (double x)
{
    // The one place here that stores the horizontal offset, used for both viewport scrolling and
    // the wheel. The offset is stored before the layout model is told to follow.
    state.scrollState.timelineHorizontal->offset = x;
    editViewModel.layout().followTimelineScroll (x);
}

bool EditView::handleWheel (const juce::MouseEvent& e, const juce::MouseWheelDetails& w)
{
    // A notch of about 0.2 becomes about 51 points. The horizontal delta is negated, the vertical
    // one is not, so keep the signs when changing the scale.
    const auto action = arrangement::wheelAction (-w.deltaX * wheelPointsPerUnit, w.deltaY * wheelPointsPerUnit, e.mods.isCommandDown(), e.mods.isAltDown(),
                                                  e.mods.isShiftDown(), state.scrollState.timelineHorizontal->offset.get(),
                                                  editViewModel.timelineContentWidth(), editViewModel.timelineViewportWidth.get());
    switch (action.kind)
    {
        case arrangement::WheelAction::Kind::zoom:
            editViewModel.applyTimelineZoom (action.zoomFactor);
            return true;
        case arrangement::WheelAction::Kind::scroll:
            // The holder moves the viewport, which works in whole points. Publishing afterwards
            // leaves the exact offset stored, even if the viewport has reported its rounded one
            // first.
            state.scrollState.timelineHorizontal->positionHolder->scrollTo (action.scrollX);
            publishHorizontalOffset (action.scrollX);
            return true;
        case arrangement::WheelAction::Kind::pass:
            break;
    }
    // False tells the caller that the wheel was not used here, which leaves the event to the
    // viewport.
    return false;
}

void EditView::handleRulerClick (double x, bool reportSeek)
{
    // The x is in the ruler's coordinates, which do not scroll, so the offset is passed along to
    // find the time.
    const auto time = arrangement::rulerClickTime (x, state.scrollState.timelineHorizontal->offset.get(), editViewModel.pixelsPerSecond);
    // The playhead and the start marker get the same snapped time, so they cannot end up on
    // different sides of a grid line.
    const auto snapped = editViewModel.snapTimeToGrid (time);
    editViewModel.seekTo (snapped, reportSeek);
    editViewModel.setStartMarker (snapped);
}

void EditView::mouseDown (const juce::MouseEvent& e)
{
    // A child that takes the keys itself (an automation curve, a text field)
    // has just taken them with this click: the keys go to what was clicked,
    // so Delete acts on what the person picked last, not on a clip.
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    // The clicked component must be the focused one or lie inside it. If a text field has the
    // focus and the click lands on a lane, this is false and the editor takes the keys.
    const bool childTookKeys = focused != nullptr && focused != this && isParentOf (focused) && e.eventComponent != nullptr
                               && (e.eventComponent == focused || focused->isParentOf (e.eventComponent));
    if (! childTookKeys)
        grabKeyboardFocus();
    if (onEditorClicked)
        onEditorClicked();
}

bool EditView::keyPressed (const juce::KeyPress& key)
{
    using arrangement::ArrangementCommand;
    const auto mods = key.getModifiers();
    // Command and Ctrl count as the same modifier for the shortcuts. A key without a command is
    // returned unhandled, so JUCE can offer it to the parent.
    const std::optional<ArrangementCommand> command = EditorKeys::arrangementCommand (
        { key.getKeyCode(), (char32_t) key.getTextCharacter(), mods.isCommandDown() || mods.isCtrlDown(), mods.isAltDown(), mods.isShiftDown() },
        { juce::KeyPress::leftKey, juce::KeyPress::rightKey, juce::KeyPress::deleteKey, juce::KeyPress::backspaceKey });
    if (! command)
        return false;

    arrangement::KeyCommandContext keyContext;
    keyContext.isRenamingTrackName = state.isRenamingTrackName.get();
    keyContext.hasSelectedClip = editViewModel.selectedClip->has_value();
    // Command counts if it came with the key or is held down at this moment. Ctrl is not added
    // here as it is for the shortcut above, which matters where the platform tells the two apart.
    keyContext.commandHeld = juce::ModifierKeys::getCurrentModifiersRealtime().isCommandDown() || mods.isCommandDown();
    // The callback gets the context after it has been filled in, so it can add to these values or
    // override them before the decision.
    if (describeKeyContext)
        describeKeyContext (keyContext);
    if (! arrangement::acceptsKeyCommand (*command, keyContext))
        return false;
    // Handled now; the command runs on the next turn, in the order of the keys.
    juce::MessageManager::callAsync (weakSelf.bind ([command = *command] (EditView& self) { self.runCommand (command); }));
    return true;
}

void EditView::runCommand (arrangement::ArrangementCommand command)
{
    using arrangement::ArrangementCommand;
    // There is no default label, so a compiler can warn when a new command is not handled here.
    switch (command)
    {
        case ArrangementCommand::split:
            editViewModel.splitClipAtCursor();
            break;
        case ArrangementCommand::nudgeLeft:
            editViewModel.nudgeSelectedClip (EditViewModel::NudgeDirection::left);
            break;
        case ArrangementCommand::nudgeRight:
            editViewModel.nudgeSelectedClip (EditViewModel::NudgeDirection::right);
            break;
        case ArrangementCommand::duplicate:
            editViewModel.duplicateSelectedClip();
            break;
        case ArrangementCommand::toggleEnabled:
            toggleEnabledClips();
            break;
        case ArrangementCommand::deleteClip:
            editViewModel.deleteCurrentClip();
            break;
    }
}

void EditView::toggleEnabledClips()
{
    // The ids are copied before any clip is toggled, because a toggle may change the clip list
    // that this loop walks through.
    std::vector<std::string> selected;
    for (const auto& clip : state.clipsState.clips.get())
        if (clip.isSelected)
            selected.push_back (clip.id);
    // Selected clips come first, then the view model's selected clip, then the clip under the
    // cursor. Only the first of these that exists is acted on; with none of them nothing happens.
    if (! selected.empty())
    {
        // Each clip flips from its own state: a mixed selection stays mixed, inverted.
        for (const auto& id : selected)
            editViewModel.toggleClipDisabled (id);
        return;
    }
    if (const auto& clip = editViewModel.selectedClip.get())
        editViewModel.toggleClipDisabled (clip->id);
    else if (const auto under = editViewModel.clipUnderCursor())
        editViewModel.toggleClipDisabled (under->id);
}

void EditView::handOffSelection (const std::set<std::int64_t>& indices)
{
    // Runs from the message queue, after the present change has been dealt with. The indices are
    // copied, but the tracks are read at that later time and may be fewer.
    juce::MessageManager::callAsync (weakSelf.bind ([indices] (EditView& self) {
        const auto& tracks = self.state.trackList.tracks.get();
        std::vector<SelectionContextManager::SelectedTrack> selected;
        for (const auto i : indices)
            if (i >= 0 && i < (std::int64_t) tracks.size())
                selected.push_back ({ i, tracks[(std::size_t) i].type });
        self.state.selectionManager.selectTracks (std::move (selected));
    }));
}

void EditView::updateClipProbe()
{
    json::OrderedJson probe;
    probe["zoomLevel"] = state.timelineState.zoomLevel.get();
    probe["pixelsPerSecond"] = state.timelineState.pixelsPerSecond.get();
    probe["horizontalOffset"] = state.scrollState.timelineHorizontal->offset.get();
    probe["cursorTime"] = state.cursorState.cursorTime.get();
    // Written as null when the cursor is on no track, so the key is present either way.
    probe["cursorTrackIndex"] = state.cursorState.cursorTrackIndex.get() ? json::OrderedJson (*state.cursorState.cursorTrackIndex.get()) : json::OrderedJson();
    auto clips = json::OrderedJson::array();
    for (const auto& clip : state.clipsState.clips.get())
        clips.push_back ({ { "id", clip.id }, { "name", clip.name }, { "trackId", clip.trackId }, { "startTime", clip.startTime }, { "duration", clip.duration }, { "isSelected", clip.isSelected }, { "isDisabled", clip.isDisabled } });
    // Counted before the array is moved into the probe, which leaves clips without its content.
    probe["clipCount"] = clips.size();
    probe["clips"] = std::move (clips);
    // The whole state travels as JSON text in the component's title, where a UI test can read it
    // although the probe has no area.
    clipProbe.setTitle (probe.dump());
}

} // namespace korimbale
