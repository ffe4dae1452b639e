// The meters read their scale: sines of known levels play through the real
// engine on its null device, the mixer polls the engine's track meters into
// its meter store, and each bar then stands on the tick of its level (within
// half a decibel) on the dB scale the channel strip prints beside it, and
// over a header meter's height by the same law. The meters are post-fader.
#include "EngineBindings.h"
#include "Layout/Mixer/ChannelStripLayout.h"
#include "Utils/FaderLaw.h"
#include "support/RealBridgeSessionFixture.h"
#include "support/ToneFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace korimbale;

namespace
{
struct MeterScale : test::RealBridgeSessionFixture
{
    ZorviEngine& zorviEngine() { return static_cast<zorvi::bridge::EngineBindings&> (*engine).getEngine(); }

    /** One track per level, each playing a sine of that peak level in dBFS. */
    void tracksPlaying (const std::vector<float>& levelsDb)
    {
        const auto audio = folder.child ("audio");
        audio.createDirectory();
        for (std::size_t i = 0; i < levelsDb.size(); ++i)
            ASSERT_TRUE (manager->newAudioTrack());
        ASSERT_TRUE (test::pumpMessagesUntil ([&] { return vm->tracks->size() == levelsDb.size() && mixer->tracks->size() == levelsDb.size(); }, 5000));
        for (std::size_t i = 0; i < levelsDb.size(); ++i)
        {
            const auto name = "sine" + std::to_string (i) + ".wav";
            test::writeTone (audio.getChildFile (name), 4.0, std::pow (10.0, (double) levelsDb[i] / 20.0));
            ASSERT_TRUE (engine->loadAudioToTrack (id (i), name, audio.getFullPathName().toStdString(), 0.0));
        }
        test::pumpMessagesFor (100);
        ASSERT_TRUE (test::pumpMessagesUntil ([&] { return mixer->tracks->size() == levelsDb.size() && ! mixer->isLoading.get(); }, 5000));
        engine->play();
        test::pumpMessagesFor (50);
    }

    /** Runs the device for a while as its audio thread would, lets the
        engine's meter timer read the levels, and polls them into the store. */
    void playAndPoll (double seconds)
    {
        auto* device = zorviEngine().getDeviceManager()->getNullDevice();
        ASSERT_NE (device, nullptr);
        const int block = zorviEngine().getDeviceManager()->getBlockSize();
        const auto rate = zorviEngine().getDeviceManager()->getSampleRate();
        juce::AudioBuffer<float> out (device->getNumDeviceOutputs(), block);
        for (int i = 0; i < (int) (seconds * rate / block); ++i)
        {
            out.clear();
            device->processBlock (nullptr, out);
            // The engine's meter timer runs on the message thread every 50 ms.
            if (i % 8 == 7)
            {
                test::pumpMessagesFor (2);
                mixer->pollMeters();
            }
        }
        test::pumpMessagesFor (120);
        mixer->pollMeters();
    }

    /** The level a track's bar shows, in dB. */
    float shownDb (std::size_t position) const
    {
        const auto snapshot = mixer->meterStore.getSnapshot();
        return meterPolling::levelDbForDisplay (MeterSnapshot::entry (snapshot.left, id (position)));
    }
};
} // namespace

TEST_F (MeterScale, SinesOfKnownLevelsStandOnTheirTicks)
{
    const std::vector<float> levels { 0.0f, -6.0f, -12.0f, -24.0f, -36.0f, -48.0f };
    tracksPlaying (levels);
    playAndPoll (1.5);
    const auto snapshot = mixer->meterStore.getSnapshot();
    // The strip's meter column: its bars span the fader's travel, where the
    // printed ticks stand; a header meter spans its own height by the same law.
    const auto travel = mixerLayout::FaderTravel::forMeterArea (240.0f);
    const float headerHeight = 92.0f;
    const auto& ticks = mixerLayout::scaleTicks();
    for (std::size_t i = 0; i < levels.size(); ++i)
    {
        const auto where = std::to_string ((int) levels[i]) + " dBFS";
        const auto bar = MeterSnapshot::entry (snapshot.left, id (i));
        ASSERT_GT (bar, 0.0f) << where << ": the track was metered";
        EXPECT_NEAR (shownDb (i), levels[i], 0.5f) << where << ": the level the bar stands for";
        // Where the bar's top is drawn, against the printed tick of its level.
        const auto tick = std::find_if (ticks.begin(), ticks.end(), [&] (const auto& t) { return t.levelDb == levels[i]; });
        ASSERT_NE (tick, ticks.end()) << where << ": a tick is printed for it";
        const auto top = travel.top + travel.height * (1.0f - bar);
        const auto halfDb = std::abs (travel.yForLevelDb (levels[i] - 0.5f) - travel.yForLevelDb (levels[i] + 0.5f)) / 2.0f;
        EXPECT_NEAR (top, travel.yForLevelDb (tick->levelDb), halfDb) << where << ": the bar tops out on the \"" << tick->label << "\" tick";
        const auto headerTop = headerHeight * (1.0f - bar);
        EXPECT_NEAR (headerTop, headerHeight * (1.0f - faderPositionForLevelDb (levels[i])), headerHeight * (faderPositionForLevelDb (levels[i] + 0.5f) - faderPositionForLevelDb (levels[i])))
            << where << ": the header meter by the same law";
    }
    const auto masterDb = meterPolling::levelDbForDisplay (snapshot.masterLeft);
    EXPECT_GT (masterDb, -0.5f) << "the master meters the sum";
}

TEST_F (MeterScale, TheMetersArePostFader)
{
    tracksPlaying ({ -6.0f, -6.0f });
    mixer->strip (mixer->tracks.get()[1].engineTrackId)->setVolume (StripLevel::decibels (-12.0f));
    playAndPoll (1.5);
    EXPECT_NEAR (shownDb (0), -6.0f, 0.5f) << "at the fader's 0 dB";
    EXPECT_NEAR (shownDb (1), -18.0f, 0.5f) << "12 dB down at the fader";
}
