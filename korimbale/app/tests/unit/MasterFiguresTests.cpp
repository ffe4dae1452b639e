// The master's figures a listener reads: integrated loudness, true and
// sample peak and the octave bands, checked against libebur128's reading of
// the same samples, and the capture's stereo window at the device's rate
// that they are read from.
#include "Assistant/MasterFigures.h"
#include "Assistant/MasterOutputCapture.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

using namespace korimbale;

namespace
{
constexpr double pi = 3.14159265358979323846;

double dbOf (double amplitude) { return 20.0 * std::log10 (amplitude); }

/** A sine on both channels: `peakDbfs` its crest, `phase` in radians. */
listen::StereoWindow sine (double hz, double peakDbfs, double seconds, double rate, double phase = 0.0)
{
    listen::StereoWindow w;
    w.sampleRate = rate;
    const auto n = (std::size_t) std::llround (seconds * rate);
    const double a = std::pow (10.0, peakDbfs / 20.0);
    for (std::size_t i = 0; i < n; ++i)
    {
        const auto v = (float) (a * std::sin (2.0 * pi * hz * (double) i / rate + phase));
        w.left.push_back (v);
        w.right.push_back (v);
    }
    return w;
}

/** Pink noise, each channel its own, through a filter of first-order
    sections whose sum falls 3 dB an octave from under 10 Hz to the top. */
listen::StereoWindow pinkNoise (double seconds, double rate)
{
    listen::StereoWindow w;
    w.sampleRate = rate;
    std::mt19937 random (61);
    std::uniform_real_distribution<double> white (-1.0, 1.0);
    const auto n = (std::size_t) std::llround (seconds * rate);
    for (auto* channel : { &w.left, &w.right })
    {
        double b[7] {};
        // The first second lets the slowest section settle.
        const auto settle = (std::size_t) rate;
        for (std::size_t i = 0; i < n + settle; ++i)
        {
            const double x = white (random);
            b[0] = 0.99886 * b[0] + x * 0.0555179;
            b[1] = 0.99332 * b[1] + x * 0.0750759;
            b[2] = 0.96900 * b[2] + x * 0.1538520;
            b[3] = 0.86650 * b[3] + x * 0.3104856;
            b[4] = 0.55000 * b[4] + x * 0.5329522;
            b[5] = -0.7616 * b[5] - x * 0.0168980;
            const double pink = b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + x * 0.5362;
            b[6] = x * 0.115926;
            if (i >= settle)
                channel->push_back ((float) (pink * 0.05));
        }
    }
    return w;
}

/** libebur128's integrated loudness and true peak (dB) of the same frames. */
struct Reference
{
    double lufs = 0.0, truePeakDb = 0.0, samplePeakDb = 0.0;
};

Reference reference (const listen::StereoWindow& w)
{
    std::unique_ptr<ebur128_state, void (*) (ebur128_state*)> state (
        ebur128_init (2, (unsigned long) std::lround (w.sampleRate), EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK | EBUR128_MODE_SAMPLE_PEAK),
        [] (ebur128_state* s) { ebur128_destroy (&s); });
    std::vector<float> interleaved;
    for (std::size_t i = 0; i < w.frames(); ++i)
    {
        interleaved.push_back (w.left[i]);
        interleaved.push_back (w.right[i]);
    }
    EXPECT_EQ (ebur128_add_frames_float (state.get(), interleaved.data(), w.frames()), EBUR128_SUCCESS);
    Reference r;
    EXPECT_EQ (ebur128_loudness_global (state.get(), &r.lufs), EBUR128_SUCCESS);
    double tp[2] {}, sp[2] {};
    for (unsigned c = 0; c < 2; ++c)
    {
        EXPECT_EQ (ebur128_true_peak (state.get(), c, &tp[c]), EBUR128_SUCCESS);
        EXPECT_EQ (ebur128_sample_peak (state.get(), c, &sp[c]), EBUR128_SUCCESS);
    }
    r.truePeakDb = dbOf (std::max (tp[0], tp[1]));
    r.samplePeakDb = dbOf (std::max (sp[0], sp[1]));
    return r;
}
} // namespace

