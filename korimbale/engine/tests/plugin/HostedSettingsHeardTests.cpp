// A hosted plug-in's value, set through the engine, is what it renders and
// what a save keeps, whenever it was set: as the plug-in is added, with no
// block run yet, after a save and reopen in a fresh engine, added while the
// device runs, and changed on a plug-in that already runs. Each case is
// rendered and measured against the plug-in's sound at its defaults: an LV2
// stereo balance turned fully right (the left channel falls silent), and
// Dravo's master volume turned down to a quarter of its default.
#include "../unit/EditingTestSupport.h"

#include "daw/playback/TransportControl.h"
#include "daw/plugins/AutomatableParameter.h"
#include "daw/plugins/Plugin.h"
#include "daw/plugins/PluginManager.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>

using namespace zorvi::test;
using json = nlohmann::ordered_json;

namespace
{
const juce::File dravoBundle (KORIMBALE_DRAVO_VST3);
const juce::File balanceBundle ("/usr/lib/lv2/balance.lv2");
constexpr const char* balanceName = "Stereo Balance Control";

/** One folder for the whole program: the first engine scans, the later ones
    start from the list it kept. */
struct SharedFolder
{
    TempFolder tmp;
    juce::File vst3 = tmp.dir.getChildFile ("vst3");
    SharedFolder()
    {
        vst3.createDirectory();
        EXPECT_TRUE (dravoBundle.createSymbolicLink (vst3.getChildFile (dravoBundle.getFileName()), true));
        EXPECT_TRUE (writeSineWav (tmp.dir.getChildFile ("tone.wav"), 44100.0, 1.0, 441.0f, 0.5f));
    }
};

SharedFolder& shared()
{
    static SharedFolder folder;
    return folder;
}

ZorviEngine::Options scanningOptions()
{
    auto o = nullDeviceOptions (shared().tmp.dir);
    o.scanPlugins = true;
    o.pluginScanner = juce::File (KORIMBALE_PLUGIN_SCANNER);
    o.pluginScanTimeoutMs = 20000; // Dravo loads slowly on a busy machine
    o.pluginSearchPaths["VST3"] = juce::FileSearchPath (shared().vst3.getFullPathName());
    o.pluginSearchPaths["LV2"] = juce::FileSearchPath ("/usr/lib/lv2");
    return o;
}

enum class When
{
    addedWithTheSetting, // then rendered at once, no block run
    savedAndReopened,    // in a fresh engine
    addedWhileTheDeviceRuns,
    changedOnAPluginThatRuns
};

const char* describe (When w)
{
    switch (w)
    {
        case When::addedWithTheSetting:
            return "added with the setting, rendered at once";
        case When::savedAndReopened:
            return "added with the setting, saved and reopened in a fresh engine";
        case When::addedWhileTheDeviceRuns:
            return "added with the setting while the device runs";
        case When::changedOnAPluginThatRuns:
            return "changed on a plug-in that already runs";
    }
    return "";
}

/** What the track plays into the plug-in, and the setting it is given. */
struct Subject
{
    const char* pluginName;
    const char* parameterName;
    float value;
    /** Puts the sound on the track (before the plug-in, or for it). */
    std::function<void (ZorviEngine&, const std::string& trackId)> source;
};

struct SettingsHeard : ::testing::Test
{
    std::unique_ptr<ZorviEngine> engine;
    // The renders of this test alone: a name already taken would be given another.
    TempFolder renders;
    int rendered = 0;

    void SetUp() override { ASSERT_TRUE (dravoBundle.isDirectory()) << dravoBundle.getFullPathName(); }
    void TearDown() override { closeEngine(); }

    void closeEngine()
    {
        engine.reset();
        pumpMessagesFor (5);
    }
    std::string openEngineWithATrack()
    {
        closeEngine();
        engine = std::make_unique<ZorviEngine> (scanningOptions());
        EXPECT_TRUE (engine->newAudioTrack());
        return lastTrackId();
    }
    std::string lastTrackId() { return zorvi::idText (*daw::getAudioTracks (*engine->getEdit()).getLast()); }

    bool knows (const juce::String& name)
    {
        for (auto& d : engine->getEngine()->getPluginManager().knownPluginList.getTypes())
            if (d.name == name)
                return true;
        return false;
    }

    /** As the device plays: the plug-ins process every block. */
    void runDevice (int blocks)
    {
        auto* dev = engine->getDeviceManager()->getNullDevice();
        juce::AudioBuffer<float> out (dev->getNumDeviceOutputs(), engine->getDeviceManager()->getBlockSize());
        for (int i = 0; i < blocks; ++i)
        {
            out.clear();
            dev->processBlock (nullptr, out);
        }
    }
    void startDevice()
    {
        daw::getTransport (*engine->getEdit()).ensureContextAllocated (false);
        pumpMessagesFor (50);
        runDevice (4);
    }

