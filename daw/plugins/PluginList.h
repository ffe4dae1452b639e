#pragma once

#include "daw/model/ValueTreeObjectList.h"
#include "daw/plugins/Plugin.h"

namespace daw
{

class SelectionManager;

/**
    The plug-ins of one track (or of the master): objects kept in step with
    the PLUGIN children of the track's element, in element order, also
    through undo. Message thread only; the playback graph takes snapshots.
*/
class PluginList : private ValueTreeObjectList<Plugin>
{
public:
    /** `owner` is null for the master list and for a rack's list. */
    PluginList (Edit&, const juce::ValueTree& parentState, Track* owner, bool isMasterList = false);
    ~PluginList() override;

    Edit& edit;

    /** A snapshot that holds every plug-in. */
    Plugin::Array getPlugins() const;
    int size() const noexcept { return ValueTreeObjectList<Plugin>::size(); }
    Plugin* operator[] (int index) const;
    int indexOf (const Plugin*) const;
    bool contains (const Plugin* p) const { return indexOf (p) >= 0; }

    /** Inserts a PLUGIN element at an index among the plug-ins (-1 or the
        size appends) and answers its object; null when refused (the list is
        full, or the element makes no plug-in). Undoable. */
    Plugin::Ptr insertPlugin (const juce::ValueTree& pluginState, int index);
    /** Inserts a created plug-in's element. Refused (null) when the plug-in
        already sits in a list or the list is full. */
    Plugin::Ptr insertPlugin (Plugin::Ptr, int index, SelectionManager*);

    /** False when the edit limits allow no more plug-ins here (16 on a track,
        4 on the master, by default). */
    bool canInsertPlugin() const;
    int getMaxNumPlugins() const;

    Track* getOwnerTrack() const noexcept { return ownerTrack; }
    bool isMasterList() const noexcept { return masterList; }
    using ValueTreeObjectList<Plugin>::getParentState;

    template <typename T>
    juce::Array<T*> getPluginsOfType() const
    {
        juce::Array<T*> r;
        for (auto* p : getObjects())
            if (auto* t = dynamic_cast<T*> (p))
                r.add (t);
        return r;
    }

    template <typename T>
    T* findFirstPluginOfType() const
    {
        for (auto* p : getObjects())
            if (auto* t = dynamic_cast<T*> (p))
                return t;
        return nullptr;
    }

    /** Index where effects go on a track: before its first volume-and-pan,
        VCA or level meter; the size when there is none. */
    int getInsertionBoundary() const;

private:
    Track* ownerTrack;
    const bool masterList;

    bool isSuitableType (const juce::ValueTree&) const override;
    Ptr createNewObject (const juce::ValueTree&) override;
    void objectCreated (Plugin&) override;
    void objectRemoved (Plugin&) override;
    void objectFreed (Plugin&) override;
    /** Index among the parent's children for a plug-in index. */
    int childIndexForPluginIndex (int index) const;
};

} // namespace daw
