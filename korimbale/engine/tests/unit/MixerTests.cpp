// Track mixer properties and the master volume.
#include "EngineTestSupport.h"

#include "daw/plugins/DefaultPlugins.h"
#include "daw/plugins/PluginCache.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace zorvi::test;

namespace
{
// Each test gets its own fixture, so a level or name set in one test does not carry over to the
// next. The tests address the first audio track by its item ID as text, the form the engine calls
// take, and often read the result back from the Edit as well as through the engine.
struct Mixer : ::testing::Test, NullEngineFixture
{
    // This initialiser can call edit() because base classes are constructed before members. It
    // needs an Edit with at least one audio track by then.
    std::string id = daw::getAudioTracks (edit())[0]->itemID.toString().toStdString();
    // The pointer belongs to id, so it stays valid only while the fixture lives and id is not
    // reassigned.
    const char* t() const { return id.c_str(); }
};
} // namespace

TEST_F (Mixer, VolumeIsAFaderPositionClampedToItsRange)
{
    EXPECT_NEAR (engine->getVolume (t()), 0.7408f, 1e-4) << "0 dB";
    // Positions inside 0 to 1 pass unchanged and anything outside lands on the nearer end: 1.5
    // reads back as 1.0 and -0.2 as 0.0.
    const std::pair<float, float> cases[] = { { 0.5f, 0.5f }, { 1.5f, 1.0f }, { -0.2f, 0.0f }, { 1.0f, 1.0f } };
    for (auto [in, want] : cases)
    {
        engine->setVolume (t(), in);
        EXPECT_FLOAT_EQ (engine->getVolume (t()), want) << in;
    }
}

TEST_F (Mixer, VolumeWrittenAsAutomationStaysInRange)
{
    // With writing on, the new volume goes into the parameter's curve, so the range has to hold
    // there too: 1.7 must be stored as a point at 1.0.
    edit().getAutomationRecordManager().setWritingAutomation (true);
    engine->setVolume (t(), 1.7f);
    auto* v = daw::getVolumePlugin (*daw::getAudioTracks (edit())[0]);
    ASSERT_TRUE (v->volParam->hasAutomationPoints());
    EXPECT_FLOAT_EQ (v->volParam->getValueAt (daw::TimePosition()), 1.0f);
    edit().getAutomationRecordManager().setWritingAutomation (false);
}

TEST_F (Mixer, PanSnapsToTheCentreAndClamps)
{
    // Values very near zero become exactly 0, as 0.004 and -0.005 do, while 0.3 is kept. Beyond -1
    // and 1 the pan stops at the end, so -3 gives -1.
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
    // Names are cut at 64 characters, so 70 in gives the first 64 back.
    engine->setTrackName (t(), std::string (70, 'x').c_str());
    EXPECT_EQ (engine->getTrackName (t()), std::string (64, 'x'));

    engine->setTrackColor (t(), -1);
    EXPECT_EQ (engine->getTrackColor (t()), -1);
    // Colours travel as signed ints holding ARGB bits. 0xFFE74C3C has its top bit set, so it reads
    // as 4293348412 - 4294967296 = -1618884.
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
    // The height was set through "-1" and is read here through the master track's real ID, which
    // shows that both names reach the same stored value.
    const auto masterId = edit().getMasterTrack()->itemID.toString().toStdString();
    EXPECT_EQ (engine->getTrackHeight (masterId.c_str()), 77) << "any track kind";
    EXPECT_EQ (engine->getVolume ("-1"), 0.0f) << "but -1 is no track elsewhere";
}

TEST_F (Mixer, PaletteColoursEveryAudioTrackInTurn)
{
    // The Edit starts with four audio tracks, so sixteen more make the twenty checked below.
    for (int i = 0; i < 16; ++i)
        edit().insertNewAudioTrack (daw::TrackInsertPoint::getEndOfTracks (edit()), nullptr, true);
    engine->assignColorsToAllTracks();
    const auto tracks = daw::getAudioTracks (edit());
    ASSERT_EQ (tracks.size(), 20);
    EXPECT_EQ (tracks[0]->getColour().getARGB(), 0xFFE74C3Cu);
    // The palette has 18 colours: index 17 takes the last one, 18 wraps round to the first and 19
    // gets the second.
    EXPECT_EQ (tracks[17]->getColour().getARGB(), 0xFFBDC3C7u);
    EXPECT_EQ (tracks[18]->getColour().getARGB(), 0xFFE74C3Cu);
    EXPECT_EQ (tracks[19]->getColour().getARGB(), 0xFFE67E22u);
}

// A number that is not finite changes nothing: not the value, not the Edit,
// and not a volume curve being written.
TEST_F (Mixer, VolumePanAndMasterVolumeRefuseNumbersThatAreNotFinite)
{
    // Known values that differ from the defaults, so that both a change and a reset to the default
    // would show below.
    engine->setVolume (t(), 0.5f);
    engine->setPan (t(), 0.25f);
    engine->setMasterVolume (-6.0f);
    const float inf = std::numeric_limits<float>::infinity();
    auto* v = daw::getVolumePlugin (*daw::getAudioTracks (edit())[0]);
    // Both modes are tried because a volume set while writing goes to the curve instead of the
    // plain value.
    for (bool writing : { false, true })
    {
        edit().getAutomationRecordManager().setWritingAutomation (writing);
        // NaN fails every ordered comparison, so a range clamp alone cannot be relied on to catch
        // it. The infinities would clamp to an end of the range, but here they must be refused.
        for (float bad : { std::nanf (""), inf, -inf })
        {
            engine->setVolume (t(), bad);
            engine->setPan (t(), bad);
            engine->setMasterVolume (bad);
            EXPECT_FLOAT_EQ (engine->getVolume (t()), 0.5f) << bad << " writing " << writing;
            EXPECT_FLOAT_EQ (engine->getPan (t()), 0.25f) << bad << " writing " << writing;
            EXPECT_NEAR (engine->getMasterVolume(), -6.0f, 1e-3) << bad << " writing " << writing;
        }
    }
    edit().getAutomationRecordManager().setWritingAutomation (false);
    // An empty curve shows that the passes with writing on added no point. The stored property is
    // then read directly, without the engine's getter.
    EXPECT_FALSE (v->volParam->hasAutomationPoints());
    EXPECT_FLOAT_EQ ((float) v->state.getProperty ("volume"), 0.5f);
}

TEST_F (Mixer, MasterVolumeInDecibels)
{
    EXPECT_NEAR (engine->getMasterVolume(), 0.0f, 1e-3);
    // The master works in decibels from -100 to 6, so 12 is held at 6 and -150 at -100.
    const std::pair<float, float> cases[] = { { -6.0f, -6.0f }, { 12.0f, 6.0f }, { -150.0f, -100.0f } };
    for (auto [in, want] : cases)
    {
        engine->setMasterVolume (in);
        EXPECT_NEAR (engine->getMasterVolume(), want, 1e-3) << in;
    }
    const auto levels = engine->getMasterLevelMeterValue();
    EXPECT_EQ (levels.first, -100.0f);
    // Without an Edit the getter answers 0. The loop left the master at -100, so this 0 cannot be
    // a leftover value.
    engine->replaceEdit (nullptr);
    EXPECT_EQ (engine->getMasterVolume(), 0.0f);
}
