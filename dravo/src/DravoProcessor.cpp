#include "DravoProcessor.h"

#include "PluginEditor.h"
#include "ParameterIDs.h"
#include "ParameterLayout.h"
#include "StateLimits.h"
#include "dsp/WavetableData.h"
#include "dsp/WavetableLoader.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace
{
constexpr int mergedMidiBytes = 64 * 1024;
}

juce::AudioProcessorValueTreeState::ParameterLayout DravoProcessor::createParameterLayout()
{
    return createDravoParameterLayout();
}

DravoProcessor::DravoProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "DRAVO_PARAMS", createParameterLayout()),
      drumEngine (apvts, sampleManager),
      sf2Engine (apvts),
      synthEngine (apvts),
      activeEngine (&synthEngine),
      presetManager (*this, apvts)
{
    masterVolume = apvts.getRawParameterValue (ParameterIDs::masterVolume);
    engineValue = apvts.getRawParameterValue (ParameterIDs::engineSelect);
    presetValue = apvts.getRawParameterValue (ParameterIDs::presetIndex);
    for (auto& n : noteStates)
        n.store (0, std::memory_order_relaxed);
    mergedMidi.ensureSize (mergedMidiBytes);
    // Program changes applied on the audio thread are announced from here.
    startTimerHz (30);
}

DravoProcessor::~DravoProcessor()
{
    stopTimer();
}

void DravoProcessor::timerCallback()
{
    announcePendingProgram();

    // Whatever applied a program (the editor's browser, automation of
    // "preset_index", a restored state), the host's program list follows.
    const int applied = programOf (programState.load());
    if (applied != programShownToHost)
    {
        programShownToHost = applied;
        updateHostDisplay (ChangeDetails().withProgramChanged (true));
    }
}

void DravoProcessor::announcePendingProgram()
{
    const int index = programToAnnounce.exchange (-1);
    if (index >= 0)
        presetManager.announcePreset (index);
}

void DravoProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    sampleManager.prepare (sampleRate);
    drumEngine.prepare (sampleRate, samplesPerBlock);
    sf2Engine.prepare (sampleRate, samplesPerBlock);
    synthEngine.prepare (sampleRate, samplesPerBlock);
    mergedMidi.ensureSize (mergedMidiBytes);
}

SoundEngine* DravoProcessor::engineFor (int type) noexcept
{
    switch (type)
    {
        case 0:
            return &drumEngine;
        case 1:
            return &sf2Engine;
        case 2:
            return &synthEngine;
        default:
            return nullptr;
    }
}

void DravoProcessor::performSwitch (int type)
{
    if (auto* current = activeEngine.load())
        current->allNotesOff();
    if (auto* next = engineFor (type))
        activeEngine.store (next);
}

void DravoProcessor::switchEngine (int type)
{
    if (isAudioThread())
    {
        performSwitch (type);
        return;
    }
    // The engine may be rendering right now: leave the switch (and its note
    // cut) to the audio thread. An invalid type still asks for the note cut.
    pendingEngine.store (juce::jlimit (0, 3, type < 0 ? 3 : type));
}

int DravoProcessor::getActiveEngineType() const noexcept
{
    // A switch requested from this thread counts as done for the caller, so
    // the editor shows the engine it just chose.
    const int pending = pendingEngine.load();
    if (pending >= 0 && pending <= 2)
        return pending;
    if (auto* e = activeEngine.load())
        return static_cast<int> (e->getType());
    return 2;
}

void DravoProcessor::addGuiMidiMessage (const juce::MidiMessage& message)
{
    const int size = message.getRawDataSize();
    if (size < 1 || size > 3)
        return;

    const juce::SpinLock::ScopedLockType producers (guiProducerLock);
    const auto scope = guiFifo.write (1);
    if (scope.blockSize1 + scope.blockSize2 < 1)
        return; // the audio thread has not kept up; drop rather than wait

    auto& slot = guiMessages[static_cast<size_t> (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)];
    std::memcpy (slot.bytes, message.getRawData(), static_cast<size_t> (size));
    slot.size = static_cast<uint8_t> (size);
}

