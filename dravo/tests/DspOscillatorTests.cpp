// Oscillator and its reads of the wavetable store.
#include "dsp/Oscillator.h"
#include "dsp/WavetableData.h"

#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (DspOscillator, FirstSamplesAfterReset)
{
    struct Case
    {
        Oscillator::Waveform w;
        float first;
    };
    // The triangle starts at its peak. Saw and square start at 0, not at one of their extremes,
    // although phase 0 is where such shapes jump.
    for (const auto& c : { Case { Oscillator::Sine, 0.0f }, Case { Oscillator::Triangle, 1.0f },
                           Case { Oscillator::Saw, 0.0f }, Case { Oscillator::Square, 0.0f } })
    {
        Oscillator o;
        o.setSampleRate (44100.0);
        o.setFrequency (440.0f);
        o.setWaveform (c.w);
        // One step moves the phase off 0 first; otherwise the check after reset would also pass if
        // reset did nothing.
        o.process();
        o.reset();
        EXPECT_NEAR (o.process(), c.first, 1e-6f) << c.w;
    }
}

TEST (DspOscillator, PhaseAdvancesAndWraps)
{
    Oscillator o;
    o.setSampleRate (44100.0);
    // 441 / 44100 = 0.01 cycles per sample, so 50 samples make half a cycle and 100 a whole one.
    o.setFrequency (441.0f);
    o.setWaveform (Oscillator::Sine);
    for (int i = 0; i < 50; ++i)
        o.process();
    EXPECT_NEAR (o.getPhase(), 0.5, 1e-9);
    for (int i = 0; i < 50; ++i)
        o.process();
    // After 100 rounded steps the phase may sit just above 0 or just below 1. Adding 0.5 and
    // taking the remainder brings both cases close to 0.5, so one tolerance covers them.
    EXPECT_NEAR (std::fmod (o.getPhase() + 0.5, 1.0), 0.5, 1e-9); // wrapped after 100 samples

    Oscillator still;
    still.setFrequency (0.0f);
    still.setWaveform (Oscillator::Saw);
    // At 0 Hz the phase must stand still, so two calls in a row return the same value.
    const float a = still.process();
    EXPECT_EQ (still.process(), a);
}

TEST (DspOscillator, PitchOfEachWaveform)
{
    const double rate = 48000.0;
    for (auto w : { Oscillator::Sine, Oscillator::Triangle, Oscillator::Saw, Oscillator::Square, Oscillator::Wavetable })
    {
        // None of these periods is a whole number of samples at 48 kHz; 1234.5 Hz takes about
        // 38.88. An oscillator that rounded its period would drift out of tolerance.
        for (float hz : { 110.0f, 440.0f, 1234.5f })
        {
            Oscillator o;
            o.setSampleRate (rate);
            o.setWaveform (w);
            o.setWavetablePosition (1.0f);
            o.setFrequency (hz);
            std::vector<float> x (24000);
            for (auto& s : x)
                s = o.process();
            // The allowance is 0.2 percent of the pitch, for example 0.88 Hz at 440 Hz, measured
            // over half a second.
            EXPECT_NEAR (enginetest::estimatePitch (x.data(), static_cast<int> (x.size()), rate), hz, hz * 0.002)
                << "waveform " << w << " at " << hz;
        }
    }
}

