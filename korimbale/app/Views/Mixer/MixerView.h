#pragma once

#include "../../ViewModels/EditViewModel.h"
#include "../../ViewModels/MainWindowViewModel.h"
#include "../../ViewModels/MixerMeterStateViewModel.h"
#include "../../ViewModels/MixerTracksViewModel.h"
#include "../../ViewModels/TrackHeaderViewModel.h"
#include "MeterDemand.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace korimbale
{

class TrackControlButtons;
class PluginSlotsView;
class TrackIOView;

/** A vertical level bar (two side by side for a stereo strip), drawn from
    0..1 levels and peaks: the bar grows from the bottom, the peak is a one
    point line. It repaints itself on each meter tick of its track, and
    nothing else of the strip does. */
class ChannelMeterView final : public juce::Component
{
public:
    ChannelMeterView (MixerMeterStateViewModel& meters, MixerViewModel& mixer);
    void setTrack (const Track&);
    void paint (juce::Graphics&) override;
    std::array<float, 4> levels() const noexcept { return shown; }

    /** Draws one bar: background, level fill (clamped), peak mark. */
    static void paintBar (juce::Graphics&, juce::Rectangle<float> column, float level, float peak, float cornerRadius);

private:
    void refresh();
    MixerMeterStateViewModel& meters;
    Track track = unassignedStripTrack();
    std::array<float, 4> shown {};
    MeterDemand demand;
    Connection tick;
};

/** The pan control: a track with a centre line and a knob; a click or
    drag puts the knob under the pointer (-1 left .. +1 right), Alt-click
    centres it. */
class PanSlider final : public juce::Component
{
public:
    PanSlider();
    float value = 0.0f;
    std::function<void()> onGestureStart, onGestureEnd;
    std::function<void (float)> onValueChanged;
    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    void moveTo (float x);
};

/** The fader: a triangle knob left of the meters on the fader law's travel;
    a click puts it under the pointer, a drag moves it. */
class ChannelFaderView final : public juce::Component
{
public:
    ChannelFaderView();
    /** The meter area's height: the travel is laid out in it. */
    void setTravel (float meterAreaHeight);
    void setPosition (float position);
    float position() const noexcept { return shownPosition; }
    bool isDragging() const noexcept { return dragging; }
    std::function<void()> onGestureStart, onGestureEnd;
    std::function<void (float)> onPositionChanged;
    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    /** The knob's centre in the fader's own coordinates. */
    juce::Point<float> knobCentre() const;

private:
    void moveTo (float y);
    float travelHeight = 0.0f, shownPosition = 0.0f;
    bool dragging = false;
};

/** One channel strip of the mixer page (94 points wide): the name on the
    track's colour, the plug-in slots and the input and output menus while
    the mixer page is open, the pan row, the volume section (dB readout,
    arm, mute and solo, meters, dB scale, fader), the type row and a colour
    bar. Every command addresses the track by its engine id; the strip's
    position is looked up when the command is sent. */
class ChannelStripView final : public juce::Component, private juce::TextEditor::Listener
{
public:
    struct Context
    {
        MixerViewModel& mixer;
        MixerMeterStateViewModel& meters;
        EditViewModel& edit;
        MainWindowViewModel& layout;
        TrackHeaderViewModel& chains;
    };
    ChannelStripView (Context, const Track&);
    ~ChannelStripView() override;

    void setTrack (const Track&);
    /** The plug-in slots start following the track's chain once the
        window's engine is there (a strip can be made before it). */
    void followPluginChain();
    const Track& shownTrack() const noexcept { return track; }
    bool isMasterStrip() const noexcept { return track.type == TrackType::master; }
    /** The strip's position in the mixer (-1 for the master). */
    std::int64_t stripIndex() const;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

    /** A sideways drag of the strip (not of its controls) that has begun, moved or `ended`. */
    std::function<void (ChannelStripView&, const juce::MouseEvent&, bool ended)> onReorderDrag;

    void mouseDrag (const juce::MouseEvent&) override;

    ChannelFaderView& fader() noexcept { return *faderView; }
    PanSlider& pan() noexcept { return *panSlider; }
    TrackControlButtons& buttons() noexcept { return *controls; }

private:
    class VolumeSection;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorFocusLost (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;
    void commitRename();
    void showPalette();
    void select (const juce::MouseEvent&);
    void updateReadouts (float position);
    juce::Colour trackColour() const;
    juce::String shownName() const;
    juce::Rectangle<int> nameArea() const;
    /** The engine id of the strip model shown (-1 the master). */
    std::int64_t stripId() const;
    bool isSelected() const;
    void observeStrip();
    void showStrip (const StripState&);

    Context context;
    Track track = unassignedStripTrack();
    /** What the strip model last published. */
    StripState shown;
    std::weak_ptr<TrackStrip> observed;
    Connection stripState;
    StripGroup faderGroup;
    bool shownSelected = false;
    std::unique_ptr<ChannelMeterView> meter;
    std::unique_ptr<ChannelFaderView> faderView;
    std::unique_ptr<PanSlider> panSlider;
    std::unique_ptr<TrackControlButtons> controls;
    std::unique_ptr<PluginSlotsView> plugins;
    std::unique_ptr<TrackIOView> io;
    std::unique_ptr<VolumeSection> volumeSection;
    juce::Label readout, testValue;
    juce::TextEditor nameField;
    bool renaming = false, reordering = false;
    ConnectionBag connections;
};

/** The mixer page: a strip per track in timeline order, the master strip
    last (when the tracks hold none), then the area that takes dropped
    sound and MIDI files as new tracks, scrolling sideways; "No tracks
    loaded" when the session has none. A strip dragged sideways moves its
    track: its copy follows the pointer and a line marks where it lands.
    While it is hidden in a window (the page or the docked mixer not
    shown) it makes no strips: they are made when it shows. */
class MixerView final : public juce::Component
{
public:
    MixerView (MixerViewModel& mixer, EditViewModel& edit, MainWindowViewModel& layout);
    ~MixerView() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    const std::vector<std::unique_ptr<ChannelStripView>>& strips() const noexcept { return stripViews; }
    juce::Viewport& viewport() noexcept { return scroller; }
    juce::Component& dropArea() noexcept;

    /** The strip drag in progress: the dragged strip's position, how far it moved, the strip it is over. */
    struct StripDrag
    {
        std::optional<int> dragged;
        float offset = 0.0f;
        std::optional<int> dropIndex;
    };
    const StripDrag& stripDrag() const noexcept { return drag; }
    /** Where the drop line stands in the row (x), while it shows. */
    std::optional<float> dropLineX() const;

private:
    class StripRow;
    class DropArea;
    class ShownWatcher;
    void rebuild();
    bool hiddenInWindow() const;
    void shownChanged();
    void layOutStrips();
    void stripDragged (ChannelStripView&, const juce::MouseEvent&, bool ended);
    void paintDrag (juce::Graphics&);

    MixerViewModel& mixer;
    EditViewModel& edit;
    MainWindowViewModel& layout;
    MixerTracksViewModel tracksState;
    MixerMeterStateViewModel meterState;
    TrackHeaderViewModel chains;
    juce::Viewport scroller;
    std::unique_ptr<StripRow> row;
    std::unique_ptr<DropArea> drops;
    std::vector<std::unique_ptr<ChannelStripView>> stripViews;
    StripDrag drag;
    juce::Image draggedLook;
    std::vector<std::int64_t> shownIds;
    bool rebuildPending = false;
    std::unique_ptr<ShownWatcher> shownWatcher;
    ConnectionBag connections;
};

} // namespace korimbale
