#pragma once

#include "../../../ViewModels/TrackHeaderViewModel.h"
#include "../MinimalScrollView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <set>

namespace korimbale
{

class InstantHelp;

/** Where a plug-in chain is shown: a mixer strip or a track header. */
enum class PluginSlotsViewContext
{
    mixer,
    editor
};

/** The insert chain of one track (or the master): a slot per plug-in and
    the add button below them, in a scroll view whose scroller shows only
    under the pointer. A click on a slot opens the plug-in's editor (its
    slot shows it open until the window closes), Ctrl-click bypasses or
    enables it, the context menu bypasses, enables or removes it, and a
    drag moves it along the chain. The add menu lists the catalogue by
    type, category and maker. The chain is read again after every change
    of any chain. The same list in a mixer strip (24-point slots with
    dividers) and a track header (20-point slots). */
class PluginSlotsView final : public juce::Component
{
public:
    PluginSlotsView (TrackHeaderViewModel& chains, std::int64_t engineTrackId, PluginSlotsViewContext context = PluginSlotsViewContext::mixer);
    ~PluginSlotsView() override;
    void setEngineTrackId (std::int64_t);
    std::int64_t engineTrackId() const noexcept { return trackId; }
    void resized() override;
    void paintOverChildren (juce::Graphics&) override;
    void reload();
    /** Reloads once the window's engine is there to follow (a strip made before the engine came up). */
    void followChains();
    const std::vector<TrackHeaderViewModel::ChainSlot>& chain() const noexcept { return slots; }
    juce::Button& addButton() noexcept { return plus; }
    /** The plug-ins whose editor window shows. */
    const std::set<std::string>& visiblePluginIds() const noexcept { return visibleIds; }
    std::optional<int> draggedSlot() const noexcept { return dragged; }
    std::optional<int> dropSlot() const noexcept { return dropTarget; }
    /** The slot's rectangle in this view's coordinates (scrolled). */
    juce::Rectangle<int> slotArea (std::size_t) const;
    MinimalScrollView& scrollView() noexcept { return scroller; }

    int slotHeight() const noexcept { return context == PluginSlotsViewContext::mixer ? 24 : 20; }
    int slotGap() const noexcept { return context == PluginSlotsViewContext::mixer ? 6 : 2; }
    /** How far apart slots count for a drag. */
    float dragPitch() const noexcept { return context == PluginSlotsViewContext::mixer ? 30.0f : 22.0f; }

    static constexpr const char* hint = "Click to open plugin UI, Ctrl-click to bypass/unbypass, drag to reorder, right-click to remove";

    /** The add menu's entries: type, category, maker, then the plug-ins by
        name (texts compared without case; an empty type or maker is
        "Unknown", an empty category "Other"). */
    struct Group
    {
        std::string title;
        std::vector<Group> children;
        std::vector<AvailablePluginInfo> plugins;
    };
    static std::vector<Group> groupCatalogue (const std::vector<AvailablePluginInfo>& catalogue);

private:
    class SlotList;
    void showAddMenu();
    void openEditor (const TrackHeaderViewModel::ChainSlot&);
    void refreshVisible();
    void shownChanged();
    void slotDragged (int slot, float translation, juce::Point<int> where);
    void slotDragEnded (int slot, float translation);

    TrackHeaderViewModel& chains;
    std::int64_t trackId;
    PluginSlotsViewContext context;
    std::vector<TrackHeaderViewModel::ChainSlot> slots;
    std::set<std::string> visibleIds;
    std::optional<int> dragged, dropTarget;
    juce::Point<int> dragLocation;
    std::unique_ptr<SlotList> list;
    MinimalScrollView scroller;
    juce::DrawableButton plus { "Add plugin", juce::DrawableButton::ImageFitted };
    std::unique_ptr<InstantHelp> slotHelp, plusHelp;
    Connection pluginChanges;
    ConnectionBag windowNotes;
};

} // namespace korimbale