TEST (MasterFigures, ASineReadsItsLoudnessAsTheReferenceDoes)
{
    struct Case
    {
        double peakDbfs, rate, lufs;
    };
    for (const auto& c : { Case { -23.0, 48000.0, -23.0 }, Case { -33.0, 48000.0, -33.0 }, Case { -23.0, 44100.0, -23.0 }, Case { -33.0, 96000.0, -33.0 } })
    {
        SCOPED_TRACE (testing::Message() << c.peakDbfs << " dBFS at " << c.rate);
        const auto w = sine (1000.0, c.peakDbfs, 4.0, c.rate);
        const auto ours = listen::integratedLoudness (w);
        ASSERT_TRUE (ours.has_value());
        EXPECT_NEAR (*ours, c.lufs, 0.1);
        EXPECT_NEAR (*ours, reference (w).lufs, 0.1);
    }
}

TEST (MasterFigures, LoudnessOfMusicLikeSignalsFollowsTheReference)
{
    // Gating matters here: a loud second, a quiet one 20 dB under it (gated
    // out relative to the loud one) and silence; and pink noise, whose
    // K-weighting reaches every octave.
    auto gated = sine (200.0, -12.0, 1.0, 48000.0);
    const auto quiet = sine (3000.0, -32.0, 1.0, 48000.0);
    gated.left.insert (gated.left.end(), quiet.left.begin(), quiet.left.end());
    gated.right.insert (gated.right.end(), quiet.right.begin(), quiet.right.end());
    gated.left.resize (gated.left.size() + 48000, 0.0f);
    gated.right.resize (gated.right.size() + 48000, 0.0f);
    for (const auto& w : { gated, pinkNoise (4.0, 48000.0), pinkNoise (4.0, 44100.0) })
    {
        SCOPED_TRACE (w.sampleRate);
        const auto ours = listen::integratedLoudness (w);
        ASSERT_TRUE (ours.has_value());
        EXPECT_NEAR (*ours, reference (w).lufs, 0.1);
    }
}

TEST (MasterFigures, NoLoudnessUnderTheGateOrForLessThanABlock)
{
    EXPECT_FALSE (listen::integratedLoudness (sine (1000.0, -240.0, 2.0, 48000.0)).has_value());
    EXPECT_FALSE (listen::integratedLoudness (sine (1000.0, -80.0, 2.0, 48000.0)).has_value()) << "under -70 LUFS";
    EXPECT_FALSE (listen::integratedLoudness (sine (1000.0, -10.0, 0.3, 48000.0)).has_value()) << "shorter than one 400 ms block";
    EXPECT_FALSE (listen::integratedLoudness ({}).has_value());
}

TEST (MasterFigures, ACrestBetweenSamplesIsReadAsTheTruePeak)
{
    // A sine at a quarter of the rate, sampled 45 degrees off its crests:
    // every sample is 3 dB under the crest the converter will play.
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        const auto w = sine (rate / 4.0, -6.0, 1.0, rate, pi / 4.0);
        const auto sampleDb = dbOf (listen::samplePeak (w));
        const auto trueDb = dbOf (listen::truePeak (w));
        EXPECT_NEAR (sampleDb, -6.0 - 3.01, 0.01);
        EXPECT_NEAR (trueDb - sampleDb, 3.01, 0.3);
        const auto ref = reference (w);
        EXPECT_NEAR (sampleDb, ref.samplePeakDb, 0.01);
        EXPECT_NEAR (trueDb, ref.truePeakDb, 0.3);
    }
    // On its samples' crests the true peak is the sample peak.
    const auto onCrest = sine (12000.0, -6.0, 1.0, 48000.0, pi / 2.0);
    EXPECT_NEAR (dbOf (listen::truePeak (onCrest)), dbOf (listen::samplePeak (onCrest)), 0.05);
}

TEST (MasterFigures, PinkNoiseLevelsTheOctaveBandsAndASineFillsItsOwn)
{
    for (const double rate : { 48000.0, 44100.0 })
    {
        SCOPED_TRACE (rate);
        const auto bands = listen::octaveBands (pinkNoise (4.0, rate));
        // Up to 16 kHz at 48 kHz; at 44.1 kHz that band's top is past Nyquist.
        ASSERT_EQ (bands.size(), rate == 48000.0 ? 10u : 9u);
        EXPECT_STREQ (bands.front().name, "31.5");
        double mean = 0.0;
        for (const auto& b : bands)
            mean += b.levelDbfs / (double) bands.size();
        for (const auto& b : bands)
            EXPECT_NEAR (b.levelDbfs, mean, 1.0) << b.name;
    }

    // A sine's RMS is 3 dB under its crest, all of it in its own band.
    const auto bands = listen::octaveBands (sine (1000.0, -6.0, 4.0, 48000.0));
    for (const auto& b : bands)
    {
        if (std::string (b.name) == "1k")
            EXPECT_NEAR (b.levelDbfs, -9.03, 0.1);
        else
            EXPECT_LT (b.levelDbfs, -60.0) << b.name;
    }
    EXPECT_TRUE (listen::octaveBands (sine (1000.0, -6.0, 0.01, 48000.0)).empty()) << "under 1024 frames";
}

