// Plug-in hosting with real plug-ins: the scan of a VST3 folder holding
// Dravo and two bundles that crash or hang while scanned, and of Debian's
// LV2 plug-ins; Dravo and an LV2 plug-in in chains, their documents and
// parameters, Dravo's factory presets heard through the engine, and what the
// plug-ins were set to from their own side kept by a save and heard again
// in a fresh engine.
#include "../unit/EngineTestSupport.h"

#include "core/EngineInternals.h"

#include "daw/plugins/AutomatableParameter.h"
#include "daw/plugins/ExternalPlugin.h"
#include "daw/plugins/PluginCache.h"
#include "daw/plugins/PluginList.h"
#include "daw/plugins/PluginManager.h"
#include "daw/playback/TransportControl.h"
#include "daw/render/Renderer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include <map>
#include <nlohmann/json.hpp>

using namespace zorvi::test;
using json = nlohmann::ordered_json;

namespace
{
const juce::File dravoBundle (KORIMBALE_DRAVO_VST3);
const juce::File scanFixtures (KORIMBALE_SCAN_FIXTURES);
constexpr const char* lv2Name = "LSP Gate Stereo";

/** One folder for the whole program: the first engine scans, the later
    ones start from the list it kept. Dravo in one VST3 folder, the bundles
    that crash and hang in another, scanned only where a test asks. */
struct SharedFolder
{
    TempFolder tmp;
    juce::File vst3 = tmp.dir.getChildFile ("vst3"), broken = tmp.dir.getChildFile ("vst3-broken");
    SharedFolder()
    {
        vst3.createDirectory();
        broken.createDirectory();
        EXPECT_TRUE (dravoBundle.createSymbolicLink (vst3.getChildFile (dravoBundle.getFileName()), true));
        for (auto* name : { "Crashing.vst3", "Hanging.vst3" })
            EXPECT_TRUE (scanFixtures.getChildFile (name).createSymbolicLink (broken.getChildFile (name), true)) << name;
    }
};

SharedFolder& shared()
{
    static SharedFolder folder;
    return folder;
}

ZorviEngine::Options scanningOptions (bool withBrokenBundles = false)
{
    auto o = nullDeviceOptions (shared().tmp.dir);
    o.scanPlugins = true;
    o.pluginScanner = juce::File (KORIMBALE_PLUGIN_SCANNER);
    // Loading Dravo on a busy machine takes a while; the hanging bundle
    // takes the whole of it, once.
    o.pluginScanTimeoutMs = 20000;
    juce::FileSearchPath vst3 (shared().vst3.getFullPathName());
    if (withBrokenBundles)
        vst3.add (shared().broken);
    o.pluginSearchPaths["VST3"] = vst3;
    o.pluginSearchPaths["LV2"] = juce::FileSearchPath ("/usr/lib/lv2");
    return o;
}

struct PluginEngineFixture : ::testing::Test
{
    virtual bool scansBrokenBundles() const { return false; }
    std::unique_ptr<ZorviEngine> engine;

    void SetUp() override
    {
        ASSERT_TRUE (dravoBundle.isDirectory()) << dravoBundle.getFullPathName();
        engine = std::make_unique<ZorviEngine> (scanningOptions (scansBrokenBundles()));
        ASSERT_TRUE (engine->newAudioTrack());
    }
    void TearDown() override
    {
        engine.reset();
        pumpMessagesFor (5);
    }

    daw::Edit& edit() { return *engine->getEdit(); }
    daw::AudioTrack* track() { return daw::getAudioTracks (edit()).getLast(); }
    std::string trackId() { return zorvi::idText (*track()); }
    daw::PluginManager& plugins() { return engine->getEngine()->getPluginManager(); }

    json chain (const std::string& target)
    {
        return json::parse (target == "master" ? engine->pluginsForMaster() : engine->pluginsForTrack (target.c_str()));
    }
    std::string idOfNamed (const std::string& target, const std::string& name)
    {
        for (auto& e : chain (target))
            if (e["name"] == name)
                return e["id"];
        ADD_FAILURE() << name << " is not on " << target;
        return {};
    }