    /** The session's mix as the engine exports it. */
    juce::AudioBuffer<float> renderMix()
    {
        const auto folder = renders.dir;
        const auto name = "mix" + juce::String (++rendered);
        int result = -1;
        EXPECT_TRUE (engine->renderMix (name.toRawUTF8(), ".wav", folder.getFullPathName().toRawUTF8(), [&] (bool ok) { result = ok ? 1 : 0; }));
        const auto until = juce::Time::getMillisecondCounter() + 60000;
        while (result < 0 && juce::Time::getMillisecondCounter() < until)
            pumpMessagesFor (10);
        EXPECT_EQ (result, 1) << "the render finished";
        juce::AudioBuffer<float> out;
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (folder.getChildFile (name + ".wav").createInputStream().release(), true));
        if (reader == nullptr)
            return out;
        out.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&out, 0, out.getNumSamples(), 0, true, true);
        return out;
    }

    /** The plug-in's parameter value as the engine reads it back. */
    std::optional<double> readBack (const std::string& trackId, const Subject& s)
    {
        auto* plugin = engine->getPluginByName (trackId.c_str(), s.pluginName);
        if (plugin == nullptr)
            return std::nullopt;
        juce::String id;
        for (auto* p : plugin->getAutomatableParameters())
            if (p->getParameterName() == s.parameterName)
                id = p->paramID;
        const auto values = json::parse (engine->getPluginParameters (trackId.c_str(), std::string (s.pluginName)));
        if (id.isEmpty() || ! values.contains (id.toStdString()))
            return std::nullopt;
        return values[id.toStdString()].get<double>();
    }

    std::string settings (const Subject& s) { return json ({ { s.parameterName, s.value } }).dump(); }

    /** The plug-in at its defaults on a track of a fresh engine. */
    juce::AudioBuffer<float> renderAtDefaults (const Subject& s)
    {
        const auto id = openEngineWithATrack();
        s.source (*engine, id);
        EXPECT_TRUE (engine->addPluginToTrack (id.c_str(), s.pluginName));
        return renderMix();
    }

    /** Sets the value in the way the case names and renders the session. */
    juce::AudioBuffer<float> renderSet (const Subject& s, When when)
    {
        auto id = openEngineWithATrack();
        s.source (*engine, id);
        if (when == When::addedWhileTheDeviceRuns || when == When::changedOnAPluginThatRuns)
            startDevice();
        if (when == When::changedOnAPluginThatRuns)
        {
            EXPECT_TRUE (engine->addPluginToTrack (id.c_str(), s.pluginName));
            pumpMessagesFor (50);
            runDevice (8);
            EXPECT_TRUE (engine->updatePluginParameters (id.c_str(), s.pluginName, settings (s)));
        }
        else
            EXPECT_TRUE (engine->addPluginToTrack (id.c_str(), s.pluginName, settings (s)));

        if (when == When::addedWhileTheDeviceRuns || when == When::changedOnAPluginThatRuns)
        {
            pumpMessagesFor (50);
            runDevice (8);
        }
        if (when == When::savedAndReopened)
        {
            const auto file = shared().tmp.dir.getChildFile ("settings.dravoedit");
            engine->setEditFilePath (file.getFullPathName().toRawUTF8());
            EXPECT_TRUE (engine->saveSession());
            closeEngine();
            engine = std::make_unique<ZorviEngine> (scanningOptions());
            EXPECT_TRUE (engine->loadEdit (file.loadFileAsString().toRawUTF8()));
            pumpMessagesFor (50);
            id = lastTrackId();
        }
        const auto value = readBack (id, s);
        EXPECT_TRUE (value.has_value());
        if (value)
        {
            EXPECT_NEAR (*value, s.value, 1.0e-4) << "what the engine reads back";
        }
        return renderMix();
    }
};

const std::vector<When> everyCase { When::addedWithTheSetting, When::savedAndReopened, When::addedWhileTheDeviceRuns,
                                    When::changedOnAPluginThatRuns };

float rms (const juce::AudioBuffer<float>& b, int channel, int from)
{
    if (channel >= b.getNumChannels() || from >= b.getNumSamples())
        return 0.0f;
    return b.getRMSLevel (channel, from, b.getNumSamples() - from);
}
} // namespace

