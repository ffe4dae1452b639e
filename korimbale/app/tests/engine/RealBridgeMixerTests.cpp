// The mixer view model through the real bridge and engine, on the engine's
// null device: the master strip's fader and the engine's master level agree
// through the fader law both ways, and the strips are the engine's tracks.
#include "Utils/FaderLaw.h"
#include "ViewModels/MixerViewModel.h"
#include "support/RealBridgeViewModelFixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace korimbale;

namespace
{
struct RealBridgeMixer : test::RealBridgeViewModelFixture
{
    MixerViewModel::Services mixerServices()
    {
        MixerViewModel::Services s { Scheduler::shared(), centre, analytics, Clock::shared() };
        s.meterTimer = nullptr;
        return s;
    }
};
} // namespace

TEST_F (RealBridgeMixer, TheMasterFaderAndTheEnginesMasterLevelAgree)
{
    ASSERT_TRUE (manager->isInitialized.get());
    ASSERT_TRUE (manager->newSession());
    auto engine = manager->getEngineInstance();
    ASSERT_NE (engine, nullptr);

    for (const auto db : { -12.0f, 0.0f, 3.0f })
    {
        engine->setMasterVolume (db);
        MixerViewModel mixer (nullptr, mixerServices());
        mixer.setEngineManager (*manager);
        const auto position = (*mixer.masterTrack.get()).volume;
        EXPECT_NEAR (levelDbForFaderPosition (position), db, 0.01f) << "read back at " << db << " dB";
    }

    MixerViewModel mixer (nullptr, mixerServices());
    mixer.setEngineManager (*manager);
    for (const auto position : { 0.9f, std::exp (-0.3f), 0.37f, 1.0f })
    {
        mixer.updateTrackVolume (-1, position);
        EXPECT_NEAR (engine->getMasterVolume(), levelDbForFaderPosition (position), 0.01f) << position;
    }
    mixer.updateTrackVolume (-1, 0.0f);
    EXPECT_LE (engine->getMasterVolume(), -99.0f) << "the bottom of the fader is silence";
}

TEST_F (RealBridgeMixer, TheStripsAreTheEnginesTracksWithTheirLevels)
{
    ASSERT_TRUE (manager->newSession());
    MixerViewModel mixer (nullptr, mixerServices());
    mixer.setEngineManager (*manager);
    ASSERT_TRUE (manager->newAudioTrack());
    ASSERT_TRUE (manager->newMidiTrack());
    ASSERT_TRUE (test::pumpMessagesUntil ([&mixer] { return mixer.tracks->size() == 2 && ! mixer.isLoading.get(); }, 5000));
    const auto id = std::to_string (mixer.tracks.get()[0].engineTrackId);
    mixer.updateTrackVolume (0, 0.5f);
    mixer.updateTrackPan (0, -0.25f);
    auto engine = manager->getEngineInstance();
    EXPECT_NEAR (engine->getVolume (id), 0.5f, 1e-4f);
    EXPECT_NEAR (engine->getPan (id), -0.25f, 1e-4f);
    manager->refreshTimeline();
    ASSERT_TRUE (test::pumpMessagesUntil ([&mixer] { return ! mixer.isLoading.get(); }, 5000));
    test::pumpMessagesFor (100);
    EXPECT_NEAR (mixer.tracks.get()[0].volume, 0.5f, 1e-4f) << "read back after the rebuild";
    EXPECT_NEAR (mixer.tracks.get()[0].pan, -0.25f, 1e-4f);
}
