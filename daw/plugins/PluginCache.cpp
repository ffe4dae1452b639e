/*
 * Holds the live plug-in objects of each Edit and the lists that view them, one PluginCache per
 * Edit, in a registry shared by the whole process. A caller reaches a cache through
 * getPluginCache, and a request for an element ends in getOrCreatePluginFor, which searches the
 * objects already made before it asks the engine's PluginManager for a new one. PluginList calls
 * back into that same function, so a plug-in found by id, by element or through a list is one
 * shared object. The registry is rebuilt after module loads to keep its place in JUCE's shutdown
 * order.
 */
#include "PluginCache.h"

#include "daw/model/Edit.h"
#include "daw/model/EngineContext.h"
#include "daw/model/Identifiers.h"
#include "daw/plugins/DefaultPlugins.h"
#include "daw/plugins/PluginList.h"
#include "daw/plugins/PluginManager.h"
#include "daw/plugins/Rack.h"

namespace daw
{

PluginCache::PluginCache (Edit& e) : edit (e)
{
    // Ticks about every 66 ms, which bounds how late a listener hears of a value changed on the
    // audio side while the message thread is free.
    startTimerHz (15);
}

PluginCache::~PluginCache()
{
    stopTimer();
    // The lists go before the vector drops its references, because a list being destroyed may
    // still write the owner pointer of its plug-ins.
    trackLists.clear();
    masterList.reset();
    rackList.reset();
    masterVolume = nullptr;
    plugins.clear();
}

Plugin::Ptr PluginCache::getPluginFor (const juce::ValueTree& v) const
{
    // ValueTree equality asks whether both handles refer to the same element, not whether the
    // contents match, so two elements with equal properties still get separate objects.
    for (auto& p : plugins)
        if (p->state == v)
            return p;
    return {};
}

// Depth first: a child is tested before its own descendants, and the first match ends the search.
// The root passed in is not tested itself.
static juce::ValueTree findPluginElement (const juce::ValueTree& tree, EditItemID id)
{
    for (auto child : tree)
    {
        if (child.hasType (IDs::PLUGIN) && EditItemID::fromID (child) == id)
            return child;
        if (auto found = findPluginElement (child, id); found.isValid())
            return found;
    }
    return {};
}

Plugin::Ptr PluginCache::getPluginFor (EditItemID id)
{
    if (id.isInvalid())
        return {};
    for (auto& p : plugins)
        if (p->itemID == id)
            return p;

    // Not made yet: the element may be anywhere in the Edit (a track, the
    // master, a rack), and the lists made later pick up the same object.
    if (auto v = findPluginElement (edit.state, id); v.isValid())
        return getOrCreatePluginFor (v);
    return {};
}

Plugin::Ptr PluginCache::getOrCreatePluginFor (const juce::ValueTree& v)
{
    if (! v.hasType (IDs::PLUGIN))
        return {};
    if (auto existing = getPluginFor (v))
        return existing;
    // Tested only after the lookup, so objects that exist are still found when the engine has no
    // plug-in manager.
    if (! edit.engine.hasPluginManager())
        return {};

    // An element whose id another live plug-in already uses (a pasted copy)
    // gets a fresh one, so ids stay unique.
    const auto idOfElement = EditItemID::fromID (v);
    const auto clash = std::find_if (plugins.begin(), plugins.end(), [&] (const Plugin::Ptr& p) { return p->itemID == idOfElement; });
    if (idOfElement.isValid() && clash != plugins.end() && (*clash)->state != v)
    {
        // The copy is a second handle to the same element, needed because `v` is const; the new id
        // lands in `v` too. With plug-in 12 live, a pasted element that also says 12 is given
        // another id here.
        auto copy = v;
        edit.createNewItemID().writeID (copy, nullptr);
    }

    // The id has to be settled before this call: Plugin::itemID is const, so the object keeps the
    // id it was built with.
    auto p = edit.engine.getPluginManager().createPlugin (edit, v, false);
    if (p != nullptr)
    {
        // Stored before initialiseFully, so a lookup of this element during loading finds this
        // object and does not make a second one.
        plugins.push_back (p);
        p->initialiseFully();
    }
    return p;
}

Plugin::Ptr PluginCache::createNewPlugin (const juce::String& type, const juce::PluginDescription& desc)
{
    if (! edit.engine.hasPluginManager())
        return {};
    auto p = edit.engine.getPluginManager().createNewPlugin (edit, type, desc);
    // The manager's createNewPlugin comes back through the ValueTree overload below, which has
    // already stored the object. This test prevents a second entry.
    if (p != nullptr && getPluginFor (p->state) == nullptr)
        plugins.push_back (p);
    return p;
}

Plugin::Ptr PluginCache::createNewPlugin (juce::ValueTree v)
{
    if (! v.hasType (IDs::PLUGIN) || ! edit.engine.hasPluginManager())
        return {};
    // Replaces any id the element brought along, so a copied element can be passed in as it is.
    edit.createNewItemID().writeID (v, nullptr);
    auto p = edit.engine.getPluginManager().createPlugin (edit, v, true);
    if (p != nullptr)
    {
        plugins.push_back (p);
        p->initialiseFully();
    }
    return p;
}

// The result holds a reference to each plug-in, so a caller can walk it while the cache's own
// vector changes.
Plugin::Array PluginCache::getAllActivePlugins() const
{
    Plugin::Array r;
    for (auto& p : plugins)
        r.add (p);
    return r;
}

PluginList& PluginCache::getPluginList (Track& t)
{
    if (t.isMasterTrack())
        return getMasterPluginList();

    auto& slot = trackLists[t.itemID];
    // The map is keyed by id, but a track can be made anew from another element with the same id.
    // The old list would then follow the wrong element, so it is replaced, and references to it
    // must not be kept.
    if (slot == nullptr || slot->getParentState() != t.state)
        slot = std::make_unique<PluginList> (edit, t.state, &t);
    return *slot;
}

PluginList& PluginCache::getMasterPluginList()
{
    auto* master = edit.getMasterTrack();
    jassert (master != nullptr);
    // Without a master track the list views a detached MASTERTRACK element, so a reference can
    // still be returned. Once a master exists, its state differs from that element and the list is
    // rebuilt.
    if (masterList == nullptr || (master != nullptr && masterList->getParentState() != master->state))
        masterList = std::make_unique<PluginList> (edit, master != nullptr ? master->state : juce::ValueTree (IDs::MASTERTRACK), nullptr, true);
    return *masterList;
}

Plugin::Ptr PluginCache::getMasterVolumePlugin()
{
    auto v = edit.getMasterVolumePluginState();
    if (! v.isValid())
        return {};
    if (masterVolume == nullptr || masterVolume->state != v)
        masterVolume = getOrCreatePluginFor (v);
    return masterVolume;
}

RackTypeList& PluginCache::getRackList()
{
    if (rackList == nullptr)
        rackList = std::make_unique<RackTypeList> (edit);
    return *rackList;
}

void PluginCache::dispatchPendingParameterChanges()
{
    for (auto& p : plugins)
        for (auto* param : p->getAutomatableParameters())
            param->dispatchPendingValueChange();
}

void PluginCache::purgeUnusedPlugins()
{
    // A count of 1 means the vector holds the last reference. The parent test keeps a plug-in
    // whose element still sits in a tree, even when nobody else holds it.
    plugins.erase (std::remove_if (plugins.begin(), plugins.end(),
                                   [] (const Plugin::Ptr& p) { return p->getReferenceCount() == 1 && ! p->state.getParent().isValid(); }),
                   plugins.end());
}

//==============================================================================
namespace
{
// The weak reference turns null when the Edit is deleted, which is how the functions below
// recognise entries to drop.
struct CacheEntry
{
    juce::WeakReference<Edit> edit;
    std::unique_ptr<PluginCache> cache;
};

// Deleted when JUCE shuts down, so hosted plug-ins never outlive the message
// manager and the plug-in formats they were loaded with. JUCE deletes these
// objects newest first, and a format keeps its loaded modules in one made at
// its first load: renew() makes the registry newer than that after each load.
struct CacheRegistry : private juce::DeletedAtShutdown
{
    ~CacheRegistry() override
    {
        // Emptied through a local, so a plug-in destructor that asks for a cache finds an empty
        // vector and not one being torn down.
        auto gone = std::move (entries);
        gone.clear();
        // In renew() the successor is already installed when the old registry dies, and must stay.
        if (instance == this)
            instance = nullptr;
    }

