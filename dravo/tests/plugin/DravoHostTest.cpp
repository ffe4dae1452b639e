// Loads the built Dravo.vst3 bundle the way any VST3 host does and checks what
// the host sees: identity, parameters, programs, program changes, saved state
// and the output level.
#include "../support/MessageLoop.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace juce
{
// JUCE's Linux message loop step (no modal loops in this build).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

struct Host
{
    juce::VST3PluginFormat format;
    juce::PluginDescription description;

    Host()
    {
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, DRAVO_VST3_BUNDLE);
        if (types.size() == 1)
            description = *types[0];
    }

    std::unique_ptr<juce::AudioPluginInstance> create()
    {
        juce::String error;
        auto instance = format.createInstanceFromDescription (description, sampleRate, blockSize, error);
        if (instance != nullptr)
        {
            instance->setPlayConfigDetails (0, 2, sampleRate, blockSize);
            instance->prepareToPlay (sampleRate, blockSize);
        }
        return instance;
    }
};

Host& host()
{
    static Host h;
    return h;
}

// Delivers what the plug-in and the host posted to the message thread.
void pump()
{
    const auto end = juce::Time::getMillisecondCounter() + 40;
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

// Each block runs on its own thread, as a host's audio thread would.
void render (juce::AudioPluginInstance& p, int blocks, juce::AudioBuffer<float>* collect = nullptr,
             juce::MidiBuffer firstMidi = {})
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int b = 0; b < blocks; ++b)
    {
        juce::MidiBuffer midi;
        if (b == 0)
            midi = firstMidi;
        buffer.clear();
        std::thread audio ([&] { p.processBlock (buffer, midi); });
        audio.join();
        if (collect != nullptr && (b + 1) * blockSize <= collect->getNumSamples())
            for (int c = 0; c < 2; ++c)
                collect->copyFrom (c, b * blockSize, buffer, c, 0, blockSize);
        pump();
    }
}

using dravotest::pumpMessagesUntil;

// Whether the host has heard the plug-in say that its program changed.
struct ProgramNews final : juce::AudioProcessorListener
{
    std::atomic<bool> heard { false };
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.programChanged)
            heard = true;
    }
};

// A new instance's first block applies its first program on the audio
// thread. The plug-in's own message thread announces it afterwards, in its
// own time: it sends the host each of the program's values, which the host
// hands on to the plug-in's controller on a timer of its own, then says the
// program changed. A value handed on after an edit the host made meanwhile
// puts the program's value back over the edit; so edits are made on a
// settled instance: its first block run, the announcement heard to its end,
// and what it sent handed on (a state call hands on what the host holds).
void settle (juce::AudioPluginInstance& p)
{
    ProgramNews news;
    p.addListener (&news);
    render (p, 1);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return news.heard.load(); })) << "the host never heard of the first program";
    p.removeListener (&news);
    juce::MemoryBlock handedOn;
    p.getStateInformation (handedOn);
}

// The component state inside the host's saved state is the plug-in's own
// block ("VC2!", length, XML) followed by the JUCE client's trailer.
std::unique_ptr<juce::XmlElement> dravoState (juce::AudioPluginInstance& p)
{
    juce::MemoryBlock hostState;
    p.getStateInformation (hostState);
    auto outer = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), int (hostState.getSize()));
    if (outer == nullptr)
        return nullptr;
    auto* component = outer->getChildByName ("IComponent");
    if (component == nullptr)
        return nullptr;
    juce::MemoryBlock block;
    if (! block.fromBase64Encoding (component->getAllSubText()) || block.getSize() < 9)
        return nullptr;
    const auto* bytes = static_cast<const char*> (block.getData());
    if (juce::String::fromUTF8 (bytes, 4) != "VC2!")
        return nullptr;
    uint32_t length = 0;
    std::memcpy (&length, bytes + 4, 4);
    if (length + 8 > block.getSize())
        return nullptr;
    return juce::parseXML (juce::String::fromUTF8 (bytes + 8, int (length)));
}

float paramValue (const juce::XmlElement& state, const juce::String& id)
{
    for (auto* child : state.getChildIterator())
        if (child->getStringAttribute ("id") == id)
            return float (child->getDoubleAttribute ("value"));
    return std::nanf ("");
}

double rms (const juce::AudioBuffer<float>& b)
{
    double sum = 0.0;
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            sum += double (b.getSample (c, i)) * b.getSample (c, i);
    return std::sqrt (sum / (b.getNumChannels() * b.getNumSamples()));
}
} // namespace

