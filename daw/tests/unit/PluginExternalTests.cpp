// Hosting through ExternalPlugin: the test VST3 instrument (scanned, inserted,
// played, its settings kept in the Edit) and a real LV2 effect from Debian's
// lsp-plugins. Also what happens with a plug-in that is not there and with
// saved settings that cannot be read.
#include "ModelTestSupport.h"
#include "MessageLoop.h"
#include "PluginTestSupport.h"

#include "daw/model/Identifiers.h"
#include "daw/plugins/ExternalPlugin.h"

#include <cmath>

#ifndef DAW_TEST_SYNTH_VST3
#error "DAW_TEST_SYNTH_VST3 must name the built test instrument"
#endif

namespace
{

using namespace daw;

// Each fixture test gets its own plug-in engine, list file and Edit in a temporary folder, scans
// the test instrument into the list and inserts it on a track. A test then drives the hosted
// plug-in through the engine's parameters, the hosted processor's own parameters or the saved
// tree, and judges it by audio blocks or by the saved properties. To see what persists, it
// rebuilds the Edit from XML or a file and finds the plug-in again by its item ID. Plug-ins must
// be fully initialised before their load state or parameters mean anything. The scanning and LV2
// tests do without the fixture, so that they control the first scan themselves.
constexpr double rate = 48000.0;
const char* const lv2Uri = "http://lsp-plug.in/plugins/lv2/graph_equalizer_x16_stereo";

// Gives the base class its folder name, so that a test can declare a plain local or member.
struct TempFolder : daw::test::ScopedTempDir
{
    TempFolder() : ScopedTempDir ("daw_plugin_test") {}
};

// Returns the first parameter whose name matches exactly, or null when none does. The pointer
// belongs to the plug-in and must not outlive it.
AutomatableParameter* paramNamed (Plugin& p, const juce::String& name)
{
    for (auto* a : p.getAutomatableParameters())
        if (a->getParameterName() == name)
            return a;
    return nullptr;
}

// The sample a note should give i samples after its start, with phase 0 at the start. Note 69 is
// 440 Hz and 12 notes double it, so note 72 is about 523.25 Hz. For i = 27, note 69, velocity
// 100/127 and gain 0.5, the angle is about 1.555 radians and the result about 0.394, close to the
// first peak.
float expectedSine (int i, int note, float velocity, float gain)
{
    const double f = 440.0 * std::pow (2.0, (note - 69) / 12.0);
    return gain * velocity * (float) std::sin (juce::MathConstants<double>::twoPi * f * i / rate);
}

// Prepares a scanned instrument, an Edit and one track. The helpers return raw pointers to
// plug-ins that an Edit holds, so a test must keep that Edit alive while it uses them.
class TestSynthHosting : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const juce::File bundle (DAW_TEST_SYNTH_VST3);
        // A fatal failure in SetUp makes GoogleTest skip the test body, which is why the tests use
        // desc, edit and track without checking them.
        ASSERT_TRUE (bundle.exists()) << bundle.getFullPathName();
        env = std::make_unique<daw::test::PluginTestEngine> (temp.dir.getChildFile ("plugins.xml"));
        // The scan takes folders to search, so it is given the one that holds the bundle.
        auto result = env->manager->scanFormat ("VST3", juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()));
        EXPECT_TRUE (result.failedFiles.isEmpty()) << result.failedFiles.joinIntoString (", ");
        auto d = env->manager->findDescription ("DawTestSynth");
        ASSERT_TRUE (d.has_value());
        desc = *d;
        edit = env->newEdit();
        track = daw::test::addTrack (*edit);
    }

    // Inserts the instrument on the fixture's track and initialises it. The result is null if the
    // inserted plug-in is not an ExternalPlugin. A non-null result may still have failed to load,
    // so callers check isLoaded() as well.
    ExternalPlugin* insertSynth()
    {
        auto p = env->manager->createNewPlugin (*edit, "vst", desc);
        auto& list = getPluginList (*track);
        // The insertion boundary puts the instrument ahead of the track's volume and meter, at
        // index 0 on this new track.
        auto inserted = list.insertPlugin (p, list.getInsertionBoundary(), nullptr);
        auto* ext = dynamic_cast<ExternalPlugin*> (inserted.get());
        if (ext != nullptr)
            ext->initialiseFully();
        return ext;
    }

    /** The Edit as saved now, read back into `loaded`, and the plug-in of
        that id in it made again; null (with a failure) when either fails. */
    ExternalPlugin* reloaded (EditItemID id, std::unique_ptr<Edit>& loaded)
    {
        juce::String error;
        // Going through XML text means that only what stands in the Edit's tree can reach the
        // second plug-in. Tests that edit a saved property just before this rely on the text being
        // written from the tree as it stands.
        loaded = createEditFromXml (env->engine, edit->toXmlString(), error);
        EXPECT_NE (loaded, nullptr) << error;
        auto* plugin = loaded != nullptr ? dynamic_cast<ExternalPlugin*> (getPluginCache (*loaded).getPluginFor (id).get()) : nullptr;
        if (plugin != nullptr)
            plugin->initialiseFully();
        return plugin;
    }

    // Members are destroyed in reverse order: the track and Edit go before the engine they were
    // made in, and the folder with the list file goes last. Keep this order when adding members.
    TempFolder temp;
    std::unique_ptr<daw::test::PluginTestEngine> env;
    juce::PluginDescription desc;
    std::unique_ptr<Edit> edit;
    AudioTrack::Ptr track;
};

