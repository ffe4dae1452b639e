#pragma once

#include "../Mixer/MeterDemand.h"
#include "../Mixer/Plugins/PluginSlotsView.h"
#include "../Utils/DragOwner.h"

#include "../../ViewModels/LaneModeLists.h"
#include "../../ViewModels/MixerViewModel.h"
#include "../../ViewModels/TrackHeaderViewModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace korimbale
{

/** The arm, mute and solo row: three coloured squares that show the flags
    of the track they are given and call their actions; they change no flag
    themselves. Focusable only under "--uitesting". */
class TrackControlButtons final : public juce::Component
{
public:
    enum class Layout
    {
        horizontal,
        vertical
    };
    TrackControlButtons (std::int64_t engineTrackId, Layout layout = Layout::horizontal, int frameSize = 16, int spacing = 4);
    ~TrackControlButtons() override;
    /** The flags shown. */
    void setFlags (bool armed, bool muted, bool soloed);
    void resized() override;

    std::function<void()> onArmToggle, onMuteToggle, onSoloToggle;

    juce::Button& arm() noexcept;
    juce::Button& mute() noexcept;
    juce::Button& solo() noexcept;

private:
    class Square;
    std::array<std::unique_ptr<Square>, 3> buttons;
    Layout layout;
    int frameSize, spacing;
};

/** A track's level meter: one bar for a mono track, two otherwise, each
    with a peak line. It shows the mixer's levels of its track (the master's
    for the master) each time the mixer announces new ones: the mixer polls
    the engine for every meter, with one set of ballistics and one law from
    dB to bar. Without a mixer it shows nothing. */
class TrackSidebarMeterView final : public juce::Component
{
public:
    TrackSidebarMeterView (EditViewModel& editViewModel, std::int64_t engineTrackId, bool isMaster, bool isMono, MixerViewModel* mixer = nullptr);
    ~TrackSidebarMeterView() override;
    void paint (juce::Graphics&) override;
    /** The levels as 0..1 bar heights, and their peaks. */
    std::array<float, 4> levels() const noexcept { return { left, right, leftPeak, rightPeak }; }

private:
    void showLevels (std::array<float, 4> levels);
    std::int64_t engineTrackId;
    bool isMaster, isMono;
    float left = 0.0f, right = 0.0f, leftPeak = 0.0f, rightPeak = 0.0f;
    ConnectionBag connections;
    /** Keeps the mixer's meters running while this meter is on screen. */
    std::unique_ptr<MeterDemand> demand;
};

/** The colour palette of a track header: the palette's swatches in rows of
    `columns`, a click picks one (its position in the palette). */
class TrackColorPaletteView final : public juce::Component
{
public:
    TrackColorPaletteView (std::vector<juce::Colour> colours, int columns, std::function<void (std::size_t)> onPick);
    /** The track palette of the headers and the strips, eight to a row; a
        pick hands over the swatch's colour. */
    static std::unique_ptr<TrackColorPaletteView> trackPalette (std::function<void (std::uint32_t argb)> onPick);
    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    static constexpr int swatch = 16, gap = 4, inset = 8;
    /** The swatch at a point, if any. */
    std::optional<std::size_t> swatchAt (juce::Point<int>) const;
    juce::Rectangle<int> swatchBounds (std::size_t index) const;
    int columnCount() const noexcept { return columns; }

private:
    std::vector<juce::Colour> colours;
    int columns;
    std::function<void (std::size_t)> onPick;
    std::optional<std::size_t> hovered;
};

/** The plug-in box of a track header (100 points): the track's plug-in
    chain as the mixer strips show it (the same slot list, with 20-point
    slots), following the row's track. */
class TrackPluginSlotsView final : public juce::Component
{
public:
    TrackPluginSlotsView (EditViewModel& editViewModel, TrackHeaderViewModel& header, std::int64_t trackIndex);
    ~TrackPluginSlotsView() override;
    void resized() override;
    void setCollapsed (bool);
    /** Reads the chain from the engine again. */
    void reload();
    const std::vector<TrackHeaderViewModel::ChainSlot>& chain() const noexcept;
    PluginSlotsView& slotList() noexcept { return *slots; }

private:
    const Track* track() const;

    TrackHeaderViewModel& header;
    std::int64_t trackIndex;
    bool collapsed = false;
    std::unique_ptr<PluginSlotsView> slots;
    ConnectionBag connections;
};

/** The controls column of a track header (140 points): colour strip with
    the collapse toggle (right-click for the palette), name (double-click to
    rename), arm, mute and solo, the lane-mode menu and the meter. */
class TrackSidebarControlsView final : public juce::Component, private juce::TextEditor::Listener
{
public:
    TrackSidebarControlsView (EditViewModel& editViewModel, TrackHeaderViewModel& header, std::int64_t trackIndex);
    ~TrackSidebarControlsView() override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

    /** A click the inner controls did not take. */
    std::function<void (const juce::ModifierKeys&)> onTap;
    /** A right click away from the colour strip: the row's own menu. */
    std::function<void()> onContextMenu;
    /** The lane-mode menu's label. */
    juce::String displayedModeName() const;
    bool isCollapsed() const;

private:
    void refresh();
    void showStrip (const StripState&);
    juce::String shownName() const;
    void showLaneModeMenu();
    void showPalette();
    void beginRename();
    void commitRename();
    void textEditorReturnKeyPressed (juce::TextEditor&) override { commitRename(); }
    void textEditorFocusLost (juce::TextEditor&) override { commitRename(); }
    const Track* track() const;

    EditViewModel& vm;
    TrackHeaderViewModel& header;
    std::int64_t trackIndex, engineTrackId = -2;
    class CollapseToggle;
    std::unique_ptr<CollapseToggle> collapseToggle;
    juce::TextButton laneMode;
    juce::TextEditor nameField;
    std::unique_ptr<TrackControlButtons> buttons;
    std::unique_ptr<TrackSidebarMeterView> meter;
    std::unique_ptr<LaneModeLists> lists;
    std::int64_t lastScannedPluginTrigger = -1;
    bool renaming = false;
    std::optional<StripState> shownStrip;
    Connection stripState;
    ConnectionBag connections;
};

/** The routing and level section of a track header: input and output
    menus from the engine's devices, the volume in dB from the engine's
    fader law and the pan; drags change them, Alt-click resets them. A drag
    that starts on the volume or the pan row is theirs alone: the row's
    reorder drag stands aside for it. */
class TrackSidebarIOView final : public juce::Component,
                                 public DragOwner
{
public:
    TrackSidebarIOView (EditViewModel& editViewModel, TrackHeaderViewModel& header, std::int64_t trackIndex);
    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool takesDragAt (juce::Point<int> local) const override;

    void setCollapsed (bool);
    /** Reads the current routing and the choices again. */
    void loadIOData();
    /** A right click on the section: the row's own menu. */
    std::function<void()> onContextMenu;

private:
    const Track* track() const;
    juce::Rectangle<int> volumeRow() const;
    juce::Rectangle<int> panRow() const;
    void showInputMenu();
    void showOutputMenu();
    void showRouting();
    float shownVolume() const;
    float shownPan() const;

    EditViewModel& vm;
    TrackHeaderViewModel& header;
    std::int64_t trackIndex;
    std::int64_t observedId = -2;
    std::optional<StripState> shownStrip;
    Connection stripState;
    bool collapsed = false;
    juce::TextButton inputMenu, outputMenu;
    std::string currentInput, currentOutput;
    enum class Drag
    {
        none,
        volume,
        pan
    } drag = Drag::none;
    float dragStartValue = 0.0f;
    Connection deviceChanges;
    ConnectionBag connections;
};

/** One row of the track-header column: the controls, the plug-in box and
    the routing section while their panels show, a resize handle at its bottom edge, selection by
    a click, "Duplicate track" and "Delete Track" in its menu, and plug-ins
    dropped from the library. */
class TrackSidebarItem final : public juce::Component, public juce::DragAndDropTarget
{
public:
    TrackSidebarItem (EditViewModel& editViewModel, TrackHeaderViewModel& header, std::int64_t trackIndex);
    ~TrackSidebarItem() override;
    void paint (juce::Graphics&) override;
    void alphaChanged() override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;

    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

    /** The drag payload type of a plug-in from the library. */
    static constexpr const char* pluginDragType = "com.korimbale.plugin-drag-item";

private:
    const Track* track() const;
    bool isSelected() const;
    void handleTap (const juce::ModifierKeys&);
    void refresh();
    void showContextMenu();

    class ResizeEdge;
    void resizeDragged (double dy, bool ended);

    EditViewModel& vm;
    TrackHeaderViewModel& header;
    std::int64_t trackIndex;
    TrackSidebarControlsView controls;
    TrackPluginSlotsView pluginSlots;
    TrackSidebarIOView io;
    std::unique_ptr<ResizeEdge> resizeEdge;
    bool resizing = false;
    /** Whether the row was last laid out and drawn as selected. */
    bool shownSelected = false;
    double resizeStartHeight = 0.0;
    ConnectionBag connections;
};

} // namespace korimbale
