#pragma once

#include "../../ViewModels/ArrangementState.h"
#include "../../ViewModels/MainWindowViewModel.h"
#include "../../ViewModels/TrackHeaderViewModel.h"
#include "../../Layout/Editor/ArrangementLayout.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace korimbale
{

/** The running reorder drag of the track header column: which row is
    dragged, how far, and the row it would land on. Rows report their drag;
    the column draws the indicator and the floating copy, and moves the track
    on release. */
class TrackReorderDrag
{
public:
    Signal<> changed;
    std::optional<std::int64_t> draggedTrackIndex;
    double dragOffset = 0.0;
    std::optional<std::int64_t> dropIndex;

    /** A drag step of the row at `rowIndex`, `translation` points down since it began. */
    std::function<void (std::int64_t rowIndex, double translation)> dragChanged;
    /** The release. */
    std::function<void (std::int64_t rowIndex, double translation)> dragEnded;
};

/** What every view of the arrangement may read: the edit view model, the
    window's slices, and the editor's own shared state. */
struct ArrangementContext
{
    EditViewModel& editViewModel;
    ArrangementState& state;
    /** The ghost of the clip being dragged; clip views set it while they drag. */
    Published<std::optional<DragPreviewData>> dragPreview { std::nullopt };
    TrackReorderDrag reorder;
    /** What the header rows change about their tracks. */
    TrackHeaderViewModel trackHeaders;
    bool uiTesting = false;
    /** The window's layout, when the arrangement is a window's pane: the clip
        menus read whether the assistant's prompt has the keyboard. */
    MainWindowViewModel* mainWindow = nullptr;

    ArrangementContext (EditViewModel& vm, ArrangementState& s, bool testing)
        : editViewModel (vm),
          state (s),
          trackHeaders (vm),
          uiTesting (testing)
    {
        trackHeaders.attach (s);
    }
};

/** How the editor makes the views it arranges: one lane per track, one
    header row per track, the ruler rows, the grid behind the lanes, the
    area below them and the playhead over them. A window or a test may
    replace an entry; `standard()` is the set of the timeline's views. */
struct ArrangementViewFactory
{
    using PerTrack = std::function<std::unique_ptr<juce::Component> (ArrangementContext&, const Track&, std::int64_t trackIndex)>;
    using Single = std::function<std::unique_ptr<juce::Component> (ArrangementContext&)>;

    /** A lane as wide as the content (`timelineContentWidth`); the master's has index -1. */
    PerTrack lane;
    /** A header row; the column runs the reorder drag over it. */
    PerTrack headerRow;
    /** The four ruler rows over the visible timeline, following the horizontal offset. */
    Single rulerRows;
    /** Behind the lanes, as large as the lane content. */
    Single gridLines;
    /** Inside the lane content, above the lanes; it places itself and must
        not make the lanes draw again as it moves. */
    Single playhead;
    /** Below the last lane, as wide as the content. */
    Single belowLanes;

    static ArrangementViewFactory standard();
};

/** The lane heights in lane order, as the lanes and header rows are drawn. */
std::vector<double> laneHeights (ArrangementState& state);

namespace shapes
{
/** The cursor's triangle in the ruler: base along the top edge, apex at
    the middle of the bottom edge. */
juce::Path cursorTriangle (juce::Rectangle<float> area);
} // namespace shapes

namespace arrangementColours
{
inline const juce::Colour background { 42, 42, 42 };
inline const juce::Colour barNumbersBand { 52, 52, 52 };
inline const juce::Colour timeBand { 71, 71, 71 };
inline const juce::Colour sectionBand { 62, 62, 62 };
inline const juce::Colour loopBand { 85, 85, 85 };
inline const juce::Colour cursor = juce::Colour::fromFloatRGBA (0.2f, 0.6f, 1.0f, 1.0f);
inline const juce::Colour accent { 0xff0a84ff };
/** A clip's or track's "#RRGGBB" colour, else the fallback. */
juce::Colour fromHex (const std::optional<std::string>& hex, juce::Colour fallback);
} // namespace arrangementColours

} // namespace korimbale
