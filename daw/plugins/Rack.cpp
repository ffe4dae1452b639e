/*
 * Runs groups of plug-ins as racks, either one after another or along the pin connections stored
 * in the rack's tree. RackTypeList keeps one RackType per RACK element of the edit, and a
 * RackInstance plug-in finds its type there by id, then mixes the rack's output with the untouched
 * input. RackType::initialise takes a snapshot of the plug-ins and turns the connections into an
 * ordered list of routes with buffers; process only reads these, so initialise has to come first,
 * and edits to the tree reach the sound at the next initialise.
 */
#include "Rack.h"

#include "daw/model/Edit.h"
#include "daw/model/Identifiers.h"
#include "daw/plugins/PluginCache.h"

#include <map>
#include <optional>

namespace daw
{

namespace RackIDs
{
// RACKS holds the RACK elements; a RACK holds its PLUGIN and CONNECTION children side by side.
static const juce::Identifier RACKS ("RACKS"), RACK ("RACK"), CONNECTION ("CONNECTION");
// An invalid src id means the rack's own input and an invalid dst id its output. Pin 0 is MIDI;
// audio pins count from 1, so pin 1 is channel 0.
static const juce::Identifier src ("src"), dst ("dst"), srcPin ("srcPin"), dstPin ("dstPin");
static const juce::Identifier rackType ("rackType"), wetLevel ("wetLevel"), dryLevel ("dryLevel");
} // namespace RackIDs

//==============================================================================
static EditItemID ensureID (Edit& edit, juce::ValueTree v)
{
    auto id = EditItemID::fromID (v);
    if (id.isInvalid())
    {
        // Written without an undo manager, so an undo can't take away the id that connections and
        // instances refer to.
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
    // Listeners hear of the deletion while the plug-in list still exists.
    notifyListenersOfDeletion();
    pluginList.reset();
}

juce::String RackType::getName() const { return state[IDs::name].toString(); }
void RackType::setName (const juce::String& n) { state.setProperty (IDs::name, n, edit.getUndoManagerIfEditing()); }

std::vector<RackType::Connection> RackType::getConnections() const
{
    // Read afresh from the tree on each call. A connection without a pin property reads as pin 0,
    // the MIDI pin.
    std::vector<Connection> r;
    for (auto c : state)
        if (c.hasType (RackIDs::CONNECTION))
            r.push_back ({ EditItemID::fromProperty (c, RackIDs::src), EditItemID::fromProperty (c, RackIDs::dst),
                           (int) c[RackIDs::srcPin], (int) c[RackIDs::dstPin] });
    return r;
}

// Changes the tree only; the running routes stay as they are until buildRouting runs again. Equal
// connections are all kept, and their signals add up.
void RackType::addConnection (EditItemID src, int srcPin, EditItemID dst, int dstPin)
{
    juce::ValueTree c (RackIDs::CONNECTION, { { RackIDs::src, src.toString() }, { RackIDs::dst, dst.toString() }, { RackIDs::srcPin, srcPin }, { RackIDs::dstPin, dstPin } });
    state.addChild (c, -1, edit.getUndoManagerIfEditing());
}

void RackType::initialise (const PluginInitialisationInfo& info)
{
    // A snapshot: process and deinitialise work on these plug-ins even if the list changes
    // meanwhile.
    processingChain = pluginList->getPlugins();
    for (auto* p : processingChain)
        p->baseClassInitialise (info);
    buildRouting (juce::jmax (1, info.blockSizeSamples));
}

void RackType::deinitialise()
{
    // Goes through the snapshot, not the current list, so that exactly the plug-ins that were
    // initialised are released.
    for (auto* p : processingChain)
        p->baseClassDeinitialise();
    processingChain.clear();
    routes.clear();
    outputFeeds.clear();
    // With routed off and the chain empty, process falls into its serial branch and leaves the
    // buffer untouched.
    routed = false;
}

// Turns the connections into routes in processing order, plus the feeds of the rack's output.
// Without any connection the rack stays unrouted and runs its plug-ins in series.
void RackType::buildRouting (int blockSize)
{
    routes.clear();
    outputFeeds.clear();
    const auto connections = getConnections();
    routed = ! connections.empty();
    if (! routed)
        return;

    // Kahn's order over the plug-ins that connections name; what stays in a
    // loop never becomes ready and is left out.
    std::map<EditItemID, int> indexOf;
    for (int i = 0; i < processingChain.size(); ++i)
        indexOf[processingChain[i]->itemID] = i;
    const int n = processingChain.size();
    // Counts connections, not distinct sources: A feeding both pins of B gives B a count of 2, and
    // the sorting loop lowers it once per connection, so B becomes ready exactly when A is done.
    std::vector<int> pending ((size_t) n, 0);
    std::vector<bool> named ((size_t) n, false), fedFromInput ((size_t) n, false);
    for (auto& c : connections)
    {
        const bool srcIsInput = c.sourceID.isInvalid(), dstIsOutput = c.destID.isInvalid();
        // -1 stands for the rack's own input or output, -2 for an id no plug-in of the chain has;
        // such a connection is skipped.
        const int src = srcIsInput ? -1 : (indexOf.count (c.sourceID) ? indexOf[c.sourceID] : -2);
        const int dst = dstIsOutput ? -1 : (indexOf.count (c.destID) ? indexOf[c.destID] : -2);
        if (src == -2 || dst == -2)
            continue;
        if (src >= 0)
            named[(size_t) src] = true;
        if (dst >= 0)
        {
            named[(size_t) dst] = true;
            if (src >= 0)
                ++pending[(size_t) dst];
            else
                fedFromInput[(size_t) dst] = true;
        }
    }
    // The order starts from plug-ins that the rack's input feeds and that wait for no other
    // plug-in; the rest join once all their sources are placed.
    std::vector<int> order, ready;
    for (int i = 0; i < n; ++i)
        if (named[(size_t) i] && pending[(size_t) i] == 0 && fedFromInput[(size_t) i])
            ready.push_back (i);
    std::vector<bool> reachable ((size_t) n, false);
    for (int i : ready)
        reachable[(size_t) i] = true;
    while (! ready.empty())
    {
        const int i = ready.front();
        ready.erase (ready.begin());
        order.push_back (i);
        for (auto& c : connections)
            if (! c.sourceID.isInvalid() && indexOf.count (c.sourceID) && indexOf[c.sourceID] == i && ! c.destID.isInvalid()
                && indexOf.count (c.destID))
            {
                const int d = indexOf[c.destID];
                reachable[(size_t) d] = true;
                if (--pending[(size_t) d] == 0)
                    ready.push_back (d);
            }
    }

    std::map<int, int> nodeOf; // plug-in index -> position in order
    for (size_t k = 0; k < order.size(); ++k)
        nodeOf[order[k]] = (int) k;
    // Translates pins to channels: rack input pin 2 into plug-in pin 1 becomes { -1, 1, 0 }, where
    // node -1 is the input copy. A source that got no place in the order yields no feed.
    auto feedFor = [&] (const Connection& c, int destChannel) -> std::optional<Route::Feed> {
        if (c.sourceID.isInvalid())
            return Route::Feed { -1, c.sourcePin - 1, destChannel };
        auto it = indexOf.find (c.sourceID);
        if (it == indexOf.end() || nodeOf.count (it->second) == 0)
            return std::nullopt;
        return Route::Feed { nodeOf[it->second], c.sourcePin - 1, destChannel };
    };
    for (int i : order)
    {
        Route r;
        r.plugin = processingChain.getUnchecked (i).get();
        for (auto& c : connections)
        {
            if (c.destID.isInvalid() || ! indexOf.count (c.destID) || indexOf[c.destID] != i)
                continue;
            // Pin 0 at either end makes no audio feed; it switches MIDI on for the plug-in if the
            // connection starts at the rack's input.
            if (c.destPin == 0 || c.sourcePin == 0)
            {
                r.takesMidi = r.takesMidi || c.sourceID.isInvalid();
                continue;
            }
            if (c.destPin > routeChannels || c.sourcePin > routeChannels)
                continue;
            if (auto f = feedFor (c, c.destPin - 1))
                r.feeds.push_back (*f);
        }
        routes.push_back (std::move (r));
    }
    for (auto& c : connections)
        if (c.destID.isInvalid() && c.destPin > 0 && c.sourcePin > 0 && c.destPin <= routeChannels && c.sourcePin <= routeChannels)
            if (auto f = feedFor (c, c.destPin - 1))
                outputFeeds.push_back (*f);

    // One block of routeChannels channels per route, in order: with two channels each, route 3
    // owns channels 6 and 7. Sized here so that process needn't allocate them.
    routeBuffers.setSize (juce::jmax (1, (int) routes.size()) * routeChannels, blockSize);
    inputCopy.setSize (routeChannels, blockSize);
}

// Renders one block in place. In routed mode at most the prepared block size is handled, which is
// why RackInstance hands over longer blocks in parts.
void RackType::process (const PluginRenderContext& rc) noexcept
{
    if (! routed)
    {
        for (auto* p : processingChain)
            p->applyToBufferWithAutomation (rc);
        return;
    }
    if (rc.destBuffer == nullptr)
        return;

    auto& io = *rc.destBuffer;
    const int n = juce::jmin (rc.bufferNumSamples, inputCopy.getNumSamples());
    const int ioChannels = juce::jmin (io.getNumChannels(), routeChannels);
    // The copy is needed because the block is cleared before the output feeds are added, and a
    // connection may lead straight from input to output. Channels the block lacks stay silent.
    inputCopy.clear();
    for (int ch = 0; ch < ioChannels; ++ch)
        inputCopy.copyFrom (ch, 0, io, ch, rc.bufferStartSample, n);
    // A mono block feeds both input pins, so a connection from pin 2 still carries signal.
    if (io.getNumChannels() == 1)
        inputCopy.copyFrom (1, 0, io, 0, rc.bufferStartSample, n);

    auto sourceChannel = [&] (const Route::Feed& f) -> const float* {
        if (f.sourceChannel < 0 || f.sourceChannel >= routeChannels)
            return nullptr;
        if (f.sourceNode < 0)
            return inputCopy.getReadPointer (f.sourceChannel);
        // The order puts a source before the plug-ins it feeds, so its channels already hold this
        // block's result.
        return routeBuffers.getReadPointer (f.sourceNode * routeChannels + f.sourceChannel);
    };

    juce::MidiBuffer* midi = rc.bufferForMidiMessages;
    for (size_t k = 0; k < routes.size(); ++k)
    {
        auto& r = routes[k];
        const int first = (int) k * routeChannels;
        // Feeds are added, not copied, so that several connections into one pin mix; the last
        // block's samples must go first.
        for (int ch = 0; ch < routeChannels; ++ch)
            routeBuffers.clear (first + ch, 0, n);
        for (auto& f : r.feeds)
            if (auto* src = sourceChannel (f))
                routeBuffers.addFrom (first + f.destChannel, 0, src, n);

        // The plug-in works on its own two channels of the shared buffer.
        float* channels[2] = { routeBuffers.getWritePointer (first), routeBuffers.getWritePointer (first + 1) };
        juce::AudioBuffer<float> view (channels, routeChannels, n);
        PluginRenderContext part = rc;
        part.destBuffer = &view;
        part.bufferStartSample = 0;
        part.bufferNumSamples = n;
        part.bufferForMidiMessages = r.takesMidi ? midi : nullptr;
        r.plugin->applyToBufferWithAutomation (part);
    }

    // Whatever no connection brings to the output is silent: a routed rack doesn't pass its input
    // through by itself.
    for (int ch = 0; ch < io.getNumChannels(); ++ch)
        io.clear (ch, rc.bufferStartSample, n);
    // On a mono block, feeds to output pin 2 are dropped.
    for (auto& f : outputFeeds)
        if (f.destChannel < io.getNumChannels())
            if (auto* src = sourceChannel (f))
                io.addFrom (f.destChannel, rc.bufferStartSample, src, n);
}

//==============================================================================
RackTypeList::RackTypeList (Edit& e) : edit (e)
{
    racksState = edit.state.getOrCreateChildWithName (RackIDs::RACKS, nullptr);
    rebuild();
}

RackTypeList::~RackTypeList() = default;

// Keeps the RackType of every tree that is still there, since instances hold on to these objects,
// and makes new ones only for new trees.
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
    // The plug-ins get fresh ids, and the connections follow them.
    std::vector<std::pair<juce::String, juce::ValueTree>> plugins;
    // Each pair keeps the old id as text beside the live tree, so after remapping the tree gives
    // the new one: if plug-in 12 became 57, a src of 12 is rewritten to 57.
    for (auto child : copy)
        if (child.hasType (IDs::PLUGIN))
            plugins.emplace_back (child[IDs::id].toString(), child);
    EditItemID::remapIDs (copy, nullptr, edit);
    for (auto c : copy)
        if (c.hasType (RackIDs::CONNECTION))
            for (auto* end : { &RackIDs::src, &RackIDs::dst })
            {
                const auto old = c[*end].toString();
                // Empty or 0 is the rack's own input or output, which has no plug-in id to follow.
                if (old.isEmpty() || old == "0")
                    continue;
                juce::String renamed = "-1"; // a plug-in the rack doesn't hold: the connection leads nowhere
                for (auto& [oldID, pluginState] : plugins)
                    if (oldID == old)
                        renamed = pluginState[IDs::id].toString();
                c.setProperty (*end, renamed, nullptr);
            }
    // A tree made by addNewRack brings no id to remap, so one is given here, before the undoable
    // insertion.
    if (EditItemID::fromID (copy).isInvalid())
        edit.createNewItemID().writeID (copy, nullptr);
    racksState.addChild (copy, -1, edit.getUndoManagerIfEditing());
    // The lookup searches the objects, not the tree, so the new one has to be made first.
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
    // By default the rack's output replaces the signal: wet 1, dry 0.
    dryValue.referTo (state, RackIDs::dryLevel, um, 0.0f);

    wetGain = addParam ("wetLevel", "wet level", { 0.0f, 1.0f });
    wetGain->setDefaultValue (1.0f);
    wetGain->attachToCurrentValue (wetValue);
    dryGain = addParam ("dryLevel", "dry level", { 0.0f, 1.0f });
    dryGain->setDefaultValue (0.0f);
    dryGain->attachToCurrentValue (dryValue);

    // The rack must be in the list before its instance is made; otherwise type is null and the
    // signal passes with only the levels applied.
    type = getPluginCache (edit).getRackList().getRackTypeForID (EditItemID::fromProperty (state, RackIDs::rackType));
}

RackInstance::~RackInstance()
{
    notifyListenersOfDeletion();
    // The parameters are attached to values this object owns, so they let go before those are
    // destroyed.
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
    // At least one sample, as applyToBuffer advances by this length and a step of zero would never
    // end.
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

// The result is wet times the rack's output plus dry times the input. With the type missing the
// "output" is the input itself, so levels 0.5 and 0.25 give 0.75 of it.
void RackInstance::applyToBuffer (const PluginRenderContext& rc)
{
    if (rc.destBuffer == nullptr || rc.bufferNumSamples <= 0)
        return;

    auto& buf = *rc.destBuffer;
    const int chans = juce::jmin (buf.getNumChannels(), dryBuffer.getNumChannels());
    const float wet = wetGain->getCurrentValue(), dry = dryGain->getCurrentValue();

    // The prepared size bounds what can be kept dry; longer blocks go in parts.
    const int capacity = dryBuffer.getNumSamples();
    // With 512 samples prepared, a block of 1200 runs as 512, 512 and 176.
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
            // Channels beyond the dry buffer's two have no copy to add and get the wet gain alone.
            if (ch < chans)
                buf.addFrom (ch, start, dryBuffer, ch, 0, n, dry);
        }
    }
}

} // namespace daw
