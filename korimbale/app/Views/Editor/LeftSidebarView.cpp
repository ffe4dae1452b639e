/*
 * Shows the track header column: captions beside the ruler, a scrolled list of track rows with an
 * add-track bar and a file drop area below, and the master row pinned over the bottom. Changes to
 * the track list either rebuild the rows or leave them to update themselves, and layoutRows() then
 * places everything from the shared lane heights. A drag on a row runs through its gesture into
 * the shared reorder state in the context, from which showReorderState() draws the line and the
 * floating copy. The track order changes only when the drag ends, through the view model.
 */
#include "LeftSidebarView.h"

#include "../../Utils/Json.h"
#include "../../Utils/Log.h"
#include "../../Utils/ProgramEnd.h"
#include "../../ViewModels/DroppedFiles.h"
#include "../Utils/DragOwner.h"
#include "../Utils/Theme.h"
#include "TimelineViews.h"
#include "TrackView.h"

#include <algorithm>

namespace korimbale
{

namespace
{
const TypeLog log ("LeftSidebarView: ");
constexpr int addTrackRowHeight = (int) arrangement::addTrackRowHeight;
} // namespace

/** The scrolled content: the rows and the add-track row below them. */
class LeftSidebarView::Rows final : public juce::Component
{
public:
    // Opaque because paint() fills the whole area, so nothing behind it has to be drawn.
    Rows() { setOpaque (true); }
    void paint (juce::Graphics& g) override { g.fillAll (arrangementColours::background); }
};

namespace
{
/** Where a dragged row would land: a 2-point line in the accent colour. */
class DropIndicatorLine final : public juce::Component
{
public:
    DropIndicatorLine()
    {
        setComponentID ("sidebar.dropIndicator");
        // The line lies over the rows, so it leaves clicks to them.
        setInterceptsMouseClicks (false, false);
    }
    void paint (juce::Graphics& g) override { g.fillAll (arrangementColours::accent); }
};
} // namespace

/** "Drop Audio and MIDI Files Here", below the add-track row: every file
    dropped on it becomes a track of its own, starting at 0 seconds. */
class LeftSidebarView::FileDropArea final : public juce::Component, public juce::FileDragAndDropTarget
{
public:
    explicit FileDropArea (EditViewModel& vm) : editViewModel (vm)
    {
        setComponentID ("sidebar.fileDropArea");
        setTitle ("Drop Audio and MIDI Files Here");
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (arrangementColours::barNumbersBand);
        g.setColour (theme::colours::secondaryLabel);
        g.setFont (theme::font (12.0f));
        g.drawText (getTitle(), getLocalBounds(), juce::Justification::centred, false);
    }

    bool isInterestedInFileDrag (const juce::StringArray& files) override
    {
        // One usable file is enough to accept the drag, so a mixed selection is taken and
        // filesDropped() passes on the unsupported files as well.
        return std::any_of (files.begin(), files.end(), [] (const juce::String& f) {
            return DropFileRules::classify (f.toStdString()) != DropFileRules::Kind::unsupported;
        });
    }

    void filesDropped (const juce::StringArray& files, int, int) override
    {
        std::vector<juce::File> dropped;
        for (const auto& path : files)
            dropped.emplace_back (path);
        // Always at the session's start, wherever the playhead or the cursor stand.
        if (! editViewModel.handleDroppedFiles (dropped, 0.0))
            log ("The files dropped on the header column were not taken");
    }

private:
    EditViewModel& editViewModel;
};

// The bar below the rows with a small boxed "+" in its middle. The bar spans the column, but only
// the box opens the menu of track types; a release elsewhere on the bar does nothing.
class LeftSidebarView::AddTrackButton final : public juce::Component
{
public:
    explicit AddTrackButton (EditViewModel& vm) : editViewModel (vm)
    {
        setComponentID ("sidebar.addTrackMenu");
        setTitle ("Add track");
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (arrangementColours::barNumbersBand);
        g.setColour (juce::Colours::white.withAlpha (0.06f));
        g.fillRect (0, 0, getWidth(), 1);
        const auto label = labelArea().toFloat();
        g.setColour (juce::Colours::white.withAlpha (0.08f));
        g.drawRoundedRectangle (label.reduced (0.5f), 6.0f, 1.0f);
        theme::drawSymbol (g, "plus", label.withWidth (24.0f).translated (6.0f, 0.0f), 14.0f, theme::colours::secondaryLabel);
        theme::drawSymbol (g, "chevron.down", label.withTrimmedLeft (30.0f).withWidth (12.0f), 8.0f, theme::colours::secondaryLabel);
    }

