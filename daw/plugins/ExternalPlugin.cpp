#include "ExternalPlugin.h"
#include "daw/plugins/PluginStateLimits.h"

#include "daw/model/Edit.h"
#include "daw/model/EngineContext.h"
#include "daw/model/Identifiers.h"
#include "daw/plugins/PluginCache.h"
#include "daw/plugins/PluginManager.h"
#include "daw/plugins/PluginWindowState.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string_view>

// The hosted VST3 processor is asked for its latency directly (the SDK's
// interfaces, which the plug-in host compiles with).
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace daw
{

namespace ExtIDs
{
static const juce::Identifier manufacturer ("manufacturer"), format ("format"), filename ("filename"),
    uid ("uid"), deprecatedUid ("deprecatedUid"), isInstrument ("isInstrument"), category ("category"),
    version ("version"), numInputs ("numInputs"), numOutputs ("numOutputs"), state ("state"), programNum ("programNum"),
    parameterValues ("parameterValues");
}

namespace
{
// Two readings of one normalised value that differ by less are the same
// setting (a value read back from a plug-in's own form of it).
constexpr float sameValueTolerance = 1.0e-6f;

bool differ (float a, float b) noexcept { return std::abs (a - b) > sameValueTolerance; }
} // namespace

//==============================================================================
/** Mirrors one parameter of the hosted processor (normalised 0..1). */
class ExternalPlugin::ExternalParameter final : public AutomatableParameter
{
public:
    ExternalParameter (ExternalPlugin& owner, juce::AudioProcessorParameter& p, const juce::String& id)
        : AutomatableParameter (id, p.getName (1024), owner, { 0.0f, 1.0f }),
          plugin (owner),
          param (p)
    {
        setDefaultValue (p.getDefaultValue());
        setCurrentValueFromSource (p.getValue());
        dispatchPendingValueChange();
        valueToStringFunction = [this] (float v) {
            const auto text = param.getText (v, 64);
            const auto label = param.getLabel().trim();
            return label.isEmpty() ? text : text + " " + label;
        };
        stringToValueFunction = [this] (const juce::String& s) { return param.getValueForText (s); };
    }

    bool isDiscrete() const override { return param.isDiscrete(); }

    void valueChanged (float v) override
    {
        // A change made here is the user's: from now on the plug-in's own
        // state is what gets saved.
        plugin.stateUnreadable = false;
        held.store (v);
        if (param.getValue() != v)
            param.setValueNotifyingHost (v);
    }

    using AutomatableParameter::setCurrentValueFromSource;

    /** The value this host set, kept until the plug-in's own side sets
        another or a whole state replaces it; none (NaN) otherwise. */
    std::optional<float> getHeldValue() const noexcept
    {
        const float v = held.load();
        return std::isnan (v) ? std::nullopt : std::optional<float> (v);
    }
    void hold (float v) noexcept { held.store (v); }
    void releaseHold() noexcept { held.store (std::numeric_limits<float>::quiet_NaN()); }
    /** Any thread: the plug-in's own side reports this value. */
    void heardFromPlugin (float v) noexcept
    {
        setCurrentValueFromSource (v);
        float h = held.load();
        if (! std::isnan (h) && differ (h, v))
            held.compare_exchange_strong (h, std::numeric_limits<float>::quiet_NaN());
    }

    /** Message thread, while nothing processes the instance: a held value
        the instance lost is put back, and the mirror reads what it holds. */
    void putBackHeldValue()
    {
        if (const auto h = getHeldValue(); h && differ (param.getValue(), *h))
            param.setValue (*h);
        setCurrentValueFromSource (param.getValue());
    }

private:
    ExternalPlugin& plugin;
    juce::AudioProcessorParameter& param;
    std::atomic<float> held { std::numeric_limits<float>::quiet_NaN() };
};

//==============================================================================
static juce::PluginDescription descriptionFromState (const juce::ValueTree& v)
{
    juce::PluginDescription d;
    d.name = v[IDs::name].toString();
    d.descriptiveName = d.name;
    d.manufacturerName = v[ExtIDs::manufacturer].toString();
    d.pluginFormatName = v[ExtIDs::format].toString();
    d.fileOrIdentifier = v[ExtIDs::filename].toString();
    d.uniqueId = (int) v[ExtIDs::uid].toString().getHexValue32();
    d.deprecatedUid = (int) v[ExtIDs::deprecatedUid].toString().getHexValue32();
    d.isInstrument = v[ExtIDs::isInstrument];
    d.category = v[ExtIDs::category].toString();
    d.version = v[ExtIDs::version].toString();
    d.numInputChannels = v[ExtIDs::numInputs];
    d.numOutputChannels = v[ExtIDs::numOutputs];
    return d;
}

juce::ValueTree ExternalPlugin::create (const juce::PluginDescription& d)
{
    return juce::ValueTree (IDs::PLUGIN, { { IDs::type, xmlTypeName },
                                           { IDs::name, d.name },
                                           { ExtIDs::manufacturer, d.manufacturerName },
                                           { ExtIDs::format, d.pluginFormatName },
                                           { ExtIDs::filename, d.fileOrIdentifier },
                                           { ExtIDs::uid, juce::String::toHexString (d.uniqueId) },
                                           { ExtIDs::deprecatedUid, juce::String::toHexString (d.deprecatedUid) },
                                           { ExtIDs::isInstrument, d.isInstrument },
                                           { ExtIDs::category, d.category },
                                           { ExtIDs::version, d.version },
                                           { ExtIDs::numInputs, d.numInputChannels },
                                           { ExtIDs::numOutputs, d.numOutputChannels } });
}

ExternalPlugin::ExternalPlugin (const PluginCreationInfo& info) : Plugin (info)
{
    desc = descriptionFromState (state);
}

ExternalPlugin::~ExternalPlugin()
{
    notifyListenersOfDeletion();
    stopTimer();
    // The editor refers to the instance: it goes first.
    getWindowState().hideWindowForShutdown();
    if (instance != nullptr)
    {
        instance->removeListener (this);
        if (prepared)
            instance->releaseResources();
    }
    deleteAutomatableParameters();
    instance.reset();
}

juce::String ExternalPlugin::getName() const
{
    return desc.name.isNotEmpty() ? desc.name : juce::String ("Unknown plug-in");
}

juce::String ExternalPlugin::getShortName (int suggestedLength)
{
    return getName().substring (0, juce::jmax (1, suggestedLength));
}

//==============================================================================
void ExternalPlugin::initialiseFully()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (loadAttempted)
        return;
    loadAttempted = true;

    if (! engine.hasPluginManager())
    {
        loadError = "No plug-in manager";
        return;
    }
    auto& pm = engine.getPluginManager();

    // The scanned list knows where the plug-in is now; the element remembers
    // where it was.
    auto toLoad = desc;
    for (const auto& known : pm.knownPluginList.getTypes())
        if (known.pluginFormatName == desc.pluginFormatName
            && (known.fileOrIdentifier == desc.fileOrIdentifier
                || (known.name == desc.name && known.uniqueId == desc.uniqueId && desc.uniqueId != 0)))
        {
            toLoad = known;
            break;
        }

    if (toLoad.fileOrIdentifier.isEmpty())
    {
        loadError = "The plug-in \"" + getName() + "\" has no file or identifier";
        return;
    }

    juce::String error;
    instance = pm.createPluginInstance (toLoad, sampleRate, blockSizeSamples, error);
    if (instance == nullptr)
    {
        loadError = "Could not load the plug-in \"" + getName() + "\": " + error;
        return;
    }
    keepPluginCachesAheadOfModuleUnload();

    desc = instance->getPluginDescription();
    if (desc.name.isEmpty())
        desc = toLoad;

    // The parameters first: restoring the state puts back what the session
    // says this host set on them.
    createParameters();
    restorePluginStateFromValueTree (state);
    instance->addListener (this);
    startTimerHz (15);
}

