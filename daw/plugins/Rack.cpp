#include "Rack.h"

#include "daw/model/Edit.h"
#include "daw/model/Identifiers.h"
#include "daw/plugins/PluginCache.h"

namespace daw
{

namespace RackIDs
{
static const juce::Identifier RACKS ("RACKS"), RACK ("RACK"), CONNECTION ("CONNECTION");
static const juce::Identifier src ("src"), dst ("dst"), srcPin ("srcPin"), dstPin ("dstPin");
static const juce::Identifier rackType ("rackType"), wetLevel ("wetLevel"), dryLevel ("dryLevel");
} // namespace RackIDs

//==============================================================================
static EditItemID ensureID (Edit& edit, juce::ValueTree v)
{
    auto id = EditItemID::fromID (v);
    if (id.isInvalid())
    {
        id = edit.createNewItemID();
        id.writeID (v, nullptr);
    }
    return id;
}

RackType::RackType (Edit& e, const juce::ValueTree& v)
    : edit (e),
      state (v),
      rackID (ensureID (e, v)),
      windowState (e.engine)
{
    pluginList = std::make_unique<PluginList> (edit, state, nullptr);
}

RackType::~RackType()
{
    notifyListenersOfDeletion();
    pluginList.reset();
}

juce::String RackType::getName() const { return state[IDs::name].toString(); }
void RackType::setName (const juce::String& n) { state.setProperty (IDs::name, n, edit.getUndoManagerIfEditing()); }

std::vector<RackType::Connection> RackType::getConnections() const
{
    std::vector<Connection> r;
    for (auto c : state)
        if (c.hasType (RackIDs::CONNECTION))
            r.push_back ({ EditItemID::fromProperty (c, RackIDs::src), EditItemID::fromProperty (c, RackIDs::dst),
                           (int) c[RackIDs::srcPin], (int) c[RackIDs::dstPin] });
    return r;
}

void RackType::addConnection (EditItemID src, int srcPin, EditItemID dst, int dstPin)
{
    juce::ValueTree c (RackIDs::CONNECTION, { { RackIDs::src, src.toString() }, { RackIDs::dst, dst.toString() }, { RackIDs::srcPin, srcPin }, { RackIDs::dstPin, dstPin } });
    state.addChild (c, -1, edit.getUndoManagerIfEditing());
}

void RackType::initialise (const PluginInitialisationInfo& info)
{
    processingChain = pluginList->getPlugins();
    for (auto* p : processingChain)
        p->baseClassInitialise (info);
}

void RackType::deinitialise()
{
    for (auto* p : processingChain)
        p->baseClassDeinitialise();
    processingChain.clear();
}

void RackType::process (const PluginRenderContext& rc) noexcept
{
    for (auto* p : processingChain)
        p->applyToBufferWithAutomation (rc);
}

//==============================================================================
RackTypeList::RackTypeList (Edit& e) : edit (e)
{
    racksState = edit.state.getOrCreateChildWithName (RackIDs::RACKS, nullptr);
    rebuild();
}

RackTypeList::~RackTypeList() = default;

void RackTypeList::rebuild()
{
    juce::ReferenceCountedArray<RackType> next;
    for (auto r : racksState)
        if (r.hasType (RackIDs::RACK))
        {
            RackType::Ptr existing;
            for (auto* t : types)
                if (t->state == r)
                    existing = t;
            next.add (existing != nullptr ? existing : RackType::Ptr (new RackType (edit, r)));
        }
    types = next;
}

RackType::Ptr RackTypeList::getRackTypeForID (EditItemID id) const
{
    for (auto* t : types)
        if (t->rackID == id)
            return t;
    return {};
}

RackType::Ptr RackTypeList::addRackTypeFrom (const juce::ValueTree& rackState)
{
    if (! rackState.hasType (RackIDs::RACK))
        return {};
    auto copy = rackState.createCopy();
    EditItemID::remapIDs (copy, nullptr, edit);
    if (EditItemID::fromID (copy).isInvalid())
        edit.createNewItemID().writeID (copy, nullptr);
    racksState.addChild (copy, -1, edit.getUndoManagerIfEditing());
    rebuild();
    return getRackTypeForID (EditItemID::fromID (copy));
}

RackType::Ptr RackTypeList::addNewRack (const juce::String& name)
{
    juce::ValueTree v (RackIDs::RACK, { { IDs::name, name } });
    return addRackTypeFrom (v);
}

void RackTypeList::removeRackType (const RackType::Ptr& t)
{
    if (t == nullptr)
        return;
    racksState.removeChild (t->state, edit.getUndoManagerIfEditing());
    rebuild();
}

//==============================================================================
RackInstance::RackInstance (const PluginCreationInfo& info) : Plugin (info)
{
    auto* um = getUndoManager();
    wetValue.referTo (state, RackIDs::wetLevel, um, 1.0f);
    dryValue.referTo (state, RackIDs::dryLevel, um, 0.0f);

    wetGain = addParam ("wetLevel", "wet level", { 0.0f, 1.0f });
    wetGain->setDefaultValue (1.0f);
    wetGain->attachToCurrentValue (wetValue);
    dryGain = addParam ("dryLevel", "dry level", { 0.0f, 1.0f });
    dryGain->setDefaultValue (0.0f);
    dryGain->attachToCurrentValue (dryValue);

    type = getPluginCache (edit).getRackList().getRackTypeForID (EditItemID::fromProperty (state, RackIDs::rackType));
}

RackInstance::~RackInstance()
{
    notifyListenersOfDeletion();
    wetGain->detachFromCurrentValue();
    dryGain->detachFromCurrentValue();
}

juce::ValueTree RackInstance::create (RackType& t)
{
    return juce::ValueTree (IDs::PLUGIN, { { IDs::type, xmlTypeName }, { RackIDs::rackType, t.rackID.toString() } });
}

juce::String RackInstance::getName() const
{
    return type != nullptr ? type->getName() : juce::String ("Rack (missing)");
}

void RackInstance::initialise (const PluginInitialisationInfo& info)
{
    dryBuffer.setSize (2, juce::jmax (1, info.blockSizeSamples));
    if (type != nullptr)
        type->initialise (info);
}

void RackInstance::deinitialise()
{
    if (type != nullptr)
        type->deinitialise();
}

double RackInstance::getLatencySeconds()
{
    double latency = 0.0;
    if (type != nullptr)
        for (auto* p : type->getPlugins())
            latency += p->getLatencySeconds();
    return latency;
}

void RackInstance::applyToBuffer (const PluginRenderContext& rc)
{
    if (rc.destBuffer == nullptr || rc.bufferNumSamples <= 0)
        return;

    auto& buf = *rc.destBuffer;
    const int chans = juce::jmin (buf.getNumChannels(), dryBuffer.getNumChannels());
    const float wet = wetGain->getCurrentValue(), dry = dryGain->getCurrentValue();

    // The prepared size bounds what can be kept dry; longer blocks go in parts.
    const int capacity = dryBuffer.getNumSamples();
    for (int offset = 0; offset < rc.bufferNumSamples; offset += capacity)
    {
        const int n = juce::jmin (capacity, rc.bufferNumSamples - offset);
        const int start = rc.bufferStartSample + offset;
        for (int ch = 0; ch < chans; ++ch)
            dryBuffer.copyFrom (ch, 0, buf, ch, start, n);

        auto part = rc;
        part.bufferStartSample = start;
        part.bufferNumSamples = n;
        if (type != nullptr)
            type->process (part);

        for (int ch = 0; ch < buf.getNumChannels(); ++ch)
        {
            buf.applyGain (ch, start, n, wet);
            if (ch < chans)
                buf.addFrom (ch, start, dryBuffer, ch, 0, n, dry);
        }
    }
}

} // namespace daw
