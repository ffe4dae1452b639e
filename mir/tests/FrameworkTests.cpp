// The factory, parameters, framing and the spectral algorithms on signals
// whose answers are known.
#include "Fixtures.h"
#include "mir/Algorithm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace mir;
using mir::test::Signal;

namespace
{
// The global object's constructor calls mir::init() during static initialisation, before main
// starts GoogleTest, so every test body can call create at once.
struct Init
{
    Init() { mir::init(); }
} init;

/** Runs FrameCutter over a signal and answers the frames. */
std::vector<Signal> frames (const Signal& s, int size, int hop)
{
    auto cutter = create ("FrameCutter", { { "frameSize", size }, { "hopSize", hop } });
    Signal frame;
    // The port binds to a mutable reference, so the const has to be cast away; this relies on
    // FrameCutter only reading its input.
    cutter->input ("signal").set (const_cast<Signal&> (s));
    cutter->output ("frame").set (frame);
    std::vector<Signal> result;
    // Each compute() moves on by one frame and overwrites the same vector, hence the copy into
    // result. An empty frame marks the end, so an empty signal gives no frames at all.
    for (cutter->compute(); ! frame.empty(); cutter->compute())
        result.push_back (frame);
    return result;
}
} // namespace

TEST (Factory, MakesTheAlgorithmsByTheirNames)
{
    for (const char* n : { "EasyLoader", "FrameCutter", "Windowing", "Spectrum", "SpectralPeaks", "HPCP", "Key", "KeyExtractor",
                           "ChordsDetection", "Loudness", "LoudnessEBUR128", "Energy", "Flux", "MFCC", "RhythmExtractor2013" })
    {
        auto a = create (n);
        // ASSERT rather than EXPECT, because the next line dereferences the pointer.
        ASSERT_NE (a, nullptr) << n;
        EXPECT_EQ (a->name(), n);
    }
}

TEST (Factory, RefusesUnknownNamesParametersAndTypes)
{
    // Each case breaks one rule, and the call is wrapped in a function so that the exception
    // arises inside EXPECT_THROW. Misspellings such as frameSise are deliberate.
    struct Case
    {
        const char* what;
        std::function<void()> call;
    } cases[] = {
        { "unknown algorithm", [] { create ("NoSuchThing"); } },
        { "unknown parameter", [] { create ("FrameCutter", { { "frameSise", 10 } }); } },
        { "text for a number", [] { create ("FrameCutter", { { "frameSize", "big" } }); } },
        { "fractional integer", [] { create ("FrameCutter", { { "frameSize", 10.5 } }); } },
        { "zero hop", [] { create ("FrameCutter", { { "hopSize", 0 } }); } },
        { "unknown window", [] { create ("Windowing", { { "type", "kaiser-ish" } }); } },
        { "HPCP size", [] { create ("HPCP", { { "size", 13 } }); } },
        { "HPCP negative harmonics", [] { create ("HPCP", { { "harmonics", -1 } }); } },
        { "HPCP nonLinear unnormalised", [] { create ("HPCP", { { "nonLinear", true }, { "normalized", false } }); } },
        { "unknown profile", [] { create ("Key", { { "profileType", "none" } }); } },
        { "KeyExtractor unknown profile", [] { create ("KeyExtractor", { { "profileType", "none" } }); } },
        { "KeyExtractor pcpThreshold above 1", [] { create ("KeyExtractor", { { "pcpThreshold", 1.5 } }); } },
        { "KeyExtractor zero tuning", [] { create ("KeyExtractor", { { "tuningFrequency", 0.0 } }); } },
        { "KeyExtractor HPCP size", [] { create ("KeyExtractor", { { "hpcpSize", 13 } }); } },
    };
    for (auto& c : cases)
        EXPECT_THROW (c.call(), Error) << c.what;
    // A floating number with an integral value is an integer, and the reverse.
    EXPECT_EQ (create ("FrameCutter", { { "frameSize", 2048.0 } })->parameter ("frameSize").toInt(), 2048);
    EXPECT_DOUBLE_EQ (create ("HPCP", { { "referenceFrequency", 440 } })->parameter ("referenceFrequency").toDouble(), 440.0);
}

