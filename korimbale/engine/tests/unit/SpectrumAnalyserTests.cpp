// The 512-bucket spectra: the bucket scale, spectra of blocks, and the "FFT"
// plug-in on the master, which delays its audio exactly by its reported
// latency and analyses every channel on its own.
#include "EngineTestSupport.h"
#include "analysis/SpectrumAnalyser.h"

#include "daw/plugins/PluginCache.h"
#include "daw/plugins/PluginList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

using namespace zorvi::test;

TEST (SpectrumBuckets, EachBucketShowsItsBin)
{
    struct Row
    {
        int bucket, bin;
    } rows[] = { { 0, 0 }, { 4, 0 }, { 5, 1 }, { 10, 2 }, { 50, 10 }, { 100, 21 }, { 256, 66 }, { 400, 134 }, { 500, 270 }, { 511, 364 } };
    for (const auto& r : rows)
    {
        std::vector<float> magnitudes (513, 0.0f), buckets (512);
        magnitudes[(size_t) r.bin] = 1024.0f; // full scale: 0 dB
        SignalProcessing::mapToBuckets (magnitudes.data(), buckets.data());
        EXPECT_NEAR (buckets[(size_t) r.bucket], 0.0f, 1e-4) << "bucket " << r.bucket;
        for (float v : buckets)
            EXPECT_TRUE (v >= -100.0f && v <= 0.0f);
    }
}

TEST (SpectrumOfABlock, SilenceAndAFullScaleSine)
{
    std::vector<float> zeros (2048, 0.0f);
    zeros[1500] = 1.0f; // past the block: not read
    EXPECT_EQ (SignalProcessing::processFFT (zeros.data()), std::vector<float> (512, -100.0f));
    EXPECT_TRUE (SignalProcessing::processFFT (nullptr).empty());

    // On bin 64 of the 1024-point transform.
    std::vector<float> sine (1024);
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = (float) std::sin (2 * juce::MathConstants<double>::pi * 64.0 * (double) i / 1024.0);
    const auto copy = sine;
    const auto s = SignalProcessing::processFFT (sine.data());
    EXPECT_EQ (sine, copy); // the block is left as it was
    ASSERT_EQ (s.size(), 512u);
    EXPECT_NEAR (s[250], -12.0f, 0.5f) << "the bucket that shows bin 64";
}

namespace
{
struct AnalyserFixture : ::testing::Test
{
    TempFolder tmp;
    std::unique_ptr<ZorviEngine> engine = makeNullEngine (tmp.dir);
    FFTPlugin* plugin = nullptr;

    void SetUp() override
    {
        EXPECT_TRUE (engine->fftDataL().empty());
        juce::ValueTree state ("PLUGIN");
        state.setProperty ("type", "FFT", nullptr);
        auto p = daw::getMasterPluginList (*engine->getEdit()).insertPlugin (state, 0);
        plugin = dynamic_cast<FFTPlugin*> (p.get());
        ASSERT_NE (plugin, nullptr) << "an \"FFT\" plug-in is the spectrum analyser";
        plugin->initialise ({ 44100.0, 512, {} });
    }

    /** Runs the plug-in over the channels in blocks of the given sizes, in turn. */
    void run (juce::AudioBuffer<float>& audio, std::initializer_list<int> blockSizes)
    {
        int start = 0;
        while (start < audio.getNumSamples())
            for (int size : blockSizes)
            {
                const int n = std::min (size, audio.getNumSamples() - start);
                if (n <= 0)
                    break;
                daw::PluginRenderContext rc;
                rc.destBuffer = &audio;
                rc.bufferStartSample = start;
                rc.bufferNumSamples = n;
                plugin->applyToBuffer (rc);
                start += n;
            }
    }
};
} // namespace

TEST_F (AnalyserFixture, DelaysEveryChannelByItsReportedLatency)
{
    EXPECT_DOUBLE_EQ (plugin->getLatencySeconds(), 1024.0 / 44100.0);
    const int n = 5000, channels = 4;
    juce::AudioBuffer<float> audio (channels, n), original (channels, n);
    juce::Random random (3);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < n; ++i)
            original.setSample (c, i, random.nextFloat() * 2 - 1);
    audio.makeCopyOf (original);
    run (audio, { 100, 37, 256, 1000 });
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < n; ++i)
            ASSERT_EQ (audio.getSample (c, i), i < 1024 ? 0.0f : original.getSample (c, i - 1024)) << "channel " << c << " sample " << i;
}