void DravoProcessor::takeGuiMidi (juce::MidiBuffer& into)
{
    const int ready = guiFifo.getNumReady();
    if (ready == 0)
        return;
    const auto scope = guiFifo.read (ready);
    auto add = [&into, this] (int start, int count) {
        for (int i = 0; i < count; ++i)
        {
            const auto& m = guiMessages[static_cast<size_t> (start + i)];
            into.addEvent (m.bytes, m.size, 0);
        }
    };
    add (scope.startIndex1, scope.blockSize1);
    add (scope.startIndex2, scope.blockSize2);
}

void DravoProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    audioThread.store (std::this_thread::get_id());

    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    buffer.clear();

    mergedMidi.clear();
    mergedMidi.addEvents (midi, 0, -1, 0);
    takeGuiMidi (mergedMidi);

    for (const auto metadata : mergedMidi)
    {
        const auto m = metadata.getMessage();
        if (m.isNoteOn (true))
            noteStates[static_cast<size_t> (m.getNoteNumber())].store (static_cast<uint8_t> (m.getVelocity()),
                                                                       std::memory_order_relaxed);
        else if (m.isNoteOff (false))
            noteStates[static_cast<size_t> (m.getNoteNumber())].store (0, std::memory_order_relaxed);
    }

    const int pending = pendingEngine.exchange (-1);
    if (pending >= 0)
        performSwitch (pending);

    // A switch handed over from another thread comes with its own "engine_select"
    // write, which may land a moment later: follow the parameter from the next
    // block on, rather than flipping back for one block.
    const int engineType = static_cast<int> (engineValue->load());
    if (auto* active = activeEngine.load();
        pending < 0 && (active == nullptr || static_cast<int> (active->getType()) != engineType))
        switchEngine (engineType);

    // A changed "preset_index" applies its preset here, at the block's start,
    // without notifying: the host and the editor hear of it from the message
    // thread. A preset the editor has already loaded is not applied again.
    // While a restore replaces the parameters nothing is applied: the values
    // it puts in place are the user's, and it decides the program itself.
    if (const auto state = programState.load(); (generationOf (state) & 1u) == 0)
    {
        const int program = static_cast<int> (presetValue->load());
        if (program != programOf (state) && programState.load() == state)
        {
            if (editorAppliedProgram.exchange (-1) != program && presetManager.applyPresetSilently (program))
                programToAnnounce.store (program);
            auto expected = state;
            programState.compare_exchange_strong (expected, packProgram (generationOf (state), program));
        }
    }

    if (numChannels == 0)
        return;

    if (auto* active = activeEngine.load())
        active->renderNextBlock (buffer, mergedMidi, 0, numSamples);

    buffer.applyGain (masterVolume->load());

    const float* left = buffer.getReadPointer (0);
    const float* right = numChannels > 1 ? buffer.getReadPointer (1) : left;
    peakL.store (buffer.getMagnitude (0, 0, numSamples), std::memory_order_relaxed);
    peakR.store (numChannels > 1 ? buffer.getMagnitude (1, 0, numSamples) : peakL.load (std::memory_order_relaxed),
                 std::memory_order_relaxed);

    int w = spectrumWrite.load (std::memory_order_relaxed);
    for (int i = 0; i < numSamples; ++i)
    {
        spectrum[static_cast<size_t> (w)] = (left[i] + right[i]) * 0.5f;
        w = (w + 1) % spectrumSize;
    }
    spectrumWrite.store (w, std::memory_order_release);
}

int DravoProcessor::getNoteState (int note) const noexcept
{
    if (note < 0 || note > 127)
        return 0;
    return noteStates[static_cast<size_t> (note)].load (std::memory_order_relaxed);
}

