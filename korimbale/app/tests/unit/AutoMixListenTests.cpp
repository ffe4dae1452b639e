// What the auto-mix hears: the master output kept as 16 kHz mono, the WAV
// file made of it, and the listen report of a window.
#include "Assistant/ListenAnalysis.h"
#include "Assistant/MasterOutputCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace korimbale;

namespace
{
constexpr double pi = 3.14159265358979323846;

std::vector<std::int16_t> tone (double hz, double seconds, double amplitude, double rate = 16000.0)
{
    std::vector<std::int16_t> s ((std::size_t) (seconds * rate));
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = (std::int16_t) std::lround (std::clamp (amplitude * std::sin (2.0 * pi * hz * (double) i / rate), -1.0, 32767.0 / 32768.0) * 32768.0);
    return s;
}

// Puts the bytes together lowest first, whatever the byte order of the machine: 24 7D 00 00 in hex
// gives 0x7D24, which is 32036. At most four bytes fit the result.
std::uint32_t readLE (const std::vector<std::uint8_t>& b, std::size_t at, int bytes)
{
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= (std::uint32_t) b[at + (std::size_t) i] << (8 * i);
    return v;
}

std::string textAt (const std::vector<std::uint8_t>& b, std::size_t at) { return std::string (b.begin() + (long) at, b.begin() + (long) at + 4); }

// The band must be present in the report, so this suits windows long enough to have a spectrum.
double fraction (const json::Json& f, const char* band) { return f["spectrum"]["band_energy_fraction"][band].get<double>(); }

/** Blocks of a sine into the capture at a device rate, `frames` at a time. */
void feed (MasterOutputCapture& c, double hz, double seconds, double rate, double amplitude, int frames = 512, bool toneOnRight = false)
{
    std::vector<float> left ((std::size_t) frames), right ((std::size_t) frames);
    const auto total = (long) (seconds * rate);
    // The last block is sent whole even when it runs past the total. Two seconds at 48 kHz are
    // 96000 frames but go out as 188 blocks of 512, or 96256 frames.
    for (long at = 0; at < total; at += frames)
    {
        for (int i = 0; i < frames; ++i)
        {
            // The phase is taken from the position in the whole tone, so blocks join without a
            // jump that would add other frequencies.
            const float v = (float) (amplitude * std::sin (2.0 * pi * hz * (double) (at + i) / rate));
            left[(std::size_t) i] = toneOnRight ? 0.0f : v;
            right[(std::size_t) i] = toneOnRight ? v : 0.0f;
        }
        c.pushBlock (left.data(), right.data(), (std::uint32_t) frames, rate);
        // The audio thread hands over faster than any worker looks: keep
        // within the FIFO as a real device's pace would.
        if ((at / frames) % 64 == 63)
            c.flush();
    }
    // Takes in the blocks since the last flush in the loop, so a test can read the kept samples
    // straight away.
    c.flush();
}

// Scales the samples back to the range of 1 before squaring, so the result compares directly with
// an amplitude. skip must be smaller than the number of samples, as the mean is taken over the
// rest.
double rmsOf (const std::vector<std::int16_t>& s, std::size_t skip = 0)
{
    double sum = 0.0;
    for (std::size_t i = skip; i < s.size(); ++i)
        sum += ((double) s[i] / 32768.0) * ((double) s[i] / 32768.0);
    return std::sqrt (sum / (double) (s.size() - skip));
}
} // namespace

