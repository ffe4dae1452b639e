// Texts a caller hands the engine that are not UTF-8: each method answers its
// failure form and the session is as it was.
#include "EngineTestSupport.h"

#include "daw/plugins/PluginCache.h"
#include "daw/plugins/PluginList.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace zorvi::test;

namespace
{
// Each once overflowed JUCE's UTF-8 conversion or was let through by its check.
const char* const malformedTexts[] = { "Bass \xc0\x80", "\xed\xa0\x80", "caf\xe9", "abc\xe2\x82", "\x80\x80\x80" };

// Fixture whose tests feed every malformed text to a group of engine methods, then compare the
// session with values read beforehand. The id belongs to the first audio track of the default
// session, so the calls fail because of the bad text and not for lack of a track.
struct CallerText : ::testing::Test, NullEngineFixture
{
    std::string id = daw::getAudioTracks (edit())[0]->itemID.toString().toStdString();
};
} // namespace

TEST_F (CallerText, NamesThatAreNotUtf8AreRefusedAndChangeNothing)
{
    // Valid values come first, so a later change has something to overwrite and would show up.
    engine->setTrackName (id.c_str(), "Drums");
    const auto markerId = engine->addMarker ("Intro", 0.0, 4.0);
    ASSERT_FALSE (markerId.empty());
    const auto markersBefore = engine->getMarkers();
    const auto tracksBefore = daw::getAudioTracks (edit()).size();

    for (const char* bad : malformedTexts)
    {
        engine->setTrackName (id.c_str(), bad);
        // setTrackName's result is not used here, so the refusal is seen by reading the name back.
        EXPECT_EQ (engine->getTrackName (id.c_str()), "Drums") << bad;

        EXPECT_TRUE (engine->addMarker (bad, 8.0, 2.0).empty()) << bad;
        EXPECT_FALSE (engine->editMarker (markerId.c_str(), bad, 1.0, 1.0)) << bad;
        // Comparing the whole marker text also catches an edit that refused the name but still
        // moved the marker.
        EXPECT_EQ (engine->getMarkers(), markersBefore) << bad;

        const auto aux = nlohmann::json::parse (engine->createAuxTrack (bad));
        // The default of true makes an answer without a "success" key fail as well.
        EXPECT_FALSE (aux.value ("success", true)) << bad;
        EXPECT_EQ (daw::getAudioTracks (edit()).size(), tracksBefore) << bad;

        // An id that is not UTF-8 finds nothing.
        EXPECT_TRUE (engine->getTrackName (bad).empty()) << bad;
    }
}

TEST_F (CallerText, DocumentsThatAreNotUtf8AreRefusedAndTheSessionStays)
{
    engine->setTrackName (id.c_str(), "Keys");
    const auto* before = engine->getEdit();

    for (const char* bad : malformedTexts)
    {
        // The markup around the bad bytes is well formed, so they alone are the reason for the
        // refusal.
        const std::string session = std::string ("<EDIT appVersion=\"1\"><TRACK name=\"") + bad + "\"/></EDIT>";
        EXPECT_FALSE (engine->loadEdit (session.c_str())) << bad;
        // The same pointer means that the Edit was not replaced, even by an equal one.
        EXPECT_EQ (engine->getEdit(), before) << bad;

        const std::string mix = std::string ("{\"mix\":{\"") + bad + "\":{\"volume\":0.5}}}";
        EXPECT_FALSE (engine->updateFromJson (mix, true)) << bad;
    }
    EXPECT_EQ (engine->getTrackName (id.c_str()), "Keys");
}

TEST_F (CallerText, PluginNamesAndClipIdsThatAreNotUtf8FindNothing)
{
    // Held by reference, so size() inside the loop reads the live list rather than a copy taken at
    // the start.
    auto& plugins = daw::getPluginList (*daw::getAudioTracks (edit())[0]);
    const auto pluginsBefore = plugins.size();
    for (const char* bad : malformedTexts)
    {
        EXPECT_FALSE (engine->addPluginToTrack (id.c_str(), bad)) << bad;
        EXPECT_FALSE (engine->removePluginFromTrack (id.c_str(), bad)) << bad;
        EXPECT_FALSE (engine->bypassPlugin (id.c_str(), bad)) << bad;
        EXPECT_EQ (plugins.size(), pluginsBefore) << bad;

        EXPECT_TRUE (engine->detectKeyForClip (bad).empty()) << bad; // the failure form: no clip
        // Only the absence of a loudness result is checked, which leaves the wording of the
        // failure open.
        EXPECT_EQ (engine->detectLoudnessForClip (bad).find ("\"loudness\""), std::string::npos) << bad;
    }
}
