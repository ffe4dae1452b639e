// Multimode filter.
#include "dsp/MultiModeFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace
{
// Steady-state gain of the filter for a sine at hz.
double measuredGain (MultiModeFilter::Mode mode, float cutoff, float resonance, double hz, double rate)
{
    // A new filter per measurement, so no state from an earlier case leaks in. The rate is set
    // before the cutoff, since the same cutoff means different coefficients at different rates.
    MultiModeFilter f;
    f.setSampleRate (rate);
    f.setMode (mode);
    f.setResonance (resonance);
    f.setCutoff (cutoff);

    // The first half second, 22050 samples at 44.1 kHz, is run but not summed, so the start-up
    // transient does not count.
    const int settle = static_cast<int> (rate * 0.5);
    // Half a second holds a whole number of cycles for the tested frequencies, for example 50 at
    // 100 Hz, so no partial cycle skews the sums.
    const int measure = static_cast<int> (rate * 0.5);
    double sumIn = 0.0, sumOut = 0.0;
    for (int i = 0; i < settle + measure; ++i)
    {
        const auto x = static_cast<float> (std::sin (2.0 * M_PI * hz * i / rate));
        const float y = f.process (x);
        if (i >= settle)
        {
            sumIn += static_cast<double> (x) * x;
            sumOut += static_cast<double> (y) * y;
        }
    }
    // Both sums cover the same samples, so the count cancels and the root of the energy ratio is
    // the amplitude ratio. A frequency of 0 would give 0 / 0 here.
    return std::sqrt (sumOut / sumIn);
}

// The trapezoidal SVF is the analogue prototype at prewarped frequencies.
double expectedGain (MultiModeFilter::Mode mode, float cutoff, float resonance, double hz, double rate)
{
    // Damping runs from 2 at resonance 0 down to 0 at resonance 1, the same end value the clamp
    // test expects from getK().
    const double k = 2.0 - 2.0 * resonance;
    // Frequency relative to the cutoff after the bilinear warp. At hz == cutoff it is exactly 1,
    // so d becomes j * k and the low-pass and band-pass gains are both 1 / k: 0.5 at resonance 0,
    // 1 at 0.5 and 5 at 0.9.
    const double w = std::tan (M_PI * hz / rate) / std::tan (M_PI * cutoff / rate);
    const std::complex<double> s (0.0, w);
    const auto d = s * s + k * s + 1.0;
    switch (mode)
    {
        case MultiModeFilter::Mode::HighPass:
            return std::abs (s * s / d);
        case MultiModeFilter::Mode::BandPass:
            return std::abs (s / d);
        // Low pass and unnamed mode values share this branch, in line with the constant-input
        // test, which expects mode 3 to pass a constant.
        default:
            return std::abs (1.0 / d);
    }
}
} // namespace

TEST (DspFilter, ResponseAtChosenFrequencies)
{
    using M = MultiModeFilter::Mode;
    struct Case
    {
        M mode;
        float cutoff;
        float reso;
        double hz;
    };
    const Case cases[] = {
        { M::LowPass, 1000.0f, 0.0f, 100.0 },
        { M::LowPass, 1000.0f, 0.0f, 1000.0 },
        { M::LowPass, 1000.0f, 0.0f, 8000.0 },
        { M::LowPass, 1000.0f, 0.5f, 1000.0 },
        { M::LowPass, 5000.0f, 0.9f, 5000.0 },
        { M::HighPass, 1000.0f, 0.0f, 100.0 },
        { M::HighPass, 1000.0f, 0.0f, 1000.0 },
        { M::HighPass, 1000.0f, 0.0f, 8000.0 },
        { M::BandPass, 2000.0f, 0.5f, 2000.0 },
        { M::BandPass, 2000.0f, 0.5f, 200.0 },
        { M::BandPass, 2000.0f, 0.5f, 12000.0 },
    };

    for (const auto& c : cases)
    {
        const double expected = expectedGain (c.mode, c.cutoff, c.reso, c.hz, 44100.0);
        const double measured = measuredGain (c.mode, c.cutoff, c.reso, c.hz, 44100.0);
        // Two percent of the expected gain plus a small floor for strongly damped cases. Low pass
        // 1000 Hz at 8000 Hz expects about 0.0123, so the allowance is about 0.00035.
        EXPECT_NEAR (measured, expected, 0.02 * expected + 1e-4)
            << "mode " << static_cast<int> (c.mode) << " cutoff " << c.cutoff << " reso " << c.reso << " at " << c.hz;
    }

    // Sanity of the prototype itself: -6 dB at the cutoff with resonance 0.
    EXPECT_NEAR (expectedGain (M::LowPass, 1000.0f, 0.0f, 1000.0, 44100.0), 0.5, 1e-9);
}