    void mouseUp (const juce::MouseEvent& e) override
    {
        if (! labelArea().contains (e.getPosition()))
            return;
        juce::PopupMenu menu;
        // The menu runs asynchronously, so its entries refer to the view model and not to this
        // button. The view model must still exist when an entry is chosen.
        auto& edit = editViewModel;
        const auto item = [&menu] (const char* text, const char* symbol, std::function<void()> action) {
            juce::PopupMenu::Item entry (text);
            entry.image = theme::symbolDrawable (symbol, 14.0f, juce::Colours::white.withAlpha (0.8f));
            entry.action = std::move (action);
            menu.addItem (std::move (entry));
        };
        item ("Audio Track", "waveform", [&edit] { edit.addNewTrack (TrackType::audio); });
        item ("MIDI Track", "pianokeys", [&edit] { edit.addNewTrack (TrackType::midi); });
        menu.addSeparator();
        item ("Aux Track", "dot.radiowaves.left.and.right", [&edit] { edit.addNewTrack (TrackType::aux); });
        // Under the "+" itself, not at the column's left edge.
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea (localAreaToGlobal (labelArea())));
    }

private:
    // Shared by the drawing, the hit test and the menu's position, so the three stay together: in
    // a bar 250 wide and 40 high the box starts at 100, 7.
    juce::Rectangle<int> labelArea() const { return getLocalBounds().withSizeKeepingCentre (50, 26); }
    EditViewModel& editViewModel;
};

/** The reorder drag over one header row, its controls included: it starts
    past 5 points, unless it began on the row's resize edge, opened its menu
    or landed on a control that drags on its own (a level, a plug-in slot). */
class LeftSidebarView::ReorderGesture final : public juce::MouseListener
{
public:
    // Listening to nested children too lets a drag start on a label or another control inside the
    // row. The row must outlive this object, whose destructor detaches from it.
    ReorderGesture (TrackReorderDrag& d, juce::Component& r, std::int64_t i) : drag (d),
                                                                               row (r),
                                                                               index (i) { row.addMouseListener (this, true); }
    ~ReorderGesture() override { row.removeMouseListener (this); }

    void mouseDown (const juce::MouseEvent& e) override
    {
        // The event may come from a nested control with coordinates of its own, so it is converted
        // before being compared with the row's height.
        const auto onRow = e.getEventRelativeTo (&row);
        // In a row 80 high a press at y 73 can start a drag, while one from 74 down belongs to the
        // resize edge.
        active = ! e.mods.isPopupMenu() && onRow.y < row.getHeight() - resizeEdge && ! DragOwner::startsOwnDrag (e, row);
        dragging = false;
    }

    void mouseDrag (const juce::MouseEvent& e) override
    {
        // The 5 points count in any direction and only until the drag has started. After that
        // small distances are reported too, so the row can be brought back to where it began.
        if (! active || (! dragging && e.getDistanceFromDragStart() < 5))
            return;
        dragging = true;
        if (drag.dragChanged)
            drag.dragChanged (index, e.getDistanceFromDragStartY());
    }