void ExternalPlugin::createParameters()
{
    const auto& params = instance->getParameters();
    for (int i = 0; i < params.size(); ++i)
    {
        auto* p = params.getUnchecked (i);
        juce::String id = juce::String (i);
        if (auto* withID = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            id = withID->getParameterID();
        else if (auto* pid = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
            id = pid->paramID;
        addAutomatableParameter (new ExternalParameter (*this, *p, id));
    }
}

void ExternalPlugin::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue)
{
    // What an instance made anew from its state reports is the state it was
    // made from, not a setting: the held values go back right after.
    if (instanceBeingRemade.load())
        return;
    // May come from the audio thread or the plug-in's own threads: only
    // atomics are touched here; listeners hear of it on the message thread.
    if (auto* p = dynamic_cast<ExternalParameter*> (getAutomatableParameter (index)))
        p->heardFromPlugin (newValue);
}

void ExternalPlugin::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int)
{
    // A gesture is a person's: a knob let go, a button clicked in the
    // plug-in's window (automation and the engine's own settings make none).
    changedOnItsOwnSide.store (true);
}

void ExternalPlugin::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details)
{
    if (details.nonParameterStateChanged)
        changedOnItsOwnSide.store (true);
}

void ExternalPlugin::timerCallback()
{
    for (auto* p : automatableParams)
        p->dispatchPendingValueChange();
    // The session has a change to save, though nothing of it is in the Edit
    // until the save takes the plug-in's state.
    if (changedOnItsOwnSide.exchange (false) && state.isAChildOf (edit.state))
        edit.markAsChanged();
}