    /** The master output of n device blocks. */
    juce::AudioBuffer<float> render (int blocks)
    {
        auto* dev = engine->getDeviceManager()->getNullDevice();
        const int block = engine->getDeviceManager()->getBlockSize();
        juce::AudioBuffer<float> all (2, blocks * block), out (dev->getNumDeviceOutputs(), block);
        for (int i = 0; i < blocks; ++i)
        {
            out.clear();
            dev->processBlock (nullptr, out);
            for (int ch = 0; ch < 2; ++ch)
                all.copyFrom (ch, i * block, out, ch, 0, block);
        }
        return all;
    }
};

bool blacklisted (daw::PluginManager& pm, const juce::String& bundleName)
{
    for (auto& entry : pm.knownPluginList.getBlacklistedFiles())
        if (entry.endsWith (bundleName))
            return true;
    return false;
}
} // namespace

struct BrokenBundleFixture : PluginEngineFixture
{
    bool scansBrokenBundles() const override { return true; }

    // A temporary folder of the test's own, for the engine and its scanners.
    juce::File temporary;
    std::optional<std::string> outerTemporary;

    void SetUp() override
    {
        if (const char* t = std::getenv ("TMPDIR"))
            outerTemporary = t;
        temporary = shared().tmp.dir.getChildFile ("tmp-" + juce::Uuid().toString());
        ASSERT_TRUE (temporary.createDirectory());
        ::setenv ("TMPDIR", temporary.getFullPathName().toRawUTF8(), 1);
        PluginEngineFixture::SetUp();
    }
    void TearDown() override
    {
        PluginEngineFixture::TearDown();
        if (outerTemporary)
            ::setenv ("TMPDIR", outerTemporary->c_str(), 1);
        else
            ::unsetenv ("TMPDIR");
    }
};

//==============================================================================
TEST_F (BrokenBundleFixture, TheScanSurvivesBundlesThatCrashOrHangAndKeepsWhatItLearnt)
{
    auto& pm = plugins();
    auto find = [&] (const juce::String& name, const juce::String& format) {
        for (auto& d : pm.knownPluginList.getTypes())
            if (d.name == name && d.pluginFormatName == format)
                return true;
        return false;
    };
    EXPECT_TRUE (find ("Dravo", "VST3"));
    EXPECT_TRUE (find (lv2Name, "LV2"));
    EXPECT_TRUE (blacklisted (pm, "Crashing.vst3")) << "a bundle that crashed its scan is skipped from now on";
    EXPECT_TRUE (blacklisted (pm, "Hanging.vst3")) << "so is one that did not finish in time";

    // The next start reads the list it kept (through the session-file reader)
    // and tries neither bundle again.
    engine.reset();
    // Nothing stays in the temporary folder: neither the engine's plug-in
    // host files nor anything of the scans, the one stopped for hanging too.
    EXPECT_TRUE (temporary.findChildFiles (juce::File::findFilesAndDirectories, false).isEmpty())
        << temporary.findChildFiles (juce::File::findFilesAndDirectories, false)[0].getFileName();
    auto again = std::make_unique<ZorviEngine> (scanningOptions (true));
    auto& next = again->getEngine()->getPluginManager();
    EXPECT_TRUE (blacklisted (next, "Crashing.vst3"));
    EXPECT_TRUE (blacklisted (next, "Hanging.vst3"));
    bool dravo = false;
    for (auto& d : next.knownPluginList.getTypes())
        dravo = dravo || d.name == "Dravo";
    EXPECT_TRUE (dravo);

    const auto available = json::parse (again->getAvailablePlugins());
    bool listed = false;
    for (auto& e : available)
        if (e["name"] == "Dravo")
        {
            listed = true;
            EXPECT_EQ (e["type"], "VST3");
            EXPECT_TRUE (e["isInstrument"].get<bool>());
            EXPECT_EQ (e["numOutputChannels"], 2);
        }
    EXPECT_TRUE (listed);
}