TEST_F (TestSynthHosting, TheScanFindsItAndTheListIsSavedAtomically)
{
    EXPECT_TRUE (desc.isInstrument);
    EXPECT_EQ (desc.pluginFormatName, juce::String ("VST3"));
    const auto listFile = env->manager->getKnownPluginListFile();
    ASSERT_TRUE (listFile.existsAsFile());
    auto xml = juce::parseXML (listFile);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->toString().contains ("DawTestSynth"));
    // Only the list (and the crash record) in the folder: no half-written copies.
    for (auto& f : temp.dir.findChildFiles (juce::File::findFiles, false))
        EXPECT_TRUE (f == listFile || f.getFileName() == "RecentlyCrashedPluginsList") << f.getFileName();

    // A second manager reads the saved list without scanning.
    daw::test::PluginTestEngine again (listFile);
    EXPECT_TRUE (again.manager->findDescription ("DawTestSynth").has_value());
}

TEST_F (TestSynthHosting, LoadsAndPlaysTheExpectedSine)
{
    auto* synth = insertSynth();
    ASSERT_NE (synth, nullptr);
    ASSERT_TRUE (synth->isLoaded()) << synth->getLoadError();
    EXPECT_TRUE (synth->getLoadError().isEmpty());
    EXPECT_TRUE (synth->isSynth());
    EXPECT_EQ (synth->getPluginType(), juce::String ("vst"));
    EXPECT_EQ (synth->getName(), juce::String ("DawTestSynth"));
    EXPECT_EQ (getPluginList (*track).indexOf (synth), 0); // before volume and meter

    auto* gain = paramNamed (*synth, "Gain");
    ASSERT_NE (gain, nullptr);
    // The sine expected below is computed with this default gain of 0.5.
    EXPECT_NEAR (gain->getCurrentValue(), 0.5f, 1e-6f);
    EXPECT_NE (paramNamed (*synth, "Transpose"), nullptr);

    juce::AudioBuffer<float> buf (2, 512);
    buf.clear();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 0);
    ASSERT_TRUE (daw::test::processBlock (*synth, buf, &midi));
    // A cycle of 440 Hz lasts about 109 samples, so these points cover the start, the first peak,
    // a later part of the first cycle and the last sample of the block. A wrong pitch would drift
    // visibly by sample 511.
    for (int i : { 1, 27, 100, 511 })
    {
        EXPECT_NEAR (buf.getSample (0, i), expectedSine (i, 69, 100.0f / 127.0f, 0.5f), 1e-4f) << i;
        EXPECT_NEAR (buf.getSample (1, i), buf.getSample (0, i), 1e-7f);
    }

    // The parameter reaches the hosted processor: full gain, an octave up.
    gain->setParameter (1.0f, juce::sendNotification);
    // The value is the top of the 0..1 range, which raises the pitch by an octave: note 60 is
    // expected to sound as 72.
    paramNamed (*synth, "Transpose")->setParameter (1.0f, juce::sendNotification);
    // The first note was never released. The reset and the all-notes-off at sample 0 come before
    // the new note at sample 10, so that sample 5 must be silent and nothing is added to the
    // second sine.
    synth->reset();
    buf.clear();
    midi.clear();
    midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127), 10);
    daw::test::processBlock (*synth, buf, &midi);
    EXPECT_FLOAT_EQ (buf.getSample (0, 5), 0.0f);
    // Phase counts from the note's own offset in the block, so sample 20 is compared with the
    // tenth sample of the sine.
    for (int i : { 20, 300 })
        EXPECT_NEAR (buf.getSample (0, i), expectedSine (i - 10, 72, 1.0f, 1.0f), 1e-4f) << i;
}