TEST (Factory, AnUnboundOrWronglyTypedPortIsAnError)
{
    auto e = create ("Energy");
    // Must run while nothing is bound, since it checks that compute() itself refuses an unbound
    // port. The two checks after it cover a string bound to an array port and a port name that
    // does not exist.
    EXPECT_THROW (e->compute(), Error);
    std::string text;
    EXPECT_THROW (e->input ("array").set (text), Error);
    EXPECT_THROW (e->input ("nothing"), Error);
}

TEST (FrameCutter, CentredFramesCoverTheSignal)
{
    // A signal of n > 0 samples gives ceil(n / hop) + 1 frames: 1 and 512 samples give 2, 513 give
    // 3, 5120 give 11. An empty signal gives none, not one frame of padding.
    const int hop = 512;
    struct Case
    {
        size_t n;
        size_t expected;
    } cases[] = { { 0, 0 }, { 1, 2 }, { (size_t) hop, 2 }, { (size_t) hop + 1, 3 }, { 10 * (size_t) hop, 11 } };
    for (const auto& c : cases)
    {
        Signal s (c.n, 1.0f);
        const auto f = frames (s, 2048, hop);
        EXPECT_EQ (f.size(), c.expected) << c.n << " samples";
        if (! f.empty())
        {
            // Frame 0 is centred on sample 0: its left half is padding.
            EXPECT_EQ (f[0][0], 0.0f);
            // Indices 1023 and 1024 straddle the centre of a 2048 frame: the last padding sample
            // and the signal's first. A shift of one sample either way would fail here.
            EXPECT_EQ (f[0][1023], 0.0f);
            EXPECT_EQ (f[0][1024], 1.0f);
        }
    }
    // Each sample holds its own index, so a value in a frame tells where in the signal it came
    // from.
    Signal ramp (5000);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = (Real) i;
    const auto f = frames (ramp, 2048, 1024);
    EXPECT_EQ (f[2][1024], 2048.0f); // frame k's centre is sample k * hop
}

TEST (SpectralPeaks, FindsSinesAtTheirFrequencyAndAmplitude)
{
    // Bins are 44100 / 4096, about 10.77 Hz, apart. The last frequency is exactly bin 280; the
    // others lie between bins, so they also test the interpolation.
    struct Case
    {
        double frequency, amplitude;
    } cases[] = { { 440.0, 1.0 }, { 1000.0, 0.5 }, { 3000.0, 1.0 }, { 3014.6484375, 0.5 } /* on a bin */ };
    for (const auto& c : cases)
    {
        const auto s = mir::test::sine (c.frequency, 0.5, c.amplitude);
        // The ports share these vectors: each stage writes the one that the next reads. The frame
        // is samples 4096 to 8191 of the sine's 22050.
        Signal frame (s.begin() + 4096, s.begin() + 4096 + 4096), windowed, spectrum, freqs, mags;
        auto w = create ("Windowing", { { "type", "blackmanharris62" } });
        auto sp = create ("Spectrum");
        auto pk = create ("SpectralPeaks", { { "orderBy", "magnitude" }, { "magnitudeThreshold", 1e-5 }, { "minFrequency", 20.0 }, { "maxFrequency", 5000.0 }, { "maxPeaks", 60 } });
        w->input ("frame").set (frame);
        w->output ("frame").set (windowed);
        sp->input ("frame").set (windowed);
        sp->output ("spectrum").set (spectrum);
        pk->input ("spectrum").set (spectrum);
        pk->output ("frequencies").set (freqs);
        pk->output ("magnitudes").set (mags);
        // The order matters, because each stage reads what the one before has just written.
        w->compute();
        sp->compute();
        pk->compute();
        ASSERT_FALSE (freqs.empty()) << c.frequency;
        // The tolerance of 2 Hz is under a fifth of a bin, so answering with the nearest bin would
        // not pass for 440 Hz, which lies at bin 40.87. Ordering by magnitude puts the sine itself
        // at index 0, ahead of any leakage.
        EXPECT_NEAR (freqs[0], c.frequency, 2.0) << c.frequency;
        EXPECT_NEAR (mags[0], c.amplitude, 0.15 * c.amplitude) << c.frequency;
        for (size_t i = 1; i < mags.size(); ++i)
            EXPECT_GE (mags[i - 1], mags[i]);
        for (auto f : freqs)
            EXPECT_TRUE (f >= 20.0f && f <= 5000.0f) << f;
    }
}

