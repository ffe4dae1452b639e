// Chorus and stereo delay.
#include "dsp/Chorus.h"
#include "dsp/StereoDelay.h"

#include <gtest/gtest.h>

namespace
{
// Builds the test signal: silence with a single 1.0 at index 0, so an output sample can be read
// directly as the effect's response at that delay. With leftOnly the right channel stays silent,
// which lets a test tell a channel's own echo from one crossed over.
juce::AudioBuffer<float> impulse (int channels, int length, bool leftOnly = false)
{
    juce::AudioBuffer<float> b (channels, length);
    // JUCE does not zero the samples of a newly sized buffer, so without this the echo checks
    // would see leftover memory.
    b.clear();
    b.setSample (0, 0, 1.0f);
    if (channels > 1 && ! leftOnly)
        b.setSample (1, 0, 1.0f);
    return b;
}

// Non-zero samples of a channel after the first one.
std::vector<std::pair<int, float>> echoes (const juce::AudioBuffer<float>& b, int channel)
{
    // The scan starts at index 1 so that the dry impulse at 0 is not taken for an echo. The 1e-7
    // threshold ignores rounding residue.
    std::vector<std::pair<int, float>> out;
    for (int i = 1; i < b.getNumSamples(); ++i)
        if (std::abs (b.getSample (channel, i)) > 1e-7f)
            out.emplace_back (i, b.getSample (channel, i));
    return out;
}
} // namespace

TEST (DspDelay, EchoArrivesExactlyOneDelayLater)
{
    struct Case
    {
        double rate;
        float ms;
        // Delay in samples, rate * ms / 1000: 44100 * 0.3 = 13230.
        int expected;
    };
    const Case cases[] = { { 44100.0, 300.0f, 13230 }, { 48000.0, 250.0f, 12000 }, { 44100.0, 1000.0f, 44100 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, " << c.ms << " ms");
        StereoDelay d;
        d.prepare (c.rate);
        d.setTime (c.ms);
        d.setFeedback (0.0f);
        d.setMix (0.3f);

        // The 100 samples after the expected echo give a late or doubled one room to show up.
        auto b = impulse (2, c.expected + 100);
        d.process (b, 0, b.getNumSamples());

        EXPECT_FLOAT_EQ (b.getSample (0, 0), 0.7f);
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto e = echoes (b, ch);
            // This has to stop the test on failure, because the next lines read e[0], which does
            // not exist in an empty vector.
            ASSERT_EQ (e.size(), 1u);
            EXPECT_EQ (e[0].first, c.expected);
            EXPECT_FLOAT_EQ (e[0].second, 0.3f);
        }
    }
}

TEST (DspDelay, FeedbackCrossFeedsEightyTwenty)
{
    StereoDelay d;
    d.prepare (44100.0);
    d.setTime (100.0f); // 4410 samples
    d.setFeedback (0.5f);
    d.setMix (1.0f);

    // 3 * 4410 + 10 = 13240 samples, so the third echo at 13230 still lies inside the buffer.
    auto b = impulse (2, 3 * 4410 + 10, true);
    d.process (b, 0, b.getNumSamples());

    EXPECT_FLOAT_EQ (b.getSample (0, 4410), 1.0f);
    EXPECT_FLOAT_EQ (b.getSample (1, 4410), 0.0f);
    // Each repeat is scaled by the feedback of 0.5, then 80 percent stays on its side and 20
    // percent crosses: 0.4 left and 0.1 right from a left impulse of 1.
    EXPECT_FLOAT_EQ (b.getSample (0, 8820), 0.5f * 0.8f);
    EXPECT_FLOAT_EQ (b.getSample (1, 8820), 0.5f * 0.2f);
    // third: L = 0.5*(0.8*0.4 + 0.2*0.1), R = 0.5*(0.8*0.1 + 0.2*0.4)
    EXPECT_FLOAT_EQ (b.getSample (0, 13230), 0.5f * (0.8f * 0.4f + 0.2f * 0.1f));
    EXPECT_FLOAT_EQ (b.getSample (1, 13230), 0.5f * (0.8f * 0.1f + 0.2f * 0.4f));
}