TEST (DravoHost, TheBundleDescribesOneStereoInstrument)
{
    ASSERT_TRUE (juce::File (DRAVO_VST3_BUNDLE).getChildFile ("Contents/Resources/TimGM6mb.sf2").existsAsFile());
    ASSERT_TRUE (juce::File (DRAVO_VST3_BUNDLE).getChildFile ("Contents/Resources/TimGM6mb.copyright").existsAsFile());

    const auto& d = host().description;
    EXPECT_EQ (d.name, "Dravo");
    EXPECT_EQ (d.manufacturerName, "Dravo");
    EXPECT_EQ (d.version, "1.0.0");
    EXPECT_TRUE (d.isInstrument);
    EXPECT_TRUE (d.category.contains ("Instrument"));
    EXPECT_EQ (d.numInputChannels, 0);
    EXPECT_EQ (d.numOutputChannels, 2);
    EXPECT_EQ (d.pluginFormatName, "VST3");

    auto p = host().create();
    ASSERT_NE (p, nullptr);
    EXPECT_TRUE (p->acceptsMidi());
    EXPECT_EQ (p->getTotalNumInputChannels(), 0);
    EXPECT_EQ (p->getBus (false, 0)->getName(), "Output");
}

TEST (DravoHost, TheHostSeesTheParametersInOrderThenBypassAndProgram)
{
    auto p = host().create();
    ASSERT_NE (p, nullptr);
    const auto& params = p->getParameters();
    // The 111, then the client's Bypass and Program; the client may add hidden
    // MIDI controller parameters after those.
    ASSERT_GE (params.size(), 113);

    const std::pair<int, const char*> names[] = {
        { 0, "Master Volume" },
        { 1, "Engine" },
        { 2, "Preset" },
        { 3, "Osc1 Wave" },
        { 10, "Filter Cutoff" },
        { 36, "LFO2 Dest" },
        { 57, "Reverb Mix" },
        { 58, "Drum Kit" },
        { 59, "Drum Vol 0" },
        { 60, "Drum Pan 0" },
        { 61, "Drum Pitch 0" },
        { 104, "Drum Vol 15" },
        { 106, "Drum Pitch 15" },
        { 107, "Sampler Program" },
        { 110, "Sampler Reverb" },
    };
    for (const auto& [index, name] : names)
        EXPECT_EQ (params[index]->getName (100), juce::String (name)) << index;

    juce::StringArray lastTwo { params[111]->getName (100), params[112]->getName (100) };
    EXPECT_TRUE (lastTwo.contains ("Bypass")) << lastTwo.joinIntoString (", ");
    EXPECT_TRUE (lastTwo.contains ("Program")) << lastTwo.joinIntoString (", ");

    EXPECT_NEAR (params[0]->getValue(), 0.8f, 1e-6);
    EXPECT_NEAR (params[1]->getValue(), 1.0f, 1e-6) << "the synth engine by default";
}

TEST (DravoHost, ProgramsAreTheFactoryPresetsAndAChangeTakesEffectAtTheNextBlock)
{
    auto p = host().create();
    ASSERT_NE (p, nullptr);
    ASSERT_EQ (p->getNumPrograms(), 227);

    // The host's program change comes after the first program's announcement,
    // or a late value of it would put the first program back.
    settle (*p);
    render (*p, 1);
    auto state = dravoState (*p);
    ASSERT_NE (state, nullptr);
    const auto catalogue = juce::JSON::parse (state->getStringAttribute ("presetCatalog"));
    ASSERT_TRUE (catalogue.isArray());
    ASSERT_EQ (catalogue.size(), 227);
    for (int i = 0; i < 227; ++i)
        EXPECT_EQ (p->getProgramName (i), catalogue[i]["name"].toString()) << i;
    EXPECT_EQ (p->getProgramName (0), "Init Pad");
    EXPECT_EQ (state->getStringAttribute ("currentPresetId"), "init_pad");

    p->setCurrentProgram (100); // Stereo Grand, a sampler preset
    pump();
    render (*p, 3);
    state = dravoState (*p);
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (state->getStringAttribute ("currentPresetId"), "stereo_grand");
    EXPECT_EQ (paramValue (*state, "engine_select"), 1.0f);
    EXPECT_EQ (paramValue (*state, "preset_index"), 100.0f);

    // The sampler now sounds.
    juce::MidiBuffer note;
    note.addEvent (juce::MidiMessage::noteOn (1, 60, juce::uint8 (100)), 0);
    juce::AudioBuffer<float> out (2, blockSize * 16);
    render (*p, 16, &out, note);
    EXPECT_GT (rms (out), 1e-4);
}