TEST (SpectralPeaks, OrdersTiesByFrequencyAndStopsAtTheRange)
{
    // With 100 bins reaching 99 Hz, half the sample rate of 198, bin i lies at exactly i Hz. The
    // zeros on both sides of each peak keep interpolation from moving it.
    Signal spectrum (100, 0.0f);
    spectrum[10] = 1.0f;
    spectrum[30] = 1.0f; // a tie: the lower frequency first
    spectrum[20] = 2.0f;
    spectrum[90] = 5.0f; // above maxFrequency
    Signal freqs, mags;
    auto pk = create ("SpectralPeaks", { { "orderBy", "magnitude" }, { "sampleRate", 198.0 }, { "maxFrequency", 50.0 } });
    pk->input ("spectrum").set (spectrum);
    pk->output ("frequencies").set (freqs);
    pk->output ("magnitudes").set (mags);
    pk->compute();
    ASSERT_EQ (freqs.size(), 3u);
    EXPECT_FLOAT_EQ (freqs[0], 20.0f);
    EXPECT_FLOAT_EQ (freqs[1], 10.0f);
    EXPECT_FLOAT_EQ (freqs[2], 30.0f);
}

// Bins count upwards from A: size * log2(f / 440), wrapped to the size. C5 is three semitones up,
// so bin 9 of 36 or 3 of 12. At 36 bins one bin is 33.3 cents, so 33 cents sharp lands on bin 1.
TEST (HPCP, PutsTonesOnTheirPitchClass)
{
    struct Case
    {
        double frequency;
        int size, bin;
    } cases[] = {
        { 440.0, 36, 0 },    // A is bin 0
        { 523.2511, 36, 9 }, // C5
        { 523.2511, 12, 3 },
        { 440.0 * std::pow (2.0, 0.33 / 12.0), 36, 1 }, // 33 cents sharp moves a bin
        { 220.0, 12, 0 },                               // octaves fold
    };
    for (const auto& c : cases)
    {
        Signal freqs { (Real) c.frequency }, mags { 1.0f }, hpcp;
        auto h = create ("HPCP", { { "size", c.size }, { "bandPreset", false }, { "minFrequency", 20.0 }, { "weightType", "cosine" } });
        h->input ("frequencies").set (freqs);
        h->input ("magnitudes").set (mags);
        h->output ("hpcp").set (hpcp);
        h->compute();
        ASSERT_EQ ((int) hpcp.size(), c.size);
        // The profile is scaled to its maximum, so the bin of a lone tone is exactly 1.
        EXPECT_FLOAT_EQ (hpcp[(size_t) c.bin], 1.0f) << c.frequency;
        if (c.size == 36 && c.bin == 0)
        {
            // The neighbours are a third of a semitone away. A cosine that reaches zero at half a
            // semitone gives cos(pi / 3) = 0.5 there and nothing two bins off. Bin 35 is the lower
            // neighbour of bin 0, so this also checks the wrap around the octave.
            EXPECT_NEAR (hpcp[1], 0.5f, 1e-3);
            EXPECT_NEAR (hpcp[35], 0.5f, 1e-3);
            EXPECT_EQ (hpcp[2], 0.0f);
        }
    }
    // Without peaks the maximum is 0; the profile must still have its full size and hold zeros,
    // not the result of dividing by that maximum.
    Signal none, hpcp;
    auto h = create ("HPCP", { { "size", 36 } });
    h->input ("frequencies").set (none);
    h->input ("magnitudes").set (none);
    h->output ("hpcp").set (hpcp);
    h->compute();
    EXPECT_EQ (hpcp, Signal (36, 0.0f));
}

