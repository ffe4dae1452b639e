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
