// The demo session package the build makes: installed as a first start
// installs it, found by the demo opener, and opened in the real engine with
// its tracks, clips and audio.
#include "Services/SessionDirectoryManager.h"
#include "Services/SessionFiles.h"
#include "Services/SessionPackageManager.h"
#include "Models/TimelineParser.h"
#include "support/RealBridgeViewModelFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>

using namespace korimbale;

#ifdef KORIMBALE_DEMO_PACKAGE
namespace
{
const juce::File builtPackage (KORIMBALE_DEMO_PACKAGE);

struct DemoSessionPackage : test::RealBridgeViewModelFixture
{
};

/** The XML of a plug-in state block ("VC2!", a 32-bit length, the text), or nothing. */
std::unique_ptr<juce::XmlElement> xmlOfBlock (const juce::MemoryBlock& block)
{
    if (block.getSize() < 9)
        return nullptr;
    const auto* bytes = static_cast<const char*> (block.getData());
    std::uint32_t length = 0;
    std::memcpy (&length, bytes + 4, 4);
    if (juce::String::fromUTF8 (bytes, 4) != "VC2!" || length + 8 > block.getSize())
        return nullptr;
    return juce::parseXML (juce::String::fromUTF8 (bytes + 8, (int) length));
}

/** Dravo's own state inside a hosted plug-in's saved settings (the host's
    block, whose component part is the plug-in's block), or nothing. */
std::unique_ptr<juce::XmlElement> dravoStateOf (const juce::String& savedSettings)
{
    juce::MemoryBlock host, component;
    if (! host.fromBase64Encoding (savedSettings))
        return nullptr;
    const auto outer = xmlOfBlock (host);
    const auto* part = outer != nullptr ? outer->getChildByName ("IComponent") : nullptr;
    if (part == nullptr || ! component.fromBase64Encoding (part->getAllSubText()))
        return nullptr;
    return xmlOfBlock (component);
}

double dravoValue (const juce::XmlElement& state, const juce::String& id)
{
    for (auto* child : state.getChildIterator())
        if (child->getStringAttribute ("id") == id)
            return child->getDoubleAttribute ("value");
    return -1.0;
}
} // namespace