    void mouseUp (const juce::MouseEvent& e) override
    {
        // A press that never became a drag reports no end, so a plain click leaves the order
        // alone.
        if (std::exchange (dragging, false) && drag.dragEnded)
            drag.dragEnded (index, e.getDistanceFromDragStartY());
        active = false;
    }

private:
    static constexpr int resizeEdge = 6;
    TrackReorderDrag& drag;
    juce::Component& row;
    std::int64_t index;
    bool active = false, dragging = false;
};

LeftSidebarView::LeftSidebarView (ArrangementContext& c, const ArrangementViewFactory& f) : context (c),
                                                                                            factory (f)
{
    setComponentID ("editor.trackHeaders");
    setOpaque (true);
    rows = std::make_unique<Rows>();
    addTrack = std::make_unique<AddTrackButton> (context.editViewModel);
    rows->addAndMakeVisible (*addTrack);
    fileDropArea = std::make_unique<FileDropArea> (context.editViewModel);
    // Only with a master track, as high as its row: see resized().
    rows->addChildComponent (*fileDropArea);
    viewport.setComponentID ("sidebar.scrollView");
    // The viewport does not own the content; the unique_ptr does.
    viewport.setViewedComponent (rows.get(), false);
    // Both scroll bars are hidden, but vertical scrolling stays possible without one.
    viewport.setScrollBarsShown (false, false, true, false);
    addAndMakeVisible (viewport);

    dropIndicator = std::make_unique<DropIndicatorLine>();
    addChildComponent (*dropIndicator);

    auto& s = context.state;
    connections += s.trackList.tracks.subscribe ([this] (const auto& tracks) {
        // The engine id and type of the tracks, in list order, decide whether the rows are
        // rebuilt. A rename or a level change keeps them, while an added, removed, moved or
        // retyped track makes new ones. The row count is compared as well because rebuildRows()
        // can stop early and leave no rows behind for a list already noted in builtFor.
        std::vector<std::pair<std::int64_t, int>> ids;
        for (const auto& t : tracks)
            ids.emplace_back (t.engineTrackId, (int) t.type);
        if (ids == builtFor && rowViews.size() == ids.size())
        {
            // The rows read their tracks themselves as they change.
            updateEngineProbe();
            return;
        }
        builtFor = std::move (ids);
        rebuildRows();
    });
    // The pinned master row's height is a lane height too.
    connections += s.trackLayout->changed.connect ([this] { resized(); });
    // The master row comes and goes with the master track; while it stays
    // it follows the track's changes itself (a fader drag must keep its row).
    connections += s.masterTrack.subscribe ([this] (const std::optional<Track>& master) {
        // Nothing to do when a master and its row are both there or both absent.
        if (master.has_value() == (masterRow != nullptr))
            return;
        masterRow.reset();
        if (master)
        {
            // The master gets index -1, outside the list rows, which count from 0, and it gets no
            // reorder gesture.
            masterRow = factory.headerRow (context, *master, -1);
            addAndMakeVisible (*masterRow);
        }
        // Set before resized(), since layoutRows() places the drop area only while it is visible.
        fileDropArea->setVisible (master.has_value());
        resized();
    });
    // The column grows and shrinks with the sections its rows show.
    const auto sectionsChanged = [this] (const bool&) {
        repaint();
        if (auto* parent = getParentComponent())
            parent->resized();
        // The parent's layout may leave this column's bounds as they were, and then JUCE does not
        // call resized(), so the rows are laid out here in any case.
        resized();
    };
    connections += context.editViewModel.showPluginSlots.onChange (sectionsChanged);
    connections += context.editViewModel.showTrackIO.onChange (sectionsChanged);

    // The row gestures reach this view through the shared context and not directly. The callbacks
    // capture this, which is why the destructor clears them.
    context.reorder.dragChanged = [this] (std::int64_t row, double translation) { reorderChanged (row, translation); };
    context.reorder.dragEnded = [this] (std::int64_t row, double translation) { reorderEnded (row, translation); };

    if (context.uiTesting)
    {
        engineProbe.setComponentID ("uitest.engineProbe");
        addAndMakeVisible (engineProbe);
        updateEngineProbe();
        // The tracks a mixer would list: the window's tracks without the master.
        engineValues = std::make_unique<uitesting::ProbePanel> ([this] {
            std::vector<Track> tracks;
            for (const auto& t : context.state.trackList.tracks.get())
                if (t.type != TrackType::master)
                    tracks.push_back (t);
            return uitest::engineProbe (tracks, context.state.masterTrack.get().has_value());
        });
        addAndMakeVisible (*engineValues);
        // The figures depend on the track list and on whether a master exists, so a change of
        // either refreshes them.
        connections += context.state.trackList.tracks.onChange ([this] (const auto&) { engineValues->refresh(); });
        connections += context.state.masterTrack.onChange ([this] (const auto&) { engineValues->refresh(); });
    }
}

