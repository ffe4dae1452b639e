/*
 * Runs a JUCE audio processor as a plug-in of the edit engine. Construction restores the
 * processor's saved state and then mirrors its ranged parameters as plug-in parameters, whose
 * values live in the plug-in's element. Each block, applyToBuffer passes on the tempo and the
 * mirrored values that changed, then lets the processor work on the buffer in place. Tempo reaches
 * the audio thread as a separate list, which rebuildTempoMap publishes and tempoAt reads. The
 * subclasses at the end supply the processors.
 */
#include "core/ProcessorWrapper.h"

#include "core/BuiltInProcessors.h"
#include "core/EngineLog.h"

#include "daw/model/Edit.h"
#include "daw/model/TempoSequence.h"
#include "daw/plugins/PluginManager.h"
#include "daw/plugins/PluginStateLimits.h"

#include <cmath>

namespace zorvi
{
const char* JUCEAudioProcessorWrapper::xmlTypeName = "JUCEAudioProcessorWrapper";
const char* ZorviDistortionWrapperPlugin::xmlTypeName = "ZorviDistortionWrapperPlugin";
const char* ZorviStutterWrapperPlugin::xmlTypeName = "ZorviStutterWrapperPlugin";
const char* ChowDistortionWrapperPlugin::xmlTypeName = "ChowDistortionWrapperPlugin";
const char* RingModulationWrapperPlugin::xmlTypeName = "RingModulationWrapperPlugin";
const char* SimpleMBCompWrapperPlugin::xmlTypeName = "SimpleMBCompWrapperPlugin";

/** Rebuilds the audio thread's copy of the tempo list after the Edit's tempo
    sequence changed, once the sequence itself has taken the change in. */
struct JUCEAudioProcessorWrapper::TempoWatch : private juce::ValueTree::Listener, private juce::AsyncUpdater
{
    TempoWatch (JUCEAudioProcessorWrapper& w, juce::ValueTree t) : owner (w),
                                                                   tree (std::move (t))
    {
        // A listener belongs to the ValueTree object it was added to, not to the shared data, so
        // it is added to the member, which lives as long as the watch, and removed from that same
        // object.
        tree.addListener (this);
    }
    ~TempoWatch() override
    {
        tree.removeListener (this);
        // An update may still be waiting after the listener is gone; cancelling it keeps
        // handleAsyncUpdate from reaching an owner that is being destroyed.
        cancelPendingUpdate();
    }

