#pragma once

#include "../../../ViewModels/TrackHeaderViewModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace korimbale
{

/** The insert chain of one strip of the mixer page: a slot per plug-in (a
    click opens its editor, Ctrl-click bypasses or enables it, the context
    menu bypasses, enables or removes it) and the add button below them,
    whose menu lists the catalogue by type, category and maker. The chain is
    read again after every change of any chain. */
class PluginSlotsView final : public juce::Component
{
public:
    PluginSlotsView (TrackHeaderViewModel& chains, std::int64_t engineTrackId);
    void setEngineTrackId (std::int64_t);
    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseUp (const juce::MouseEvent&) override;
    void reload();
    /** Reloads once the window's engine is there to follow (a strip made before the engine came up). */
    void followChains();
    const std::vector<TrackHeaderViewModel::ChainSlot>& chain() const noexcept { return slots; }
    juce::Button& addButton() noexcept { return plus; }

    static constexpr int slotHeight = 24, slotGap = 6;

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
    juce::Rectangle<int> slotBounds (std::size_t) const;
    std::optional<std::size_t> slotAt (juce::Point<int>) const;
    void showAddMenu();

    TrackHeaderViewModel& chains;
    std::int64_t engineTrackId;
    std::vector<TrackHeaderViewModel::ChainSlot> slots;
    juce::DrawableButton plus { "Add plugin", juce::DrawableButton::ImageFitted };
    Connection pluginChanges;
};

} // namespace korimbale
