#pragma once

#include "../../ViewModels/AutomationLaneController.h"
#include "../../ViewModels/EditViewModel.h"
#include "AutomationCurveView.h"
#include "../../Layout/Editor/GridLineLayout.h"
#include "../../Layout/Editor/DropFileRules.h"
#include "../../Layout/Editor/ClipRules.h"
#include "../../Layout/Editor/EmptySpaceBuilder.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace korimbale
{

/** A drag that selects a time range across lanes, with the edge autoscroll:
    what the empty stretches of a lane and the area below the lanes share.
    Positions are in the caller's coordinates; `laneStackBase` is the
    caller's top in lane-stack coordinates. */
class RangeDragSelection final : private juce::Timer
{
public:
    explicit RangeDragSelection (EditViewModel& editViewModel) : vm (editViewModel) {}
    ~RangeDragSelection() override { stopTimer(); }

    /** A drag moved: past 10 points it selects, and near an edge it scrolls. */
    void update (juce::Point<float> start, juce::Point<float> now, float contentX, double laneStackBase);
    /** The drag ended: the start marker goes to the range's start. */
    void end();
    bool isSelecting() const noexcept { return selecting; }

    static constexpr float threshold = 10.0f;

private:
    void timerCallback() override;
    void select();
    float timeAt (double x) const;

    EditViewModel& vm;
    bool selecting = false;
    float startTime = 0.0f, endTime = 0.0f;
    double startY = 0.0, endY = 0.0, base = 0.0, pointerViewportX = 0.0;
    int direction = 0;
};

/** One empty stretch of a lane: a click selects the lane's track and
    hands the click to the lane; a drag selects a range from this lane;
    its menu offers "Paste" while the cursor is on this lane. */
class EmptySpaceClipView final : public juce::Component
{
public:
    EmptySpaceClipView (EditViewModel& editViewModel, EmptySpaceClip clip);
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    const EmptySpaceClip& getClip() const noexcept { return clip; }
    /** A click at a time of the timeline. */
    std::function<void (float time)> onTimelineClick;

private:
    EditViewModel& vm;
    EmptySpaceClip clip;
    RangeDragSelection range { vm };
};

/** A clip on a lane until the clip views take its place: its body, name
    and waveform (drawn from the engine's peaks) or notes; a click selects it. */
class LaneClipView final : public juce::Component
{
public:
    LaneClipView (EditViewModel& editViewModel, const AudioClip& clip, juce::Colour trackColour);
    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    EditViewModel& vm;
    AudioClip clip;
    juce::Colour colour;
    std::unique_ptr<juce::Component> waveform;
};

/** One lane of the arrangement, in the lanes' content coordinates (x 0 is
    time 0): the selection tint, the track's clips, the empty stretches, the
    automation curve of the lane's mode, and the band of a range selection.
    Files dropped on it: MIDI drag files and MIDI files on a MIDI lane,
    sound files on an audio lane, every file placed at the drop time. Drawn
    into an image of its own, so the playhead moving over it does not draw
    it again. */
class TrackView final : public juce::Component, public juce::FileDragAndDropTarget
{
public:
    /** With `waitsForShownArea` the lane makes no clip views until `showSpan`
        tells it what is near the view. */
    TrackView (EditViewModel& editViewModel, std::int64_t trackIndex, bool waitsForShownArea = false);
    ~TrackView() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    std::int64_t getTrackIndex() const noexcept { return trackIndex; }
    const Track* track() const;
    /** The master lane (index -1) shows this track, and follows its changes. */
    void showMaster (Published<std::optional<Track>>& master);
    AutomationCurveView* automationLayer() noexcept { return automation.get(); }

    /** The lane's clip views; the clip views of the session window may take over. */
    std::function<std::unique_ptr<juce::Component> (const AudioClip&)> makeClipView;
    /** With it, a clip keeps its view while its `clipViewKey` stays, and the
        view is handed each later value of the clip. */
    std::function<void (juce::Component&, const AudioClip&)> updateClipView;
    std::function<std::string (const AudioClip&)> clipViewKey;
    /** Sets the three hooks and makes the lane's clip views with them. */
    void setClipViews (std::function<std::unique_ptr<juce::Component> (const AudioClip&)> make,
                       std::function<void (juce::Component&, const AudioClip&)> update, std::function<std::string (const AudioClip&)> key);

    /** Whether a file of this kind may land on a lane of this type. */
    static bool acceptsOnLane (DropFileRules::Kind kind, TrackType laneType);

    /** What shows through the lane under a stretch of it: the editor's
        background, the grid and the lane's selection tint. */
    struct Underlay
    {
        juce::Colour background;
        GridLineLayout::Lines grid;
        bool tinted = false;
        bool operator== (const Underlay&) const = default;
    };
    /** Told by the lanes' content what lies under the lane: its background
        and the grid's lines in a stretch of the lane's x. */
    void setUnderlay (juce::Colour background, std::function<GridLineLayout::Lines (int fromX, int toX)> gridLines);
    /** Under [fromX, toX) of the lane; none while the lane was not told. */
    std::optional<Underlay> underlay (int fromX, int toX) const;
    /** `under` as it shows in `area` (the lane's coordinates), drawn at the
        graphics' origin: for a child that keeps what lies under it in its
        image and covers the lane there. */
    static void paintUnderlay (juce::Graphics&, const Underlay& under, juce::Rectangle<int> area);

    /** The part of the lane (in its x) near enough to the view for its clips
        to have views, and the wider part whose clips keep theirs; an empty
        range when the lane is far from the view. A lane never told has
        every clip's view. */
    void showSpan (juce::Range<int> make, juce::Range<int> keep);

private:
    /** `wholeLane` false: only the clips changed, and the lane repaints only
        if views came or went. */
    void rebuild (bool wholeLane = true);
    /** A change of the clips that left the lane's layout alone: hands the
        changed clips to their views and says so; false when the lane must
        be rebuilt. */
    bool handOverInPlace();
    double laneEndTime() const;
    /** The empty stretches between the lane's clips; true when they changed. */
    bool updateStretches (const Track& t, const std::vector<AudioClip>& laneClips);
    /** The zoom changed: the views are laid out again, not made again. */
    void zoomed();
    void updateAutomation();
    void handleEmptyClick (float time);
    float dropTime (int x) const;
    /** Where the view of the lane's clip at `index` lies. */
    juce::Rectangle<int> clipViewBounds (std::size_t index) const;
    /** Where the view of an empty stretch of the lane lies. */
    juce::Rectangle<int> emptyViewBounds (const EmptySpaceClip& stretch) const;
    /** Whether the clip at `index` should have a view, with the view it has now. */
    bool wantsClipView (std::size_t index) const;
    std::unique_ptr<juce::Component> makeViewFor (std::size_t index, juce::Colour trackColour);
    /** Makes the views of clips that came near the view and lets go of those
        that went far from it; true when any came or went. */
    bool updateViewsInSpan();

    /** What the lane draws of the selection: its tint and the band of a range. */
    struct SelectionLook
    {
        bool selected = false, band = false;
        float bandStart = 0.0f, bandEnd = 0.0f;
        bool operator== (const SelectionLook&) const = default;
    };
    SelectionLook selectionLook() const;

    EditViewModel& vm;
    std::int64_t trackIndex;
    std::optional<juce::Colour> underBackground;
    std::function<GridLineLayout::Lines (int, int)> gridLinesUnder;
    /** The selection as the lane last drew it. */
    SelectionLook paintedLook;
    /** One entry per clip of the lane, null while the clip is far from the view. */
    std::vector<std::unique_ptr<juce::Component>> clipViews;
    std::optional<juce::Range<int>> makeSpan, keepSpan;
    float spanPixelsPerSecond = 0.0f;
    std::vector<std::string> clipViewKeys;
    /** The value each clip view was last made or handed with. */
    std::vector<AudioClip> shownClips;
    /** Where the shown clips lie over one another, found when their times change. */
    std::vector<clipview::TimeSpan> overlapSpans;
    /** Set when what a clip view reads besides its clip changed: the next
        rebuild hands every view its clip again. */
    bool handAllClips = false;
    /** The lane's end the stretches were built to. */
    double shownLaneEnd = -1.0;
    std::vector<std::unique_ptr<EmptySpaceClipView>> emptyViews;
    std::unique_ptr<AutomationCurveView> automation;
    /** Over the clip being recorded: the notes played into it so far. */
    std::unique_ptr<juce::Component> recordingNotes;
    std::unique_ptr<AutomationLaneController> automationController;
    std::int64_t controllerTrackId = -2;
    const Published<std::optional<Track>>* masterTrack = nullptr;
    ConnectionBag connections;
};

/** The area below the last lane ("editor.belowTracksArea"): a click places
    the start marker and the cursor with no lane, a drag selects a range
    upward across the lanes, and files dropped there become new tracks. */
class TimelineClickArea final : public juce::Component, public juce::FileDragAndDropTarget
{
public:
    explicit TimelineClickArea (EditViewModel& editViewModel);
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

private:
    EditViewModel& vm;
    RangeDragSelection range { vm };
};

} // namespace korimbale