int DravoProcessor::getSpectrumNumAvailable() const noexcept
{
    const int w = spectrumWrite.load (std::memory_order_acquire);
    const int r = spectrumRead.load (std::memory_order_relaxed);
    return (w - r + spectrumSize) % spectrumSize;
}

int DravoProcessor::readSpectrumSamples (float* destination, int maxSamples) noexcept
{
    const int count = juce::jmin (maxSamples, getSpectrumNumAvailable());
    if (count <= 0)
        return 0;
    int r = spectrumRead.load (std::memory_order_relaxed);
    for (int i = 0; i < count; ++i)
    {
        destination[i] = spectrum[static_cast<size_t> (r)];
        r = (r + 1) % spectrumSize;
    }
    spectrumRead.store (r, std::memory_order_release);
    return count;
}

int DravoProcessor::readSpectrumSamples (float* destination, int maxSamples, int& readPosition) const noexcept
{
    const int w = spectrumWrite.load (std::memory_order_acquire);
    int r = ((readPosition % spectrumSize) + spectrumSize) % spectrumSize;
    const int count = juce::jmin (maxSamples, (w - r + spectrumSize) % spectrumSize);
    for (int i = 0; i < count; ++i)
    {
        destination[i] = spectrum[static_cast<size_t> (r)];
        r = (r + 1) % spectrumSize;
    }
    readPosition = r;
    return juce::jmax (0, count);
}

int DravoProcessor::getNumPrograms()
{
    return static_cast<int> (presetManager.getNumPresets());
}

void DravoProcessor::setCurrentProgram (int index)
{
    if (auto* parameter = apvts.getParameter (ParameterIDs::presetIndex))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (static_cast<float> (index)));
}

const juce::String DravoProcessor::getProgramName (int index)
{
    return presetManager.getPresetName (index);
}

void DravoProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = apvts.copyState();
    // A program change applied on the audio thread has not passed through the
    // tree's listeners yet: the values the engines play are the ones to keep.
    for (auto child : state)
    {
        if (! child.hasType ("PARAM"))
            continue;
        if (auto* raw = apvts.getRawParameterValue (child.getProperty ("id").toString()))
            child.setProperty ("value", raw->load(), nullptr);
    }
    const auto tables = saveCustomWavetables();
    if (tables.isNotEmpty())
        state.setProperty ("customWavetables", tables, nullptr);
    else
        state.removeProperty ("customWavetables", nullptr);
    state.setProperty ("presetCatalog", presetManager.getPresetCatalogAsJSON(), nullptr);
    state.setProperty ("currentPresetId", presetManager.getCurrentPresetId(), nullptr);
    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void DravoProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const std::lock_guard<std::mutex> oneAtATime (restoreLock);
    // A state from outside is weighed before it is parsed: one that is too
    // large or nests too deep is refused whole, and the plug-in keeps what
    // it has.
    lastStateApplied = false;
    lastStateRefusal.clear();
    if (auto refused = StateLimits::refusalOf (data, sizeInBytes); refused.isNotEmpty())
    {
        refuseState (refused);
        return;
    }
    auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (apvts.state.getType()))
    {
        refuseState ("it holds no state of this plug-in");
        return;
    }

    // The tables are read and checked before anything is made for them;
    // tables that are damaged or beyond what the table parameters reach are
    // not restored, and the rest of the state is.
    auto tables = readCustomWavetables (xml->getStringAttribute ("customWavetables"));
    if (! tables)
        refuseState ("its custom wavetables are damaged or larger than the table parameters can reach, so they are not restored");
    lastStateApplied = true;

    auto tree = juce::ValueTree::fromXml (*xml);
    if (tables)
        restoreCustomWavetables (tree, std::move (*tables));

    programState.fetch_add (std::uint64_t (1) << 32); // odd: blocks apply no program meanwhile
    apvts.replaceState (tree);
    adoptRestoredProgram (xml->getStringAttribute ("currentPresetId"));
}

