#pragma once

#include "../../ViewModels/EditViewModel.h"
#include "../../Layout/Editor/GridLineLayout.h"
#include "../../Layout/Editor/LoopLaneGeometry.h"
#include "../../Layout/Editor/TimelineScale.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace korimbale
{

/** The timeline's scale as the edit view model holds it now. */
TimelineScale timelineScaleOf (const EditViewModel& editViewModel);

/** The vertical grid behind the lanes, in the lanes' content coordinates
    (x 0 is time 0). Takes no clicks. */
class TimelineGridLinesView final : public juce::Component
{
public:
    explicit TimelineGridLinesView (EditViewModel& editViewModel);
    void paint (juce::Graphics&) override;

    /** The lines it draws in [fromX, toX) of the content, also outside the view. */
    GridLineLayout::Lines linesBetween (int fromX, int toX) const;
    /** Lines drawn as the grid draws them, `height` tall, content x `originX` at 0. */
    static void paintLines (juce::Graphics&, const GridLineLayout::Lines&, int originX, float height);

private:
    EditViewModel& vm;
    ConnectionBag connections;
};

/** The ruler's static rows in viewport coordinates: bar and beat numbers,
    minutes and seconds, the section row's background and the start-marker
    triangle. A click in the bar or time rows moves the start marker and the
    playhead there (snapped while the grid is on). */
class TimelineRulerMarkersView final : public juce::Component
{
public:
    explicit TimelineRulerMarkersView (EditViewModel& editViewModel);
    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;

    /** The triangle of the playback start marker, tip down, in a box. */
    static juce::Path startMarkerTriangle (juce::Rectangle<float> box);

private:
    void moveStartMarkerTo (float viewportX);
    EditViewModel& vm;
    ConnectionBag connections;
};

/** The playhead: a 2-point line that moves smoothly while playing, running
    ahead of the engine's last report by the time since it (at most 0.1 s).
    It moves itself within its parent (the lanes' content), so the lanes
    under it are not drawn again. */
class PlayheadView final : public juce::Component, private juce::Timer
{
public:
    PlayheadView (EditViewModel& editViewModel, const Clock& clock = Clock::shared());
    void paint (juce::Graphics&) override;
    void parentSizeChanged() override { place(); }

    /** Where the line stands at a moment: the last report while stopped,
        extrapolated while playing. */
    static float displayTime (bool playing, float reported, double reportedAt, double now) noexcept;

private:
    void timerCallback() override { place(); }
    void place();
    EditViewModel& vm;
    const Clock& clock;
    double reportedAt = 0.0;
    ConnectionBag connections;
};

/** The loop row of the ruler (18 points high, viewport coordinates): the
    range as a translucent bar with a handle at each end. Dragging a handle
    or the body moves it (snapped to the grid while it is on, to the beat
    otherwise, keeping the start before the end by at least a step); a click
    on the range switches looping. */
class LoopMarkersView final : public juce::Component
{
public:
    explicit LoopMarkersView (EditViewModel& editViewModel);
    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    LoopLaneGeometry::Range draggedRange (double dx) const;
    float placeTime (float t) const;
    float minimumLength() const;
    void commit (LoopLaneGeometry::Part, LoopLaneGeometry::Range);
    EditViewModel& vm;
    LoopLaneGeometry::Part dragging = LoopLaneGeometry::Part::none;
    double dragOffset = 0.0;
    float zoomAtPress = 0.0f;
    ConnectionBag connections;
};

/** Adds a section marker a person asked for at `seconds` (on the grid when
    it is on), named "Section n", up to the next marker or four bars long.
    The new marker's id, or none when the engine made none. */
std::optional<std::string> addSectionMarkerAt (EditViewModel& vm, double seconds);

/** The name field of a section marker: while it shows it owns the
    keyboard of every window (it is modal, so a key sent to whatever the
    window manager or a closing menu handed the keyboard to reaches it),
    and a click anywhere else ends the naming and goes on to where it
    landed. */
class MarkerNameField final : public juce::TextEditor
{
public:
    /** A click outside the field while it is modal, before it is delivered. */
    std::function<void()> onInputElsewhere;
    void inputAttemptWhenModal() override;
};

/** The section-marker row of the ruler: a chip per marker at its start;
    drag to move, double-click or "Rename" to rename, "Delete" to remove;
    "Add Section Marker" on the row's empty space. */
class SectionMarkersView final : public juce::Component, private juce::TextEditor::Listener, private juce::FocusChangeListener
{
public:
    explicit SectionMarkersView (EditViewModel& editViewModel);
    ~SectionMarkersView() override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    std::vector<double> markerXs() const;
    void addMarkerAt (double seconds);
    void beginRename (const SectionMarker&);
    void commitRename();
    void removeMarker (const SectionMarker&);
    void textEditorReturnKeyPressed (juce::TextEditor&) override { commitRename(); }
    void textEditorFocusLost (juce::TextEditor&) override;
    void globalFocusChanged (juce::Component*) override;
    void keepNameFieldFocused();
    /** Hides the field and gives the keyboard back to the windows. */
    void closeNameField();
    float snapOffset (double offset, double fromTime) const;

    EditViewModel& vm;
    std::optional<std::string> draggingId, editingId, lastClickId;
    double dragOffset = 0.0;
    double lastClickTime = -1.0e9;
    float zoomAtPress = 0.0f;
    MarkerNameField nameField;
    ConnectionBag connections;
};

/** The "Marker Locations" table: the session's markers by start, a click
    moves the playhead to a marker. */
class MarkerLocationsView final : public juce::Component
{
public:
    explicit MarkerLocationsView (EditViewModel& editViewModel);
    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    /** "m:ss" of whole seconds; 0:00 for what is not a finite time. */
    static juce::String formatTime (double seconds);
    /** The markers by position, equal positions in the engine's order. */
    static std::vector<SectionMarker> sorted (std::vector<SectionMarker>);

private:
    int rowAt (int y) const;
    EditViewModel& vm;
    int hovered = -1;
    ConnectionBag connections;
};

} // namespace korimbale