//==============================================================================
TEST (ListenFeatures, TheTableOfWindows)
{
    // A negative centroid or rolloff means that the case makes no claim about it, and the check is
    // left out.
    struct Case
    {
        const char* name;
        std::vector<std::int16_t> samples;
        double duration, peak, peakDb, rms, rmsDb, crest, dc, zcr, centroid, rolloff;
        double tolerance;
    };
    // Silence has a floor of -240 dB in place of minus infinity, and a crest factor of 0 although
    // its RMS is 0. Its rolloff of 7.8125 Hz is the width of one bin. For the constant, 8192 /
    // 32768 is 0.25, or -12.04 dB.
    const std::vector<Case> cases {
        // A full-scale 1 kHz sine: about 1, 0 dBFS, 0.707, -3 dBFS, crest 1.414, 2000 crossings a second.
        { "sine", tone (1000.0, 4.0, 1.0), 4.0, 1.0, 0.0, 0.7071, -3.01, 1.414, 0.0, 2000.0, 1000.0, 1000.0, 0.02 },
        { "silence", std::vector<std::int16_t> (64000, 0), 4.0, 0.0, -240.0, 0.0, -240.0, 0.0, 0.0, 0.0, 0.0, 7.8125, 1e-6 },
        // A constant: its own mean, no crossing.
        { "dc", std::vector<std::int16_t> (64000, 8192), 4.0, 0.25, -12.04, 0.25, -12.04, 1.0, 0.25, 0.0, -1.0, -1.0, 1e-4 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto f = listen::computeListenAudioFeatures (c.samples, 16000.0);
        // This is the rate of the analysis, half the 16000 Hz handed in.
        EXPECT_EQ (f["sample_rate_hz"], 8000);
        EXPECT_DOUBLE_EQ (f["duration_seconds"].get<double>(), c.duration);
        EXPECT_NEAR (f["peak"].get<double>(), c.peak, c.tolerance);
        EXPECT_NEAR (f["peak_dbfs"].get<double>(), c.peakDb, 0.05);
        EXPECT_NEAR (f["rms"].get<double>(), c.rms, c.tolerance);
        EXPECT_NEAR (f["rms_dbfs"].get<double>(), c.rmsDb, 0.05);
        EXPECT_NEAR (f["crest_factor"].get<double>(), c.crest, 0.02);
        EXPECT_NEAR (f["dc_offset"].get<double>(), c.dc, 1e-4);
        EXPECT_NEAR (f["zcr_hz"].get<double>(), c.zcr, 2.0);
        if (c.centroid >= 0.0)
        {
            EXPECT_NEAR (f["spectrum"]["centroid_hz"].get<double>(), c.centroid, 20.0);
        }
        if (c.rolloff >= 0.0)
        {
            EXPECT_NEAR (f["spectrum"]["rolloff_85_hz"].get<double>(), c.rolloff, 10.0);
        }
    }
}

TEST (ListenFeatures, ASineSitsInItsBandsAndSilenceInNone)
{
    const auto sine = listen::computeListenAudioFeatures (tone (1000.0, 4.0, 1.0), 16000.0);
    // Bin 128 (1000 Hz) is the edge both bands share.
    EXPECT_GT (fraction (sine, "mid") + fraction (sine, "upper_mid"), 0.99);
    EXPECT_LT (fraction (sine, "bass") + fraction (sine, "high") + fraction (sine, "sub"), 0.01);
    const auto silence = listen::computeListenAudioFeatures (std::vector<std::int16_t> (64000, 0), 16000.0);
    // Silence still lists every band with a fraction of 0, although there is no total energy to
    // divide by.
    for (const auto& band : listen::bands)
        EXPECT_EQ (fraction (silence, band.name), 0.0) << band.name;
}

TEST (ListenFeatures, ShortWindowsAndNoWindow)
{
    // Half a second: its own duration, crossings counted over one second, six frames' spectrum.
    const auto half = listen::computeListenAudioFeatures (tone (500.0, 0.5, 0.5), 16000.0);
    EXPECT_DOUBLE_EQ (half["duration_seconds"].get<double>(), 0.5);
    // A 500 Hz sine crosses zero 1000 times a second, so half a second holds 500 crossings. They
    // are divided by one second and not by 0.5, which gives 500.
    EXPECT_NEAR (half["zcr_hz"].get<double>(), 500.0, 2.0);
    EXPECT_NEAR (half["spectrum"]["centroid_hz"].get<double>(), 500.0, 20.0);

    // Under one frame: no spectrum to speak of.
    const auto tiny = listen::computeListenAudioFeatures (tone (500.0, 0.1, 0.5), 16000.0);
    // With bins of 7.8125 Hz a frame is 1024 samples at 8 kHz, and 0.1 s gives only 800.
    EXPECT_TRUE (tiny["spectrum"]["band_energy_fraction"].empty());
    EXPECT_EQ (tiny["spectrum"]["centroid_hz"], 0);

    const auto none = listen::computeListenAudioFeatures ({}, 16000.0);
    // The comparison covers the whole object, so an empty window has these three entries and no
    // levels or spectrum.
    EXPECT_EQ (none, (json::Json { { "sample_rate_hz", 8000 }, { "duration_seconds", 0.0 }, { "error", "no_samples" } }));
}

TEST (ListenFeatures, ATonePastTheAnalysisBandDoesNotFoldIntoIt)
{
    // 6 kHz beside 1.5 kHz in the 16 kHz window: halving the rate without a
    // filter would read the 6 kHz as a loud 2 kHz tone in the spectrum.
    auto mix = tone (6000.0, 4.0, 0.45);
    // Two tones of 0.45 reach 0.9 at most, so their sum stays within 16 bits.
    const auto low = tone (1500.0, 4.0, 0.45);
    for (std::size_t i = 0; i < mix.size(); ++i)
        mix[i] = (std::int16_t) (mix[i] + low[i]);
    const auto f = listen::computeListenAudioFeatures (mix, 16000.0);
    // At 8 kHz the spectrum ends at 4 kHz, and 6 kHz would fold to 8 - 6 = 2 kHz. A centroid that
    // stays at 1500 Hz shows that it was removed first.
    EXPECT_NEAR (f["spectrum"]["centroid_hz"].get<double>(), 1500.0, 20.0);
    EXPECT_LT (fraction (f, "high"), 0.001);
    EXPECT_NEAR (f["zcr_hz"].get<double>(), 3000.0, 10.0) << "the crossings are the 1.5 kHz tone's";
    // The level is the whole window's, both tones.
    EXPECT_NEAR (f["rms"].get<double>(), 0.45, 0.005);
}

TEST (ListenFeatures, OtherRatesAreDecimatedByTheirWholeStep)
{
    // 44.1 kHz: a step of 5, still called 8000 Hz.
    const auto f = listen::computeListenAudioFeatures (tone (1000.0, 1.0, 0.5, 44100.0), 44100.0);
    // 44100 / 8000 is 5.5, cut to a step of 5, which leaves 8820 samples. Divided by the nominal
    // 8000 Hz, one second of sound is reported as 1.1025 s.
    EXPECT_DOUBLE_EQ (f["duration_seconds"].get<double>(), 8820.0 / 8000.0);
    EXPECT_NEAR (f["rms"].get<double>(), 0.3536, 0.002);
}

//==============================================================================
TEST (ListenWAV, TheHeaderAndItsSizes)
{
    const auto empty = MasterOutputCapture::createWAVData ({});
    // No samples still make a complete file: the 44-byte header with a data size of 0.
    ASSERT_EQ (empty.size(), 44u);
    EXPECT_EQ (textAt (empty, 0), "RIFF");
    // The RIFF size leaves out its own tag and size field, so it is the file length less 8.
    EXPECT_EQ (readLE (empty, 4, 4), 36u);
    EXPECT_EQ (textAt (empty, 8), "WAVE");
    EXPECT_EQ (textAt (empty, 12), "fmt ");
    EXPECT_EQ (readLE (empty, 16, 4), 16u);
    // Format 1 is plain PCM. The fields after it say one channel, 2 bytes a frame and 16 bits a
    // sample.
    EXPECT_EQ (readLE (empty, 20, 2), 1u);
    EXPECT_EQ (readLE (empty, 22, 2), 1u);
    EXPECT_EQ (readLE (empty, 32, 2), 2u);
    EXPECT_EQ (readLE (empty, 34, 2), 16u);
    EXPECT_EQ (textAt (empty, 36), "data");
    EXPECT_EQ (readLE (empty, 40, 4), 0u);

    std::vector<std::int16_t> second (16000, 0);
    // The first and last samples are marked to show where the data begins and ends. -2 is 0xfffe
    // in two's complement, and the unequal bytes of 0x1234 would reveal a swapped byte order.
    second[0] = -2;
    second[15999] = 0x1234;
    const auto wav = MasterOutputCapture::createWAVData (second);
    ASSERT_EQ (wav.size(), 32044u);
    EXPECT_EQ (readLE (wav, 4, 4), 32036u);
    EXPECT_EQ (readLE (wav, 24, 4), 16000u);
    // Bytes a second: 16000 samples of 2 bytes.
    EXPECT_EQ (readLE (wav, 28, 4), 32000u);
    EXPECT_EQ (readLE (wav, 40, 4), 32000u);
    EXPECT_EQ (readLE (wav, 44, 2), 0xfffeu);
    EXPECT_EQ (readLE (wav, 44 + 2 * 15999, 2), 0x1234u);
}

//==============================================================================
TEST (MasterCapture, KeepsTheLeftChannelAt16kHzWithItsLevel)
{
    MasterOutputCapture c;
    // A new capture takes nothing in until this is set.
    c.setTaking (true);
    feed (c, 1000.0, 2.0, 48000.0, 0.5);
    const auto kept = c.recentSamples (1.0);
    ASSERT_TRUE (kept.has_value());
    EXPECT_EQ (kept->size(), 16000u);
    EXPECT_NEAR (rmsOf (*kept), 0.5 / std::sqrt (2.0), 0.005);
    // 2 s at 48 kHz are 2 s at 16 kHz, less the resampler's delay.
    EXPECT_NEAR ((double) c.keptSampleCount(), 32000.0, 200.0);

    MasterOutputCapture right;
    right.setTaking (true);
    // The tone is on the right channel alone. A capture that mixed both channels would keep it at
    // half its level, where this one must keep near silence.
    feed (right, 1000.0, 1.0, 48000.0, 0.5, 512, true);
    ASSERT_TRUE (right.recentSamples (0.5).has_value());
    EXPECT_LT (rmsOf (*right.recentSamples (0.5)), 1e-4);
}

TEST (MasterCapture, ATonePastItsBandIsFilteredOutNotFoldedIn)
{
    // 10 kHz at 48 kHz would fold to 6 kHz in a plain decimation to 16 kHz.
    MasterOutputCapture c;
    c.setTaking (true);
    feed (c, 10000.0, 1.0, 48000.0, 0.9);
    // The last half second is read, which leaves out the filter's response to the start of the
    // tone.
    const auto kept = c.recentSamples (0.5);
    ASSERT_TRUE (kept.has_value());
    EXPECT_LT (rmsOf (*kept), 0.001);
}

TEST (MasterCapture, ClipsAtTheSixteenBitLimits)
{
    MasterOutputCapture c;
    c.setTaking (true);
    // An amplitude of 1.8 goes in as float, far beyond full scale. It must stop at the two limits,
    // as a plain conversion to 16 bits could wrap or give the wrong sign.
    feed (c, 200.0, 1.0, 16000.0, 1.8);
    const auto kept = c.recentSamples (0.5);
    ASSERT_TRUE (kept.has_value());
    EXPECT_EQ (*std::max_element (kept->begin(), kept->end()), 32767);
    EXPECT_EQ (*std::min_element (kept->begin(), kept->end()), -32768);
}

TEST (MasterCapture, TheBufferIsBoundedAndItsReadsFollowTheRules)
{
    MasterOutputCapture c;
    EXPECT_FALSE (c.recentSamples (1.0).has_value()) << "nothing is taken in while it is off";
    c.setTaking (true);
    // 0.3 s goes out as ten blocks of 512, or 5120 samples, still below the 6400 that make 0.4 s.
    feed (c, 440.0, 0.3, 16000.0, 0.5);
    EXPECT_FALSE (c.recentSamples (4.0).has_value()) << "under 0.4 s is too little";
    feed (c, 440.0, 9.7, 16000.0, 0.5);
    // Ten seconds have gone in by now, but the count stops at the size of the buffer.
    EXPECT_EQ (c.keptSampleCount(), MasterOutputCapture::keptSamples);
    // A longer request is cut to 4 s, or 64000 samples. NaN, tested next, is treated as the
    // longest window too.
    EXPECT_EQ (c.recentSamples (10.0)->size(), 64000u);
    EXPECT_EQ (c.recentSamples (std::nan (""))->size(), 64000u);
    EXPECT_EQ (c.recentSamples (1.0)->size(), 16000u);
    // The buffer is full here, so it is the length asked for that is refused: the minimum of 0.4 s
    // holds for the request as well as for what is kept.
    EXPECT_FALSE (c.recentSamples (0.3).has_value());
    EXPECT_FALSE (c.recentSamples (0.0).has_value());
    EXPECT_FALSE (c.recentSamples (-1.0).has_value());

    c.clear();
    EXPECT_EQ (c.keptSampleCount(), 0u);
}

TEST (MasterCapture, BlocksWithoutChannelFramesOrRateAreDropped)
{
    MasterOutputCapture c;
    c.setTaking (true);
    std::vector<float> block (4000, 0.25f);
    // Each of the four calls has exactly one bad argument: no left channel, no frames, a rate of
    // zero and a negative rate.
    c.pushBlock (nullptr, block.data(), 4000, 16000.0);
    c.pushBlock (block.data(), block.data(), 0, 16000.0);
    c.pushBlock (block.data(), block.data(), 4000, 0.0);
    c.pushBlock (block.data(), block.data(), 4000, -48000.0);
    c.flush();
    EXPECT_EQ (c.keptSampleCount(), 0u);
    // Such blocks are not counted as dropped. The counter is for blocks that found no room, as in
    // the next test.
    EXPECT_EQ (c.droppedBlocks(), 0);
}

TEST (MasterCapture, AFullFifoDropsTheBlockAndCountsIt)
{
    MasterOutputCapture c;
    c.setTaking (true);
    // A block of exactly fifoFrames frames is already too long to be accepted, even with the FIFO
    // empty.
    std::vector<float> block ((std::size_t) MasterOutputCapture::fifoFrames, 0.1f);
    // More than the FIFO holds in one block: refused whole, never split.
    c.pushBlock (block.data(), block.data(), (std::uint32_t) block.size(), 48000.0);
    EXPECT_EQ (c.droppedBlocks(), 1);
}

TEST (MasterCapture, ARateChangeMakesANewConverterAndGoesOn)
{
    MasterOutputCapture c;
    c.setTaking (true);
    feed (c, 1000.0, 0.5, 44100.0, 0.5);
    // Counted between the two feeds, so the check below measures what the new converter adds: 0.5
    // s at 16 kHz, or 8000 samples.
    const auto before = c.keptSampleCount();
    feed (c, 1000.0, 0.5, 48000.0, 0.5);
    EXPECT_NEAR ((double) (c.keptSampleCount() - before), 8000.0, 200.0);
    // The last 0.4 s lie within the second feed, so this is the level after the change of rate.
    EXPECT_NEAR (rmsOf (*c.recentSamples (0.4)), 0.5 / std::sqrt (2.0), 0.01);
}