void DravoProcessor::adoptRestoredProgram (const juce::String& savedId)
{
    // The restored values are what the user had: the preset the state names
    // is not applied over them. It is the program from now on, for the host
    // and the editor alike, whether or not a block ever runs (a session
    // opened without a sound device, an undo there). Only a program change
    // the state was saved with before a block took it up is still to come,
    // and the next block applies it: "preset_index" names another preset of
    // the catalogue than the one applied last, or names one where none had
    // been applied yet (no saved id) and is not the first.
    const int restored = static_cast<int> (presetValue->load());
    const auto& catalogue = presetManager.getPresetCatalog();
    const bool inCatalogue = restored >= 0 && static_cast<size_t> (restored) < catalogue.size();
    int savedIndex = -1;
    if (inCatalogue && catalogue[static_cast<size_t> (restored)].id == savedId)
        savedIndex = restored;
    else if (savedId.isNotEmpty())
        for (size_t i = 0; i < catalogue.size() && savedIndex < 0; ++i)
            if (catalogue[i].id == savedId)
                savedIndex = static_cast<int> (i);
    const bool pending = inCatalogue && (savedId.isEmpty() ? restored != 0 : savedIndex >= 0 && savedIndex != restored);

    // The preset the user was on, where the catalogue knows it.
    if (savedIndex >= 0)
        presetManager.adoptCurrentPreset (savedIndex);

    editorAppliedProgram.store (-1);
    auto state = programState.load();
    while (! programState.compare_exchange_weak (state, packProgram (generationOf (state) + 1, pending ? -1 : restored)))
    {
    }

    // The restored engine plays from the next block on, and the editor shows
    // it from now on.
    if (const int engine = static_cast<int> (engineValue->load()); engine != getActiveEngineType())
        switchEngine (engine);
}

juce::AudioProcessorEditor* DravoProcessor::createEditor()
{
    return new DravoEditor (*this);
}

namespace
{
constexpr int wavetableStateVersion = 1;
const char* const tableParameterIds[] = { "synth_osc1_wt_table", "synth_osc2_wt_table" };
// What the table parameters reach, and the largest table the loader makes.
constexpr int maxTableParameterValue = WavetableData::maxReachableIndex;
constexpr int maxSavedFrameSize = 8192;
constexpr int maxSavedFrames = 256;
} // namespace

// The custom tables the two oscillators point at, with their first mip level
// (the others are rebuilt from it), so a session plays the same table after a
// restart. Layout: version, count, then per table its index, name, frame size,
// frame count and samples.
juce::String DravoProcessor::saveCustomWavetables() const
{
    auto& store = WavetableData::getInstance();
    std::vector<int> indices;
    for (const char* id : tableParameterIds)
        if (auto* raw = apvts.getRawParameterValue (id))
        {
            const int index = static_cast<int> (raw->load());
            if (WavetableData::isCustomTable (index) && store.getCustomTable (index) != nullptr
                && std::find (indices.begin(), indices.end(), index) == indices.end())
                indices.push_back (index);
        }
    if (indices.empty())
        return {};

    juce::MemoryOutputStream out;
    out.writeInt (wavetableStateVersion);
    out.writeInt (static_cast<int> (indices.size()));
    for (const int index : indices)
    {
        const auto* table = store.getCustomTable (index);
        out.writeInt (index);
        out.writeString (table->name);
        out.writeInt (table->frameSize);
        out.writeInt (table->numFrames);
        out.write (table->getFrame (0, 0), sizeof (float) * static_cast<size_t> (table->frameSize) * static_cast<size_t> (table->numFrames));
    }
    return out.getMemoryBlock().toBase64Encoding();
}

void DravoProcessor::refuseState (const juce::String& why)
{
    lastStateRefusal = why;
    juce::Logger::writeToLog ("DravoProcessor: the saved state is not restored: " + why);
}