    static CacheRegistry& get()
    {
        if (instance == nullptr)
            instance = new CacheRegistry();
        return *instance;
    }

    static void renew()
    {
        if (instance == nullptr)
            return;
        auto* old = instance;
        instance = new CacheRegistry();
        // Swapping moves only the entries, so each PluginCache keeps its address and references to
        // it stay valid. The old registry is empty when deleted and takes no plug-ins with it.
        instance->entries.swap (old->entries);
        delete old;
    }

    std::vector<CacheEntry> entries;
    static inline CacheRegistry* instance = nullptr;
};

std::vector<CacheEntry>& cacheRegistry()
{
    return CacheRegistry::get().entries;
}
} // namespace

PluginCache& getPluginCache (Edit& edit)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto& entries = cacheRegistry();

    // Caches of Edits that are gone go with them.
    entries.erase (std::remove_if (entries.begin(), entries.end(), [] (const CacheEntry& e) { return e.edit == nullptr; }),
                   entries.end());

    for (auto& e : entries)
        if (e.edit.get() == &edit)
            return *e.cache;

    // The cache sits behind a unique_ptr, so the reference returned here survives later growth of
    // the vector.
    entries.push_back ({ &edit, std::make_unique<PluginCache> (edit) });
    return *entries.back().cache;
}

