#pragma once

#include "ArrangementViews.h"
#include "CursorViews.h"
#include "LeftSidebarView.h"
#include "../UITesting/ProbePanel.h"
#include "../UITesting/ProcessFigures.h"
#include "TrackedViewport.h"

namespace korimbale
{

/** The arrangement editor: the track header column beside the timeline
    column, which holds the four ruler rows over the scrolling lanes (grid,
    lanes, cursor, clip ghosts), the pinned master lane and the playhead.
    The header column and the lanes scroll vertically as one, the ruler
    rows follow the horizontal offset, and the editor answers the
    arrangement's single-key clip commands. */
class EditView final : public juce::Component
{
public:
    EditView (EditViewModel& editViewModel, ArrangementState& state, bool uiTesting,
              ArrangementViewFactory factory = ArrangementViewFactory::standard());
    ~EditView() override;

    /** Fills in what the window knows of the keyboard's owner (the prompt's
        focus and key-command context); the editor adds the rest. */
    std::function<void (arrangement::KeyCommandContext&)> describeKeyContext;
    /** A click anywhere in the editor: the window gives the key commands back to it. */
    std::function<void()> onEditorClicked;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;
    void mouseDown (const juce::MouseEvent& e) override;

    /** Seeks to and sets the start marker at the ruler x (from the visible
        timeline's left edge), snapped to the grid. */
    void handleRulerClick (double x, bool reportSeek = true);

    ArrangementContext& arrangementContext() noexcept { return context; }
    TrackedViewport& lanesScrollView() noexcept { return lanesViewport; }

private:
    class LaneContent;
    class GhostLayer;
    class RulerClickStrip;
    class MasterLaneHolder;

    void wireScrolling();
    void runCommand (arrangement::ArrangementCommand command);
    void toggleEnabledClips();
    void handOffSelection (const std::set<std::int64_t>& indices);
    void updateClipProbe();
    void addProbePanels();
    bool handleWheel (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel);
    void publishHorizontalOffset (double x);

    EditViewModel& editViewModel;
    ArrangementState& state;
    ArrangementViewFactory factory;
    ArrangementContext context;
    LeftSidebarView sidebar;
    TrackedViewport lanesViewport;
    std::unique_ptr<LaneContent> laneContent;
    std::unique_ptr<MasterLaneHolder> masterLane;
    std::unique_ptr<juce::Component> rulerRows;
    std::unique_ptr<RulerClickStrip> rulerClickStrip;
    CursorMarkerView cursorMarker;
    juce::Component clipProbe;
    /** Under test: the line that says when the arrangement shows its clips. */
    std::unique_ptr<uitesting::DrawnMark> drawnMark;
    std::vector<std::unique_ptr<uitesting::ProbePanel>> probePanels;
    /** The clips the clip probe's button selected, kept while the editor lives. */
    std::vector<std::string> pinnedClipIds;
    ConnectionBag connections;
    WeakSelf<EditView> weakSelf { *this };
};

} // namespace korimbale
