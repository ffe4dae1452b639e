/*
 * Holds one editor window: the first show asks the UIBehaviour for a component, later shows reuse
 * it, and both ways of closing delete it. closedByUser is set by an explicit close alone and
 * cleared by the next show, so a shutdown leaves it as it was.
 */
#include "PluginWindowState.h"

#include "daw/model/EngineContext.h"
#include "daw/plugins/Plugin.h"

namespace daw
{

PluginWindowState::PluginWindowState (EngineContext& e) : engine (e) {}

PluginWindowState::~PluginWindowState()
{
    hideWindowForShutdown();
}

bool PluginWindowState::showWindowExplicitly()
{
    JUCE_ASSERT_MESSAGE_THREAD
    closedByUser = false;
    if (pluginWindow == nullptr)
        pluginWindow = engine.getUIBehaviour().createPluginWindow (*this);
    if (pluginWindow != nullptr && ! pluginWindow->isVisible())
        pluginWindow->setVisible (true);
    return isWindowShowing();
}

// With no window open the flag keeps its value, so a stray call isn't counted as the user's
// choice.
void PluginWindowState::closeWindowExplicitly()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (pluginWindow != nullptr)
        closedByUser = true;
    pluginWindow.reset();
}

bool PluginWindowState::isWindowShowing() const
{
    return pluginWindow != nullptr && pluginWindow->isVisible();
}

void PluginWindowState::hideWindowForShutdown()
{
    pluginWindow.reset();
}

PluginWindowStateForPlugin::PluginWindowStateForPlugin (Plugin& p) : PluginWindowState (p.engine),
                                                                     plugin (p) {}

} // namespace daw