TEST (HPCP, HarmonicsLeanTowardsTheFundamentalAndNonLinearSharpens)
{
    // One peak at E5 (659.26 Hz): with harmonics it is also the third
    // harmonic of A3 and the fifth of C3, each weighted 0.6 per step.
    auto profileOf = [] (const ParameterMap& extra, Signal freqs, Signal mags) {
        // Entries in extra replace these defaults by name. The peaks come in by value, so callers
        // can pass braced lists and the ports still bind to vectors that outlive compute().
        ParameterMap params { { "size", 12 }, { "bandPreset", false }, { "minFrequency", 20.0 }, { "weightType", "cosine" } };
        for (auto& [name, value] : extra)
            params[name] = value;
        auto h = create ("HPCP", params);
        Signal hpcp;
        h->input ("frequencies").set (freqs);
        h->input ("magnitudes").set (mags);
        h->output ("hpcp").set (hpcp);
        h->compute();
        return hpcp;
    };
    const Real e5 = 659.2551f;
    const auto plain = profileOf ({}, { e5 }, { 1.0f });
    EXPECT_FLOAT_EQ (plain[7], 1.0f); // E is 7 bins above A
    EXPECT_EQ (plain[0], 0.0f);
    // Normalising is off so that the raw weights show; otherwise all would be divided by the
    // largest, 1.816.
    const auto rich = profileOf ({ { "harmonics", 4 }, { "normalized", false } }, { e5 }, { 1.0f });
    struct Row
    {
        int bin;
        double weight;
        const char* as;
    } rows[] = { { 7, 1.0 + 0.6 + 0.6 * 0.6 * 0.6, "itself, its octave below (k 2) and two below (k 4)" },
                 { 0, 0.36, "the third harmonic of A" },
                 { 3, 0.6 * 0.6 * 0.6 * 0.6, "the fifth harmonic of C" } };
    // The tolerance leaves room for tuning: a fifth of E5 is 131.85 Hz, about 14 cents above the
    // tempered C3, so the cosine takes a little off its weight of 0.1296.
    for (const auto& r : rows)
        EXPECT_NEAR (rich[(size_t) r.bin], r.weight, 0.02) << r.as;

    // Normalised to the maximum, then v -> sin^2(v pi / 2).
    const auto both = profileOf ({}, { 440.0f, e5 }, { 1.0f, std::sqrt (0.5f) });
    const auto sharp = profileOf ({ { "nonLinear", true } }, { 440.0f, e5 }, { 1.0f, std::sqrt (0.5f) });
    EXPECT_FLOAT_EQ (both[0], 1.0f);
    EXPECT_NEAR (both[7], 0.5f, 1e-5);
    EXPECT_NEAR (sharp[0], 1.0f, 1e-6);
    EXPECT_NEAR (sharp[7], 0.5f, 1e-5); // sin^2(pi/4)
    EXPECT_NEAR (sharp[6], 0.0f, 1e-6);
    // The curve leaves 0, 0.5 and 1 where they are, so the values above cannot tell it from no
    // curve at all. A magnitude of 0.5 gives 0.25, which it does move.
    const auto quarter = profileOf ({ { "nonLinear", true } }, { 440.0f, e5 }, { 1.0f, 0.5f });
    EXPECT_NEAR (quarter[7], std::pow (std::sin (0.25 * 3.14159265358979 / 2.0), 2.0), 1e-5); // 0.25 shrinks to 0.146
}