    // Triggers that arrive before the update has run are merged, so a burst of tempo edits leads
    // to one rebuild.
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { triggerAsyncUpdate(); }
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { triggerAsyncUpdate(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { triggerAsyncUpdate(); }
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override { triggerAsyncUpdate(); }
    void handleAsyncUpdate() override { owner.rebuildTempoMap(); }

    JUCEAudioProcessorWrapper& owner;
    juce::ValueTree tree;
};

// Without a processor the plug-in has no mirrored parameters, calls itself "Unknown" and leaves
// the audio as it is.
JUCEAudioProcessorWrapper::JUCEAudioProcessorWrapper (const daw::PluginCreationInfo& info)
    : JUCEAudioProcessorWrapper (info, nullptr)
{
}

JUCEAudioProcessorWrapper::JUCEAudioProcessorWrapper (const daw::PluginCreationInfo& info, juce::AudioProcessor* p)
    : daw::Plugin (info),
      processor (p)
{
    tempoWatch = std::make_unique<TempoWatch> (*this, edit.getTempoSequence().state);
    // The watch reports later changes only, so the first list is built here.
    rebuildTempoMap();
    if (processor == nullptr)
        return;
    // The stored processor state first: it gives the parameters that the
    // element does not keep itself their values.
    restorePluginState (info.state);
    initaliseParametersFromProcessor();
}

JUCEAudioProcessorWrapper::~JUCEAudioProcessorWrapper()
{
    notifyListenersOfDeletion();
    // The watch goes first, so that no tempo change calls rebuildTempoMap while the rest is taken
    // apart.
    tempoWatch.reset();
    for (auto& m : mirrors)
    {
        // A parameter may outlive its plug-in; its text function reads the processor.
        m.param->valueToStringFunction = nullptr;
        m.param->detachFromCurrentValue();
    }
}

juce::String JUCEAudioProcessorWrapper::getName() const
{
    return processor != nullptr ? processor->getName() : juce::String ("Unknown");
}

// Gives the element's property for a parameter: "my-gain 1" becomes "param_my_gain_1". The prefix
// also keeps an id that begins with a digit valid as an attribute name.
juce::Identifier JUCEAudioProcessorWrapper::propertyFor (const juce::String& parameterID)
{
    // Parameter ids may hold spaces and dashes, which an XML attribute name
    // cannot.
    juce::String name;
    for (auto c : parameterID)
        name << (juce::CharacterFunctions::isLetterOrDigit (c) ? juce::String::charToString (c) : "_");
    return "param_" + name;
}

void JUCEAudioProcessorWrapper::initaliseParametersFromProcessor()
{
    auto* um = getUndoManager();
    for (auto* p : processor->getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        // Parameters without a range cannot be mirrored and stay under the processor's own
        // control.
        if (ranged == nullptr)
            continue;
        const auto range = ranged->getNormalisableRange();
        Mirror m;
        m.target = ranged;
        m.param = addParam (ranged->getParameterID(), ranged->getName (20), range);
        // The processor states its default as 0..1 while the mirror works in native units: on a
        // linear range of 0..10, a default of 0.25 becomes 2.5.
        m.param->setDefaultValue (range.convertFrom0to1 (ranged->getDefaultValue()));
        m.param->valueToStringFunction = [ranged, range] (float v) { return ranged->getText (range.convertTo0to1 (v), 32); };
        const float current = ranged->convertFrom0to1 (ranged->getValue());
        // The current value serves as the default, so a parameter the element does not hold keeps
        // what restorePluginState gave it. The CachedValue sits on the heap because the mirror
        // parameter stays attached to it while the Mirror is moved into the vector, and its
        // address must not change.
        m.value = std::make_unique<juce::CachedValue<float>> (state, propertyFor (ranged->getParameterID()), um, current);
        m.param->attachToCurrentValue (*m.value);
        m.lastPushed = m.param->getCurrentValue();
        // The element's own value, where it has one, is what the processor plays.
        ranged->setValueNotifyingHost (range.convertTo0to1 (m.lastPushed));
        mirrors.push_back (std::move (m));
    }
}

// A "state" property, binary data in base64, takes precedence over a "customState" child, even
// when its data is refused. An element with neither leaves the processor as it was constructed.
void JUCEAudioProcessorWrapper::restorePluginState (const juce::ValueTree& element)
{
    if (processor == nullptr)
        return;
    if (element.hasProperty ("state"))
    {
        juce::MemoryBlock data;
        data.fromBase64Encoding (element["state"].toString());
        // Settings deeper or larger than a session may be are not parsed.
        if (const auto refused = daw::refusalOfPluginState (data); refused.isNotEmpty())
        {
            ZORVI_LOG ("JUCEAudioProcessorWrapper: the saved settings of " << processor->getName() << " are refused (" << refused << "): it starts with its defaults");
            return;
        }
        processor->setStateInformation (data.getData(), (int) data.getSize());
        return;
    }
    const auto custom = element.getChildWithName ("customState");
    if (custom.isValid())
        if (auto xml = custom.createXml())
        {
            juce::MemoryBlock data;
            // setStateInformation takes binary data, so the XML is packed in the form that JUCE's
            // getXmlFromBinary reads back.
            juce::AudioProcessor::copyXmlToBinary (*xml, data);
            processor->setStateInformation (data.getData(), (int) data.getSize());
        }
}

// Fills a new list and hands it over whole, so the audio thread meets no half-filled one. The two
// vectors run in parallel: entry i of bpm applies from entry i of startSeconds.
void JUCEAudioProcessorWrapper::rebuildTempoMap()
{
    auto map = std::make_unique<TempoMap>();
    for (const auto& t : edit.getTempoSequence().getTempos())
    {
        map->startSeconds.push_back (t->getStartTime().inSeconds());
        map->bpm.push_back (t->getBpm());
    }
    tempoMap.set (std::move (map));
}

// With starts at 0, 10 and 20 seconds and tempos of 120, 90 and 140, second 12 gives 90, and
// second 10 exactly gives 90 as well, since a section includes its start. Times before the first
// start use the first tempo, and without a list the answer is 120.
double JUCEAudioProcessorWrapper::tempoAt (double seconds) noexcept
{
    daw::AudioThreadSlot<TempoMap>::ReadScope map (tempoMap);
    if (! map || map->bpm.empty())
        return 120.0;
    const size_t count = map->bpm.size();
    // Walks from the section found last: playback moves a little per block.
    size_t i = juce::jmin (tempoSection, count - 1);
    while (i > 0 && map->startSeconds[i] > seconds)
        --i;
    while (i + 1 < count && map->startSeconds[i + 1] <= seconds)
        ++i;
    tempoSection = i;
    return map->bpm[i];
}

void JUCEAudioProcessorWrapper::initialise (const daw::PluginInitialisationInfo& info)
{
    rebuildTempoMap();
    if (processor == nullptr)
        return;
    const int block = juce::jmax (1, info.blockSizeSamples);
    processor->setRateAndBufferSizeDetails (info.sampleRate, block);
    processor->prepareToPlay (info.sampleRate, block);
    // Room is reserved here, ahead of the audio callbacks.
    midi.ensureSize (16);
    // Set last, because applyToBuffer takes this flag as the sign that prepareToPlay has been
    // called.
    prepared.store (true);
}

void JUCEAudioProcessorWrapper::deinitialise()
{
    // Cleared before the resources are released, so that blocks starting afterwards skip the
    // processor.
    prepared.store (false);
    if (processor != nullptr)
        processor->releaseResources();
}

void JUCEAudioProcessorWrapper::applyToBuffer (const daw::PluginRenderContext& rc)
{
    const double bpm = tempoAt (rc.editTime.getStart().inSeconds());
    // Converting a NaN or infinite value to int is undefined, so the check comes before the cast.
    // The cast cuts off the fraction: a move from 127.2 to 127.8 sends nothing, while reaching 128
    // calls setTempo with 128.
    if (std::isfinite (bpm))
        if (const int whole = (int) bpm; whole != lastWholeTempo)
        {
            lastWholeTempo = whole;
            setTempo ((double) whole);
        }

    // A processor that was never prepared has no state to run on.
    if (processor == nullptr || rc.destBuffer == nullptr || ! prepared.load (std::memory_order_relaxed))
        return;

    // The mirrored parameters drive the processor: automation, undo and the
    // engine's parameter calls are heard from this block on.
    for (auto& m : mirrors)
        if (const float v = m.param->getCurrentValue(); v != m.lastPushed)
        {
            m.lastPushed = v;
            // setValue expects 0..1 and, unlike setValueNotifyingHost, sends no message to the
            // parameter's listeners from the audio thread.
            m.target->setValue (m.target->convertTo0to1 (v));
        }

    auto& dest = *rc.destBuffer;
    const int start = juce::jlimit (0, dest.getNumSamples(), rc.bufferStartSample);
    // In a buffer of 512 samples, a request for 64 from sample 500 is cut to 12; a start at or
    // past the end leaves none.
    const int count = juce::jlimit (0, dest.getNumSamples() - start, rc.bufferNumSamples);
    if (count == 0 || dest.getNumChannels() == 0)
        return;
    // Only the block's own samples and the buffer's own channels: the
    // processors index no channel the buffer lacks.
    juce::AudioBuffer<float> view (dest.getArrayOfWritePointers(), dest.getNumChannels(), start, count);
    // A processor may write events into this buffer, so it is emptied to start each block without
    // MIDI.
    midi.clear();
    processor->processBlock (view, midi);
}

// Takes in values written to "paramID" elements below the plug-in's state: "id" selects the mirror
// and "value" is normalised, so 0.25 on a linear range of 0..10 sets 2.5. An id that matches no
// mirror is ignored.
void JUCEAudioProcessorWrapper::valueTreePropertyChanged (juce::ValueTree& v, const juce::Identifier& id)
{
    // The base keeps "enabled" and the parameters' values in step.
    daw::Plugin::valueTreePropertyChanged (v, id);
    if (processor == nullptr || ! v.hasType ("paramID") || ! v.isAChildOf (state))
        return;
    const auto wanted = v["id"].toString();
    for (auto& m : mirrors)
        if (m.target->getParameterID() == wanted)
        {
            // Through the mirror, so the element keeps it and the next block plays it.
            m.param->setNormalisedParameter ((float) v["value"], juce::sendNotification);
            return;
        }
}

//==============================================================================
ZorviDistortionWrapperPlugin::ZorviDistortionWrapperPlugin (const daw::PluginCreationInfo& info)
    : JUCEAudioProcessorWrapper (info, new Zorvi_DistortionAudioProcessor())
{
}

ZorviStutterWrapperPlugin::ZorviStutterWrapperPlugin (const daw::PluginCreationInfo& info)
    : JUCEAudioProcessorWrapper (info, new Zorvi_StutterAudioProcessor())
{
}

// Called from applyToBuffer with whole beats per minute, when that number changes.
void ZorviStutterWrapperPlugin::setTempo (double bpm)
{
    if (auto* p = dynamic_cast<Zorvi_StutterAudioProcessor*> (getAudioProcessor()))
        p->setTempo (bpm);
}

ChowDistortionWrapperPlugin::ChowDistortionWrapperPlugin (const daw::PluginCreationInfo& info)
    : JUCEAudioProcessorWrapper (info, new ChowAudioProcessor())
{
}

RingModulationWrapperPlugin::RingModulationWrapperPlugin (const daw::PluginCreationInfo& info)
    : JUCEAudioProcessorWrapper (info, new RingModulationAudioProcessor())
{
}

SimpleMBCompWrapperPlugin::SimpleMBCompWrapperPlugin (const daw::PluginCreationInfo& info)
    : JUCEAudioProcessorWrapper (info, new SimpleMBCompAudioProcessor())
{
}

// The plain wrapper is registered alongside the specific ones; built from the creation info alone,
// it has no processor.
void registerProcessorWrappers (daw::PluginManager& pm)
{
    pm.createBuiltInType<ZorviDistortionWrapperPlugin>();
    pm.createBuiltInType<ZorviStutterWrapperPlugin>();
    pm.createBuiltInType<JUCEAudioProcessorWrapper>();
    pm.createBuiltInType<ChowDistortionWrapperPlugin>();
    pm.createBuiltInType<RingModulationWrapperPlugin>();
    pm.createBuiltInType<SimpleMBCompWrapperPlugin>();
}
} // namespace zorvi