TEST_F (TestSynthHosting, SettingsAndProgramsAreKeptInTheEdit)
{
    auto* synth = insertSynth();
    ASSERT_TRUE (synth != nullptr && synth->isLoaded());
    ASSERT_EQ (synth->getNumPrograms(), 2);
    EXPECT_EQ (synth->getProgramName (1), juce::String ("Loud"));
    synth->setCurrentProgram (1, false);
    EXPECT_EQ (synth->getCurrentProgram(), 1);
    // Set after the program is chosen, because a program brings its own values and would replace
    // this one. The reload must then give back both the program and the value changed on top of
    // it.
    paramNamed (*synth, "Gain")->setParameter (0.8f, juce::sendNotification);
    // The item ID is saved with the Edit, so it finds the same plug-in in the reloaded copy.
    const auto id = synth->itemID;

    auto loaded = env->reload (*edit);
    auto p = getPluginCache (*loaded).getPluginFor (id);
    auto* again = dynamic_cast<ExternalPlugin*> (p.get());
    ASSERT_NE (again, nullptr);
    again->initialiseFully();
    ASSERT_TRUE (again->isLoaded()) << again->getLoadError();
    // 0.8 differs from the default of 0.5, so a plug-in that came back without its settings would
    // fail here.
    EXPECT_NEAR (paramNamed (*again, "Gain")->getCurrentValue(), 0.8f, 1e-4f);
    EXPECT_EQ (again->getCurrentProgram(), 1);
}

TEST_F (TestSynthHosting, ASaveWritesWhatThePluginHoldsHoweverItWasChanged)
{
    auto* synth = insertSynth();
    ASSERT_TRUE (synth != nullptr && synth->isLoaded());
    auto* instance = synth->getAudioPluginInstance();
    juce::AudioProcessorParameter* gain = nullptr;
    // These are the hosted processor's own parameters, not the engine's AutomatableParameter
    // objects. Changing one here imitates the plug-in's window, and the engine has to notice it by
    // itself.
    for (auto* p : instance->getParameters())
        if (p->getName (64) == "Gain")
            gain = p;
    ASSERT_NE (gain, nullptr);
    const auto file = temp.dir.getChildFile ("Session.dravoedit");
    ASSERT_TRUE (EditFileOperations (*edit).writeToFile (file));
    // Clears the flag after the first save, so that a change seen later can come only from the
    // plug-in's side.
    edit->resetChangedStatus();

    // Changed on the plug-in's side only (its window, a program change),
    // the engine's parameters never asked: a gesture, as a window makes.
    // A program chosen, then one of its values changed.
    instance->setCurrentProgram (1);
    gain->beginChangeGesture();
    gain->setValueNotifyingHost (0.8f);
    gain->endChangeGesture();
    // The plug-in's timer tells the Edit on the message thread.
    EXPECT_TRUE (daw::test::pumpMessagesUntil ([&] { return edit->hasChangedSinceSaved(); }))
        << "a change in the plug-in's own window is a change to save";

    // Taking the state in is no change of its own.
    edit->resetChangedStatus();
    // The flag was cleared just before, so this shows that copying the plug-in's state into the
    // tree does not mark the Edit as changed. Otherwise every flush would ask for another save.
    edit->flushState();
    EXPECT_FALSE (edit->hasChangedSinceSaved());

    ASSERT_TRUE (EditFileOperations (*edit).writeToFile (file));
    juce::String error;
    auto loaded = loadEditFromFile (env->engine, file, error);
    ASSERT_NE (loaded, nullptr) << error;
    auto* again = dynamic_cast<ExternalPlugin*> (getPluginCache (*loaded).getPluginFor (synth->itemID).get());
    ASSERT_NE (again, nullptr);
    again->initialiseFully();
    ASSERT_TRUE (again->isLoaded()) << again->getLoadError();
    EXPECT_NEAR (paramNamed (*again, "Gain")->getCurrentValue(), 0.8f, 1e-4f);
    EXPECT_EQ (again->getCurrentProgram(), 1);
}