void keepPluginCachesAheadOfModuleUnload()
{
    JUCE_ASSERT_MESSAGE_THREAD
    CacheRegistry::renew();
}

void flushPluginStates (Edit& edit)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // Only the plug-ins in the Edit: one removed (kept for its undo) is not saved.
    for (auto& p : getPluginCache (edit).getAllActivePlugins())
        if (p != nullptr && p->state.isAChildOf (edit.state))
            p->flushPluginStateToValueTree();
}

void releasePluginCache (Edit& edit)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto& entries = cacheRegistry();
    // Moved out first: destroying plug-ins may ask for caches again.
    std::vector<CacheEntry> gone;
    for (auto it = entries.begin(); it != entries.end();)
    {
        if (it->edit == nullptr || it->edit.get() == &edit)
        {
            gone.push_back (std::move (*it));
            it = entries.erase (it);
        }
        else
            ++it;
    }
    // Plug-ins are destroyed here, after the registry has been brought back to a consistent state.
    gone.clear();
}

PluginList& getPluginList (Track& t) { return getPluginCache (t.edit).getPluginList (t); }
PluginList& getMasterPluginList (Edit& e) { return getPluginCache (e).getMasterPluginList(); }

VolumeAndPanPlugin* getVolumePlugin (AudioTrack& t)
{
    return getPluginList (t).findFirstPluginOfType<VolumeAndPanPlugin>();
}

LevelMeterPlugin* getLevelMeterPlugin (AudioTrack& t)
{
    return getPluginList (t).findFirstPluginOfType<LevelMeterPlugin>();
}

VolumeAndPanPlugin* getMasterVolumePlugin (Edit& e)
{
    // Null when there is no master volume element or its plug-in is of another type. The raw
    // pointer relies on the reference the cache keeps.
    return dynamic_cast<VolumeAndPanPlugin*> (getPluginCache (e).getMasterVolumePlugin().get());
}

Plugin::Array getAllPlugins (Edit& edit, bool includeMasterVolume)
{
    Plugin::Array r;
    auto& cache = getPluginCache (edit);

    for (auto* t : getAllTracks (edit))
        if (t->isAudioTrack() || t->isFolderTrack())
            r.addArray (cache.getPluginList (*t).getPlugins());

    r.addArray (cache.getMasterPluginList().getPlugins());

    if (includeMasterVolume)
        if (auto mv = cache.getMasterVolumePlugin())
            r.add (mv);
    return r;
}

} // namespace daw

namespace daw
{

// The pointers are not owning: they last only as long as the plug-ins they belong to.
juce::Array<AutomatableParameter*> getAllAutomatableParameters (Edit& edit, bool includeMasterVolume)
{
    juce::Array<AutomatableParameter*> r;
    for (auto* p : getAllPlugins (edit, includeMasterVolume))
        r.addArray (p->getAutomatableParameters());
    auto& racks = getPluginCache (edit).getRackList();
    for (auto* type : racks.getTypes())
        for (auto* p : type->getPlugins())
            r.addArray (p->getAutomatableParameters());
    return r;
}

} // namespace daw