TEST (DspFilter, UnsetCoefficientsAndClamps)
{
    // No cutoff is set on these three. The low-pass and band-pass outputs must then be exactly
    // silent, while the high pass hands its input through unchanged.
    MultiModeFilter lp, hp, bp;
    hp.setMode (MultiModeFilter::Mode::HighPass);
    bp.setMode (MultiModeFilter::Mode::BandPass);
    EXPECT_EQ (lp.process (0.7f), 0.0f);
    EXPECT_EQ (bp.process (0.7f), 0.0f);
    EXPECT_EQ (hp.process (0.7f), 0.7f);

    MultiModeFilter f;
    // The cutoff is held to 20 Hz .. 20 kHz and the resonance to at most 1; the getters return the
    // held value, not the requested one.
    f.setCutoff (10.0f);
    EXPECT_EQ (f.getCutoff(), 20.0f);
    f.setCutoff (30000.0f);
    EXPECT_EQ (f.getCutoff(), 20000.0f);
    f.setResonance (1.5f);
    EXPECT_EQ (f.getResonance(), 1.0f);
    EXPECT_EQ (f.getK(), 0.0f);

    // A drive this small counts as none: the gain is exactly 1, not slightly above it. Full drive
    // gives 20.
    f.setDrive (0.001f);
    EXPECT_EQ (f.getDriveGain(), 1.0f);
    EXPECT_EQ (f.getDriveCompensation(), 1.0f);
    f.setDrive (1.0f);
    EXPECT_EQ (f.getDriveGain(), 20.0f);
    EXPECT_EQ (f.getDriveCompensation(), 1.0f);
}

TEST (DspFilter, ConstantInputAndResetAndOddModes)
{
    using M = MultiModeFilter::Mode;
    // The last value is outside the named modes and is expected to behave like low pass.
    for (auto mode : { M::LowPass, M::HighPass, M::BandPass, static_cast<M> (3) })
    {
        MultiModeFilter f;
        f.setSampleRate (44100.0);
        f.setMode (mode);
        f.setResonance (0.3f);
        f.setCutoff (500.0f);
        float y = 0.0f;
        // One second of input lets the 500 Hz filter settle. What remains is the gain at 0 Hz: 1
        // for low pass, 0 for high pass and band pass.
        for (int i = 0; i < 44100; ++i)
            y = f.process (1.0f);
        const float expected = (mode == M::HighPass || mode == M::BandPass) ? 0.0f : 1.0f;
        EXPECT_NEAR (y, expected, 1e-4f) << static_cast<int> (mode);
    }

    MultiModeFilter f;
    f.setCutoff (800.0f);
    std::vector<float> first, second;
    for (int i = 0; i < 64; ++i)
        first.push_back (f.process (i == 0 ? 1.0f : 0.0f));
    // reset must clear the signal memory but keep the cutoff. If the cutoff were lost too, the
    // second run would be silent, as for the unset low pass above.
    f.reset();
    for (int i = 0; i < 64; ++i)
        second.push_back (f.process (i == 0 ? 1.0f : 0.0f));
    // Exact comparison is fair here: both runs do the same arithmetic from the same starting
    // state.
    EXPECT_EQ (first, second);
}

TEST (DspFilter, StaysStableWithTheCutoffAtOrAboveNyquist)
{
    // 20 kHz is at or beyond half of these rates.
    for (double rate : { 22050.0, 32000.0, 40000.0 })
    {
        MultiModeFilter f;
        f.setSampleRate (rate);
        f.setResonance (0.5f);
        // The tangent used for prewarping has its pole at half the rate and is negative just above
        // it, so an unlimited cutoff would give unusable coefficients. Here half the rate is
        // 11025, 16000 and 20000 Hz, the last being exactly the pole.
        f.setCutoff (20000.0f);
        float maxAbs = 0.0f;
        for (int i = 0; i < 20000; ++i)
        {
            const float y = f.process (i == 0 ? 1.0f : 0.0f);
            ASSERT_TRUE (std::isfinite (y)) << rate;
            // Finiteness is checked from the first sample, but the peak is taken from the second
            // half, after the normal response to the impulse has had time to fade.
            if (i > 10000)
                maxAbs = std::max (maxAbs, std::abs (y));
        }
        EXPECT_LT (maxAbs, 1e-3f) << rate; // the impulse response dies away
    }
}