TEST_F (TestSynthHosting, CorruptSavedSettingsFailClearlyAndStayInTheEdit)
{
    auto* synth = insertSynth();
    ASSERT_TRUE (synth != nullptr && synth->isLoaded());
    // The flush must come before the property is overwritten, since it writes the plug-in's real
    // state and would replace the bad text.
    synth->flushPluginStateToValueTree();
    const auto id = synth->itemID;
    synth->state.setProperty ("state", "this is not a saved state!", nullptr);
    std::unique_ptr<Edit> loaded;
    auto* again = reloaded (id, loaded);
    ASSERT_NE (again, nullptr);
    // Refused settings do not unload the plug-in: it runs with its defaults while getLoadError()
    // says why. A non-empty error therefore does not mean that isLoaded() is false.
    EXPECT_TRUE (again->isLoaded());
    EXPECT_TRUE (again->getLoadError().contains ("corrupt")) << again->getLoadError();
    EXPECT_NEAR (paramNamed (*again, "Gain")->getCurrentValue(), 0.5f, 1e-6f); // its defaults

    // Saving does not overwrite what the user had.
    again->flushPluginStateToValueTree();
    // The flush has a live plug-in with valid defaults to write, yet it must leave the unreadable
    // text alone, in the plug-in's tree and in the whole Edit's XML.
    EXPECT_EQ (again->state["state"].toString(), juce::String ("this is not a saved state!"));
    EXPECT_TRUE (loaded->toXmlString().contains ("this is not a saved state!"));
}

TEST_F (TestSynthHosting, ValuesItWasSetToAreKeptBesideItsStateUntilItsOwnSideOrAProgramReplacesThem)
{
    auto* synth = insertSynth();
    ASSERT_TRUE (synth != nullptr && synth->isLoaded());
    auto* gain = paramNamed (*synth, "Gain");
    ASSERT_NE (gain, nullptr);
    juce::AudioProcessorParameter* hostedGain = nullptr;
    for (auto* p : synth->getAudioPluginInstance()->getParameters())
        if (p->getName (64) == "Gain")
            hostedGain = p;
    ASSERT_NE (hostedGain, nullptr);
    // Flushes first, because the property is brought up to date by the flush and not by
    // setParameter. Each held value is one line: the number, a space, the parameter's ID and a
    // newline.
    auto kept = [&] {
        synth->flushPluginStateToValueTree();
        return synth->state["parameterValues"].toString();
    };

    EXPECT_EQ (kept(), "") << "nothing set, nothing kept beside the state";
    gain->setParameter (0.8f, juce::sendNotification);
    EXPECT_EQ (kept(), "0.8 " + gain->paramID + "\n");
    // Set from the plug-in's own side (its window): its state speaks for it.
    hostedGain->setValueNotifyingHost (0.3f);
    EXPECT_EQ (kept(), "");
    gain->setParameter (0.6f, juce::sendNotification);
    EXPECT_EQ (kept(), "0.6 " + gain->paramID + "\n");
    synth->setCurrentProgram (1, true);
    EXPECT_EQ (kept(), "") << "a program says what every value is";

    // Read back from a session file, where anything may stand: only a
    // finite value of one of its parameters is taken, held within 0..1.
    gain->setParameter (0.8f, juce::sendNotification);
    // Called for its flush only: it saves the Gain of 0.8, so the 0.25 found after the reload can
    // come only from the text set below.
    kept();
    auto* transpose = paramNamed (*synth, "Transpose");
    ASSERT_NE (transpose, nullptr);
    const auto g = gain->paramID, t = transpose->paramID;
    // Line by line: 1e999 is not finite and is dropped, 0.25 is taken for Gain, nan is dropped,
    // and 7 is held to 1 for Transpose. The rest lack a number, lack an ID, or name no parameter,
    // and are ignored without stopping the lines before them from counting.
    synth->state.setProperty ("parameterValues",
                              "1e999 " + g + "\n0.25 " + g + "\nnan " + t + "\n7 " + t + "\nx\n 0.5\n0.5 nothing\n0.5\n", nullptr);
    std::unique_ptr<Edit> loaded;
    auto* again = reloaded (synth->itemID, loaded);
    ASSERT_NE (again, nullptr);
    ASSERT_TRUE (again->isLoaded()) << again->getLoadError();
    EXPECT_NEAR (paramNamed (*again, "Gain")->getCurrentValue(), 0.25f, 1e-6f) << "what the host set goes back after the state";
    EXPECT_NEAR (paramNamed (*again, "Transpose")->getCurrentValue(), 1.0f, 1e-6f);
    again->flushPluginStateToValueTree();
    // The accepted values are written back in clean form: the held value 1 in place of 7, and none
    // of the rejected lines.
    EXPECT_EQ (again->state["parameterValues"].toString(), "0.25 " + g + "\n1 " + t + "\n");
}

