#pragma once

#include "daw/plugins/Plugin.h"
#include "daw/plugins/PluginList.h"
#include "daw/plugins/PluginWindowState.h"

namespace daw
{

/**
    A rack: a group of plug-ins with its own routing, stored once in the Edit
    (element RACK under RACKS) and used by RackInstance plug-ins in lists.

    Connections (CONNECTION: src, dst, srcPin, dstPin) route the audio: id 0
    is the rack's own input (as a source) or output (as a destination); pin 0
    is MIDI, pins 1 and 2 the left and right channels. Each plug-in hears the
    sum of what is connected to its pins and runs once its sources have run;
    the rack's output is the sum of what reaches id 0; a plug-in that nothing
    reaches, or that sits in a loop, does not run. A rack without any
    connection runs its plug-ins in list order, each on the previous one's
    output.
*/
class RackType : public juce::ReferenceCountedObject, public Selectable
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<RackType>;

    RackType (Edit&, const juce::ValueTree&);
    ~RackType() override;

    Edit& edit;
    juce::ValueTree state;
    const EditItemID rackID;

    juce::String getName() const;
    void setName (const juce::String&);
    juce::String getSelectableDescription() override { return getName(); }

    Plugin::Array getPlugins() const { return pluginList->getPlugins(); }
    PluginList& getPluginList() { return *pluginList; }

    struct Connection
    {
        EditItemID sourceID, destID;
        int sourcePin = 0, destPin = 0;
    };
    std::vector<Connection> getConnections() const;
    void addConnection (EditItemID src, int srcPin, EditItemID dst, int dstPin);

    PluginWindowState& getWindowState() { return windowState; }

    /** Audio thread: runs the rack over the block (at most the prepared
        block size), in place. */
    void process (const PluginRenderContext&) noexcept;
    /** Message thread: prepares the plug-ins and works out the routing. */
    void initialise (const PluginInitialisationInfo&);
    void deinitialise();

private:
    std::unique_ptr<PluginList> pluginList;
    PluginWindowState windowState;
    Plugin::Array processingChain;

    /** One routed plug-in: where its input comes from, and its buffer. */
    struct Route
    {
        struct Feed
        {
            int sourceNode; // -1: the rack's input
            int sourceChannel, destChannel;
        };
        Plugin* plugin = nullptr;
        std::vector<Feed> feeds;
        bool takesMidi = false;
    };
    std::vector<Route> routes;            // in the order they run
    std::vector<Route::Feed> outputFeeds; // into the rack's output
    juce::AudioBuffer<float> routeBuffers, inputCopy;
    bool routed = false;
    int routeChannels = 2;
    void buildRouting (int blockSize);
};

/** The rack types of an Edit. */
class RackTypeList
{
public:
    explicit RackTypeList (Edit&);
    ~RackTypeList();

    Edit& edit;

    int size() const { return types.size(); }
    RackType::Ptr getRackType (int index) const { return types[index]; }
    RackType::Ptr getRackTypeForID (EditItemID) const;
    juce::ReferenceCountedArray<RackType> getTypes() const { return types; }

    /** Adds a copy of a RACK element (its ids made fresh) and answers its type. */
    RackType::Ptr addRackTypeFrom (const juce::ValueTree& rackState);
    /** A new empty rack type. */
    RackType::Ptr addNewRack (const juce::String& name);
    void removeRackType (const RackType::Ptr&);

private:
    juce::ValueTree racksState;
    juce::ReferenceCountedArray<RackType> types;
    void rebuild();
};

/** A rack in a plug-in list: its rack type's plug-ins, mixed with the dry
    signal through "wet level" and "dry level" (0..1 gains). */
class RackInstance final : public Plugin
{
public:
    static constexpr const char* xmlTypeName = "rack";

    explicit RackInstance (const PluginCreationInfo&);
    ~RackInstance() override;

    /** A new element that uses a rack type. */
    static juce::ValueTree create (RackType&);

    RackType::Ptr type;

    juce::String getName() const override;
    juce::String getPluginType() override { return xmlTypeName; }

    void initialise (const PluginInitialisationInfo&) override;
    void deinitialise() override;
    void applyToBuffer (const PluginRenderContext&) override;
    double getLatencySeconds() override;

    AutomatableParameter::Ptr wetGain, dryGain;

private:
    juce::CachedValue<float> wetValue, dryValue;
    juce::AudioBuffer<float> dryBuffer;
};

} // namespace daw
