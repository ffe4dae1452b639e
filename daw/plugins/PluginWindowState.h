#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace daw
{

class EngineContext;
class Plugin;

/**
    The editor window of one plug-in (or rack): the engine's UIBehaviour
    makes the window component when it is shown; closing deletes it. Message
    thread only.
*/
class PluginWindowState
{
public:
    explicit PluginWindowState (EngineContext&);
    virtual ~PluginWindowState();

    EngineContext& engine;

    /** Asks the UIBehaviour for a window (unless one is showing); answers
        whether one is showing afterwards. */
    bool showWindowExplicitly();
    void closeWindowExplicitly();
    bool isWindowShowing() const;
    /** Closes without counting as the user's choice (the plug-in goes away). */
    void hideWindowForShutdown();

    bool wasExplicitlyClosed() const noexcept { return closedByUser; }
    juce::Component* getWindow() const noexcept { return pluginWindow.get(); }

    /** The plug-in of this window, or null for a rack's window. */
    virtual Plugin* getPlugin() const { return nullptr; }

    /** Where the window was last shown (kept while the program runs). */
    std::optional<juce::Point<int>> lastWindowBounds;

private:
    std::unique_ptr<juce::Component> pluginWindow;
    bool closedByUser = false;
};

/** The window state of one plug-in. */
class PluginWindowStateForPlugin final : public PluginWindowState
{
public:
    PluginWindowStateForPlugin (Plugin&);
    Plugin* getPlugin() const override { return &plugin; }

private:
    Plugin& plugin;
};

} // namespace daw