TEST_F (TestSynthHosting, AHeldValueThatIsNoWholeNumberIsPassedOverAndTheStateSpeaks)
{
    auto* synth = insertSynth();
    ASSERT_TRUE (synth != nullptr && synth->isLoaded());
    auto* gain = paramNamed (*synth, "Gain");
    ASSERT_NE (gain, nullptr);
    // The plug-in's own state holds 0.6; what the file holds beside it is
    // put on top only when it reads whole as a number.
    gain->setParameter (0.6f, juce::sendNotification);
    synth->flushPluginStateToValueTree();
    // One saved text and the Gain expected after loading it: 0.6 means the text was passed over
    // and the state decided, any other value means the text was used.
    struct Case
    {
        const char* text;
        float heard;
    };
    // Reading only a valid beginning would show: "1e5x" would end at 1 and "0.5.1" at 0.5, not
    // 0.6. "0x1p-2" is 0.25 in hexadecimal notation, which a C number parser may accept but this
    // format does not. "-3" is a proper number, so it is not passed over but held to 0.
    const Case cases[] = {
        { "..5", 0.6f },
        { "-", 0.6f },
        { "e", 0.6f },
        { "1e", 0.6f },
        { "+", 0.6f },
        { ".", 0.6f },
        { "1e5x", 0.6f },
        { "0.5.1", 0.6f },
        { "--0.5", 0.6f },
        { "+-0.5", 0.6f },
        { "0x1p-2", 0.6f },
        { "1e999", 0.6f },
        { "0.25", 0.25f },
        { ".25", 0.25f },
        { "+0.25", 0.25f },
        { "2.5e-1", 0.25f },
        { "25E-2", 0.25f },
        { "-3", 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // Only this property changes between cases. The synth is not flushed again, so its saved
        // state keeps 0.6 throughout.
        synth->state.setProperty ("parameterValues", juce::String (c.text) + " " + gain->paramID + "\n", nullptr);
        std::unique_ptr<Edit> loaded;
        auto* again = reloaded (synth->itemID, loaded);
        ASSERT_NE (again, nullptr);
        ASSERT_TRUE (again->isLoaded()) << again->getLoadError();
        EXPECT_NEAR (paramNamed (*again, "Gain")->getCurrentValue(), c.heard, 1e-6f);
    }
}

TEST_F (TestSynthHosting, SavedSettingsNestedDeeperThanASessionAreNotHandedToThePlugin)
{
    auto* synth = insertSynth();
    ASSERT_TRUE (synth != nullptr && synth->isLoaded());
    paramNamed (*synth, "Gain")->setParameter (0.8f, juce::sendNotification);
    synth->flushPluginStateToValueTree();
    const auto id = synth->itemID;

    // The plug-in's own part of its settings, 40,000 elements deep, in the
    // wrapper as the host keeps it.
    juce::MemoryBlock saved;
    // The settings are nested in layers: base64 text holds a binary block, that block holds XML,
    // and its IComponent element holds the plug-in's own part as base64 again. The steps below
    // undo the outer layers, replace the inner part and wrap it up again.
    ASSERT_TRUE (saved.fromBase64Encoding (synth->state["state"].toString()));
    auto outer = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (outer, nullptr);
    auto* component = outer->getChildByName ("IComponent");
    ASSERT_NE (component, nullptr);
    juce::MemoryBlock deep;
    // All opening tags come before the closing ones, so each element lies inside the one before
    // it, far beyond the limit of 256 named in the expected error.
    const auto deepText = "<STATE>" + juce::String::repeatedString ("<a>", 40000) + juce::String::repeatedString ("</a>", 40000) + "</STATE>";
    {
        // The stream may leave the block larger than what was written and trims it when destroyed,
        // so this scope must end before the block is encoded.
        juce::MemoryOutputStream out (deep, false);
        out.writeInt (0x21324356);
        // The length is in bytes and includes the closing zero written below: 7 + 120,000 +
        // 160,000 + 8 for the text, plus 1, gives 280,016.
        out.writeInt (deepText.getNumBytesAsUTF8() + 1);
        out << deepText;
        out.writeByte (0);
    }
    // Without this the new text would be joined to the old one and the part would not decode as
    // intended.
    component->deleteAllTextElements();
    component->addTextElement (deep.toBase64Encoding());
    juce::MemoryBlock crafted;
    // The outer XML stays shallow, because the deep part is only text inside it. A depth check on
    // the wrapper alone would let it through, which is why the expected error names the inner
    // part.
    juce::AudioProcessor::copyXmlToBinary (*outer, crafted);
    synth->state.setProperty ("state", crafted.toBase64Encoding(), nullptr);
    std::unique_ptr<Edit> loaded;
    auto* again = reloaded (id, loaded);
    ASSERT_NE (again, nullptr);
    EXPECT_TRUE (again->isLoaded());
    EXPECT_TRUE (again->getLoadError().contains ("are refused (its \"IComponent\" part: elements are nested deeper than 256")) << again->getLoadError();
    // The earlier flush also kept 0.8 beside the state as a held value. Finding 0.5 shows that
    // held values are not applied either when the state is refused.
    EXPECT_NEAR (paramNamed (*again, "Gain")->getCurrentValue(), 0.5f, 1e-6f); // its defaults

    // Saving does not overwrite what the user had.
    again->flushPluginStateToValueTree();
    EXPECT_EQ (again->state["state"].toString(), crafted.toBase64Encoding());
}

TEST_F (TestSynthHosting, AMissingPluginFailsClearlyAndLeavesTheEditIntact)
{
    // A copy with another name, path and ID, so that the missing plug-in cannot be matched to the
    // instrument already in the list.
    auto missingDesc = desc;
    missingDesc.name = "Gone Synth";
    missingDesc.fileOrIdentifier = temp.dir.getChildFile ("Gone.vst3").getFullPathName();
    missingDesc.uniqueId = 0x1234;
    auto element = ExternalPlugin::create (missingDesc);
    // Stands for settings saved while the plug-in was still there; the comparisons below show that
    // they survive unchanged.
    element.setProperty ("state", "1.AAAA", nullptr);
    auto& list = getPluginList (*track);
    auto p = list.insertPlugin (element, 0);
    auto* ext = dynamic_cast<ExternalPlugin*> (p.get());
    ASSERT_NE (ext, nullptr);
    ext->initialiseFully();
    // The object exists and can be used although nothing is hosted in it. Its name comes from the
    // saved description, so the user can still see what is missing.
    EXPECT_FALSE (ext->isLoaded());
    EXPECT_TRUE (ext->getLoadError().contains ("Could not load the plug-in \"Gone Synth\"")) << ext->getLoadError();
    EXPECT_EQ (ext->getName(), juce::String ("Gone Synth"));

    // It processes nothing: the audio passes.
    juce::AudioBuffer<float> buf (2, 64);
    daw::test::fillConstant (buf, 0.3f);
    daw::test::processBlock (*ext, buf);
    EXPECT_FLOAT_EQ (buf.getSample (1, 10), 0.3f);

    // The whole element is compared, not just the state, so a flush without a loaded plug-in may
    // not add, drop or rewrite any property.
    const auto before = element.toXmlString();
    ext->flushPluginStateToValueTree();
    EXPECT_EQ (element.toXmlString(), before);
    auto loaded = env->reload (*edit);
    auto t = getAudioTracks (*loaded)[0];
    EXPECT_EQ (t->state.getChildWithProperty (IDs::name, "Gone Synth").toXmlString(), before);
}

TEST (PluginScanning, APluginThatCrashedTheLastScanIsBlacklisted)
{
    TempFolder temp;
    daw::test::PluginTestEngine env (temp.dir.getChildFile ("plugins.xml"));
    const juce::File bundle (DAW_TEST_SYNTH_VST3);

    // The scan before died while loading this bundle: its path is still in the record.
    ASSERT_TRUE (env.manager->getDeadMansPedalFile().replaceWithText (bundle.getFullPathName() + "\n"));
    // The record has to be written before this call, since the scan is what turns a path left in
    // it into a blacklist entry.
    env.manager->scanFormat ("VST3", juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()));
    EXPECT_FALSE (env.manager->findDescription ("DawTestSynth").has_value());
    EXPECT_TRUE (env.manager->knownPluginList.getBlacklistedFiles().contains (bundle.getFullPathName()));

    // The blacklist is kept with the saved list, so the next start skips it too.
    daw::test::PluginTestEngine next (env.manager->getKnownPluginListFile());
    EXPECT_TRUE (next.manager->knownPluginList.getBlacklistedFiles().contains (bundle.getFullPathName()));
}

