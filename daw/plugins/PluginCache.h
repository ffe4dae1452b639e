#pragma once

#include "daw/plugins/Plugin.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <memory>

namespace daw
{

class AudioTrack;
class PluginList;
class RackTypeList;
class VolumeAndPanPlugin;
class LevelMeterPlugin;

/**
    The plug-in objects of one Edit: exactly one object per PLUGIN element,
    made through the engine's PluginManager, plus the plug-in lists of its
    tracks and master and its rack types. Reached with getPluginCache(edit).
    Message thread only.
*/
class PluginCache : private juce::Timer
{
public:
    explicit PluginCache (Edit&);
    ~PluginCache() override;

    Edit& edit;

    /** The object of a PLUGIN element: the existing one, or a new one. Null
        when no registered type makes it. */
    Plugin::Ptr getOrCreatePluginFor (const juce::ValueTree& pluginState);
    /** The plug-in with this id anywhere in the Edit (made when needed). */
    Plugin::Ptr getPluginFor (EditItemID);
    Plugin::Ptr getPluginFor (const juce::ValueTree& pluginState) const;

    /** A new plug-in of a type (with a new id), not yet in any list. */
    Plugin::Ptr createNewPlugin (const juce::String& type, const juce::PluginDescription&);
    Plugin::Ptr createNewPlugin (juce::ValueTree pluginState);

    /** Every live object (in no particular order). */
    Plugin::Array getAllActivePlugins() const;

    PluginList& getPluginList (Track&);
    PluginList& getMasterPluginList();
    Plugin::Ptr getMasterVolumePlugin();
    RackTypeList& getRackList();

    /** Drops objects whose element left the Edit and that nobody else holds. */
    void purgeUnusedPlugins();

    /** Tells parameter listeners of values that changed on the audio side
        (curves followed during playback); also runs by itself several times
        a second. */
    void dispatchPendingParameterChanges();

private:
    void timerCallback() override { dispatchPendingParameterChanges(); }

    std::vector<Plugin::Ptr> plugins;
    std::map<EditItemID, std::unique_ptr<PluginList>> trackLists;
    std::unique_ptr<PluginList> masterList;
    std::unique_ptr<RackTypeList> rackList;
    Plugin::Ptr masterVolume;

    JUCE_DECLARE_NON_COPYABLE (PluginCache)
};

/** The plug-in objects of an Edit (made on first use, dropped with the Edit). */
PluginCache& getPluginCache (Edit&);
/** Drops an Edit's plug-in objects now (hosted instances unload), for an Edit
    about to be destroyed; otherwise they go at the next getPluginCache call. */
void releasePluginCache (Edit&);

/** After a module was loaded: at JUCE's shutdown the plug-in objects of every
    Edit are then released before the modules of their hosted instances are
    unloaded (a module unloaded under a live instance takes the program down). */
void keepPluginCachesAheadOfModuleUnload();

/** Writes the settings every live plug-in of the Edit holds (a hosted
    instance's state block and program, however they were changed: its own
    editor, automation, a program change) into its element. */
void flushPluginStates (Edit&);

PluginList& getPluginList (Track&);
PluginList& getMasterPluginList (Edit&);
VolumeAndPanPlugin* getVolumePlugin (AudioTrack&);
LevelMeterPlugin* getLevelMeterPlugin (AudioTrack&);
/** The master volume-and-pan plug-in (the MASTERVOLUME element's). */
VolumeAndPanPlugin* getMasterVolumePlugin (Edit&);

/** Every plug-in of every track and the master, in track order; the master
    volume plug-in last when asked for. */
Plugin::Array getAllPlugins (Edit&, bool includeMasterVolume);

/** Every automatable parameter of the Edit's plug-ins, the plug-ins inside
    its racks included, in the order of getAllPlugins (then the racks). */
juce::Array<AutomatableParameter*> getAllAutomatableParameters (Edit&, bool includeMasterVolume = true);

} // namespace daw