TEST_F (SettingsHeard, AnLV2BalanceTurnedFullyRightSilencesTheLeftWheneverItWasSet)
{
    if (! balanceBundle.isDirectory())
        GTEST_SKIP() << "x42-plugins is not installed (no " << balanceBundle.getFullPathName()
                     << "): scripts/bootstrap installs it, and without it there is no LV2 balance to hear";

    const Subject balance { balanceName, "Balance L/R", 1.0f, [] (ZorviEngine& e, const std::string& id) {
                               EXPECT_TRUE (e.loadAudioToTrack (id.c_str(), "tone.wav", shared().tmp.dir.getFullPathName().toRawUTF8(), 0.0));
                           } };
    openEngineWithATrack();
    ASSERT_TRUE (knows (balanceName)) << "the bundle is installed, so the scan must have found it";

    const auto dry = renderAtDefaults (balance);
    ASSERT_EQ (dry.getNumChannels(), 2);
    // The plug-in glides to a new setting over a few milliseconds: measured after that.
    const int settled = 4096;
    ASSERT_GT (dry.getNumSamples(), 4 * settled);
    ASSERT_GT (rms (dry, 0, settled), 0.1f) << "at its defaults both sides carry the tone";
    ASSERT_GT (rms (dry, 1, settled), 0.1f);

    for (auto when : everyCase)
    {
        SCOPED_TRACE (describe (when));
        const auto wet = renderSet (balance, when);
        ASSERT_EQ (wet.getNumSamples(), dry.getNumSamples());
        EXPECT_LT (rms (wet, 0, settled), 1.0e-3f * rms (dry, 0, settled)) << "the left side is silent";
        EXPECT_GT (rms (wet, 1, settled), 0.7f * rms (dry, 1, settled)) << "the right side carries the tone";
    }
}

TEST_F (SettingsHeard, DravosMasterVolumeTurnedDownIsHeardWheneverItWasSet)
{
    const Subject dravo { "Dravo", "Master Volume", 0.2f, [] (ZorviEngine& e, const std::string& id) {
                             EXPECT_TRUE (e.addMidiClipToTrack (id.c_str(), 0.0, R"([{"pitch":57,"startTime":0,"length":2,"velocity":100}])"));
                         } };
    openEngineWithATrack();
    ASSERT_TRUE (knows ("Dravo"));

    const auto dry = renderAtDefaults (dravo);
    ASSERT_GT (dry.getNumSamples(), 0);
    ASSERT_GT (rms (dry, 0, 0), 1.0e-3f) << "the note is heard at the default volume";
    for (auto when : everyCase)
    {
        SCOPED_TRACE (describe (when));
        const auto wet = renderSet (dravo, when);
        ASSERT_EQ (wet.getNumSamples(), dry.getNumSamples());
        // The volume is a plain gain: 0.2 of the default 0.8.
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_NEAR (rms (wet, ch, 0) / rms (dry, ch, 0), 0.25f, 0.02f) << "channel " << ch;
    }
}

TEST_F (SettingsHeard, AHeldValueOfASessionThatIsNoNumberLeavesDravoAtItsSavedVolume)
{
    // A session whose Dravo holds, beside its state, a master volume that
    // is no number: read from its start it gave 0 (or 1) and a silent mix.
    const auto note = [] (ZorviEngine& e, const std::string& id) {
        EXPECT_TRUE (e.addMidiClipToTrack (id.c_str(), 0.0, R"([{"pitch":57,"startTime":0,"length":2,"velocity":100}])"));
    };
    auto id = openEngineWithATrack();
    ASSERT_TRUE (knows ("Dravo"));
    note (*engine, id);
    ASSERT_TRUE (engine->addPluginToTrack (id.c_str(), "Dravo"));
    const auto dry = renderMix();
    ASSERT_GT (dry.getNumSamples(), 0);
    ASSERT_GT (rms (dry, 0, 0), 1.0e-3f) << "the note is heard at the default volume";
    juce::String volumeId;
    for (auto* p : engine->getPluginByName (id.c_str(), "Dravo")->getAutomatableParameters())
        if (p->getParameterName() == "Master Volume")
            volumeId = p->paramID;
    ASSERT_TRUE (volumeId.isNotEmpty());
    const auto session = juce::ValueTree::fromXml (engine->getSession());
    ASSERT_TRUE (session.isValid());

    for (const char* text : { "..5", "-", "e", "1e", "+", "." })
    {
        SCOPED_TRACE (text);
        auto edited = session.createCopy();
        int held = 0;
        std::function<void (juce::ValueTree)> hold = [&] (juce::ValueTree v) {
            if (v.hasType ("PLUGIN") && v["type"].toString() == "vst")
            {
                v.setProperty ("parameterValues", juce::String (text) + " " + volumeId + "\n", nullptr);
                ++held;
            }
            for (auto child : v)
                hold (child);
        };
        hold (edited);
        ASSERT_EQ (held, 1);
        closeEngine();
        engine = std::make_unique<ZorviEngine> (scanningOptions());
        ASSERT_TRUE (engine->loadEdit (edited.toXmlString().toRawUTF8()));
        pumpMessagesFor (50);
        const auto wet = renderMix();
        ASSERT_EQ (wet.getNumSamples(), dry.getNumSamples());
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_NEAR (rms (wet, ch, 0) / rms (dry, ch, 0), 1.0f, 0.02f) << "channel " << ch << ": the volume its state keeps";
    }
}