//==============================================================================
// The LV2 format would read every plug-in again at every scan, listed or not
// (seconds of every start): a listed URI is read once, a new one is read.
TEST (Lv2Hosting, AListedPluginIsNotReadAgainAndANewOneIs)
{
    TempFolder temp;
    const juce::FileSearchPath lsp ("/usr/lib/lv2/lsp-plugins.lv2");
    daw::test::PluginTestEngine env (temp.dir.getChildFile ("plugins.xml"));
    const auto first = env.manager->scanFormat ("LV2", lsp);
    // A fatal check, because the later counts of zero would pass without proving anything if
    // nothing had been found here.
    ASSERT_GT (first.filesScanned, 10) << "is lsp-plugins-lv2 installed?";
    const auto listed = env.manager->knownPluginList.getNumTypes();
    EXPECT_EQ (listed, first.filesScanned);

    const auto again = env.manager->scanFormat ("LV2", lsp);
    EXPECT_EQ (again.filesScanned, 0);
    EXPECT_EQ (env.manager->knownPluginList.getNumTypes(), listed);

    // One forgotten: only it is read, and it comes back as it was.
    juce::PluginDescription eq;
    // Keeps a copy of the description, as the entry itself is removed below and the copy is needed
    // for the comparison.
    for (const auto& d : env.manager->knownPluginList.getTypes())
        if (d.fileOrIdentifier == lv2Uri)
            eq = d;
    // If the URI was not listed, eq is still a default description with an empty identifier and
    // the test stops here.
    ASSERT_EQ (eq.fileOrIdentifier, juce::String (lv2Uri));
    env.manager->knownPluginList.removeType (eq);
    const auto forgotten = env.manager->scanFormat ("LV2", lsp);
    EXPECT_EQ (forgotten.filesScanned, 1);
    ASSERT_TRUE (env.manager->findDescription (eq.name).has_value());
    EXPECT_TRUE (env.manager->findDescription (eq.name)->isDuplicateOf (eq));

    // The list is saved: the next start reads none of them again.
    daw::test::PluginTestEngine next (env.manager->getKnownPluginListFile());
    EXPECT_EQ (next.manager->knownPluginList.getNumTypes(), listed);
    EXPECT_EQ (next.manager->scanFormat ("LV2", lsp).filesScanned, 0);
}