TEST_F (PluginEngineFixture, HostedPluginsAreEditedByNameAndIdOnATrackAndTheMaster)
{
    struct Case
    {
        std::string target;
        const char* request;
        const char* name;
    };
    const std::vector<Case> cases { { trackId(), "Dravo", "Dravo" },
                                    { trackId(), lv2Name, lv2Name },
                                    { "master", "lsp gate stereo", lv2Name },
                                    // A scanned plug-in named exactly is not taken for the built-in compressor.
                                    { trackId(), "LSP Compressor Stereo", "LSP Compressor Stereo" } };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.target + " / " + c.request);
        ASSERT_TRUE (engine->addPluginToTrack (c.target.c_str(), c.request));
        const auto id = idOfNamed (c.target, c.name);
        auto entry = chain (c.target).back();
        EXPECT_EQ (entry["type"], "vst");
        EXPECT_TRUE (entry.contains ("parameters"));
        if (c.target != "master")
        {
            EXPECT_LT (daw::getPluginList (*track()).indexOf (daw::getPluginCache (edit()).getPluginFor (daw::EditItemID::fromString (id)).get()),
                       daw::getPluginList (*track()).getInsertionBoundary());
        }

        EXPECT_TRUE (engine->bypassPlugin (c.target.c_str(), id));
        EXPECT_TRUE (engine->isBypassed (c.target.c_str(), c.name));
        EXPECT_TRUE (engine->enablePlugin (c.target.c_str(), c.name));
        EXPECT_FALSE (engine->isBypassed (c.target.c_str(), id));
        EXPECT_TRUE (engine->movePlugin (c.target.c_str(), id, 0));
        EXPECT_EQ (chain (c.target)[0]["id"], id);

        const auto state = json::parse (engine->getPluginStateInformation (c.target.c_str(), id));
        const auto data = state["stateData"].get<std::string>();
        EXPECT_NE (data.find ('.'), std::string::npos);
        EXPECT_TRUE (juce::String (data.substr (0, data.find ('.'))).containsOnly ("0123456789")) << data.substr (0, 20);
    }
    for (auto& c : cases)
        EXPECT_TRUE (engine->removePluginFromTrack (c.target.c_str(), c.name)) << c.request;
    EXPECT_EQ (chain (trackId()).size(), 0u);
    EXPECT_EQ (chain ("master").size(), 0u);
}

TEST_F (PluginEngineFixture, ParametersOfHostedPluginsAreDescribedSetAndReadBack)
{
    const auto description = json::parse (engine->getPluginParameters ("Dravo"));
    EXPECT_EQ (description["pluginName"], "Dravo");
    EXPECT_EQ (description["pluginType"], "VST3");
    // Dravo's 111, its host-side bypass and program; not the hidden MIDI
    // controller parameters its VST3 client adds.
    EXPECT_EQ (description["parameters"].size(), 113u);
    std::string masterVolume;
    bool preset = false;
    for (auto& p : description["parameters"])
    {
        if (p["name"] == "Master Volume")
        {
            masterVolume = p["paramId"];
            EXPECT_DOUBLE_EQ (p["minValue"].get<double>(), 0.0);
            EXPECT_DOUBLE_EQ (p["maxValue"].get<double>(), 1.0);
            EXPECT_NEAR (p["defaultValue"].get<double>(), 0.8, 1e-6);
        }
        preset = preset || p["name"] == "Preset";
    }
    EXPECT_TRUE (preset);
    ASSERT_FALSE (masterVolume.empty());

    ASSERT_TRUE (engine->addPluginToTrack (trackId().c_str(), "Dravo"));
    EXPECT_TRUE (engine->updatePluginParameters (trackId().c_str(), "Dravo", R"({"Master Volume": 0.25, "nope": 1})"));
    auto values = json::parse (engine->getPluginParameters (trackId().c_str(), std::string ("Dravo")));
    EXPECT_EQ (values.size(), 113u);
    EXPECT_NEAR (values[masterVolume].get<double>(), 0.25, 1e-4);
    EXPECT_TRUE (engine->updatePluginParameters (trackId().c_str(), "Dravo", json ({ { masterVolume, 0.5 } }).dump())) << "by id too";
    values = json::parse (engine->getPluginParameters (trackId().c_str(), std::string ("Dravo")));
    EXPECT_NEAR (values[masterVolume].get<double>(), 0.5, 1e-4);

    // An LV2 plug-in's parameters are set and read back in their own (0..1) range.
    ASSERT_TRUE (engine->addPluginToTrack (trackId().c_str(), lv2Name));
    auto* gate = engine->getPluginByName (trackId().c_str(), lv2Name);
    ASSERT_NE (gate, nullptr);
    std::string key;
    for (auto* p : gate->getAutomatableParameters())
        if (! p->isDiscrete() && key.empty())
            key = p->paramID.toStdString();
    ASSERT_FALSE (key.empty());
    EXPECT_TRUE (engine->updatePluginParameters (trackId().c_str(), lv2Name, json ({ { key, 0.75 } }).dump()));
    EXPECT_NEAR (json::parse (engine->getPluginParameters (trackId().c_str(), std::string (lv2Name)))[key].get<double>(), 0.75, 0.01);
    EXPECT_TRUE (engine->updatePluginParameters (trackId().c_str(), lv2Name, json ({ { key, 3.0 } }).dump()));
    EXPECT_NEAR (json::parse (engine->getPluginParameters (trackId().c_str(), std::string (lv2Name)))[key].get<double>(), 1.0, 0.01)
        << "held inside the range";
}

