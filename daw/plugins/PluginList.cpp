/*
 * Keeps the plug-ins of one parent element in step with its PLUGIN children by filling in the
 * hooks of ValueTreeObjectList. The objects come from the Edit's PluginCache and are shared with
 * it. Insertion changes the tree, and the list then follows the tree, which is what lets undo work
 * on the same path.
 */
#include "PluginList.h"

#include "daw/model/Edit.h"
#include "daw/model/EngineContext.h"
#include "daw/model/Identifiers.h"
#include "daw/plugins/DefaultPlugins.h"
#include "daw/plugins/PluginCache.h"

namespace daw
{

PluginList::PluginList (Edit& e, const juce::ValueTree& parentState, Track* owner, bool isMaster)
    : ValueTreeObjectList<Plugin> (parentState),
      edit (e),
      ownerTrack (owner),
      masterList (isMaster)
{
    // Called here and not in the base constructor, because it relies on this class's virtual hooks
    // and createNewObject needs `edit`.
    rebuildObjects();
}

PluginList::~PluginList()
{
    freeObjects();
}

bool PluginList::isSuitableType (const juce::ValueTree& v) const
{
    return v.hasType (IDs::PLUGIN);
}

PluginList::Ptr PluginList::createNewObject (const juce::ValueTree& v)
{
    return getPluginCache (edit).getOrCreatePluginFor (v);
}

void PluginList::objectCreated (Plugin& p) { p.setOwnerList (this); }

void PluginList::objectRemoved (Plugin& p)
{
    // A plug-in that moved may already belong to another list, whose pointer must not be cleared.
    if (p.getOwnerList() == this)
        p.setOwnerList (nullptr);
}

void PluginList::objectFreed (Plugin& p)
{
    if (p.getOwnerList() == this)
        p.setOwnerList (nullptr);
}

Plugin::Array PluginList::getPlugins() const
{
    return getObjects();
}

Plugin* PluginList::operator[] (int index) const
{
    return getObjects()[index].get();
}

int PluginList::indexOf (const Plugin* p) const
{
    return getObjects().indexOf (p);
}

int PluginList::getMaxNumPlugins() const
{
    const auto limits = edit.engine.getEngineBehaviour().getEditLimits();
    return isMasterList() ? limits.maxNumMasterPlugins : limits.maxPluginsOnTrack;
}

bool PluginList::canInsertPlugin() const
{
    // The default plug-ins of a track don't count against the limit.
    int count = 0;
    for (auto* p : getObjects())
        if (! isDefaultTrackPlugin (*p))
            ++count;
    return count < getMaxNumPlugins();
}

int PluginList::getInsertionBoundary() const
{
    const auto& objs = getObjects();
    // For an equaliser, a reverb, a volume and a meter, in that order, the answer is 2.
    for (int i = 0; i < objs.size(); ++i)
        if (isDefaultTrackPlugin (*objs.getUnchecked (i)))
            return i;
    return objs.size();
}

// Other children may lie between the plug-ins. With children clip, A, clip, B, plug-in index 1
// gives child index 3, and -1 gives 4, just after B.
int PluginList::childIndexForPluginIndex (int index) const
{
    const auto& objs = getObjects();
    if (index < 0 || index >= objs.size())
    {
        // After the last plug-in (or at the end when there is none).
        if (objs.isEmpty())
            return -1;
        return parent.indexOf (objs.getLast()->state) + 1;
    }
    return parent.indexOf (objs.getUnchecked (index)->state);
}

Plugin::Ptr PluginList::insertPlugin (const juce::ValueTree& pluginState, int index)
{
    if (! pluginState.hasType (IDs::PLUGIN) || pluginState.getParent().isValid())
        return {};

    const bool isDefault = [&] {
        const auto t = pluginState[IDs::type].toString();
        return t == VolumeAndPanPlugin::xmlTypeName || t == LevelMeterPlugin::xmlTypeName || t == VCAPlugin::xmlTypeName;
    }();
    if (! isDefault && ! canInsertPlugin())
        return {};

    // Check that the element makes a plug-in before it enters the Edit.
    auto p = getPluginCache (edit).getOrCreatePluginFor (pluginState);
    if (p == nullptr)
        return {};

    auto parentState = parent;
    parentState.addChild (pluginState, childIndexForPluginIndex (index), edit.getUndoManagerIfEditing());
    // The tree tells its listeners before addChild returns, so the list should hold the object by
    // now.
    return indexOf (p.get()) >= 0 ? p : Plugin::Ptr();
}

Plugin::Ptr PluginList::insertPlugin (Plugin::Ptr p, int index, SelectionManager*)
{
    if (p == nullptr || &p->edit != &edit || p->state.getParent().isValid())
        return {};
    // Settings that live only in the object are written out first, so the inserted element carries
    // them.
    p->flushPluginStateToValueTree();
    return insertPlugin (p->state, index);
}

} // namespace daw
