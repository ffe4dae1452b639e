#pragma once

#include "daw/plugins/Plugin.h"
#include "daw/plugins/PluginList.h"
#include "daw/plugins/PluginWindowState.h"

namespace daw
{

/**
    A rack: a group of plug-ins with its own routing, stored once in the Edit
    (element RACK under RACKS) and used by RackInstance plug-ins in lists.
    Connections (CONNECTION: src, dst, srcPin, dstPin; id 0 is the rack's
    own input or output) are kept as data; the plug-ins run in list order.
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

    /** Audio thread: runs the rack's enabled plug-ins in order over the block. */
    void process (const PluginRenderContext&) noexcept;
    void initialise (const PluginInitialisationInfo&);
    void deinitialise();

private:
    std::unique_ptr<PluginList> pluginList;
    PluginWindowState windowState;
    Plugin::Array processingChain;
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
