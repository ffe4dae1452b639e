#pragma once

#include "../../../ViewModels/TrackHeaderViewModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <string>

namespace korimbale
{

/** The editor windows the engine opens for plug-ins, each known by the
    plug-in instance's id: after asking the engine, the window on the
    desktop whose component id is "plugin.window." and that id is taken at
    once ("pluginWindowDidOpen"); when it closes, by its close button, a
    hide or its plug-in leaving the Edit, "pluginWindowDidClose" is posted
    once. One for the program, so every slot list that shows a plug-in
    (the mixer strip's and the track header's) hears of its window once.
    No editor is kept here: the windows and their editors are the
    engine's. */
class PluginUIManager final : private juce::ComponentListener
{
public:
    explicit PluginUIManager (NotificationCenter& notifications = NotificationCenter::shared());
    ~PluginUIManager() override;
    static PluginUIManager& shared();

    /** Opens the editor of the slot's plug-in; true when its window shows. */
    bool showPluginUI (TrackHeaderViewModel& chains, std::int64_t engineTrackId, const TrackHeaderViewModel::ChainSlot& slot);
    void hidePluginUI (TrackHeaderViewModel& chains, std::int64_t engineTrackId, const TrackHeaderViewModel::ChainSlot& slot);
    /** Takes the window of that plug-in if the desktop shows one; true when it is tracked. */
    bool trackWindow (const std::string& pluginId);
    bool isShowing (const std::string& pluginId) const { return windowOf (pluginId) != nullptr; }
    juce::Component* windowOf (const std::string& pluginId) const;

    static juce::String windowId (const std::string& pluginId) { return "plugin.window." + juce::String::fromUTF8 (pluginId.c_str()); }

private:
    void componentVisibilityChanged (juce::Component&) override;
    void componentBeingDeleted (juce::Component&) override;
    void closed (juce::Component&);

    NotificationCenter& notifications;
    std::map<std::string, juce::Component::SafePointer<juce::Component>> windows;
};

} // namespace korimbale
