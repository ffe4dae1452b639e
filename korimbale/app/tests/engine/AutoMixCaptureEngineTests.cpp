// The auto-mix agent's ear on the real engine's null device at 48 kHz: a
// sine played from a clip reaches the 16 kHz buffer at the level the device
// put out and the master's figures read that level, the buffer keeps its
// bound, and the engine's audio thread never allocates inside the capture.
#include "Assistant/ZorviAutoMixService.h"
#include "EngineBindings.h"
#include "daw/rt/AllocationCounter.h"
#include "support/MessageLoop.h"
#include "tests/unit/EditingTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace korimbale;

namespace
{
struct CaptureOnTheNullDevice : ::testing::Test
{
    zorvi::test::TempFolder tmp;
    std::unique_ptr<zorvi::test::PrivateDataHome> home;
    std::shared_ptr<ZorviEngineBindings> bridge;
    double deviceLeftSquares = 0.0, deviceRightSquares = 0.0, devicePeak = 0.0;
    long deviceFrames = 0;

    void SetUp() override
    {
        home = std::make_unique<zorvi::test::PrivateDataHome> (tmp.dir.getChildFile ("data"));
        bridge = zorvi::bridge::makeEngineBindings (zorvi::test::nullDeviceOptions (tmp.dir));
        ASSERT_NE (bridge, nullptr);
        ASSERT_TRUE (bridge->newSession());
        ASSERT_TRUE (bridge->setSampleRate (48000));
        ASSERT_EQ (bridge->getSampleRate(), 48000);
        const auto audio = tmp.dir.getChildFile ("audio");
        ASSERT_TRUE (audio.createDirectory());
        ASSERT_TRUE (zorvi::test::writeSineWav (audio.getChildFile ("Tone.wav"), 48000.0, 8.0, 1000.0f, 0.5f));
        ASSERT_TRUE (bridge->newAudioTrack());
        const auto tracks = json::parse (bridge->logAllTracksWithIndexes().value_or ("[]")).value_or (json::Json::array());
        ASSERT_FALSE (tracks.empty()) << tracks.dump();
        std::string id;
        for (const auto& t : tracks)
            if (t.value ("type", std::string()) == "audio")
                id = t.value ("trackId", std::string());
        ASSERT_TRUE (bridge->loadAudioToTrack (id, "Tone.wav", audio.getFullPathName().toStdString(), 0.0)) << tracks.dump();
        test::pumpMessagesFor (50);
        bridge->play();
        test::pumpMessagesFor (50);
    }

    void TearDown() override
    {
        bridge->stop();
        bridge.reset();
        test::pumpMessagesFor (20);
    }

    ZorviEngine& engine() { return static_cast<zorvi::bridge::EngineBindings&> (*bridge).getEngine(); }

    /** Runs the device for `seconds` on a thread of its own, as its audio
        thread would, measuring what it puts out on the left. */
    void play (double seconds, MasterOutputCapture& capture)
    {
        std::thread audio ([&] {
            auto* device = engine().getDeviceManager()->getNullDevice();
            ASSERT_NE (device, nullptr);
            const int block = engine().getDeviceManager()->getBlockSize();
            juce::AudioBuffer<float> out (device->getNumDeviceOutputs(), block);
            const auto blocks = (int) (seconds * 48000.0 / block);
            for (int i = 0; i < blocks; ++i)
            {
                out.clear();
                device->processBlock (nullptr, out);
                // Past the first half second, where the clip's reader warms up.
                if (i * block > 24000)
                    for (int f = 0; f < block; ++f)
                    {
                        const double l = out.getSample (0, f), r = out.getSample (std::min (1, out.getNumChannels() - 1), f);
                        deviceLeftSquares += l * l;
                        deviceRightSquares += r * r;
                        devicePeak = std::max ({ devicePeak, std::abs (l), std::abs (r) });
                        ++deviceFrames;
                    }
                // A device at its own pace: the worker keeps up.
                if (i % 32 == 31)
                    capture.flush();
            }
        });
        audio.join();
        capture.flush();
    }
};
} // namespace