TEST_F (PluginEngineFixture, DravosFactoryPresetsAreListedSelectedAndHeard)
{
    const auto presets = json::parse (engine->getPluginPresets ("Dravo"));
    ASSERT_EQ (presets.size(), 227u);
    EXPECT_EQ (presets[0].dump(), R"({"index":0,"name":"Init Pad"})");
    for (size_t i = 0; i < presets.size(); ++i)
        EXPECT_EQ (presets[i]["index"], (int) i);

    const auto id = trackId();
    ASSERT_TRUE (engine->addPluginToTrack (id.c_str(), "Dravo"));
    pumpMessagesFor (50);

    auto play = [&] (int preset) {
        EXPECT_TRUE (engine->setPluginPreset (id.c_str(), "Dravo", preset)) << preset;
        render (4); // the preset loads at the start of a block
        EXPECT_TRUE (engine->triggerNotePreview (id.c_str(), 60, 0.8f));
        auto sound = render (40);
        EXPECT_TRUE (engine->stopNotePreview (id.c_str()));
        render (200); // let the tail die away
        return sound;
    };
    const auto pad = play (0), sampled = play (100), padAgain = play (0);
    EXPECT_GT (pad.getRMSLevel (0, 0, pad.getNumSamples()), 1.0e-4f);
    EXPECT_GT (sampled.getRMSLevel (0, 0, sampled.getNumSamples()), 1.0e-4f);

    auto difference = [] (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b) {
        double d = 0.0, e = 0.0;
        for (int i = 0; i < a.getNumSamples(); ++i)
        {
            d += std::abs (a.getSample (0, i) - b.getSample (0, i));
            e += std::abs (a.getSample (0, i));
        }
        return d / juce::jmax (1.0e-9, e);
    };
    EXPECT_GT (difference (pad, sampled), 0.5) << "another preset, another sound";
    EXPECT_LT (difference (pad, padAgain), difference (pad, sampled)) << "the same preset again sounds like it did";

    EXPECT_FALSE (engine->setPluginPreset (id.c_str(), "Dravo", 227)) << "past the catalogue";
    EXPECT_FALSE (engine->setPluginPreset (id.c_str(), "Dravo", -1));
}

//==============================================================================
namespace
{
/** The hosted parameter of that name (as the plug-in itself names it). */
juce::AudioProcessorParameter* hostedParameter (daw::Plugin& plugin, const juce::String& name)
{
    auto* external = dynamic_cast<daw::ExternalPlugin*> (&plugin);
    if (external == nullptr || external->getAudioPluginInstance() == nullptr)
        return nullptr;
    for (auto* p : external->getAudioPluginInstance()->getParameters())
        if (p->getName (128) == name)
            return p;
    return nullptr;
}

/** Every hosted parameter's value by name, but the preset: the host hears
    of a preset Dravo applies on the audio thread only when it reopens. */
std::map<juce::String, float> hostedValues (daw::Plugin& plugin)
{
    std::map<juce::String, float> values;
    if (auto* external = dynamic_cast<daw::ExternalPlugin*> (&plugin))
        if (auto* instance = external->getAudioPluginInstance())
            for (auto* p : instance->getParameters())
                if (p->getName (128) != "Preset")
                    values[p->getName (128) + "#" + juce::String (p->getParameterIndex())] = p->getValue();
    return values;
}

juce::AudioBuffer<float> readWholeWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    juce::AudioBuffer<float> out;
    if (reader == nullptr)
        return out;
    out.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&out, 0, out.getNumSamples(), 0, true, true);
    return out;
}
} // namespace