TEST (DspDelay, LimitsAndEdgeCases)
{
    StereoDelay d;
    d.setFeedback (3.0f);
    EXPECT_EQ (d.getFeedback(), 0.95f);

    // Before prepare the buffer is left alone.
    auto b = impulse (2, 64);
    d.process (b, 0, 64);
    EXPECT_EQ (b.getSample (0, 0), 1.0f);

    d.prepare (44100.0);
    // One second plus one sample, which leaves room for a delay of the full 44100 samples behind
    // the current one.
    EXPECT_EQ (d.getLineLength(), 44101);

    // A time beyond the one-second line is held inside it rather than
    // reading outside the line.
    d.setTime (5000.0f);
    d.setFeedback (0.0f);
    d.setMix (1.0f);
    auto longer = impulse (2, 44200);
    d.process (longer, 0, longer.getNumSamples());
    const auto e = echoes (longer, 0);
    ASSERT_EQ (e.size(), 1u);
    EXPECT_EQ (e[0].first, 44100);

    // Mono: only channel 0 changes and carries the echo.
    StereoDelay m;
    // At 1000 Hz one millisecond is one sample, so the 10 ms echo belongs at index 10.
    m.prepare (1000.0);
    m.setTime (10.0f);
    m.setFeedback (0.0f);
    m.setMix (0.5f);
    auto mono = impulse (1, 32);
    m.process (mono, 0, 32);
    EXPECT_FLOAT_EQ (mono.getSample (0, 0), 0.5f);
    EXPECT_FLOAT_EQ (mono.getSample (0, 10), 0.5f);
}

TEST (DspChorus, DepthZeroIsAFixedSevenMillisecondBlend)
{
    Chorus c;
    c.prepare (44100.0, 512);
    // The 10 ms upper end of the swing is 441 samples at this rate and 480 at 48 kHz, so both
    // checked line lengths hold it.
    EXPECT_EQ (c.getLineLength(), 486);
    c.setRate (1.0f);
    c.setDepth (0.0f);
    c.setMix (0.5f);

    auto b = impulse (2, 400);
    c.process (b, 0, 400);

    // 7 ms is 308.7 samples: the delayed impulse lands on 308 and 309 with
    // the interpolation weights 0.3 and 0.7, half of it wet.
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_FLOAT_EQ (b.getSample (ch, 0), 0.5f);
        EXPECT_NEAR (b.getSample (ch, 308), 0.5f * 0.3f, 1e-4f);
        // Output 309 reads position 309 - 308.7 = 0.3, between input 0 with weight 0.7 and input 1
        // with weight 0.3. Output 308 reads -0.7, where input 0 has weight 0.3.
        EXPECT_NEAR (b.getSample (ch, 309), 0.5f * 0.7f, 1e-4f);
        // Magnitudes are summed so that stray samples of opposite sign cannot cancel each other.
        float others = 0.0f;
        for (int i = 1; i < 400; ++i)
            if (i != 308 && i != 309)
                others += std::abs (b.getSample (ch, i));
        EXPECT_EQ (others, 0.0f);
    }
}

TEST (DspChorus, DelaySwingsWithinFourToTenMilliseconds)
{
    Chorus c;
    c.prepare (48000.0, 512);
    EXPECT_EQ (c.getLineLength(), 529);
    c.setRate (5.0f);
    c.setDepth (1.0f);
    c.setMix (1.0f);

    // A constant input stays constant whatever the delay, once the line is full.
    juce::AudioBuffer<float> b (2, 48000);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (b.getWritePointer (ch), 0.25f, 48000);
    c.process (b, 0, 48000);
    // 10 ms is 480 samples at 48 kHz, so from 600 on the delayed reads no longer reach the silence
    // before the start. Interpolation weights that add up to 1 then give back 0.25.
    for (int i = 600; i < 48000; ++i)
        ASSERT_NEAR (b.getSample (0, i), 0.25f, 1e-6f);

    // Before prepare: untouched.
    Chorus fresh;
    auto imp = impulse (2, 16);
    fresh.process (imp, 0, 16);
    EXPECT_EQ (imp.getSample (0, 0), 1.0f);
}
