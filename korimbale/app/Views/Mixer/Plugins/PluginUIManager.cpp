/*
 * Opens and hides plug-in editors through the chains view model and announces when their windows
 * appear and go. A window is recognised on the desktop by its component id, remembered under its
 * plug-in id and listened to. Its hiding, its deletion or a call to hidePluginUI() leads to
 * closed(), which forgets it before posting the notification.
 */
#include "PluginUIManager.h"

namespace korimbale
{

namespace
{
juce::var pluginIdInfo (const std::string& pluginId)
{
    // juce::var holds the object by reference count, so nothing here deletes it.
    auto* info = new juce::DynamicObject();
    info->setProperty ("pluginId", juce::String::fromUTF8 (pluginId.c_str()));
    return juce::var (info);
}
} // namespace

PluginUIManager::PluginUIManager (NotificationCenter& n) : notifications (n) {}

// Windows may outlive the manager, so it stops listening to those that still exist.
PluginUIManager::~PluginUIManager()
{
    for (auto& [id, window] : windows)
        if (window != nullptr)
            window->removeComponentListener (this);
}

PluginUIManager& PluginUIManager::shared()
{
    static PluginUIManager manager;
    return manager;
}

bool PluginUIManager::showPluginUI (TrackHeaderViewModel& chains, std::int64_t engineTrackId, const TrackHeaderViewModel::ChainSlot& slot)
{
    if (! chains.showPluginEditor (engineTrackId, slot))
        return false;
    // The engine opens the window before it answers.
    return trackWindow (slot.id);
}

void PluginUIManager::hidePluginUI (TrackHeaderViewModel& chains, std::int64_t engineTrackId, const TrackHeaderViewModel::ChainSlot& slot)
{
    chains.hidePluginEditor (engineTrackId, slot);
    // Normally told by the window itself as it goes; one the engine kept is shown closed all the same.
    if (auto* window = windowOf (slot.id))
        closed (*window);
}

juce::Component* PluginUIManager::windowOf (const std::string& pluginId) const
{
    const auto it = windows.find (pluginId);
    return it != windows.end() ? it->second.getComponent() : nullptr;
}

bool PluginUIManager::trackWindow (const std::string& pluginId)
{
    if (pluginId.empty())
        return false;
    const auto wanted = windowId (pluginId);
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        auto* c = desktop.getComponent (i);
        if (c == nullptr || c->getComponentID() != wanted || ! c->isVisible())
            continue;
        // Showing a tracked window again adds no second listener and posts nothing, but still
        // counts as success.
        if (windowOf (pluginId) == c)
            return true;
        windows[pluginId] = c;
        c->addComponentListener (this);
        notifications.post (notifications::pluginWindowDidOpen, pluginIdInfo (pluginId));
        return true;
    }
    return false;
}

void PluginUIManager::closed (juce::Component& window)
{
    for (auto it = windows.begin(); it != windows.end(); ++it)
    {
        if (it->second.getComponent() != &window)
            continue;
        // Copied because erase() destroys the key. The entry is gone before the post, so a hide
        // followed by deletion is announced once.
        const auto pluginId = it->first;
        window.removeComponentListener (this);
        windows.erase (it);
        notifications.post (notifications::pluginWindowDidClose, pluginIdInfo (pluginId));
        return;
    }
}

// The close button hides the window before the engine deletes it: either is its closing, told once.
void PluginUIManager::componentVisibilityChanged (juce::Component& c)
{
    if (! c.isVisible())
        closed (c);
}

// JUCE makes this call before it clears safe pointers to the component, so closed() can still
// match it.
void PluginUIManager::componentBeingDeleted (juce::Component& c) { closed (c); }

} // namespace korimbale