TEST_F (PluginEngineFixture, ADravoPresetRestoredWithoutSoundIsTheProgramAtOnceAndAfterAnUndo)
{
    // A drum track's Dravo, its preset taken up while the sound ran, saved.
    const auto id = trackId();
    ASSERT_TRUE (engine->addPluginToTrack (id.c_str(), "Dravo"));
    daw::getTransport (edit()).ensureContextAllocated (false);
    pumpMessagesFor (50);
    const int drums = 60;
    ASSERT_TRUE (engine->setPluginPreset (id.c_str(), "Dravo", drums));
    render (4);
    pumpMessagesFor (100);
    const auto file = shared().tmp.dir.getChildFile ("restored-program.dravoedit");
    engine->setEditFilePath (file.getFullPathName().toRawUTF8());
    ASSERT_TRUE (engine->saveSession());

    // Opened again where no block runs (no sound device): a Dravo of its
    // own, made from the saved state.
    ASSERT_TRUE (engine->loadEdit (file.loadFileAsString().toRawUTF8()));
    pumpMessagesFor (100);
    const auto reopened = zorvi::idText (*daw::getAudioTracks (edit()).getLast());
    auto* dravo = dynamic_cast<daw::ExternalPlugin*> (engine->getPluginByName (reopened.c_str(), "Dravo"));
    ASSERT_NE (dravo, nullptr);
    EXPECT_EQ (dravo->getCurrentProgram(), drums);
    const auto name = dravo->getProgramName (drums).toStdString();

    // Another preset chosen (one step, as the assistant makes it), undone.
    edit().holdUndoStep();
    ASSERT_TRUE (engine->setPluginPreset (reopened.c_str(), "Dravo", 100));
    edit().releaseUndoStep();
    pumpMessagesFor (50);
    ASSERT_TRUE (engine->undo());
    pumpMessagesFor (100);
    EXPECT_EQ (dravo->getCurrentProgram(), drums);
    EXPECT_EQ (dravo->getCurrentProgramName().toStdString(), name);
    EXPECT_EQ ((int) dravo->state.getProperty ("programNum"), drums) << "the session keeps the program the undo restored";
}