TEST (DspOscillator, WavetableFramesAndInterpolation)
{
    auto& store = WavetableData::getInstance();
    const auto& digital = store.getBuiltInTable (0);

    Oscillator o;
    o.setSampleRate (44100.0);
    o.setWaveform (Oscillator::Wavetable);
    o.setWavetableIndex (0);
    o.setFrequency (44100.0f / 256.0f); // one table sample per output sample, level 1
    // Asks the store for the level at this pitch, so the loops below compare the oscillator with
    // the level it is expected to pick itself.
    const int m = WavetableData::getMipLevel (44100.0f / 256.0f, 44100.0, 256);
    EXPECT_EQ (m, 1);

    o.setWavetablePosition (0.0f);
    for (int i = 0; i < 256; ++i)
        ASSERT_NEAR (o.process(), digital.getSample (m, 0, i), 1e-5f) << i;

    // Puts the phase back to 0 so that sample i again lines up with table entry i.
    o.reset();
    // The 32 frames are numbered 0 to 31, so position 0.5 means 0.5 * 31 = 15.5.
    o.setWavetablePosition (0.5f); // frames 15 and 16, half each
    for (int i = 0; i < 256; ++i)
        ASSERT_NEAR (o.process(), 0.5f * (digital.getSample (m, 15, i) + digital.getSample (m, 16, i)), 1e-5f) << i;

    // A custom index with no table plays frame 0 of "Digital" without
    // interpolation.
    Oscillator fallback;
    fallback.setSampleRate (44100.0);
    fallback.setWaveform (Oscillator::Wavetable);
    // Lies past the highest index a custom table could get, however many tables other tests have
    // added.
    fallback.setWavetableIndex (WavetableData::maxCustomTables + 100);
    fallback.setFrequency (44100.0f / 512.0f); // half a table sample per output sample
    // The integer division makes each entry appear twice: samples 0 and 1 give entry 0, samples 2
    // and 3 entry 1. Interpolation would put a midpoint at the odd samples.
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ (fallback.process(), digital.getSample (0, 0, i / 2)) << i;
}

TEST (DspOscillator, NeverLeavesItsBoundsWithExtremeSettings)
{
    // A one-frame custom table, so reads beyond its single frame would show.
    DynamicTable t;
    // The sizes have to be set before allocate, which reserves room for four levels of numFrames *
    // frameSize samples.
    t.frameSize = 64;
    t.numFrames = 1;
    t.name = "bounds";
    t.allocate();
    for (int m = 0; m < 4; ++m)
        for (int i = 0; i < 64; ++i)
            t.getFrame (m, 0)[i] = std::sin (2.0f * 3.1415927f * static_cast<float> (i) / 64.0f);
    const int custom = WavetableData::getInstance().addCustomTable (std::move (t));
    // Indices 0 to 7 are the built-in tables. The store is shared by the whole process and may
    // already hold tables from other tests, so just a lower bound is certain.
    ASSERT_GE (custom, 8);

    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float frequencies[] = { -1e7f, -50000.0f, -440.0f, 0.0f, 22050.0f, 88200.0f, 1e7f, inf, -inf, nan };
    const float positions[] = { -5.0f, 0.0f, 0.5f, 1.0f, 7.0f, nan };
    // First and last built-in tables, a negative index, a high index, and the one-frame table
    // added above.
    const int tables[] = { 0, 6, 7, -3, 42, custom };

    for (auto w : { Oscillator::Sine, Oscillator::Triangle, Oscillator::Saw, Oscillator::Square, Oscillator::Wavetable })
        for (float f : frequencies)
            for (float pos : positions)
                for (int table : tables)
                {
                    // Position and table matter to the wavetable waveform, so the others run once
                    // per frequency instead of repeating the same case 36 times.
                    if (w != Oscillator::Wavetable && (pos != 0.0f || table != 0))
                        continue;
                    Oscillator o;
                    o.setSampleRate (44100.0);
                    o.setWaveform (w);
                    o.setWavetableIndex (table);
                    o.setWavetablePosition (pos);
                    o.setFrequency (f);
                    for (int i = 0; i < 300; ++i)
                    {
                        const float s = o.process();
                        // These two checks also run for infinite and NaN frequencies, and a NaN
                        // phase would fail them. A phase outside 0 .. 1 could turn into a read
                        // outside the table.
                        ASSERT_GE (o.getPhase(), 0.0) << w << " f " << f << " pos " << pos << " table " << table;
                        ASSERT_LT (o.getPhase(), 1.0) << w << " f " << f << " pos " << pos << " table " << table;
                        if (std::isfinite (f))
                        {
                            // The limit of 4 is loose on purpose of range: it catches runaway
                            // values or reads of foreign memory, not small overshoots.
                            ASSERT_TRUE (std::isfinite (s) && std::abs (s) <= 4.0f)
                                << w << " f " << f << " pos " << pos << " table " << table << " -> " << s;
                        }
                    }
                }
}
