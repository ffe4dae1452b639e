// Plug-in editor windows: showing, hiding and asking for them, and the
// component that wraps an editor for embedding.
//
// Every window a plug-in shows is held by that plug-in's window state, so
// hiding closes it, asking sees it, and removing the plug-in closes it
// before the plug-in goes.
#include "ZorviEngine.h"

#include "core/EngineInternals.h"
#include "core/EngineLog.h"
#include "hosting/PluginTargets.h"
#include "hosting/PluginWindowComponent.h"

#include "daw/plugins/PluginCache.h"
#include "daw/plugins/Rack.h"

namespace
{
// The first match in list order wins, so of two plug-ins sharing a name the later one cannot be
// reached this way; findById tells them apart. No match gives a null Ptr without a log, since each
// caller words its own.
daw::Plugin::Ptr findByName (daw::PluginList& list, const juce::String& name, bool ignoringCase)
{
    for (auto* p : list.getPlugins())
        if (p != nullptr && (ignoringCase ? p->getName().equalsIgnoreCase (name) : p->getName() == name))
            return p;
    return {};
}

// Compares texts, not numbers: the id must be spelled just as itemID.toString() writes it.
daw::Plugin::Ptr findById (daw::PluginList& list, const juce::String& id)
{
    for (auto* p : list.getPlugins())
        if (p != nullptr && p->itemID.toString() == id)
            return p;
    return {};
}

void showWindowOf (daw::Plugin& plugin, const juce::String& prefix, const juce::String& asked)
{
    ZORVI_LOG (prefix << "Attempting to create native window for plugin: " << asked);
    // The window state makes and keeps the window. Its answer only picks the log line, so callers
    // are not told of a failure; the text in asked serves the log alone.
    if (plugin.getWindowState().showWindowExplicitly())
        ZORVI_LOG (prefix << "Native window created for plugin: " << asked);
    else
        ZORVI_LOG (prefix << "Failed to create plugin editor");
}
} // namespace

// Null stands for two refusals: no plug-in list for the track id, or no such plug-in in that list.
// Either has been logged under the name given in method by the time this returns, so callers can
// leave quietly. location is written as soon as the list is found, even when the plug-in then is
// not.
daw::Plugin::Ptr ZorviEngine::findPluginForWindow (const char* trackId, const char* plugin, const char* method, juce::String& location, bool byId)
{
    const auto prefix = zorvi::methodPrefix (method);
    auto target = zorvi::lookupPluginList (*this, trackId, prefix);
    if (! target)
        return {};
    location = target->location;
    // By the id alone where one is given: a name could be another instance's.
    auto found = byId ? findById (*target->list, zorvi::textOf (plugin)) : findByName (*target->list, zorvi::textOf (plugin), true);
    if (found == nullptr)
        ZORVI_LOG (prefix << (byId ? "Plugin not found with ID: " : "Plugin not found: ") << zorvi::textOf (plugin) << " on " << location);
    return found;
}

void ZorviEngine::closePluginWindows (daw::Plugin& plugin)
{
    plugin.getWindowState().closeWindowExplicitly();
    // The plug-ins inside a rack have window states of their own, so closing the rack's window
    // alone would leave theirs open. This goes one level down: a rack inside the rack has its own
    // window closed, but its contents are not visited.
    if (auto* rack = dynamic_cast<daw::RackInstance*> (&plugin))
        if (rack->type != nullptr)
            for (auto* inner : rack->type->getPlugins())
                if (inner != nullptr)
                    inner->getWindowState().closeWindowExplicitly();
}

// Case counts here, unlike in findPluginForWindow: "reverb" finds a plug-in named "Reverb" through
// showPluginUI but not through this. The local Ptr ends with the call, so the raw pointer returned
// is good only while the list or another owner still holds the plug-in.
daw::Plugin* ZorviEngine::getPluginByName (const char* trackId, const char* pluginName)
{
    const auto prefix = zorvi::methodPrefix ("getPluginByName");
    auto target = zorvi::lookupPluginList (*this, trackId, prefix);
    if (! target)
        return nullptr;
    auto plugin = findByName (*target->list, zorvi::textOf (pluginName), false);
    if (plugin == nullptr)
    {
        ZORVI_LOG (prefix << "Plugin not found: " << zorvi::textOf (pluginName));
        return nullptr;
    }
    ZORVI_LOG (prefix << "Found plugin: " << plugin->getName());
    return plugin.get();
}