TEST_F (PluginEngineFixture, SettingsMadeOnThePluginsOwnSideAreSavedAndSoundTheSameInAFreshEngine)
{
    constexpr const char* balance = "Stereo Balance Control";
    const auto id = trackId();
    ASSERT_TRUE (engine->addPluginToTrack (id.c_str(), "Dravo"));
    ASSERT_TRUE (engine->addPluginToTrack (id.c_str(), balance));
    ASSERT_TRUE (engine->addMidiClipToTrack (id.c_str(), 0.0, R"([{"pitch":57,"startTime":0,"length":2,"velocity":100}])"));
    auto* dravo = engine->getPluginByName (id.c_str(), "Dravo");
    auto* x42 = engine->getPluginByName (id.c_str(), balance);
    ASSERT_NE (dravo, nullptr);
    ASSERT_NE (x42, nullptr);
    auto* dravoInstance = dynamic_cast<daw::ExternalPlugin*> (dravo)->getAudioPluginInstance();
    ASSERT_NE (dravoInstance, nullptr);
    // Playing, as in the program: the plug-ins process every block.
    daw::getTransport (edit()).ensureContextAllocated (false);
    pumpMessagesFor (50);

    // What a person does in the plug-ins' own windows, none of it through the
    // engine's parameters: a preset chosen in Dravo (a program change), then
    // its first oscillator made a square and its volume raised; the balance
    // pulled to the left and its gain lowered.
    int deepPad = -1;
    for (int i = 0; i < dravoInstance->getNumPrograms() && deepPad < 0; ++i)
        if (dravoInstance->getProgramName (i) == "Deep Pad")
            deepPad = i;
    ASSERT_GT (deepPad, 0);
    dravoInstance->setCurrentProgram (deepPad);
    render (4); // the preset loads at the start of a block
    pumpMessagesFor (100);
    struct Change
    {
        daw::Plugin* plugin;
        const char* name;
        float normalised;
    };
    const std::vector<Change> changes { { dravo, "Osc1 Wave", 0.75f }, // SQR of SIN, TRI, SAW, SQR, WT
                                        { dravo, "Master Volume", 0.95f },
                                        { x42, "Balance L/R", 0.1f },
                                        { x42, "Trim/Gain [dB]", 0.3f } };
    edit().resetChangedStatus(); // as if just saved
    EXPECT_FALSE (engine->hasSessionChanged());
    for (auto& c : changes)
    {
        auto* p = hostedParameter (*c.plugin, c.name);
        ASSERT_NE (p, nullptr) << c.name;
        // As the plug-in's window changes a value: a gesture around it.
        p->beginChangeGesture();
        p->setValueNotifyingHost (c.normalised);
        p->endChangeGesture();
    }
    render (4);
    pumpMessagesFor (200);
    EXPECT_TRUE (engine->hasSessionChanged()) << "a change made in a plug-in's own window is a change to save";
    const auto dravoValues = hostedValues (*dravo), balanceValues = hostedValues (*x42);
    for (auto& c : changes)
        EXPECT_NEAR (hostedParameter (*c.plugin, c.name)->getValue(), c.normalised, 1.0e-3) << c.name;

    auto renderSession = [&] (const juce::String& name) {
        daw::Renderer::Parameters p (*engine->getEdit());
        p.destFile = shared().tmp.dir.getChildFile (name);
        p.bitDepth = 32;
        p.time = daw::TimeRange (daw::TimePosition::fromSeconds (0.0), daw::TimePosition::fromSeconds (1.5));
        const auto result = daw::EditRenderer::renderBlocking (p);
        EXPECT_TRUE (result.succeeded) << result.error;
        return readWholeWav (p.destFile);
    };
    const auto before = renderSession ("before.wav");

    // Saved as the application saves: the session's text to its file, then the engine's own save there.
    const auto file = shared().tmp.dir.getChildFile ("Plug-in settings.dravoedit");
    ASSERT_TRUE (file.replaceWithText (engine->getSession()));
    engine->setEditFilePath (file.getFullPathName().toRawUTF8());
    ASSERT_TRUE (engine->saveSession());
    EXPECT_FALSE (engine->hasSessionChanged()) << "the save took in everything the plug-ins hold";

    engine.reset();
    pumpMessagesFor (5);
    engine = std::make_unique<ZorviEngine> (scanningOptions());
    ASSERT_TRUE (engine->loadEdit (file.loadFileAsString().toRawUTF8()));
    auto* track = daw::getAudioTracks (edit()).getLast();
    ASSERT_NE (track, nullptr);
    const auto reopenedId = zorvi::idText (*track);
    dravo = engine->getPluginByName (reopenedId.c_str(), "Dravo");
    x42 = engine->getPluginByName (reopenedId.c_str(), balance);
    ASSERT_NE (dravo, nullptr);
    ASSERT_NE (x42, nullptr);
    render (4); // the restored preset's first block must not bring its own values back
    pumpMessagesFor (100);

    EXPECT_EQ (juce::roundToInt (hostedParameter (*dravo, "Preset")->getValue() * 511.0f), deepPad) << "the preset chosen in the plug-in";
    // The state keeps values as decimal text: the last bit of a float may not come back.
    auto differences = [] (const std::map<juce::String, float>& now, const std::map<juce::String, float>& saved) {
        juce::StringArray differing;
        for (const auto& [name, value] : saved)
            if (! now.contains (name) || std::abs (now.at (name) - value) > 1.0e-6f)
                differing.add (name + " " + juce::String (value) + " -> " + (now.contains (name) ? juce::String (now.at (name)) : "none"));
        return differing.joinIntoString (", ").toStdString();
    };
    EXPECT_EQ (differences (hostedValues (*dravo), dravoValues), "");
    EXPECT_EQ (differences (hostedValues (*x42), balanceValues), "");
    EXPECT_FALSE (engine->hasSessionChanged()) << "a session just opened has nothing unsaved";

    const auto after = renderSession ("after.wav");
    ASSERT_EQ (after.getNumSamples(), before.getNumSamples());
    ASSERT_EQ (after.getNumChannels(), before.getNumChannels());
    EXPECT_GT (before.getRMSLevel (0, 0, before.getNumSamples()), 1.0e-3f) << "the note is heard";
    EXPECT_LT (before.getRMSLevel (1, 0, before.getNumSamples()), 0.5f * before.getRMSLevel (0, 0, before.getNumSamples()))
        << "the balance pulled to the left is heard";
    int differing = 0;
    for (int ch = 0; ch < before.getNumChannels(); ++ch)
        for (int i = 0; i < before.getNumSamples(); ++i)
            differing += before.getSample (ch, i) != after.getSample (ch, i) ? 1 : 0;
    EXPECT_EQ (differing, 0) << "the reopened session renders the same samples";
}