LeftSidebarView::~LeftSidebarView()
{
    // The context is held by reference and can outlive this view, so callbacks into it must not
    // stay behind.
    context.reorder.dragChanged = nullptr;
    context.reorder.dragEnded = nullptr;
}

void LeftSidebarView::paint (juce::Graphics& g)
{
    using namespace arrangement;
    // The bands use the same row constants as the arrangement's ruler, which keeps each caption
    // level with its row. The viewport starts below rulerHeight, so the rows do not cover them.
    const auto w = (float) getWidth();
    g.fillAll (arrangementColours::background);
    g.setColour (arrangementColours::barNumbersBand);
    g.fillRect (0.0f, 0.0f, w, (float) barNumbersRowHeight);
    g.setColour (arrangementColours::timeBand);
    g.fillRect (0.0f, (float) barNumbersRowHeight, w, (float) timeMarkersRowHeight);
    g.setColour (arrangementColours::loopBand);
    g.fillRect (0.0f, (float) loopControlRowY, w, (float) loopControlRowHeight);
    g.setColour (arrangementColours::sectionBand);
    g.fillRect (0.0f, (float) sectionMarkersRowY, w, (float) sectionMarkersRowHeight);

    g.setColour (theme::colours::secondaryLabel);
    g.setFont (theme::font (10.0f));
    const auto caption = [&] (const char* text, float x, double y, double h) {
        g.drawText (text, juce::Rectangle<float> (x, (float) y, w - x, (float) h), juce::Justification::centredLeft, false);
    };
    caption ("Bars|Beats", 14.0f, 0.0, barNumbersRowHeight);
    caption ("Min:Secs", 14.0f, barNumbersRowHeight, timeMarkersRowHeight);
    caption ("Sections", 14.0f, sectionMarkersRowY, sectionMarkersRowHeight);
    caption ("Track", 14.0f, loopControlRowY, loopControlRowHeight);
    // The captions of the optional sections appear only while the rows show those sections.
    if (context.editViewModel.showPluginSlots.get())
        caption ("Plugins", 142.0f, loopControlRowY, loopControlRowHeight);
    if (context.editViewModel.showTrackIO.get())
        caption ("I/O", 244.0f, loopControlRowY, loopControlRowHeight);
}

void LeftSidebarView::mouseDown (const juce::MouseEvent& e)
{
    // Only the band of the section markers has this menu: its upper edge belongs to it, its lower
    // edge to the loop row.
    const auto inSections = e.y >= (int) arrangement::sectionMarkersRowY && e.y < (int) arrangement::loopControlRowY;
    if (! inSections || ! e.mods.isPopupMenu())
        return;
    juce::PopupMenu menu;
    // The start marker is read when the entry is chosen, not when the menu opens. The entry holds
    // the view model, as the menu outlasts this call.
    menu.addItem ("Add Section Marker at Start Marker", [vm = &context.editViewModel] { (void) addSectionMarkerAt (*vm, (double) vm->startMarker.get()); });
    menu.addSeparator();
    juce::PopupMenu::Item clear ("Clear All Markers");
    clear.colour = juce::Colours::red;
    clear.action = [vm = &context.editViewModel] {
        for (const auto& marker : vm->sectionMarkers.get())
            vm->removeSectionMarker (marker.id);
    };
    menu.addItem (std::move (clear));
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea ({ e.getScreenX(), e.getScreenY(), 1, 1 }));
}

