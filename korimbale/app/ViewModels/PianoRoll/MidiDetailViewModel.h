#pragma once
// The MIDI editor panel's state and commands: which clips it shows, the note
// model it builds from the MIDI store, the edits it sends through the edit
// view model, quantising, the note clipboard, zoom and the ruler's and grid's
// marks. The panel's views draw it and hand it a person's gestures.

#include "../../Utils/Reactive/Published.h"
#include "../../Utils/Reactive/Scheduler.h"
#include "../EditViewModel.h"
#include "PianoRollEdits.h"
#include "PianoRollGestures.h"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace korimbale
{

class MidiDataManager;

class MidiDetailViewModel
{
public:
    MidiDetailViewModel (EditViewModel& edit, MidiDataManager& midi, Scheduler& scheduler);
    ~MidiDetailViewModel();
    MidiDetailViewModel (const MidiDetailViewModel&) = delete;
    MidiDetailViewModel& operator= (const MidiDetailViewModel&) = delete;

    Signal<> changed;
    Published<CustomPianoRollModel> model { CustomPianoRollModel {}, changed };
    Published<std::set<std::string>> selectedNoteIds { {}, changed };
    Published<MidiToolMode> toolMode { MidiToolMode::pointer, changed };
    Published<GridSubdivision> gridSubdivision { GridSubdivision::quarter, changed };
    /** The height of one pitch row, 8 to 50 points. */
    Published<double> noteHeight { 8.0, changed };
    /** Points per grid unit at a row height of 12; the grid draws a unit
        `pixelsPerGridUnit * noteHeight / 12` points wide. */
    Published<double> pixelsPerGridUnit { 6.0, changed };
    /** How far the grid is scrolled sideways, in points. */
    Published<double> horizontalScrollOffset { 0.0, changed };
    Published<double> viewportWidth { 0.0, changed };
    Published<double> cursorPosition { 0.0, changed };
    Published<std::optional<std::int64_t>> draggedVelocity { std::nullopt, changed };
    /** Raised when the vertical scroll should centre on `centerPitch`: when a
        clip is opened or another clip takes the panel, never for an edit. */
    Published<int> centerRequest { 0, changed };
    std::int64_t centerPitch = 60;

    // The clips shown.
    /** The clip the panel edits: the focused one among the detail clips, else the first. */
    std::optional<AudioClip> panelClip() const;
    /** The selected MIDI clips when there are any, else the panel's clip. */
    std::vector<AudioClip> effectiveClips() const;
    bool isMultiClip() const { return effectiveClips().size() >= 2; }
    double selectionOriginTime() const;
    double selectionEndTime() const;
    std::string selectionKey() const;
    std::set<std::string> dimmedNoteIds() const;
    std::uint32_t trackColour (const AudioClip&) const;
    std::uint32_t newNoteColour() const;
    std::optional<std::string> engineTrackIdFor (const AudioClip&) const;
    std::optional<std::string> engineTrackId() const;
    /** The roll's grid units against the session's time map, from the roll's origin. */
    PianoRollTime time() const;

    // Loading.
    /** The panel is shown: loads its clips, builds the model, fits the zoom and centres. */
    void shown();
    /** The clips or the focus changed: reloads when the panel's clip or the
        clips shown are others than those loaded. */
    void clipsMayHaveChanged();
    void loadForSelection();
    void refresh();

    // Edits.
    /** The edits of one gesture: only the notes it touched, and of each only
        what it changed, reach the engine, one step per clip; the clips
        touched are read again and the model shows what the engine holds. */
    void applyEdits (const RollEditBatch& edits);
    void quantizeSelectedNotes();
    void copySelectedNotes();
    bool hasCopiedNotes() const noexcept { return ! copied.empty(); }
    /** False when the clipboard is empty. */
    bool pasteNotesAtCursor();
    bool deleteSelectedNotes();

    // The panel's own state, as the views change it.
    void selectTool (MidiToolMode);
    /** The grid's step; the model is built again on it. */
    void selectGrid (GridSubdivision);
    /** One clip among several shown takes the edits (none: all of them). */
    void focusClip (std::optional<std::string> clipId);
    /** The panel's height from a drag of its header, 200 to 800 points. */
    void setPanelHeight (double height);
    /** The velocity lane's height from a drag of its handle, 60 to 200 points. */
    void setVelocityLaneHeight (double height);
    /** The velocity shown while a velocity bar is dragged (none after). */
    void showDraggedVelocity (std::optional<std::int64_t> velocity);
    /** How wide the visible grid is. */
    void setViewportWidth (double width);
    /** Scrolls the grid sideways to `offset` points, kept within the content
        shown in `visibleWidth`. */
    void scrollTo (double offset, double visibleWidth);

    // Previews.
    void previewNote (std::int64_t pitch, std::int64_t velocity, const std::optional<std::string>& noteId = std::nullopt);
    void stopPreview();

    // Zoom.
    double minPixelsPerGridUnitToFit() const;
    void ensurePixelsPerGridUnitWithinBounds();
    void fitToSelection();
    /** One Ctrl-wheel step with the pointer `xInGrid` points from the visible
        grid's left edge; the grid position under it stays there. */
    void zoomTime (double xInGrid, double wheelDelta);
    /** One Alt-wheel step of the row height. */
    void zoomRows (double wheelDelta);
    double pointsPerUnit() const { return pixelsPerGridUnit.get() * noteHeight.get() / 12.0; }
    double contentWidth() const { return pointsPerUnit() * (double) std::max<std::int64_t> (model->length, 1); }
    RollGeometry geometry() const;

    // Marks.
    struct RulerMark
    {
        double units;
        std::string text;
        bool isBar;
    };
    /** Bar numbers (and bar.beat labels where a beat is at least 70 points
        wide) of the session's time line between two grid positions. */
    std::vector<RulerMark> rulerMarks (double fromUnits, double toUnits) const;
    struct GridLine
    {
        double units;
        int strength; // 2 bar, 1 beat, 0 step
    };
    /** The lines of the grid subdivision, counted from each bar line. */
    std::vector<GridLine> gridLines (double fromUnits, double toUnits) const;
    /** The playhead's grid position, or none outside the clips shown. */
    std::optional<double> playheadUnits() const;

    /** For each note of the model, in its order, whether it is selected:
        made again only when the notes or the selection change, so drawing
        a large clip asks no set for each note. */
    const std::vector<char>& selectedFlags() const;

    /** The gestures of the grid over this panel's model. */
    PianoRollGestures& gestures() { return *grid; }
    std::set<std::string>& selectionForGestures() { return gestureSelection; }
    void gestureSelectionChanged();

    EditViewModel& editViewModel() const noexcept { return edit; }

private:
    void reloadClip (const AudioClip&, bool force);
    std::vector<PianoRollClip> rollClips (const std::vector<AudioClip>&) const;
    std::optional<AudioClip> clipById (const std::string& id) const;
    void syncGestures();

    EditViewModel& edit;
    MidiDataManager& midi;
    Scheduler& scheduler;
    std::unique_ptr<PianoRollGestures> grid;
    std::set<std::string> gestureSelection;
    bool updatingFromEngine = false;
    /** The store changed since the model was built; a rebuild is posted. */
    bool storeChanged = false, refreshPosted = false;
    std::optional<std::string> loadedClipId, loadedKey;
    mutable std::vector<char> flags;
    mutable std::pair<std::uint64_t, std::uint64_t> flagsVersion { ~std::uint64_t (0), 0 };
    std::vector<CopiedNote> copied;
    std::optional<std::string> lastPreviewTrack;
    std::vector<Connection> connections;
    WeakSelf<MidiDetailViewModel> weakSelf { *this };
};

} // namespace korimbale