// The caller owns the component returned. It is not handed to the plug-in's window state, so
// hidePluginUI does not close it; if the plug-in is deleted first, the component drops its editor
// by itself.
std::unique_ptr<juce::Component> ZorviEngine::createPluginUI (const char* trackId, const char* pluginName)
{
    ZORVI_TRACE();
    const auto prefix = zorvi::methodPrefix ("createPluginUI");
    if (getEngine() == nullptr || getEdit() == nullptr)
    {
        ZORVI_LOG (prefix << "Engine not initialized");
        return {};
    }
    auto* plugin = getPluginByName (trackId, pluginName);
    if (plugin == nullptr)
    {
        ZORVI_LOG (prefix << "Plugin not found: " << zorvi::textOf (pluginName));
        return {};
    }
    ZORVI_LOG (prefix << "Creating PluginWindowComponent for: " << plugin->getName());
    ZORVI_LOG (prefix << "Plugin class name: " << plugin->getPluginType());
    auto component = std::make_unique<zorvi::PluginWindowComponent> (*plugin, soundDoor);
    // A component without an editor still has a width when its constructor found the hosted
    // plug-in's one editor open in another place and copied that size. Such a component passes, as
    // an empty area of the right size; width 0 means there was nothing to show.
    const bool editorOpenElsewhere = ! component->hasEditor() && component->getWidth() > 0;
    if (! component->hasEditor() && ! editorOpenElsewhere)
    {
        ZORVI_LOG (prefix << "Plugin has no UI content");
        ZORVI_LOG (prefix << "Plugin name: " << plugin->getName());
        return {};
    }
    const int w = component->getWidth(), h = component->getHeight();
    // Both sides must lie between 2 and 9999: 9999x600 passes, while 1x600 and 10000x600 are
    // refused. A refusal destroys the component, and any editor it made, on return.
    if (w < 2 || h < 2 || w > 9999 || h > 9999)
    {
        ZORVI_LOG (prefix << "Plugin view failed to initialize properly (size: " << w << "x" << h << ").");
        return {};
    }
    ZORVI_LOG (prefix << "Successfully created UI for plugin: " << plugin->getName());
    ZORVI_LOG (prefix << "UI size: " << w << "x" << h);
    return component;
}

void ZorviEngine::showPluginUI (const char* trackId, const char* pluginName)
{
    ZORVI_TRACE();
    const auto prefix = zorvi::methodPrefix ("showPluginUI");
    juce::String location;
    // Found by name, ignoring case. A null result needs no log here, as the lookup has written
    // one.
    auto plugin = findPluginForWindow (trackId, pluginName, "showPluginUI", location);
    if (plugin != nullptr)
        showWindowOf (*plugin, prefix, zorvi::textOf (pluginName));
}

void ZorviEngine::hidePluginUI (const char* trackId, const char* pluginName)
{
    ZORVI_TRACE();
    juce::String location;
    auto plugin = findPluginForWindow (trackId, pluginName, "hidePluginUI", location);
    if (plugin == nullptr)
        return;
    // Nothing asks first whether a window is open, so the log line below follows for any plug-in
    // that was found.
    plugin->getWindowState().closeWindowExplicitly();
    ZORVI_LOG (zorvi::methodPrefix ("hidePluginUI") << "Hiding UI for plugin: " << zorvi::textOf (pluginName) << " on " << location);
}

void ZorviEngine::showPluginUIById (const char* trackId, const char* pluginId)
{
    ZORVI_TRACE();
    const auto prefix = zorvi::methodPrefix ("showPluginUIById");
    juce::String location;
    auto plugin = findPluginForWindow (trackId, pluginId, "showPluginUIById", location, true);
    // The log gets name and id together, such as "Delay (ID: 1012)", because the id alone tells a
    // reader little.
    if (plugin != nullptr)
        showWindowOf (*plugin, prefix, plugin->getName() + " (ID: " + zorvi::textOf (pluginId) + ")");
}

void ZorviEngine::hidePluginUIById (const char* trackId, const char* pluginId)
{
    ZORVI_TRACE();
    juce::String location;
    auto plugin = findPluginForWindow (trackId, pluginId, "hidePluginUIById", location, true);
    if (plugin == nullptr)
        return;
    // Goes through closePluginWindows, so for a rack the windows of its inner plug-ins close too.
    closePluginWindows (*plugin);
    ZORVI_LOG (zorvi::methodPrefix ("hidePluginUIById") << "Hiding UI for plugin ID: " << zorvi::textOf (pluginId) << " on " << location);
}

bool ZorviEngine::isPluginUIVisible (const char* trackId, const char* pluginName)
{
    ZORVI_TRACE();
    juce::String location;
    auto plugin = findPluginForWindow (trackId, pluginName, "isPluginUIVisible", location);
    if (plugin == nullptr)
        return false;
    // The answer comes from the window state, so false means either that no window is showing or,
    // above, that the plug-in was not found; only the log tells the two apart.
    const bool visible = plugin->getWindowState().isWindowShowing();
    ZORVI_LOG (zorvi::methodPrefix ("isPluginUIVisible") << "Plugin " << zorvi::textOf (pluginName) << " UI visible on " << location
                                                         << ": " << zorvi::boolText (visible));
    return visible;
}

void ZorviEngine::showEmbeddedPluginUI (const char* trackId, const char* pluginName)
{
    ZORVI_TRACE();
    juce::String location;
    if (findPluginForWindow (trackId, pluginName, "showEmbeddedPluginUI", location) != nullptr)
        ZORVI_LOG (zorvi::methodPrefix ("showEmbeddedPluginUI") << "Embedded UI ready for plugin: " << zorvi::textOf (pluginName) << " on "
                                                                << location);
}