void LeftSidebarView::resized()
{
    // The viewport gets its bounds first because layoutRows() reads its width and height at the
    // end.
    const auto area = getLocalBounds().withTrimmedTop ((int) arrangement::rulerHeight);
    viewport.setBounds (area);
    // Pinned over the bottom of the column, the full width: the drop area
    // at the end of the rows is as high, so no row stays hidden under it.
    if (masterRow != nullptr && context.state.masterTrack->has_value())
    {
        const auto& master = *context.state.masterTrack.get();
        const auto h = (int) std::round (context.state.trackLayout->getEffectiveHeight (master.engineTrackId));
        // The row keeps its height and hangs from the bottom edge: with the column ending at 600
        // and a height of 60 it starts at 540.
        masterRow->setBounds (area.withTop (area.getBottom() - h));
        masterRow->toFront (false);
    }
    // The probes take no room on screen; engineProbe carries its figures in its title.
    engineProbe.setBounds (0, 0, 0, 0);
    if (engineValues != nullptr)
        engineValues->setBounds (0, 0, 0, 0);
    layoutRows();
}

double LeftSidebarView::fileDropAreaHeight() const
{
    // As high as the pinned master row plus 2, so the master row never
    // covers the last row; 30 while the master has no height stored.
    if (const auto& master = context.state.masterTrack.get())
    {
        const auto& heights = context.editViewModel.trackHeights.get();
        // A stored height of 80 gives a drop area of 82.
        if (const auto h = heights.find (master->engineTrackId); h != heights.end())
            return h->second + 2.0;
    }
    return 30.0;
}

std::vector<double> LeftSidebarView::rowHeights() const
{
    // Callers do not rely on one height per row: layoutRows() stops at the shorter of the two
    // lists, and reorderEnded() moves nothing unless the heights and tracks agree in number.
    return laneHeights (context.state);
}

double LeftSidebarView::contentHeight() const
{
    // The drop area counts only while there is a master track, matching its visibility in
    // layoutRows().
    const bool withDropArea = context.state.masterTrack->has_value();
    return arrangement::headerColumnContentHeight (rowHeights(), withDropArea ? std::optional (fileDropAreaHeight()) : std::nullopt);
}

double LeftSidebarView::scrollRange() const
{
    // Content of 900 in a viewport of 600 scrolls by 300; content that fits gives 0, not a
    // negative range.
    return std::max (0.0, contentHeight() - (double) viewport.getHeight());
}

void LeftSidebarView::rebuildRows()
{
    // The gestures go first, because their destructors still detach from the rows.
    gestures.clear();
    for (auto& row : rowViews)
        rows->removeChildComponent (row.get());
    rowViews.clear();
    const auto& tracks = context.state.trackList.tracks.get();
    for (std::size_t i = 0; i < tracks.size(); ++i)
    {
        // A session of thousands of tracks takes a while to get its rows;
        // a program that ends meanwhile shows none of them.
        if (programIsEnding())
        {
            // Half a list is not kept. The empty one no longer matches the count in the track
            // subscription, so a later change to the tracks would build the rows again.
            rowViews.clear();
            return;
        }
        rowViews.push_back (factory.headerRow (context, tracks[i], (std::int64_t) i));
    }
    // A list that shrank under a drag ends it without a move.
    if (context.reorder.draggedTrackIndex && *context.reorder.draggedTrackIndex >= (std::int64_t) tracks.size())
        floatingPreview.reset();
    // The rows are laid out before they join the list: each control placed
    // inside a showing window would ask the X server whether the window is
    // minimised, a round trip apiece.
    layoutRows();
    for (std::size_t i = 0; i < rowViews.size(); ++i)
    {
        rows->addAndMakeVisible (*rowViews[i]);
        // A gesture knows its row by the index given here, so a changed order needs new gestures
        // along with new rows.
        gestures.push_back (std::make_unique<ReorderGesture> (context.reorder, *rowViews[i], (std::int64_t) i));
    }
    updateEngineProbe();
}