//==============================================================================
namespace
{
// "parameterValues": one line per value this host set, the normalised value,
// a blank, then the parameter's id (the rest of the line).
juce::String heldValuesText (const juce::Array<std::pair<juce::String, float>>& held)
{
    juce::String text;
    for (auto& [id, value] : held)
    {
        // The shortest text that reads back as the same float.
        char number[32];
        const auto end = std::to_chars (number, number + sizeof (number), value).ptr;
        text << juce::String (number, (size_t) (end - number)) << " " << id << "\n";
    }
    return text;
}

// A held value's text, read whole: "..5", "-", "e" or "1e" are no number
// (read from their start they would give 0 or 1, and set the parameter to
// it). A plus sign in front is taken, as a person may write one.
std::optional<float> wholeNumber (const juce::String& text)
{
    std::string_view s (text.toRawUTF8(), text.getNumBytesAsUTF8());
    if (s.size() > 1 && s.front() == '+' && s[1] != '-' && s[1] != '+')
        s.remove_prefix (1);
    double value = 0.0;
    const auto [end, error] = std::from_chars (s.data(), s.data() + s.size(), value);
    if (s.empty() || error != std::errc() || end != s.data() + s.size() || ! std::isfinite (value))
        return std::nullopt;
    return (float) value;
}
} // namespace

void ExternalPlugin::releaseHeldValues()
{
    for (auto* p : automatableParams)
        if (auto* ep = dynamic_cast<ExternalParameter*> (p))
            ep->releaseHold();
}

void ExternalPlugin::takeHeldValuesFrom (const juce::ValueTree& v)
{
    releaseHeldValues();
    const auto text = v[ExtIDs::parameterValues].toString();
    if (text.isEmpty())
        return;
    std::map<juce::String, ExternalParameter*> byID;
    for (auto* p : automatableParams)
        if (auto* ep = dynamic_cast<ExternalParameter*> (p))
            byID.emplace (ep->paramID, ep);
    // Read from a session file: what is not a value of one of this plug-in's
    // parameters is passed over.
    for (const auto& line : juce::StringArray::fromLines (text))
    {
        const int blank = line.indexOfChar (' ');
        if (blank <= 0)
            continue;
        const auto number = line.substring (0, blank);
        const auto it = byID.find (line.substring (blank + 1));
        if (it == byID.end())
            continue;
        if (const auto value = wholeNumber (number); value && std::isfinite (*value))
            it->second->hold (juce::jlimit (0.0f, 1.0f, *value));
    }
}

void ExternalPlugin::putBackHeldValues()
{
    for (auto* p : automatableParams)
        if (auto* ep = dynamic_cast<ExternalParameter*> (p))
            ep->putBackHeldValue();
}

void ExternalPlugin::restorePluginStateFromValueTree (const juce::ValueTree& v)
{
    if (instance == nullptr)
        return;

    // The instance reports the values of the state as it takes it; what
    // this host set on top of that comes from the element, after it.
    instanceBeingRemade.store (true);
    const auto text = v[ExtIDs::state].toString();
    if (text.isNotEmpty())
    {
        juce::MemoryBlock block;
        if (! block.fromBase64Encoding (text) || block.isEmpty())
        {
            stateUnreadable = true;
            loadError = "The saved settings of \"" + getName() + "\" are corrupt: it starts with its defaults, "
                                                                 "and the saved settings are kept unchanged in the session";
        }
        else if (const auto refused = refusalOfPluginState (block); refused.isNotEmpty())
        {
            // Deeper or larger than the session itself may be: not handed to
            // parsers that are not ours.
            stateUnreadable = true;
            loadError = "The saved settings of \"" + getName() + "\" are refused (" + refused
                        + "): it starts with its defaults, and the saved settings are kept unchanged in the session";
        }
        else
        {
            instance->setStateInformation (block.getData(), (int) block.getSize());
            stateUnreadable = false;
        }
    }

    if (v.hasProperty (ExtIDs::programNum) && ! stateUnreadable)
    {
        const int prog = v[ExtIDs::programNum];
        if (juce::isPositiveAndBelow (prog, instance->getNumPrograms()) && prog != instance->getCurrentProgram())
            instance->setCurrentProgram (prog);
    }
    instanceBeingRemade.store (false);

    // Settings that could not be read leave the plug-in at its defaults, and
    // nothing of what the session holds is put on them.
    if (stateUnreadable)
        releaseHeldValues();
    else
        takeHeldValuesFrom (v);
    putBackHeldValues();
}

