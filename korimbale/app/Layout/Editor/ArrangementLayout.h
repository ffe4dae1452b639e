#pragma once

#include "../../Models/AudioClip.h"
#include "../../Models/DragPreviewData.h"
#include "../../Models/Track.h"

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

/** The arrangement editor's geometry and rules, as plain functions: what
    the views draw and decide, kept testable without a display. Lengths are
    points, times seconds. */
namespace korimbale::arrangement
{

inline constexpr double rulerHeight = 68.0;
inline constexpr double barNumbersRowHeight = 18.0;
inline constexpr double timeMarkersRowHeight = 14.0;
inline constexpr double sectionMarkersRowY = 32.0;
inline constexpr double sectionMarkersRowHeight = 18.0;
inline constexpr double loopControlRowY = 50.0;
inline constexpr double loopControlRowHeight = 18.0;
/** The top part of the ruler that scrubs the playhead and the start marker. */
inline constexpr double rulerClickStripHeight = 32.0;
inline constexpr double trackSpacing = 2.0;
inline constexpr double defaultLaneHeight = 100.0;
inline constexpr double masterLaneFirstHeight = 28.0;
inline constexpr double minimumTrackHeight = 28.0;
inline constexpr double maximumTrackHeight = 600.0;

/** x rounded to the nearest whole point, halves away from zero. */
double roundHalfAwayFromZero (double x);

/** A resize drag's height: within 28 to 600 points. */
double clampTrackHeight (double height);

/** The lane content's full height: lanes, the gaps between them, the ruler. */
double totalLaneContentHeight (const std::vector<double>& laneHeights);
/** The lanes scroll vertically only when they exceed the view by more than half a point. */
bool shouldDisableVerticalScroll (double totalHeight, double viewportHeight);

/** The time a click on the ruler at x (from the visible left edge) names, before snapping. */
float rulerClickTime (double x, double horizontalOffset, float pixelsPerSecond);

//==============================================================================
// The edit cursor

/** The lanes the cursor spans, first to last; none when it stands on no lane. */
struct LaneSpan
{
    std::int64_t first, last;
    bool operator== (const LaneSpan&) const = default;
};

/** With a time range selected: from the smallest to the largest selected
    lane (those between included); else the cursor's lane; else none. */
std::optional<LaneSpan> cursorLanes (bool hasActiveSelection, const std::set<std::int64_t>& selectedTrackIndices,
                                     std::optional<std::int64_t> cursorTrackIndex);
/** The selection's start while a range is selected, else the cursor. */
float cursorDisplayTime (bool hasActiveSelection, float selectionStartTime, float cursorTime);

/** The line's rectangle in lane-content coordinates (the first lane starts
    68 points down). A lane outside the known heights counts 100 points. */
struct CursorLine
{
    double x, y, height;
};
CursorLine cursorLine (float time, float pixelsPerSecond, LaneSpan lanes, const std::vector<double>& laneHeights);

/** The ruler triangle's apex x in visible ruler coordinates, and whether it
    is drawn (within 12 points beyond either edge, strictly). */
double cursorMarkerX (float time, float pixelsPerSecond, double horizontalOffset);
bool isCursorMarkerVisible (double x, double viewportWidth);

//==============================================================================
// Track reorder by header drag

/** Row tops of a list of rows of the given heights, 2 points apart. */
double rowTop (const std::vector<double>& rowHeights, std::int64_t row);
/** The row under y (measured from the first row's top): the first whose end
    lies below y; the last (0 with fewer than two rows) beyond the list. */
std::int64_t indexForY (const std::vector<double>& rowHeights, double y);
/** The position a dragged row `dragged` moves to when released over `landing`;
    the same position when it does not move. */
std::int64_t reorderDestination (std::int64_t dragged, std::int64_t landing, std::int64_t count);
/** Where the drop indicator of row `row` sits: its bottom edge when the
    dragged row comes from above, its top edge from below, none on itself. */
enum class DropEdge
{
    none,
    top,
    bottom
};
DropEdge dropIndicatorEdge (std::int64_t row, std::optional<std::int64_t> dragged, std::optional<std::int64_t> dropIndex);

//==============================================================================
// Ghosts of dragged clips

/** One ghost per clip that moves: the dragged clip alone, or with a group
    (the dragged clip among at least two selected, or Alt held over a
    selection of at least two) every selected clip and the dragged one,
    all shifted by the dragged clip's time and lane offsets. */
std::vector<DragPreviewData> dragGhosts (const DragPreviewData& dragged, const std::vector<AudioClip>& clips, float pixelsPerSecond,
                                         const std::vector<Track>& tracks, bool altHeld);

//==============================================================================
// Keys of the arrangement

enum class ArrangementCommand
{
    split,
    nudgeLeft,
    nudgeRight,
    duplicate,
    toggleEnabled,
    deleteClip
};

/** What decides whether a key command goes to the arrangement. */
struct KeyCommandContext
{
    bool isRenamingTrackName = false;
    bool isPromptTextEditorFocused = false;
    bool contextIsPrompt = false;
    bool hasSelectedClip = false;
    bool commandHeld = false;
};

/** Whether the arrangement takes the command (else the key goes on). No
    command acts while a track is renamed, the prompt is focused or has the
    key commands; the arrows need a selected clip, duplicate needs Ctrl. */
bool acceptsKeyCommand (ArrangementCommand command, const KeyCommandContext& context);

//==============================================================================
// The wheel

/** What a wheel event over the timeline does. */
struct WheelAction
{
    enum class Kind
    {
        pass,
        zoom,
        scroll
    } kind = Kind::pass;
    float zoomFactor = 1.0f;
    double scrollX = 0.0;
};

/** Ctrl (not with Alt) zooms by 1.1 or 1/1.1; a mostly horizontal movement
    (Shift reverses it) scrolls within the content; anything else goes on to
    the scroll views. */
WheelAction wheelAction (double deltaX, double deltaY, bool ctrl, bool alt, bool shift, double horizontalOffset,
                         double contentWidth, double viewportWidth);

//==============================================================================
// The track header column

/** The drop area below the rows: at least the master row's stored height plus 2, else 30. */
double dropAreaHeight (std::optional<double> masterStoredHeight);

/** The add-track row under the header rows. */
inline constexpr double addTrackRowHeight = 44.0;

/** The header column's scrolled content: each row with the gap after it
    (every row's place rounded, as the column lays them out), the add-track
    row, and the drop area while there is one (its height, rounded). */
double headerColumnContentHeight (const std::vector<double>& rowHeights, std::optional<double> dropArea);

/** The height of the lanes' scrolled content beside a header column that
    can scroll `columnScrollRange` points: the lanes themselves, and at the
    least the lanes' view plus that range, so the lanes scroll exactly as
    far as the header column and every lane stays level with its row down
    to the bottom (the column's add-track row and drop area, and its view
    reaching under the master lane, give it more room below its rows). */
double lanesContentHeight (double lanesHeight, double lanesViewHeight, double columnScrollRange);

} // namespace korimbale::arrangement
