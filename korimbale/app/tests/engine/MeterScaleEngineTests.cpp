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

#include <atomic>
#include <cmath>
#include <thread>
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
        ASSERT_TRUE (test::pumpMessagesUntil ([&] { return vm->tracks->size() == levelsDb.size() && mixer->tracks->size() == levelsDb.size(); }));
        for (std::size_t i = 0; i < levelsDb.size(); ++i)
        {
            const auto name = "sine" + std::to_string (i) + ".wav";
            test::writeTone (audio.getChildFile (name), 4.0, std::pow (10.0, (double) levelsDb[i] / 20.0));
            ASSERT_TRUE (engine->loadAudioToTrack (id (i), name, audio.getFullPathName().toStdString(), 0.0));
        }
        test::pumpMessagesFor (100);
        ASSERT_TRUE (test::pumpMessagesUntil ([&] { return mixer->tracks->size() == levelsDb.size() && ! mixer->isLoading.get(); }));
        engine->play();
        test::pumpMessagesFor (50);
    }

    /** Runs the device for `seconds` on a thread of its own at its own pace,
        as its audio thread would, while the message thread runs the engine's
        meter timer and the mixer polls the meters as its timer would; once
        the levels have settled (past the first half second), the highest bar
        each track showed. */
    std::map<std::string, float> playAndPoll (double seconds)
    {
        auto* device = zorviEngine().getDeviceManager()->getNullDevice();
        EXPECT_NE (device, nullptr);
        if (device == nullptr)
            return {};
        const int block = zorviEngine().getDeviceManager()->getBlockSize();
        const auto rate = zorviEngine().getDeviceManager()->getSampleRate();
        std::atomic<bool> done { false };
        std::thread audio ([&] {
            juce::AudioBuffer<float> out (device->getNumDeviceOutputs(), block);
            const auto start = juce::Time::getMillisecondCounterHiRes();
            for (int i = 0; i < (int) (seconds * rate / block); ++i)
            {
                out.clear();
                device->processBlock (nullptr, out);
                const auto due = start + 1000.0 * (i + 1) * block / rate;
                while (juce::Time::getMillisecondCounterHiRes() < due)
                    juce::Thread::sleep (1);
            }
            done = true;
        });
        std::map<std::string, float> highest;
        const auto start = juce::Time::getMillisecondCounterHiRes();
        while (! done)
        {
            test::pumpMessagesFor (20);
            mixer->pollMeters();
            if (juce::Time::getMillisecondCounterHiRes() - start < 500.0)
                continue;
            const auto snapshot = mixer->meterStore.getSnapshot();
            for (std::size_t i = 0; i < mixer->tracks->size(); ++i)
                highest[id (i)] = std::max (highest[id (i)], MeterSnapshot::entry (snapshot.left, id (i)));
            highest["master"] = std::max (highest["master"], snapshot.masterLeft);
        }
        audio.join();
        return highest;
    }

    /** The level a bar of that height stands for, in dB. */
    static float dbOf (float bar) { return meterPolling::levelDbForDisplay (bar); }
};
} // namespace

TEST_F (MeterScale, SinesOfKnownLevelsStandOnTheirTicks)
{
    const std::vector<float> levels { 0.0f, -6.0f, -12.0f, -24.0f, -36.0f, -48.0f };
    tracksPlaying (levels);
    const auto shown = playAndPoll (1.5);
    // The strip's meter column: its bars span the fader's travel, where the
    // printed ticks stand; a header meter spans its own height by the same law.
    const auto travel = mixerLayout::FaderTravel::forMeterArea (240.0f);
    const float headerHeight = 92.0f;
    const auto& ticks = mixerLayout::scaleTicks();
    for (std::size_t i = 0; i < levels.size(); ++i)
    {
        const auto where = std::to_string ((int) levels[i]) + " dBFS";
        const auto it = shown.find (id (i));
        ASSERT_TRUE (it != shown.end() && it->second > 0.0f) << where << ": the track was metered";
        const auto bar = it->second;
        EXPECT_NEAR (dbOf (bar), levels[i], 0.5f) << where << ": the level the bar stands for";
        // Where the bar's top is drawn, against the printed tick of its level
        // (-6 has none: the law's place of it).
        const auto tick = std::find_if (ticks.begin(), ticks.end(), [&] (const auto& t) { return t.levelDb == levels[i]; });
        const auto mark = travel.yForLevelDb (tick != ticks.end() ? tick->levelDb : levels[i]);
        const auto top = travel.top + travel.height * (1.0f - bar);
        const auto halfDb = std::abs (travel.yForLevelDb (levels[i] - 0.5f) - travel.yForLevelDb (levels[i] + 0.5f)) / 2.0f;
        EXPECT_NEAR (top, mark, halfDb) << where << ": the bar tops out on " << (tick != ticks.end() ? "its tick" : "its level");
        const auto headerTop = headerHeight * (1.0f - bar);
        EXPECT_NEAR (headerTop, headerHeight * (1.0f - faderPositionForLevelDb (levels[i])),
                     headerHeight * (faderPositionForLevelDb (levels[i] + 0.5f) - faderPositionForLevelDb (levels[i])))
            << where << ": the header meter by the same law";
    }
    EXPECT_GT (dbOf (shown.at ("master")), -0.5f) << "the master meters the sum";
}

TEST_F (MeterScale, TheMetersArePostFader)
{
    tracksPlaying ({ -6.0f, -6.0f });
    mixer->strip (mixer->tracks.get()[1].engineTrackId)->setVolume (StripLevel::decibels (-12.0f));
    const auto shown = playAndPoll (1.5);
    EXPECT_NEAR (dbOf (shown.at (id (0))), -6.0f, 0.5f) << "at the fader's 0 dB";
    EXPECT_NEAR (dbOf (shown.at (id (1))), -18.0f, 0.5f) << "12 dB down at the fader";
}