int LeftSidebarView::preferredWidth() const
{
    return widthFor (context.editViewModel.showPluginSlots.get(), context.editViewModel.showTrackIO.get());
}

void LeftSidebarView::layoutRows()
{
    const auto heights = rowHeights();
    // At least the width the shown sections need, and more when the viewport is wider, so the rows
    // fill the column.
    const auto width = juce::jmax (preferredWidth(), viewport.getWidth());
    int y = 0;
    // Stops at the shorter list, as rows and heights can briefly differ while the track list
    // changes.
    for (std::size_t i = 0; i < rowViews.size() && i < heights.size(); ++i)
    {
        rowViews[i]->setBounds (0, y, width, (int) std::round (heights[i]));
        y += (int) std::round (heights[i] + arrangement::trackSpacing);
    }
    addTrack->setBounds (0, y, width, addTrackRowHeight);
    y += addTrackRowHeight;
    // Without a master the area is hidden and the add-track bar ends the content.
    if (fileDropArea->isVisible())
        fileDropArea->setBounds (0, y, width, (int) std::round (fileDropAreaHeight()));
    // The lanes beside it take the same height to scroll as far (contentHeight).
    rows->setSize (width, juce::jmax ((int) std::round (contentHeight()), viewport.getHeight()));
}

void LeftSidebarView::reorderChanged (std::int64_t rowIndex, double translation)
{
    auto& drag = context.reorder;
    // The first report of a drag fixes the dragged row; later ones only move it.
    if (! drag.draggedTrackIndex)
        drag.draggedTrackIndex = rowIndex;
    drag.dragOffset = translation;
    const auto d = *drag.draggedTrackIndex;
    const auto heights = rowHeights();
    if (d >= 0 && d < (std::int64_t) heights.size())
        drag.dropIndex = arrangement::indexForY (heights, arrangement::rowTop (heights, d) + translation);
    showReorderState();
    // Emitted last, so listeners find the offset and the drop index already updated.
    drag.changed.emit();
}

void LeftSidebarView::reorderEnded (std::int64_t, double translation)
{
    auto& drag = context.reorder;
    // The row noted when the drag began counts here, not the index passed in. Without one there is
    // nothing to move, but the state below is still reset.
    if (drag.draggedTrackIndex)
    {
        const auto d = *drag.draggedTrackIndex;
        const auto heights = rowHeights();
        const auto& tracks = context.state.trackList.tracks.get();
        const auto count = (std::int64_t) tracks.size();
        // The track list can change during a drag. The move is made only if the row still exists
        // and the heights match the tracks.
        if (d >= 0 && d < count && (std::int64_t) heights.size() == count)
        {
            const auto landing = arrangement::indexForY (heights, arrangement::rowTop (heights, d) + translation);
            const auto n = arrangement::reorderDestination (d, landing, count);
            // Dropping a row on its own place changes nothing. The track is named by its id, and
            // only the destination is an index.
            if (n != d)
                context.editViewModel.reorderTrack (tracks[(std::size_t) d].id, n);
        }
    }
    // With the dragged and drop indices empty, showReorderState() removes both the line and the
    // floating copy.
    drag.draggedTrackIndex.reset();
    drag.dragOffset = 0.0;
    drag.dropIndex.reset();
    // Forgotten so that the next drag logs its line even when it lands on the same index.
    loggedIndicatorIndex.reset();
    showReorderState();
    drag.changed.emit();
}