void ExternalPlugin::flushPluginStateToValueTree()
{
    // Without an instance, or when its saved settings could not be read, the
    // element keeps what it had: nothing of the user's is overwritten.
    if (instance == nullptr || stateUnreadable)
        return;

    juce::MemoryBlock block;
    instance->getStateInformation (block);
    state.setProperty (ExtIDs::state, block.toBase64Encoding(), nullptr);
    state.setProperty (ExtIDs::programNum, instance->getCurrentProgram(), nullptr);

    // An instance's state may lag the values it was set to (an LV2 plug-in
    // takes a value into its state only when it next runs): what this host
    // set is kept beside it, and a copy made from the element puts it back.
    juce::Array<std::pair<juce::String, float>> held;
    for (auto* p : automatableParams)
        if (auto* ep = dynamic_cast<ExternalParameter*> (p))
            if (const auto h = ep->getHeldValue(); h && ! ep->paramID.containsAnyOf ("\r\n"))
                held.add ({ ep->paramID, *h });
    if (held.isEmpty())
        state.removeProperty (ExtIDs::parameterValues, nullptr);
    else
        state.setProperty (ExtIDs::parameterValues, heldValuesText (held), nullptr);
}

//==============================================================================
void ExternalPlugin::initialise (const PluginInitialisationInfo& info)
{
    if (instance == nullptr)
        return;
    // Some formats make the instance anew from its state here (an LV2
    // instance takes its rate only as it is made), and that state may not
    // hold what was set since the instance last ran: the values this host
    // set go back before it processes anything.
    instanceBeingRemade.store (true);
    if (prepared)
        instance->releaseResources();

    instance->enableAllBuses();
    instance->setRateAndBufferSizeDetails (info.sampleRate, info.blockSizeSamples);
    instance->prepareToPlay (info.sampleRate, info.blockSizeSamples);
    instanceBeingRemade.store (false);
    putBackHeldValues();

    preparedChannels = juce::jmax (2, instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());
    scratch.setSize (preparedChannels, juce::jmax (1, info.blockSizeSamples));
    emptyMidi.ensureSize (2048);
    sentWithBlockMidi.ensureSize ((size_t) sentWithBlockMidiBytes);
    prepared = true;
    readLatencyNow();
}

void ExternalPlugin::readLatencyNow()
{
    // The graph being built reads the latency right after this; a render's
    // plug-ins are new instances that have never run.
    if (desc.pluginFormatName == "LV2")
    {
        // An LV2 plug-in tells its latency on an output port, which holds it
        // only after the plug-in has run (some take a run more to report a
        // changed setting): blocks of silence, before any audio, until it
        // says the same twice. What the plug-in keeps of them is silence.
        int last = -1;
        for (int run = 0; run < 4; ++run)
        {
            scratch.clear();
            emptyMidi.clear();
            instance->processBlock (scratch, emptyMidi);
            const int now = instance->getLatencySamples();
            if (now == last)
                break;
            last = now;
        }
        emptyMidi.clear();
        scratch.clear();
    }
    else if (desc.pluginFormatName == "VST3")
    {
        // A VST3 plug-in may set its latency as it is made active, after the
        // host asked for it; its word of the change reaches the host later,
        // on the message thread. Asked directly, it answers now.
        struct AskProcessor final : juce::ExtensionsVisitor
        {
            void visitVST3Client (const VST3Client& client) override
            {
                auto* component = client.getIComponentPtr();
                Steinberg::Vst::IAudioProcessor* processor = nullptr;
                if (component != nullptr
                    && component->queryInterface (Steinberg::Vst::IAudioProcessor_iid, reinterpret_cast<void**> (&processor)) == Steinberg::kResultOk
                    && processor != nullptr)
                {
                    latency = (int) std::min<Steinberg::uint32> (processor->getLatencySamples(), (Steinberg::uint32) std::numeric_limits<int>::max());
                    processor->release();
                }
            }
            std::optional<int> latency;
        } ask;
        instance->getExtensions (ask);
        if (ask.latency && *ask.latency != instance->getLatencySamples())
            instance->setLatencySamples (*ask.latency);
    }
}