TEST (MasterFigures, TheReportHoldsEveryFigureAndNullForSilence)
{
    const auto f = listen::masterFigures (sine (1000.0, -23.0, 4.0, 48000.0));
    EXPECT_NEAR (f["integrated_lufs"].get<double>(), -23.0, 0.1);
    EXPECT_NEAR (f["sample_peak_dbfs"].get<double>(), -23.0, 0.01);
    EXPECT_NEAR (f["true_peak_dbtp"].get<double>(), -23.0, 0.05);
    EXPECT_NEAR (f["octave_bands_dbfs"]["1k"].get<double>(), -26.03, 0.1);
    EXPECT_EQ (f["sample_rate_hz"], 48000);
    EXPECT_EQ (f["channels"], 2);
    EXPECT_DOUBLE_EQ (f["duration_seconds"].get<double>(), 4.0);

    const auto silence = listen::masterFigures (sine (1000.0, -400.0, 1.0, 48000.0));
    EXPECT_TRUE (silence["integrated_lufs"].is_null());
    EXPECT_DOUBLE_EQ (silence["sample_peak_dbfs"].get<double>(), -240.0);
    EXPECT_DOUBLE_EQ (silence["true_peak_dbtp"].get<double>(), -240.0);
    // The writer keeps it valid JSON.
    EXPECT_TRUE (json::parse (json::write (silence)).has_value());
}

//==============================================================================
TEST (MasterCapture, KeepsBothChannelsAtTheDevicesRateForTheFigures)
{
    MasterOutputCapture c;
    EXPECT_FALSE (c.recentMasterFrames (4.0).has_value()) << "nothing taken in";
    c.setTaking (true);
    // -23 dBFS on the left, silence on the right, then the same on the right
    // only: the window must hold each side as played.
    const auto tone = sine (1000.0, -23.0, 6.0, 48000.0);
    const std::vector<float> silence (512, 0.0f);
    for (std::size_t at = 0; at + 512 <= tone.frames(); at += 512)
    {
        c.pushBlock (tone.left.data() + at, tone.right.data() + at, 512, 48000.0);
        if ((at / 512) % 64 == 63)
            c.flush();
    }
    c.flush();
    auto w = c.recentMasterFrames (10.0);
    ASSERT_TRUE (w.has_value());
    EXPECT_EQ (w->sampleRate, 48000.0);
    EXPECT_EQ (w->frames(), 4u * 48000u) << "the last four seconds";
    EXPECT_NEAR (*listen::integratedLoudness (*w), -23.0, 0.1);
    const auto fed = (long) (tone.frames() / 512 * 512);
    EXPECT_EQ (w->left, std::vector<float> (tone.left.begin() + fed - 4 * 48000, tone.left.begin() + fed));

    for (int i = 0; i < 200; ++i)
        c.pushBlock (silence.data(), tone.right.data() + 512 * i, 512, 48000.0);
    c.flush();
    w = c.recentMasterFrames (1.0);
    ASSERT_TRUE (w.has_value());
    EXPECT_EQ (w->frames(), 48000u);
    EXPECT_EQ (listen::samplePeak ({ w->left, w->left, 48000.0 }), 0.0);
    EXPECT_NEAR (dbOf (listen::samplePeak ({ w->right, w->right, 48000.0 })), -23.0, 0.01);

    // A mono master (no right channel) plays its one channel on both sides.
    for (int i = 0; i < 100; ++i)
        c.pushBlock (tone.left.data() + 512 * i, nullptr, 512, 48000.0);
    c.flush();
    w = c.recentMasterFrames (0.5);
    ASSERT_TRUE (w.has_value());
    EXPECT_EQ (w->left, w->right);

    // A rate change starts the window anew; a clear empties it.
    for (int i = 0; i < 50; ++i)
        c.pushBlock (tone.left.data(), tone.right.data(), 512, 44100.0);
    c.flush();
    w = c.recentMasterFrames (4.0);
    ASSERT_TRUE (w.has_value());
    EXPECT_EQ (w->sampleRate, 44100.0);
    EXPECT_EQ (w->frames(), 50u * 512u) << "none of the 48 kHz frames";
    c.clear();
    EXPECT_FALSE (c.recentMasterFrames (4.0).has_value());
    EXPECT_FALSE (c.recentMasterFrames (0.0).has_value());
}
