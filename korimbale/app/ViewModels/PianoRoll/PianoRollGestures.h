#pragma once
// The note grid's and the velocity lane's gestures as plain state machines
// over the roll's model: the views hand them pointer positions in the grid's
// own coordinates and draw what they hold. Nothing here knows a display.

#include "PianoRollModel.h"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace korimbale
{

struct RollPoint
{
    double x = 0.0, y = 0.0;
};

struct RollRect
{
    double x = 0.0, y = 0.0, width = 0.0, height = 0.0;
    bool intersects (const RollRect& o) const noexcept
    {
        return x < o.x + o.width && o.x < x + width && y < o.y + o.height && o.y < y + height;
    }
    bool contains (RollPoint p) const noexcept { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
};

/** What one gesture changed, note by note, on the roll's note ids and in
    its grid units: only the notes the gesture touched, and of each only
    what it changed (a move its start and pitch, a resize its length, a
    velocity drag its velocity). */
struct RollEditBatch
{
    struct Addition
    {
        double start, length;
        std::int64_t pitch, velocity;
        bool operator== (const Addition&) const = default;
    };
    struct Move
    {
        std::string id;
        double start;
        std::int64_t pitch;
        bool operator== (const Move&) const = default;
    };
    struct Resize
    {
        std::string id;
        double length;
        bool operator== (const Resize&) const = default;
    };
    struct Velocity
    {
        std::string id;
        std::int64_t velocity;
        bool operator== (const Velocity&) const = default;
    };

    std::vector<Addition> additions;
    std::vector<std::string> removals;
    std::vector<Move> moves;
    std::vector<Resize> resizes;
    std::vector<Velocity> velocities;

    bool empty() const noexcept { return additions.empty() && removals.empty() && moves.empty() && resizes.empty() && velocities.empty(); }
    bool operator== (const RollEditBatch&) const = default;
};

/** Where the roll draws: grid position u at x = u * pointsPerUnit, pitch p's
    row from y = (127 - p) * rowHeight. */
struct RollGeometry
{
    double pointsPerUnit = 6.0 * 8.0 / 12.0;
    double rowHeight = 8.0;
    double minimumNoteWidth = 8.0;
    double noteWidthScale = 1.0;
    /** The zoom factor of the model's coordinate rule: the row height over 12. */
    double zoom() const noexcept { return rowHeight / 12.0; }

    double xOf (double units) const noexcept { return units * pointsPerUnit; }
    double unitsAt (double x) const noexcept { return pointsPerUnit > 0.0 ? x / pointsPerUnit : 0.0; }
    double yOf (std::int64_t pitch) const noexcept { return (double) (127 - pitch) * rowHeight; }
    std::int64_t pitchAt (double y) const noexcept;
    RollRect noteRect (const CustomPianoRollNote&) const noexcept;
};

/** The note grid's gestures: taps, the rubber band, moves and Alt copies,
    resizing, the pencil and the Delete key. */
class PianoRollGestures
{
public:
    struct Host
    {
        /** The model's notes were rewritten (the roll shows them at once). */
        std::function<void (std::vector<CustomPianoRollNote>)> setNotes;
        /** The edits of a committed gesture. */
        std::function<void (const RollEditBatch&)> edited;
        std::function<void (double)> cursorMoved;
        std::function<void (const CustomPianoRollNote&)> previewNote;
        std::function<void()> stopPreview;
        std::function<std::string()> newNoteId;
    };

    struct Modifiers
    {
        bool toggle = false; // Ctrl
        bool copy = false;   // Alt
    };

    PianoRollGestures (const CustomPianoRollModel& model, std::set<std::string>& selection, Host host);

    // What the host sets before each gesture.
    RollGeometry geometry;
    bool pencilMode = false;
    bool resizeMode = false;
    GridSubdivision subdivision = GridSubdivision::quarter;
    std::uint32_t newNoteColour = 0xff00ffff;

    void mouseDown (RollPoint, Modifiers);
    void mouseDrag (RollPoint, Modifiers);
    void mouseUp (RollPoint, Modifiers);
    /** Deletes the selection; false when nothing was selected. */
    bool deletePressed();

    // What the view draws.
    bool isDragging() const noexcept { return dragging; }
    bool isCopying() const noexcept { return copying; }
    /** The offset the selected notes are drawn at while they are moved. */
    RollPoint dragOffset() const noexcept { return offset; }
    const std::vector<CustomPianoRollNote>& ghostNotes() const noexcept { return ghosts; }
    std::optional<RollRect> selectionBox() const;
    const std::optional<std::string>& resizingNote() const noexcept { return resizing; }

    /** The note drawn on top at a point, if any, and whether the point is on its resize handle. */
    struct Hit
    {
        std::size_t index;
        bool onHandle;
    };
    std::optional<Hit> hitTest (RollPoint) const;

    static constexpr double handleWidth = 8.0;

private:
    enum class Gesture
    {
        none,
        background,
        note,
        resize
    };

    struct Moved
    {
        double start;
        std::int64_t pitch;
    };
    Moved movedPosition (double start, std::int64_t pitch, RollPoint translation) const;
    void beginNoteDrag();
    void commitDrag (RollPoint translation, bool copy);
    void selectWithBox();
    void tapNote (std::size_t index, Modifiers);
    void placeNote (RollPoint at, bool snapped);
    void setSelection (std::set<std::string>);

    const CustomPianoRollModel& model;
    std::set<std::string>& selection;
    Host host;

    Gesture gesture = Gesture::none;
    RollPoint downAt;
    std::optional<std::size_t> downNote;
    bool moved = false;
    bool dragging = false, copying = false, selecting = false;
    RollPoint offset, boxEnd;
    std::vector<CustomPianoRollNote> ghosts;
    std::vector<std::pair<std::string, std::pair<double, std::int64_t>>> dragStarts;
    std::optional<std::string> resizing;
    std::vector<std::pair<std::string, std::pair<double, double>>> resizeStarts;
    double resizeStartLength = 0.0;
    double newNoteLength = 4.0;
};

/** The velocity lane's drag of one bar, or of the selection together. */
class VelocityLaneDrag
{
public:
    /** Velocity v's bar height above the lane's bottom in a lane `laneHeight` high. */
    static double barHeight (double velocity, double laneHeight) noexcept;

    /** Starts on a bar; `startY` is the pointer's height in the lane. */
    void begin (const CustomPianoRollModel&, const std::set<std::string>& selection, const std::string& noteId, double startY, double laneHeight);
    /** The velocity shown while dragging (1...127), whole. */
    std::optional<std::int64_t> drag (double y);
    /** The velocities the drag changed (none for a click without a move). */
    RollEditBatch end (const CustomPianoRollModel&);

    bool active() const noexcept { return noteId.has_value(); }
    /** The velocity a note is drawn at while the drag runs. */
    std::optional<std::int64_t> previewVelocity (const std::string& id) const;

private:
    std::optional<std::string> noteId;
    std::vector<std::pair<std::string, std::int64_t>> startVelocities;
    std::int64_t startVelocity = 0;
    double startY = 0.0, height = 60.0, preview = 0.0;
    bool group = false;
};

} // namespace korimbale