//==============================================================================
// A home folder of the test's own, so the person's preset folders (~/.lv2,
// ~/.vst3/presets) are the test's: set before the engine (and its LV2
// world, which reads ~/.lv2 once) is made.
struct OwnHomeFixture : PluginEngineFixture
{
    TempFolder home;
    juce::String realHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});

    void SetUp() override
    {
        setenv ("HOME", home.dir.getFullPathName().toRawUTF8(), 1);
        writeUserLv2Preset();
        PluginEngineFixture::SetUp();
    }
    void TearDown() override
    {
        PluginEngineFixture::TearDown();
        setenv ("HOME", realHome.toRawUTF8(), 1);
    }

    // A preset of the autotune's, as a person's saved one is kept: a bundle of its own in ~/.lv2.
    void writeUserLv2Preset()
    {
        auto bundle = home.dir.getChildFile (".lv2/Mine.preset.lv2");
        ASSERT_TRUE (bundle.createDirectory());
        ASSERT_TRUE (bundle.getChildFile ("manifest.ttl").replaceWithText ("@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                                                                           "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                                                                           "<Mine.ttl> lv2:appliesTo <http://gareus.org/oss/lv2/fat1> ; a pset:Preset ; rdfs:seeAlso <Mine.ttl> .\n"));
        ASSERT_TRUE (bundle.getChildFile ("Mine.ttl").replaceWithText ("@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                                                                       "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                                                                       "<> a pset:Preset ; lv2:appliesTo <http://gareus.org/oss/lv2/fat1> ; rdfs:label \"Mine\" ;\n"
                                                                       "  lv2:port [ lv2:symbol \"corr\" ; pset:value 0.25 ] , [ lv2:symbol \"fastmode\" ; pset:value 1.0 ] .\n"));
    }

    int indexNamed (const json& presets, const std::string& name)
    {
        for (auto& p : presets)
            if (p["name"] == name)
                return p["index"].get<int>();
        ADD_FAILURE() << name << " not in " << presets.dump();
        return -1;
    }
};