TEST_F (CaptureOnTheNullDevice, A48kHzSineReachesThe16kHzBufferAtItsLevelWithinItsBound)
{
    ZorviAutoMixService::Services s;
    ZorviAutoMixService agent (s);
    agent.engineInstance = bridge;
    agent.startAudioCaptureOnly();
    ASSERT_TRUE (agent.isCapturing());
    play (6.0, agent.capture());

    const auto kept = agent.capture().recentSamples (4.0);
    ASSERT_TRUE (kept.has_value());
    ASSERT_EQ (kept->size(), 64000u);
    double squares = 0.0;
    for (const auto v : *kept)
        squares += ((double) v / 32768.0) * ((double) v / 32768.0);
    const double capturedRms = std::sqrt (squares / (double) kept->size());
    const double deviceRms = std::sqrt (deviceLeftSquares / (double) deviceFrames);
    ASSERT_GT (deviceRms, 0.1) << "the clip plays";
    EXPECT_NEAR (capturedRms, deviceRms, deviceRms * 0.02) << "16 kHz keeps the 1 kHz tone's level";
    EXPECT_EQ (agent.capture().keptSampleCount(), MasterOutputCapture::keptSamples) << "six seconds heard, five kept";
    EXPECT_EQ (agent.capture().droppedBlocks(), 0);

    // The agent's report of that window.
    const auto features = json::Json::parse (agent.handleListenToolCall ("{}").resultJSON)["features"];
    EXPECT_NEAR (features["rms"].get<double>(), deviceRms, deviceRms * 0.02);
    EXPECT_NEAR (features["spectrum"]["centroid_hz"].get<double>(), 1000.0, 30.0);

    // The master's own figures, from both channels at the device's 48 kHz:
    // a steady 1 kHz tone reads as loud as its two channels' power says
    // (0 LUFS for a full-scale sine on both), its peaks at its crest.
    const auto master = json::Json::parse (agent.handleListenToolCall ("{}").resultJSON)["master"];
    const double meanSquare = (deviceLeftSquares + deviceRightSquares) / (double) deviceFrames;
    EXPECT_EQ (master["sample_rate_hz"], 48000);
    EXPECT_NEAR (master["duration_seconds"].get<double>(), 4.0, 1e-9);
    EXPECT_NEAR (master["integrated_lufs"].get<double>(), 10.0 * std::log10 (meanSquare), 0.1);
    EXPECT_NEAR (master["sample_peak_dbfs"].get<double>(), 20.0 * std::log10 (devicePeak), 0.05);
    EXPECT_NEAR (master["true_peak_dbtp"].get<double>(), 20.0 * std::log10 (devicePeak), 0.1);
    EXPECT_NEAR (master["octave_bands_dbfs"]["1k"].get<double>(), 10.0 * std::log10 (meanSquare / 2.0), 0.2);

    agent.stopAudioCapture();
    EXPECT_FALSE (agent.isCapturing());
}

TEST_F (CaptureOnTheNullDevice, TheAudioThreadNeverAllocatesInTheCapture)
{
    MasterOutputCapture capture;
    capture.setTaking (true);
    // The capture's own closure, counted while it runs on the engine's audio thread.
    bridge->setMasterAudioOutputCallback ([inner = capture.audioCallback()] (const float* l, const float* r, std::uint32_t n, double rate) {
        daw::testing::AllocationCounter::ScopedArm arm;
        inner (l, r, n, rate);
    });
    daw::testing::AllocationCounter::reset();
    play (2.0, capture);
    bridge->setMasterAudioOutputCallback ({});
    EXPECT_EQ (daw::testing::AllocationCounter::count(), 0);
    EXPECT_GT (capture.keptSampleCount(), 16000u) << "the blocks were taken in";
}