// The saved tables, each checked against what the table parameters can
// reach and against the bytes that are really there before anything is
// allocated for it; none when the data is damaged or beyond those bounds.
// No data gives no tables.
std::optional<std::vector<DravoProcessor::SavedTable>> DravoProcessor::readCustomWavetables (const juce::String& saved)
{
    std::vector<SavedTable> tables;
    if (saved.isEmpty())
        return tables;
    juce::MemoryBlock block;
    if (! block.fromBase64Encoding (saved))
        return std::nullopt;

    juce::MemoryInputStream in (block, false);
    if (in.getNumBytesRemaining() < 8 || in.readInt() != wavetableStateVersion)
        return std::nullopt;
    const int count = in.readInt();
    if (count < 0 || count > static_cast<int> (std::size (tableParameterIds)))
        return std::nullopt;
    for (int t = 0; t < count; ++t)
    {
        SavedTable saved;
        if (in.getNumBytesRemaining() < 4)
            return std::nullopt;
        saved.index = in.readInt();
        saved.table.name = in.readString();
        if (in.getNumBytesRemaining() < 8)
            return std::nullopt;
        saved.table.frameSize = in.readInt();
        saved.table.numFrames = in.readInt();
        if (saved.index < WavetableData::numBuiltInTables || saved.index > maxTableParameterValue || saved.table.frameSize < 1
            || saved.table.frameSize > maxSavedFrameSize || saved.table.numFrames < 1 || saved.table.numFrames > maxSavedFrames)
            return std::nullopt;
        const auto bytes = sizeof (float) * static_cast<size_t> (saved.table.frameSize) * static_cast<size_t> (saved.table.numFrames);
        if (static_cast<juce::uint64> (in.getNumBytesRemaining()) < bytes)
            return std::nullopt;
        saved.table.allocate();
        if (in.read (saved.table.getFrame (0, 0), static_cast<int> (bytes)) != static_cast<int> (bytes))
            return std::nullopt;
        tables.push_back (std::move (saved));
    }
    return tables;
}

// Adds the saved tables to the store (or finds an identical one already
// there, as when the same session is restored twice) and points the table
// parameters of the state at where they now live. A table the store has no
// room for leaves its oscillator on the first built-in table, and says so,
// rather than on some other table.
void DravoProcessor::restoreCustomWavetables (juce::ValueTree& state, std::vector<SavedTable> tables)
{
    auto& store = WavetableData::getInstance();
    std::map<int, int> moved;
    for (auto& saved : tables)
    {
        auto& table = saved.table;
        const auto bytes = sizeof (float) * static_cast<size_t> (table.frameSize) * static_cast<size_t> (table.numFrames);
        int found = -1;
        for (int i = WavetableData::numBuiltInTables; i < store.getNumTables() && found < 0; ++i)
            if (const auto* existing = store.getCustomTable (i);
                existing != nullptr && existing->name == table.name && existing->frameSize == table.frameSize
                && existing->numFrames == table.numFrames
                && std::memcmp (existing->getFrame (0, 0), table.getFrame (0, 0), bytes) == 0)
                found = i;
        if (found < 0)
        {
            const auto name = table.name;
            WavetableLoader::generateMipLevels (table);
            found = store.addReachableTable (std::move (table));
            if (found < 0)
                refuseState ("the wavetable \"" + name + "\" cannot be restored: " + WavetableData::storeFullMessage());
        }
        moved[saved.index] = found < 0 ? 0 : found;
    }

    for (auto child : state)
    {
        if (! child.hasType ("PARAM"))
            continue;
        const auto id = child.getProperty ("id").toString();
        for (const char* tableId : tableParameterIds)
            if (id == tableId)
            {
                const auto it = moved.find (static_cast<int> (child.getProperty ("value")));
                if (it != moved.end())
                    child.setProperty ("value", it->second, nullptr);
            }
    }
}

bool DravoProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (! layouts.getMainInputChannelSet().isDisabled())
        return false;
    const auto out = layouts.getMainOutputChannelSet();
    return out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo();
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new DravoProcessor();
}
