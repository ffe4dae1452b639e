// Track mixer properties and the master volume.
#include "EngineTestSupport.h"

#include "daw/plugins/DefaultPlugins.h"
#include "daw/plugins/PluginCache.h"

#include <gtest/gtest.h>

using namespace zorvi::test;

namespace
{
struct Mixer : ::testing::Test, NullEngineFixture
{
    std::string id = daw::getAudioTracks (edit())[0]->itemID.toString().toStdString();
    const char* t() const { return id.c_str(); }
};
} // namespace

TEST_F (Mixer, VolumeIsAFaderPositionClampedToItsRange)
{
    EXPECT_NEAR (engine->getVolume (t()), 0.7408f, 1e-4) << "0 dB";
    const std::pair<float, float> cases[] = { { 0.5f, 0.5f }, { 1.5f, 1.0f }, { -0.2f, 0.0f }, { 1.0f, 1.0f } };
    for (auto [in, want] : cases)
    {
        engine->setVolume (t(), in);
        EXPECT_FLOAT_EQ (engine->getVolume (t()), want) << in;
    }
}

TEST_F (Mixer, VolumeWrittenAsAutomationStaysInRange)
{
    edit().getAutomationRecordManager().setWritingAutomation (true);
    engine->setVolume (t(), 1.7f);
    auto* v = daw::getVolumePlugin (*daw::getAudioTracks (edit())[0]);
    ASSERT_TRUE (v->volParam->hasAutomationPoints());
    EXPECT_FLOAT_EQ (v->volParam->getValueAt (daw::TimePosition()), 1.0f);
    edit().getAutomationRecordManager().setWritingAutomation (false);
}

TEST_F (Mixer, PanSnapsToTheCentreAndClamps)
{
    const std::pair<float, float> cases[] = { { 0.004f, 0.0f }, { -0.005f, 0.0f }, { 0.3f, 0.3f }, { -3.0f, -1.0f }, { 2.0f, 1.0f } };
    for (auto [in, want] : cases)
    {
        engine->setPan (t(), in);
        EXPECT_FLOAT_EQ (engine->getPan (t()), want) << in;
    }
}

TEST_F (Mixer, MuteSoloNameColourAndHeight)
{
    engine->muteTrack (t(), true);
    EXPECT_TRUE (engine->isMuted (t()));
    engine->soloTrack (t(), true);
    EXPECT_TRUE (engine->isSoloed (t()));
    engine->soloTrack (t(), false);
    EXPECT_FALSE (engine->isSoloed (t()));

    engine->setTrackName (t(), "Lead");
    EXPECT_EQ (engine->getTrackName (t()), "Lead");
    engine->setTrackName (t(), nullptr);
    EXPECT_EQ (engine->getTrackName (t()), "Lead") << "a null name changes nothing";
    engine->setTrackName (t(), "");
    EXPECT_EQ (engine->getTrackName (t()), "");
    engine->setTrackName (t(), std::string (70, 'x').c_str());
    EXPECT_EQ (engine->getTrackName (t()), std::string (64, 'x'));

    engine->setTrackColor (t(), -1);
    EXPECT_EQ (engine->getTrackColor (t()), -1);
    engine->setTrackColor (t(), (int) 0xFFE74C3C);
    EXPECT_EQ (engine->getTrackColor (t()), -1618884);

    EXPECT_EQ (engine->getTrackHeight (t()), 0);
    engine->setTrackHeight (t(), 120);
    EXPECT_EQ (engine->getTrackHeight (t()), 120);
    engine->setTrackHeight (t(), -1);
    EXPECT_EQ (engine->getTrackHeight (t()), 120) << "negative heights refused";
    engine->setTrackHeight (t(), 0);
    EXPECT_EQ (engine->getTrackHeight (t()), 0);
    engine->setTrackHeight ("-1", 77);
    EXPECT_EQ (engine->getTrackHeight ("-1"), 77) << "-1 names the master for heights";
    const auto masterId = edit().getMasterTrack()->itemID.toString().toStdString();
    EXPECT_EQ (engine->getTrackHeight (masterId.c_str()), 77) << "any track kind";
    EXPECT_EQ (engine->getVolume ("-1"), 0.0f) << "but -1 is no track elsewhere";
}

TEST_F (Mixer, PaletteColoursEveryAudioTrackInTurn)
{
    for (int i = 0; i < 16; ++i)
        edit().insertNewAudioTrack (daw::TrackInsertPoint::getEndOfTracks (edit()), nullptr, true);
    engine->assignColorsToAllTracks();
    const auto tracks = daw::getAudioTracks (edit());
    ASSERT_EQ (tracks.size(), 20);
    EXPECT_EQ (tracks[0]->getColour().getARGB(), 0xFFE74C3Cu);
    EXPECT_EQ (tracks[17]->getColour().getARGB(), 0xFFBDC3C7u);
    EXPECT_EQ (tracks[18]->getColour().getARGB(), 0xFFE74C3Cu);
    EXPECT_EQ (tracks[19]->getColour().getARGB(), 0xFFE67E22u);
}

TEST_F (Mixer, MasterVolumeInDecibels)
{
    EXPECT_NEAR (engine->getMasterVolume(), 0.0f, 1e-3);
    const std::pair<float, float> cases[] = { { -6.0f, -6.0f }, { 12.0f, 6.0f }, { -150.0f, -100.0f } };
    for (auto [in, want] : cases)
    {
        engine->setMasterVolume (in);
        EXPECT_NEAR (engine->getMasterVolume(), want, 1e-3) << in;
    }
    const auto levels = engine->getMasterLevelMeterValue();
    EXPECT_EQ (levels.first, -100.0f);
    engine->replaceEdit (nullptr);
    EXPECT_EQ (engine->getMasterVolume(), 0.0f);
}
