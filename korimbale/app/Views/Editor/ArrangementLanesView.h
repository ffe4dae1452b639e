#pragma once

#include "../../ViewModels/TrackHeaderViewModel.h"
#include "../../ViewModels/TransportControls.h"
#include "../Transport/TransportViews.h"
#include "TimelineViews.h"
#include "TrackHeaderViews.h"
#include "TrackView.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace korimbale
{

/** The lanes of a session with their headers, under the transport row and
    the ruler's rows, for a window that has no arrangement editor of its
    own yet: the headers in a column, the lanes scrolled sideways under the
    ruler, the grid behind them, the playhead over them and the area below
    them. The arrangement editor hosts the same views in its own layout. */
class ArrangementLanesView final : public juce::Component, private juce::ScrollBar::Listener
{
public:
    ArrangementLanesView (EditViewModel& editViewModel, TransportControls& transport);
    ~ArrangementLanesView() override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    static constexpr int headerWidth = 242;
    static constexpr int transportHeight = 40;

private:
    class LaneContent;
    void rebuildTracks();
    void layoutLanes();
    void scrollTo (double x);
    void scrollBarMoved (juce::ScrollBar*, double newRangeStart) override;

    EditViewModel& vm;
    TrackHeaderViewModel header { vm };
    TransportRowView transportRow;
    TimelineRulerMarkersView ruler { vm };
    SectionMarkersView sectionLane { vm };
    LoopMarkersView loopLane { vm };
    juce::Viewport body;
    juce::Component bodyContent;
    juce::Component lanesClip;
    std::unique_ptr<LaneContent> lanes;
    juce::ScrollBar horizontal { false };
    std::vector<std::unique_ptr<TrackSidebarItem>> headers;
    std::shared_ptr<HorizontalScrollState> scrollState = std::make_shared<HorizontalScrollState>();
    std::size_t shownTracks = (std::size_t) -1;
    ConnectionBag connections;
};

} // namespace korimbale