void LeftSidebarView::showReorderState()
{
    // Everything shown follows from the shared drag state, so the same method serves each step of
    // a drag and its end.
    auto& drag = context.reorder;
    const auto heights = rowHeights();
    const auto count = (std::int64_t) heights.size();
    // Turns a y within the content into one within this column: a viewport at 100 scrolled by 40
    // gives 60, so a row top at 200 appears at 260.
    const auto viewTop = viewport.getY() - viewport.getViewPositionY();

    // The accent line on the row it would land on: its bottom edge from above, its top edge from below.
    dropIndicator->setVisible (false);
    if (drag.dropIndex && *drag.dropIndex >= 0 && *drag.dropIndex < count)
    {
        const auto i = *drag.dropIndex;
        const auto edge = arrangement::dropIndicatorEdge (i, drag.draggedTrackIndex, drag.dropIndex);
        if (edge != arrangement::DropEdge::none)
        {
            const auto top = arrangement::rowTop (heights, i);
            const auto y = edge == arrangement::DropEdge::bottom ? top + heights[(std::size_t) i] : top;
            // The line straddles the edge: for an edge at 260 it covers 259 to 261.
            dropIndicator->setBounds (0, viewTop + (int) std::round (y) - 1, getWidth(), 2);
            dropIndicator->setVisible (true);
            dropIndicator->toFront (false);
            // This runs with each reported mouse movement, so an index is logged once until the
            // line moves to another.
            if (loggedIndicatorIndex != i)
            {
                loggedIndicatorIndex = i;
                log ("Drop indicator line shown at index " + juce::String (i) + ", draggedIdx: " + juce::String (*drag.draggedTrackIndex)
                     + ", dropIdx: " + juce::String (i));
            }
        }
    }

    // The translucent copy of the dragged row, at the default height, over the visible rows.
    const auto d = drag.draggedTrackIndex;
    // No drag, or a dragged row that is no longer in the list, takes the floating copy away.
    if (! d || *d < 0 || *d >= count)
    {
        floatingPreview.reset();
        return;
    }
    // Made once per drag and then only moved. It is a second header row from the same factory, and
    // it ignores the mouse so that it does not cover the rows for clicks.
    if (floatingPreview == nullptr)
    {
        floatingPreview = factory.headerRow (context, context.state.trackList.tracks.get()[(std::size_t) *d], *d);
        floatingPreview->setAlpha (0.5f);
        floatingPreview->setInterceptsMouseClicks (false, false);
        floatingPreview->setComponentID ("sidebar.dragPreview");
        addAndMakeVisible (*floatingPreview);
    }
    const auto y = viewport.getY() + (int) std::round (arrangement::rowTop (heights, *d) + drag.dragOffset);
    floatingPreview->setBounds (0, y, columnWidth, (int) context.editViewModel.trackHeight.get());
    floatingPreview->toFront (false);
}

void LeftSidebarView::updateEngineProbe()
{
    // Outside UI tests the probe is not part of the window, so the JSON is not built.
    if (! context.uiTesting)
        return;
    json::OrderedJson probe;
    auto names = json::OrderedJson::array();
    int audio = 0, midi = 0;
    for (const auto& t : context.state.trackList.tracks.get())
    {
        names.push_back (t.name);
        // Other types count towards the total only: two audio, one MIDI and one aux track give 4,
        // 2 and 1.
        audio += t.type == TrackType::audio ? 1 : 0;
        midi += t.type == TrackType::midi ? 1 : 0;
    }
    // The size has to be read before the names are moved into the probe below.
    probe["trackCount"] = names.size();
    probe["audioTrackCount"] = audio;
    probe["midiTrackCount"] = midi;
    probe["tracks"] = std::move (names);
    // The title holds the whole JSON text, which makes the figures readable without anything being
    // drawn.
    engineProbe.setTitle (probe.dump());
}

} // namespace korimbale