TEST_F (AnalyserFixture, MoreChannelsThanItHoldsGetLinesOfTheirOwn)
{
    const int channels = FFTPlugin::initialChannels + 8, n = 3000;
    EXPECT_EQ (plugin->getNumOutputChannelsGivenInputs (channels), channels);
    // The first block asks for the lines; the channels without one stay silent.
    juce::AudioBuffer<float> first (channels, 256);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (first.getWritePointer (c), 1.0f, 256);
    run (first, { 256 });
    for (int c = FFTPlugin::initialChannels; c < channels; ++c)
        EXPECT_EQ (first.getMagnitude (c, 0, 256), 0.0f) << "channel " << c;
    EXPECT_EQ (plugin->getNumChannelsHeld(), FFTPlugin::initialChannels);
    plugin->makeRoomForChannels(); // what the plug-in's timer does on the message thread
    EXPECT_EQ (plugin->getNumChannelsHeld(), FFTPlugin::initialChannels) << "taken over by the audio thread only";

    // From the next block on every channel is delayed alike; the lines
    // already there keep what they held.
    juce::AudioBuffer<float> audio (channels, n), original (channels, n);
    juce::Random random (5);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < n; ++i)
            original.setSample (c, i, random.nextFloat() * 2 - 1);
    audio.makeCopyOf (original);
    run (audio, { 128, 512 });
    EXPECT_EQ (plugin->getNumChannelsHeld(), channels);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < n; ++i)
        {
            const float before = c < FFTPlugin::initialChannels && i >= 1024 - 256 ? 1.0f : 0.0f;
            ASSERT_EQ (audio.getSample (c, i), i < 1024 ? before : original.getSample (c, i - 1024)) << "channel " << c << " sample " << i;
        }
    plugin->makeRoomForChannels(); // frees the set the audio thread gave up
    EXPECT_EQ (plugin->getNumChannelsHeld(), channels);
}

TEST_F (AnalyserFixture, LinesAreHandedOverWhileTheAudioThreadRuns)
{
    const int channels = FFTPlugin::initialChannels + 3;
    std::atomic<bool> stop { false };
    std::atomic<int> blocksAfterGrowth { 0 };
    juce::AudioBuffer<float> last (channels, 256);
    std::thread audioThread ([&] {
        juce::AudioBuffer<float> block (channels, 256);
        while (! stop)
        {
            for (int c = 0; c < channels; ++c)
                juce::FloatVectorOperations::fill (block.getWritePointer (c), 1.0f, 256);
            run (block, { 256 });
            if (plugin->getNumChannelsHeld() == channels)
                ++blocksAfterGrowth;
            last.makeCopyOf (block);
        }
    });
    // The message thread's side, as the plug-in's timer does it, until the
    // audio thread has run well past the new lines' delay.
    const auto until = juce::Time::getMillisecondCounter() + 10000;
    while (blocksAfterGrowth < 20 && juce::Time::getMillisecondCounter() < until)
    {
        plugin->makeRoomForChannels();
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    stop = true;
    audioThread.join();
    plugin->makeRoomForChannels();
    ASSERT_GE (blocksAfterGrowth.load(), 20);
    for (int c = 0; c < channels; ++c)
        EXPECT_EQ (last.findMinMax (c, 0, 256), juce::Range<float> (1.0f, 1.0f)) << "channel " << c;
}

TEST_F (AnalyserFixture, ADisabledAnalyserLeavesTheAudioAsItIs)
{
    plugin->setEnabled (false);
    juce::AudioBuffer<float> audio (2, 2048), original (2, 2048);
    for (int i = 0; i < 2048; ++i)
        original.setSample (0, i, std::sin ((float) i * 0.1f)), original.setSample (1, i, 0.5f);
    audio.makeCopyOf (original);
    run (audio, { 512 });
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 2048; ++i)
            ASSERT_EQ (audio.getSample (c, i), original.getSample (c, i));
}

TEST_F (AnalyserFixture, SpectraOfTheMastersAnalyser)
{
    // A full-scale sine on bin 64 on the left, a half-scale one on bin 128 on the right.
    juce::AudioBuffer<float> audio (2, 4096);
    for (int i = 0; i < 4096; ++i)
    {
        audio.setSample (0, i, (float) std::sin (2 * juce::MathConstants<double>::pi * 64.0 * i / 1024.0));
        audio.setSample (1, i, 0.5f * (float) std::sin (2 * juce::MathConstants<double>::pi * 128.0 * i / 1024.0));
    }
    run (audio, { 300 });
    const auto left = engine->fftDataL(), right = engine->fftDataR();
    ASSERT_EQ (left.size(), 512u);
    ASSERT_EQ (right.size(), 512u);
    EXPECT_NEAR (left[250], -12.0f, 0.5f);
    EXPECT_LT (left[300], -40.0f);
    EXPECT_GT (*std::max_element (right.begin(), right.end()), -19.0f);
    EXPECT_LT (*std::max_element (right.begin(), right.end()), -17.0f);

    // A mono signal leaves the right spectrum as it was.
    juce::AudioBuffer<float> mono (1, 2048);
    mono.clear();
    run (mono, { 512 });
    EXPECT_EQ (engine->fftDataL(), std::vector<float> (512, -100.0f));
    EXPECT_EQ (engine->fftDataR(), right);
}