//==============================================================================
TEST (Lv2Hosting, ADebianLv2EffectIsScannedInsertedAndProcessesAudio)
{
    TempFolder temp;
    daw::test::PluginTestEngine env (temp.dir.getChildFile ("plugins.xml"));
    auto* lv2 = env.manager->findFormat ("LV2");
    ASSERT_NE (lv2, nullptr);

    juce::OwnedArray<juce::PluginDescription> found;
    // An LV2 plug-in is identified by its URI, so one can be added without searching a folder.
    env.manager->knownPluginList.scanAndAddFile (lv2Uri, true, found, *lv2);
    ASSERT_EQ (found.size(), 1) << "is lsp-plugins-lv2 installed?";
    // Copied, because the array owns the description it found.
    const auto desc = *found[0];
    EXPECT_EQ (desc.name, juce::String ("LSP Graphic Equalizer x16 Stereo"));
    EXPECT_FALSE (desc.isInstrument);

    auto edit = env.newEdit();
    auto track = daw::test::addTrack (*edit);
    // The type text of a format other than VST, VST3 or AudioUnit is the format's name.
    auto created = env.manager->createNewPlugin (*edit, desc.pluginFormatName, desc);
    ASSERT_NE (created, nullptr);
    auto inserted = getPluginList (*track).insertPlugin (created, 0, nullptr);
    auto* eq = dynamic_cast<ExternalPlugin*> (inserted.get());
    ASSERT_NE (eq, nullptr);
    eq->initialiseFully();
    ASSERT_TRUE (eq->isLoaded()) << eq->getLoadError();
    EXPECT_GT (eq->getNumAutomatableParameters(), 10);

    auto rms = [] (const juce::AudioBuffer<float>& b, int ch) { return b.getRMSLevel (ch, 0, b.getNumSamples()); };
    // Runs a 1 kHz sine through the plug-in and returns only the last block, so 40 blocks leave
    // about 0.43 seconds for start-up and parameter changes to settle. The position is static,
    // which keeps the phase continuous between calls; restarting it would put a click into the
    // signal.
    auto runSine = [&] (int blocks) {
        juce::AudioBuffer<float> buf (2, 512);
        static int pos = 0;
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < 512; ++i, ++pos)
            {
                const float s = 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * pos / rate);
                buf.setSample (0, i, s);
                buf.setSample (1, i, s);
            }
            daw::test::processBlock (*eq, buf);
        }
        return buf;
    };

    // Flat by default: what goes in comes out, at about the same level.
    auto out = runSine (40);
    // The RMS level of a sine is its peak divided by the square root of 2: about 0.354, or -9 dB.
    // A block holds about 10.7 cycles, not a whole number, so the measured level differs slightly,
    // well within the 1 dB allowed.
    const float inRms = 0.5f / std::sqrt (2.0f);
    EXPECT_NEAR (juce::Decibels::gainToDecibels (rms (out, 0)), juce::Decibels::gainToDecibels (inRms), 1.0f);
    EXPECT_NEAR (juce::Decibels::gainToDecibels (rms (out, 1)), juce::Decibels::gainToDecibels (inRms), 1.0f);

    // Its output gain at zero: the plug-in is really doing the work.
    auto* outGain = paramNamed (*eq, "Output gain");
    ASSERT_NE (outGain, nullptr);
    outGain->setParameter (0.0f, juce::sendNotification);
    out = runSine (40);
    // The input still has an RMS level of about 0.354, so a plug-in that was bypassed or ignored
    // the parameter would fail clearly.
    EXPECT_LT (rms (out, 0), 1.0e-3f);

    // Its settings travel with the Edit.
    auto loaded = env.reload (*edit);
    auto* again = dynamic_cast<ExternalPlugin*> (getPluginCache (*loaded).getPluginFor (eq->itemID).get());
    ASSERT_NE (again, nullptr);
    again->initialiseFully();
    ASSERT_TRUE (again->isLoaded()) << again->getLoadError();
    // The default gain let the signal through at its own level, so a zero here must come from the
    // saved settings.
    EXPECT_NEAR (paramNamed (*again, "Output gain")->getCurrentValue(), 0.0f, 1e-4f);
}

} // namespace