TEST_F (DemoSessionPackage, InstallsFindsItselfAndOpensWithItsTracksClipsAndAudio)
{
    ASSERT_TRUE (builtPackage.existsAsFile()) << builtPackage.getFullPathName();
    EXPECT_TRUE (SessionFiles::findDemoBeatSession (paths) == std::nullopt);

    // As the first start does: every package of the resource folder into root/Demo Sessions.
    SessionDirectoryManager::ensureRootExists (paths);
    const auto demos = SessionDirectoryManager::demoSessionsDirectory (paths);
    const auto installed = SessionPackageManager::installBundledDemoSessions (builtPackage.getParentDirectory(), demos, paths);
    ASSERT_EQ (installed.size(), 1u);
    const auto session = installed[0];
    EXPECT_EQ (session, demos.getChildFile (builtPackage.getFileNameWithoutExtension() + ".dravoedit"));
    EXPECT_EQ (SessionFiles::findDemoBeatSession (paths), session) << "the onboarding's demo opener finds it";
    const auto audio = SessionDirectoryManager::sessionFolder (session).getChildFile ("Audio");
    EXPECT_TRUE (audio.getChildFile ("Chord Pad.wav").existsAsFile());

    // The instrument tracks keep Dravo, by name, with the preset chosen.
    const auto xml = juce::parseXML (session);
    ASSERT_NE (xml, nullptr);
    int dravos = 0;
    std::function<void (const juce::XmlElement&)> count = [&] (const juce::XmlElement& e) {
        if (e.hasTagName ("PLUGIN") && e.getStringAttribute ("name") == "Dravo" && e.getStringAttribute ("state").isNotEmpty())
            ++dravos;
        for (auto* child : e.getChildIterator())
            count (*child);
    };
    count (*xml);
    EXPECT_EQ (dravos, 2) << "Dravo with its settings on both instrument tracks";

    // Each Dravo's settings are the ones of the preset its track was made
    // with, taken up: its id, its engine (the drums' pads, the bass's
    // synth) and its program, as the catalogue in the state gives them.
    const std::map<juce::String, juce::String> presetOfTrack { { "Drums", "Starter Kit" }, { "Bass", "Acid Bass" } };
    int checked = 0;
    for (auto* track : xml->getChildWithTagNameIterator ("TRACK"))
    {
        const auto wanted = presetOfTrack.find (track->getStringAttribute ("name"));
        if (wanted == presetOfTrack.end())
            continue;
        const auto* plugin = track->getChildByAttribute ("name", "Dravo");
        ASSERT_NE (plugin, nullptr) << wanted->first;
        const auto state = dravoStateOf (plugin->getStringAttribute ("state"));
        ASSERT_NE (state, nullptr) << wanted->first;
        const auto catalogue = juce::JSON::parse (state->getStringAttribute ("presetCatalog"));
        int index = -1;
        for (int i = 0; i < catalogue.size() && index < 0; ++i)
            if (catalogue[i]["name"].toString() == wanted->second)
                index = i;
        ASSERT_GE (index, 0) << wanted->second;
        const auto& preset = catalogue[index];
        const auto engineName = preset["engine"].toString();
        const double engine = engineName == "drums" ? 0.0 : engineName == "sampler" ? 1.0
                                                                                    : 2.0;
        EXPECT_EQ (state->getStringAttribute ("currentPresetId"), preset["id"].toString()) << wanted->first;
        EXPECT_EQ (dravoValue (*state, "engine_select"), engine) << wanted->first << ": " << engineName;
        EXPECT_EQ (dravoValue (*state, "preset_index"), (double) index) << wanted->first;
        ++checked;
    }
    EXPECT_EQ (checked, 2) << "both instrument tracks";
    // Every audio source inside the new session's own folder.
    const auto text = session.loadFileAsString();
    EXPECT_TRUE (text.contains (audio.getChildFile ("Chord Pad.wav").getFullPathName())) << text.substring (0, 2000);

    ASSERT_TRUE (manager->loadSessionFromURL (session));
    test::pumpMessagesFor (300);
    const std::string& timeline = manager->timeline.get();
    const auto tracks = TimelineParser::parseTracks (timeline);
    std::map<std::string, TrackType> kinds;
    std::map<std::string, std::int64_t> engineIds;
    for (const auto& t : tracks)
    {
        kinds[t.name] = t.type;
        engineIds[t.name] = t.engineTrackId;
    }
    ASSERT_EQ (kinds.count ("Drums"), 1u) << timeline.substr (0, 2000);
    EXPECT_EQ (kinds["Drums"], TrackType::midi);
    EXPECT_EQ (kinds["Bass"], TrackType::midi);
    EXPECT_EQ (kinds["Chord Pad"], TrackType::audio);

    // One clip on each track, of four bars at 100 bpm.
    std::map<std::string, std::vector<AudioClip>> clips;
    for (const auto& c : TimelineParser::parseClips (timeline))
        for (const auto& t : tracks)
            if (t.id == c.trackId)
                clips[t.name].push_back (c);
    for (const auto* name : { "Drums", "Bass", "Chord Pad" })
    {
        ASSERT_EQ (clips[name].size(), 1u) << name;
        EXPECT_NEAR (clips[name][0].startTime, 0.0f, 1.0e-3f) << name;
        EXPECT_NEAR (clips[name][0].duration, 9.6f, 0.05f) << name;
    }
    // The pad's audio was read from the session's own folder: its peaks are there, and not silent.
    const auto& peaks = clips["Chord Pad"][0].waveformData;
    ASSERT_TRUE (peaks.has_value() && ! peaks->empty());
    EXPECT_GT (*std::max_element (peaks->begin(), peaks->end()), 0.05f);
    const auto engine = manager->getEngineInstance();
    ASSERT_NE (engine, nullptr);
    const auto drumsId = std::to_string (engineIds["Drums"]);
    const auto drums = engine->getMidiDataForTrack (drumsId).value_or ("");
    EXPECT_NE (drums.find ("\"pitch\":36"), std::string::npos) << "a kick in the beat: " << drums.substr (0, 400);
}
#endif