TEST (DravoHost, StateRoundTripIntoAFreshInstanceKeepsEveryValue)
{
    auto a = host().create();
    ASSERT_NE (a, nullptr);
    settle (*a);
    const auto& pa = a->getParameters();
    pa[10]->setValueNotifyingHost (0.3f); // filter cutoff, named by the preset
    pa[0]->setValueNotifyingHost (0.55f); // master volume
    pa[65]->setValueNotifyingHost (0.2f); // a pad parameter
    pump();
    render (*a, 1);

    juce::MemoryBlock saved;
    a->getStateInformation (saved);
    const auto savedState = dravoState (*a);
    ASSERT_NE (savedState, nullptr);

    auto b = host().create();
    ASSERT_NE (b, nullptr);
    b->setStateInformation (saved.getData(), int (saved.getSize()));
    pump();
    render (*b, 2);

    // The restored instance saves what the first one saved, value for value:
    // the preset named by the state is not applied again over the user's edits.
    const auto restoredState = dravoState (*b);
    ASSERT_NE (restoredState, nullptr);
    int compared = 0;
    for (auto* child : savedState->getChildIterator())
    {
        const auto id = child->getStringAttribute ("id");
        EXPECT_NEAR (paramValue (*restoredState, id), child->getDoubleAttribute ("value"), 1e-4) << id;
        ++compared;
    }
    EXPECT_EQ (compared, 111);
    EXPECT_EQ (restoredState->getStringAttribute ("currentPresetId"), "init_pad");
    EXPECT_NEAR (b->getParameters()[10]->getValue(), 0.3f, 1e-5);
    EXPECT_NEAR (b->getParameters()[0]->getValue(), 0.55f, 1e-5);
    EXPECT_NEAR (b->getParameters()[65]->getValue(), 0.2f, 1e-5);
}

TEST (DravoHost, TheHostReadsARestoredProgramBeforeAnyBlock)
{
    // A drum preset chosen, taken up and saved, as a session keeps it.
    auto a = host().create();
    ASSERT_NE (a, nullptr);
    a->setCurrentProgram (60);
    pump();
    render (*a, 2);
    ASSERT_EQ (a->getCurrentProgram(), 60);
    juce::MemoryBlock saved;
    a->getStateInformation (saved);

    // Restored where no block runs (no sound device): the host's program
    // parameter reads the restored program at once, and so does the next
    // restore of another program (an undo).
    auto b = host().create();
    ASSERT_NE (b, nullptr);
    b->setStateInformation (saved.getData(), int (saved.getSize()));
    pump();
    EXPECT_EQ (b->getCurrentProgram(), 60);
    EXPECT_EQ (b->getProgramName (b->getCurrentProgram()), a->getProgramName (60));

    auto c = host().create();
    ASSERT_NE (c, nullptr);
    c->setCurrentProgram (100);
    pump();
    render (*c, 2);
    juce::MemoryBlock other;
    c->getStateInformation (other);
    b->setStateInformation (other.getData(), int (other.getSize()));
    pump();
    EXPECT_EQ (b->getCurrentProgram(), 100);
    b->setStateInformation (saved.getData(), int (saved.getSize()));
    pump();
    EXPECT_EQ (b->getCurrentProgram(), 60);
}

TEST (DravoHost, MasterVolumeScalesTheRenderedLevel)
{
    auto level = [] (float normalisedGain) {
        auto p = host().create();
        render (*p, 1);
        p->getParameters()[0]->setValueNotifyingHost (normalisedGain);
        pump();
        render (*p, 1);
        juce::MidiBuffer chord;
        for (int n : { 48, 55, 60, 64 })
            chord.addEvent (juce::MidiMessage::noteOn (1, n, juce::uint8 (100)), 0);
        juce::AudioBuffer<float> out (2, blockSize * 20);
        render (*p, 20, &out, chord);
        return rms (out);
    };
    const double full = level (1.0f);
    const double half = level (0.5f);
    ASSERT_GT (full, 1e-3);
    EXPECT_NEAR (half / full, 0.5, 1e-3);
    EXPECT_EQ (level (0.0f), 0.0);
}