TEST (EnergyAndLoudness, FollowTheSignalsEnergy)
{
    const double a = 0.5;
    for (double seconds : { 1.0, 2.0 })
    {
        // At 44100 Hz a 441 Hz period is exactly 100 samples, so sin^2 averages 1/2 with no
        // remainder. One second at amplitude 0.5 gives an energy of 0.25 * 44100 / 2 = 5512.5 and
        // a loudness of 5512.5^0.67, about 321.
        auto s = mir::test::sine (441.0, seconds, a); // whole periods
        Real energy = 0, loudness = 0;
        auto e = create ("Energy");
        auto l = create ("Loudness");
        e->input ("array").set (s);
        e->output ("energy").set (energy);
        l->input ("signal").set (s);
        l->output ("loudness").set (loudness);
        e->compute();
        l->compute();
        const double expected = a * a * (double) s.size() / 2.0;
        EXPECT_NEAR (energy, expected, expected * 1e-4);
        EXPECT_NEAR (loudness, std::pow (expected, 0.67), std::pow (expected, 0.67) * 1e-4);
    }
}

TEST (Flux, HalfRectifiedIgnoresWhatFalls)
{
    Signal a { 1, 1, 1 }, b { 0, 0, 0 };
    // Bound once to both instances and refilled between calls, so each compute() sees the new
    // contents without binding again.
    Signal current;
    Real plain = 0, rectified = 0;
    auto f = create ("Flux");
    auto r = create ("Flux", { { "halfRectify", true } });
    f->input ("spectrum").set (current);
    f->output ("flux").set (plain);
    r->input ("spectrum").set (current);
    r->output ("flux").set (rectified);
    current = a;
    f->compute();
    r->compute();
    // The first spectrum is measured against silence: three rises of 1 give sqrt(1 + 1 + 1).
    EXPECT_NEAR (plain, std::sqrt (3.0f), 1e-6);
    EXPECT_NEAR (rectified, std::sqrt (3.0f), 1e-6);
    // Each instance remembers the previous spectrum, so the order a, then b is what makes this a
    // fall.
    current = b;
    f->compute();
    r->compute();
    EXPECT_NEAR (plain, std::sqrt (3.0f), 1e-6); // a fall counts for the plain flux
    EXPECT_EQ (rectified, 0.0f);
}

// The mel bands alone (no coefficients bound) are the bands computed with them.
TEST (MFCC, BandsWithoutCoefficientsAreTheSameBands)
{
    const auto s = mir::test::sine (1000.0, 0.1, 0.5, 44100.0);
    // A frame of 1024 samples gives 1024 / 2 + 1 = 513 spectrum bins, the inputSize set below.
    Signal frame (s.begin(), s.begin() + 1024), spectrum, bandsAlone, bandsWith, coefficients;
    auto spec = create ("Spectrum");
    spec->input ("frame").set (frame);
    spec->output ("spectrum").set (spectrum);
    spec->compute();
    const ParameterMap p { { "inputSize", 513 }, { "numberBands", 40 } };
    // Two instances with equal parameters differ only in whether the mfcc port is bound. Leaving
    // that output unbound is allowed, unlike the unbound input of Energy above.
    auto alone = create ("MFCC", p), with = create ("MFCC", p);
    alone->input ("spectrum").set (spectrum);
    alone->output ("bands").set (bandsAlone);
    alone->compute();
    with->input ("spectrum").set (spectrum);
    with->output ("bands").set (bandsWith);
    with->output ("mfcc").set (coefficients);
    with->compute();
    ASSERT_EQ (bandsAlone.size(), 40u);
    // Exact equality is intended: binding the coefficients must not change the arithmetic of the
    // bands.
    EXPECT_EQ (bandsAlone, bandsWith);
    EXPECT_EQ (coefficients.size(), 13u);
    // Guards against a hollow pass, as two all-zero vectors would also compare equal.
    EXPECT_GT (*std::max_element (bandsAlone.begin(), bandsAlone.end()), 0.0f);
}