void ExternalPlugin::deinitialise()
{
    if (instance != nullptr && prepared)
        instance->releaseResources();
    prepared = false;
}

void ExternalPlugin::reset()
{
    if (instance != nullptr)
        instance->reset();
}

void ExternalPlugin::applyToBuffer (const PluginRenderContext& rc)
{
    if (instance == nullptr || ! prepared || rc.destBuffer == nullptr || rc.bufferNumSamples <= 0)
        return;

    auto& dest = *rc.destBuffer;
    const int destChans = dest.getNumChannels();
    const int numIns = instance->getTotalNumInputChannels();
    const int numOuts = instance->getTotalNumOutputChannels();
    const int capacity = juce::jmax (1, blockSizeSamples);
    auto& midi = rc.bufferForMidiMessages != nullptr ? *rc.bufferForMidiMessages : emptyMidi;

    for (int offset = 0; offset < rc.bufferNumSamples; offset += capacity)
    {
        const int n = juce::jmin (capacity, rc.bufferNumSamples - offset);
        const int start = rc.bufferStartSample + offset;

        // Same memory, shorter length: no allocation on the audio thread.
        scratch.setSize (preparedChannels, n, false, false, true);
        for (int ch = 0; ch < preparedChannels; ++ch)
        {
            if (ch < numIns && destChans > 0)
                scratch.copyFrom (ch, 0, dest, juce::jmin (ch, destChans - 1), start, n);
            else
                scratch.clear (ch, 0, n);
        }

        if (offset == 0)
            instance->processBlock (scratch, withSentMidi (midi));
        else
        {
            // Later parts of an over-long block get no events: they were all
            // timed within the block the graph announced.
            emptyMidi.clear();
            instance->processBlock (scratch, emptyMidi);
        }

        for (int ch = 0; ch < destChans; ++ch)
        {
            if (numOuts <= 0)
                break;
            dest.copyFrom (ch, start, scratch, juce::jmin (ch, numOuts - 1), 0, n);
        }
    }

    if (&midi == &emptyMidi)
        emptyMidi.clear();
}

juce::MidiBuffer& ExternalPlugin::withSentMidi (juce::MidiBuffer& blockMidi) noexcept
{
    const int waiting = sentMidi.getNumReady();
    if (waiting == 0)
        return blockMidi;
    // An event takes its time stamp, its size and its bytes. When the
    // block's own events leave no room beside them, the sent ones wait for
    // a later block rather than the memory growing here.
    constexpr int bytesPerSentEvent = (int) (sizeof (juce::int32) + sizeof (juce::uint16) + 3);
    if (blockMidi.data.size() + waiting * bytesPerSentEvent > sentWithBlockMidiBytes)
        return blockMidi;
    sentWithBlockMidi.clear();
    TimedMidiFifo::Item item;
    while (sentMidi.pop (item))
        sentWithBlockMidi.addEvent (item.bytes.data(), item.size, 0);
    sentWithBlockMidi.addEvents (blockMidi, 0, -1, 0);
    return sentWithBlockMidi;
}

bool ExternalPlugin::sendMidiToInstance (const std::vector<juce::MidiMessage>& messages)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (instance == nullptr)
        return false;
    if (prepared)
    {
        for (const auto& m : messages)
            if (! sentMidi.push (m, 0.0))
                return false;
        return true;
    }
    // Not in a playing graph: nothing else is processing the instance.
    if (instance->getSampleRate() <= 0.0 || instance->getBlockSize() <= 0)
    {
        instanceBeingRemade.store (true);
        instance->setRateAndBufferSizeDetails (44100.0, 512);
        instance->prepareToPlay (44100.0, 512);
        instanceBeingRemade.store (false);
        putBackHeldValues();
    }
    juce::MidiBuffer buffer;
    for (const auto& m : messages)
    {
        if (m.getRawDataSize() < 1 || m.getRawDataSize() > 3)
            break;
        buffer.addEvent (m, 0);
    }
    juce::AudioBuffer<float> block (juce::jmax (2, instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels()), 512);
    block.clear();
    instance->processBlock (block, buffer);
    return buffer.getNumEvents() == (int) messages.size();
}

