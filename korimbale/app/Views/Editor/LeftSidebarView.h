#pragma once

#include "ArrangementViews.h"
#include "../UITesting/ProbePanel.h"
#include "TrackedViewport.h"

namespace korimbale
{

/** The track header column at the left of the arrangement: the four
    ruler-band captions, one header row per track (in the timeline's own
    order and ids), the add-track menu, the drop area for files and the
    pinned master row. It scrolls
    vertically with the lanes and runs the reorder drag of its rows. */
class LeftSidebarView final : public juce::Component
{
public:
    static constexpr int columnWidth = 322;
    /** The column's width with the header sections shown: the controls
        (140), the plug-in box at 142 and the routing box at 244 (100 each,
        under their captions, the routing box there even while the plug-in
        box is hidden). `columnWidth` is the width of a dragged row's preview. */
    static int widthFor (bool pluginSlotsShown, bool trackIOShown) noexcept
    {
        return trackIOShown ? 344 : pluginSlotsShown ? 242
                                                     : 140;
    }
    int preferredWidth() const;

    LeftSidebarView (ArrangementContext& context, const ArrangementViewFactory& factory);
    ~LeftSidebarView() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;

    TrackedViewport& scrollView() noexcept { return viewport; }
    /** The scrolled content's height, from the rows' heights as they are
        now: the rows, the add-track row and the drop area. */
    double contentHeight() const;
    /** How far the column scrolls: its content beyond its view. */
    double scrollRange() const;

private:
    class Rows;
    class AddTrackButton;
    class FileDropArea;
    class ReorderGesture;

    void rebuildRows();
    void layoutRows();
    void reorderChanged (std::int64_t rowIndex, double translation);
    void reorderEnded (std::int64_t rowIndex, double translation);
    void showReorderState();
    std::vector<double> rowHeights() const;
    double fileDropAreaHeight() const;
    void updateEngineProbe();

    ArrangementContext& context;
    const ArrangementViewFactory& factory;
    TrackedViewport viewport;
    std::unique_ptr<Rows> rows;
    std::unique_ptr<AddTrackButton> addTrack;
    std::unique_ptr<FileDropArea> fileDropArea;
    std::vector<std::unique_ptr<juce::Component>> rowViews;
    std::vector<std::unique_ptr<ReorderGesture>> gestures;
    // The tracks the rows were built for, by id and type in order: a change
    // of another field (a pan dragged in a row) keeps the rows, and the
    // gesture in progress with them.
    std::vector<std::pair<std::int64_t, int>> builtFor;
    std::unique_ptr<juce::Component> masterRow, floatingPreview;
    std::unique_ptr<juce::Component> dropIndicator;
    std::optional<std::int64_t> loggedIndicatorIndex;
    juce::Component engineProbe;
    std::unique_ptr<uitesting::ProbePanel> engineValues;
    ConnectionBag connections;
};

} // namespace korimbale