TEST_F (OwnHomeFixture, AnLV2PluginsPresetsFromItsBundleAndThePersonsFolderAreListedAndApplied)
{
    constexpr const char* autotune = "x42-Autotune";
    const auto presets = json::parse (engine->getPluginPresets (autotune));
    ASSERT_GE (presets.size(), 3u) << presets.dump();
    for (size_t i = 0; i < presets.size(); ++i)
        EXPECT_EQ (presets[i]["index"], (int) i);
    const int live = indexNamed (presets, "Live"), mine = indexNamed (presets, "Mine");

    ASSERT_TRUE (engine->addPluginToTrack (trackId().c_str(), autotune));
    auto values = [&] { return json::parse (engine->getPluginParameters (trackId().c_str(), std::string (autotune))); };
    auto valueNamed = [&] (const json& v, const char* fragment) {
        for (auto& [key, value] : v.items())
            if (juce::String (key).containsIgnoreCase (fragment))
                return value.get<double>();
        ADD_FAILURE() << fragment << " not in " << v.dump();
        return -1.0;
    };
    // A preset's values reach the plug-in's parameters as it runs: blocks
    // until its correction is the preset's (Live 0.84, Mine 0.25).
    auto correctionAfter = [&] (int preset, double expected) {
        EXPECT_TRUE (engine->setPluginPreset (trackId().c_str(), autotune, preset));
        pumpMessagesUntil ([&] {
            render (2);
            return std::abs (valueNamed (values(), "corr") - expected) < 0.01;
        });
        return valueNamed (values(), "corr");
    };
    EXPECT_NEAR (correctionAfter (live, 0.84), 0.84, 0.01) << "the bundle's preset";
    EXPECT_NEAR (correctionAfter (mine, 0.25), 0.25, 0.01) << "the person's own";
    EXPECT_NEAR (correctionAfter (live, 0.84), 0.84, 0.01) << "and back";
    EXPECT_FALSE (engine->setPluginPreset (trackId().c_str(), autotune, (int) presets.size()));
}

namespace
{
struct PresetOf final : juce::ExtensionsVisitor
{
    juce::MemoryBlock data;
    void visitVST3Client (const VST3Client& c) override { data = c.getPreset(); }
};
} // namespace

TEST_F (OwnHomeFixture, AVst3PresetFileInThePersonsPresetFolderIsListedAfterTheProgramsAndApplied)
{
    const auto id = trackId();
    ASSERT_TRUE (engine->addPluginToTrack (id.c_str(), "Dravo"));
    pumpMessagesFor (50);
    auto* dravo = dynamic_cast<daw::ExternalPlugin*> (engine->getPluginByName (id.c_str(), "Dravo"));
    ASSERT_NE (dravo, nullptr);
    auto parameters = [&] { return json::parse (engine->getPluginParameters (id.c_str(), std::string ("Dravo"))); };

    // A sound of the person's own: program 100 as a .vstpreset, in the
    // folder the standard names for the maker and the plug-in.
    ASSERT_TRUE (engine->setPluginPreset (id.c_str(), "Dravo", 100));
    render (4);
    const auto sound = parameters();
    PresetOf preset;
    dravo->getAudioPluginInstance()->getExtensions (preset);
    ASSERT_GT (preset.data.getSize(), 48u);
    const auto& d = dravo->getPluginDescription();
    const auto file = home.dir.getChildFile (".vst3/presets").getChildFile (d.manufacturerName).getChildFile (d.name).getChildFile ("My Sound.vstpreset");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithData (preset.data.getData(), preset.data.getSize()));
    ASSERT_TRUE (engine->setPluginPreset (id.c_str(), "Dravo", 0));
    render (4);
    ASSERT_NE (parameters(), sound) << "program 0 sounds otherwise";

    const auto presets = json::parse (engine->getPluginPresets ("Dravo"));
    ASSERT_EQ (presets.size(), 228u) << "the 227 programs and the file";
    EXPECT_EQ (presets[227]["index"], 227);
    EXPECT_EQ (presets[227]["name"], "My Sound");
    EXPECT_EQ (presets[227]["file"], file.getFullPathName().toStdString());

    ASSERT_TRUE (engine->setPluginPreset (id.c_str(), "Dravo", 227));
    render (4);
    // Every parameter of the sound is the file's; the two selectors of a
    // factory preset ("Preset" and "Program") name none, as a file is none.
    const auto now = parameters();
    int compared = 0;
    for (auto* p : dravo->getAudioPluginInstance()->getParameters())
        if (auto* h = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
        {
            const auto key = h->getParameterID().toStdString();
            const auto name = h->getName (64);
            if (name == "Preset" || name == "Program" || ! sound.contains (key))
                continue;
            ++compared;
            EXPECT_EQ (now[key], sound[key]) << name;
        }
    EXPECT_GT (compared, 50);
    EXPECT_FALSE (engine->setPluginPreset (id.c_str(), "Dravo", 228));
}