double ExternalPlugin::getLatencySeconds()
{
    if (instance == nullptr || sampleRate <= 0)
        return 0.0;
    return instance->getLatencySamples() / sampleRate;
}

double ExternalPlugin::getTailLength() const
{
    return instance != nullptr ? instance->getTailLengthSeconds() : 0.0;
}

bool ExternalPlugin::takesMidiInput()
{
    return instance != nullptr ? instance->acceptsMidi() : desc.isInstrument;
}

int ExternalPlugin::getNumOutputChannelsGivenInputs (int numInputs)
{
    return instance != nullptr ? instance->getTotalNumOutputChannels() : numInputs;
}

//==============================================================================
int ExternalPlugin::getNumPrograms() const { return instance != nullptr ? instance->getNumPrograms() : 0; }
int ExternalPlugin::getCurrentProgram() const { return instance != nullptr ? instance->getCurrentProgram() : 0; }

namespace
{
/** A program chosen inside a held undo step. The plug-in is found again by
    its id each time: undo and redo of the same step may have made it anew. */
class ProgramChoice final : public juce::UndoableAction
{
public:
    ProgramChoice (Edit& e, EditItemID plugin, juce::MemoryBlock stateBefore, int programBefore, int programAfter)
        : edit (e),
          id (plugin),
          before (std::move (stateBefore)),
          oldProgram (programBefore),
          newProgram (programAfter)
    {
    }

    bool perform() override
    {
        // The first perform is the choice itself, already made.
        if (std::exchange (made, true))
            if (auto* p = plugin())
                p->setCurrentProgram (newProgram, true);
        return true;
    }

    bool undo() override
    {
        if (auto* p = plugin())
            p->restoreInstanceState (before, oldProgram);
        // A plug-in gone with the step's other changes has nothing to restore.
        return true;
    }

    int getSizeInUnits() override { return 10 + (int) (before.getSize() / 1024); }

private:
    ExternalPlugin* plugin() const { return dynamic_cast<ExternalPlugin*> (getPluginCache (edit).getPluginFor (id).get()); }

    Edit& edit;
    EditItemID id;
    juce::MemoryBlock before;
    int oldProgram, newProgram;
    bool made = false;
};
} // namespace

void ExternalPlugin::setCurrentProgram (int index, bool sendChange)
{
    if (instance == nullptr || ! juce::isPositiveAndBelow (index, instance->getNumPrograms()))
        return;
    auto* um = edit.isHoldingUndoStep() ? edit.getUndoManagerIfEditing() : nullptr;
    if (um != nullptr && um->isPerformingUndoRedo())
        um = nullptr;
    juce::MemoryBlock before;
    const int programBefore = instance->getCurrentProgram();
    if (um != nullptr)
        instance->getStateInformation (before);
    instance->setCurrentProgram (index);
    stateUnreadable = false;
    // The program says what every value is now.
    releaseHeldValues();
    state.setProperty (ExtIDs::programNum, index, nullptr);
    if (um != nullptr)
        um->perform (new ProgramChoice (edit, itemID, std::move (before), programBefore, index));
    if (sendChange)
        changed();
}

void ExternalPlugin::restoreInstanceState (const juce::MemoryBlock& block, int program)
{
    if (instance == nullptr)
        return;
    // The saved state holds the program with every change made after it.
    if (! block.isEmpty())
        instance->setStateInformation (block.getData(), (int) block.getSize());
    else if (juce::isPositiveAndBelow (program, instance->getNumPrograms()))
        instance->setCurrentProgram (program);
    stateUnreadable = false;
    releaseHeldValues();
    state.setProperty (ExtIDs::programNum, instance->getCurrentProgram(), nullptr);
    putBackHeldValues();
    changed();
}

juce::String ExternalPlugin::getProgramName (int index) const
{
    return instance != nullptr ? instance->getProgramName (index) : juce::String();
}

std::unique_ptr<juce::Component> ExternalPlugin::createEditor()
{
    // A processor has one editor at a time: while one is open its window
    // owns it, and handing it out again would give it two owners.
    if (instance == nullptr || instance->getActiveEditor() != nullptr)
        return {};
    if (instance->hasEditor())
        if (auto* ed = instance->createEditorIfNeeded())
            return std::unique_ptr<juce::Component> (ed);
    return std::make_unique<juce::GenericAudioProcessorEditor> (*instance);
}

} // namespace daw
