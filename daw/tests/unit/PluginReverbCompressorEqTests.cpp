// The engine's reverb, compressor and four-band equaliser: what each does to
// a signal, and that their settings are parameters stored in the element.
#include "PluginTestSupport.h"

#include "daw/plugins/DynamicsAndEqPlugins.h"
#include "daw/plugins/ReverbPlugin.h"

using namespace daw;
using namespace daw::test;

namespace
{
// Each test builds one effect in a fresh edit, sets its parameters, sends a generated signal
// through it in blocks and measures what is left in the same buffer. Reverb is judged by the level
// after its input stops, the compressor by steady levels, and the equaliser by comparing the sound
// with its own curve. The helpers share one sample rate, so a generated frequency is the frequency
// the effect processes.
struct EffectFixture : ::testing::Test
{
    PluginTestEngine pe;
    // Declared after the engine, so it is destroyed before it.
    std::unique_ptr<Edit> edit = pe.newEdit();
    static constexpr double rate = 48000.0;

    // The returned pointer takes its own reference before the local one goes. A plug-in of another
    // type fails the expectation and comes back null.
    template <typename T>
    juce::ReferenceCountedObjectPtr<T> make()
    {
        auto p = getPluginCache (*edit).createNewPlugin (T::create());
        auto* t = dynamic_cast<T*> (p.get());
        EXPECT_NE (t, nullptr);
        return t;
    }

    static juce::AudioBuffer<float> sine (double freq, float level, int n)
    {
        juce::AudioBuffer<float> b (2, n);
        for (int i = 0; i < n; ++i)
            for (int ch = 0; ch < 2; ++ch)
                b.setSample (ch, i, level * (float) std::sin (juce::MathConstants<double>::twoPi * freq * i / rate));
        return b;
    }

    /** Runs a signal through in blocks of 512, as the graph would. */
    static void runThrough (Plugin& p, juce::AudioBuffer<float>& signal)
    {
        p.baseClassInitialise ({ rate, 512, {} });
        for (int start = 0; start < signal.getNumSamples(); start += 512)
        {
            PluginRenderContext rc;
            rc.destBuffer = &signal;
            rc.bufferStartSample = start;
            rc.bufferNumSamples = juce::jmin (512, signal.getNumSamples() - start);
            p.applyToBufferWithAutomation (rc);
        }
    }
};
} // namespace

TEST_F (EffectFixture, TheReverbLeavesATailAfterTheSignalStops)
{
    auto reverb = make<ReverbPlugin>();
    EXPECT_EQ (reverb->getAutomatableParameters().size(), 6);
    reverb->roomSize->setParameter (0.9f, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ ((float) reverb->state["roomSize"], 0.9f) << "stored in the element";

    auto signal = sine (440.0, 0.5f, 24000);
    // The input sounds for 0.1 s only. The level is then taken from sample 12000, 0.15 s after the
    // input ended, so only the reverb can supply it.
    for (int i = 4800; i < signal.getNumSamples(); ++i)
        for (int ch = 0; ch < 2; ++ch)
            signal.setSample (ch, i, 0.0f);
    runThrough (*reverb, signal);
    EXPECT_GT (signal.getRMSLevel (0, 12000, 4800), 1.0e-3f) << "the room still sounds after the dry signal ended";

    reverb->wetLevel->setParameter (0.0f, juce::sendNotificationSync);
    reverb->dryLevel->setParameter (0.0f, juce::sendNotificationSync);
    reverb->reset();
    auto silent = sine (440.0, 0.5f, 9600);
    runThrough (*reverb, silent);
    // The first 4800 samples are left out, so what is judged is the settled output.
    EXPECT_LT (silent.getRMSLevel (0, 4800, 4800), 1.0e-3f) << "no wet and no dry: nothing";
}

TEST_F (EffectFixture, TheCompressorTurnsLoudSignalsDownByItsRatio)
{
    auto comp = make<CompressorPlugin>();
    comp->threshold->setParameter (0.25f, juce::sendNotificationSync);
    comp->ratio->setParameter (0.5f, juce::sendNotificationSync);
    comp->attack->setParameter (0.3f, juce::sendNotificationSync);
    comp->release->setParameter (10.0f, juce::sendNotificationSync);

    juce::AudioBuffer<float> loud (2, 9600), quiet (2, 9600);
    fillConstant (loud, 1.0f);
    fillConstant (quiet, 0.1f);
    runThrough (*comp, loud);
    // 2:1 above a threshold of 0.25: a steady 1.0 comes out at 0.5.
    EXPECT_NEAR (loud.getSample (0, 9000), 0.5f, 0.01f);
    EXPECT_NEAR (loud.getSample (1, 9000), 0.5f, 0.01f);
    // In decibels, 1.0 lies 12.04 above 0.25. A ratio of 0.5 keeps half of that, 6.02, so the gain
    // falls by the other 6.02.
    EXPECT_NEAR (comp->getGainReductionDb(), -6.02f, 0.1f);
    runThrough (*comp, quiet);
    EXPECT_NEAR (quiet.getSample (0, 9000), 0.1f, 1.0e-4f) << "below the threshold nothing changes";
    EXPECT_NEAR (comp->getGainReductionDb(), 0.0f, 0.01f);

    comp->outputDb->setParameter (6.0f, juce::sendNotificationSync);
    juce::AudioBuffer<float> again (2, 4800);
    fillConstant (again, 0.1f);
    runThrough (*comp, again);
    // 0.1 is still under the threshold, so only the output gain acts: 6 dB is a factor of about
    // 1.995, giving about 0.1995.
    EXPECT_NEAR (again.getSample (0, 4000), 0.1f * std::pow (10.0f, 6.0f / 20.0f), 1.0e-3f);
}

TEST_F (EffectFixture, TheEqualiserSoundsAsItsCurveSays)
{
    auto eq = make<EqualiserPlugin>();
    EXPECT_EQ (eq->getAutomatableParameters().size(), 12);
    // The curve is asked for before any run has given the plug-in a rate, so it is set by hand.
    eq->sampleRate = rate;
    EXPECT_NEAR (eq->getMagnitudeAt (1000.0), 1.0, 1.0e-6) << "flat with every gain at 0 dB";

    eq->bands[1].freq->setParameter (1000.0f, juce::sendNotificationSync);
    eq->bands[1].gain->setParameter (12.0f, juce::sendNotificationSync);
    EXPECT_NEAR (eq->getMagnitudeAt (1000.0), std::pow (10.0, 12.0 / 20.0), 0.01);

    for (double freq : { 100.0, 1000.0, 8000.0 })
    {
        auto signal = sine (freq, 0.1f, 48000);
        // Keeps the filters' memory of one frequency out of the next one's measurement.
        eq->reset();
        runThrough (*eq, signal);
        // A sine's RMS is its peak over the square root of two, so this quotient is the gain. The
        // second half skips the filter's onset and holds whole cycles, 50 of them at 100 Hz.
        const double heard = signal.getRMSLevel (0, 24000, 24000) / (0.1 / std::sqrt (2.0));
        EXPECT_NEAR (heard, eq->getMagnitudeAt (freq), 0.02 * eq->getMagnitudeAt (freq)) << freq << " Hz";
    }
}

namespace
{
/** Keeps what an equaliser hands its output tap. */
struct RecordingTap final : EqualiserPlugin::OutputTap
{
    std::vector<float> heard;
    // Stops at the reserved capacity, so push_back never allocates during processing.
    void capture (const juce::AudioBuffer<float>& b, int start, int n) noexcept override
    {
        for (int i = 0; i < n; ++i)
            if (heard.size() < heard.capacity())
                heard.push_back (b.getSample (0, start + i));
    }
};
} // namespace

TEST_F (EffectFixture, TheEqualiserTurnsItsOutputOverAndLetsATapHearIt)
{
    auto eq = make<EqualiserPlugin>();
    eq->bands[1].freq->setParameter (1000.0f, juce::sendNotificationSync);
    eq->bands[1].gain->setParameter (9.0f, juce::sendNotificationSync);
    EXPECT_FALSE (eq->phaseInvert.get()) << "the output starts the right way up";

    auto upright = sine (700.0, 0.2f, 4800);
    eq->reset();
    runThrough (*eq, upright);

    RecordingTap tap;
    // Without this the capacity is zero and the tap would keep nothing.
    tap.heard.reserve (4800);
    eq->setOutputTap (&tap);
    // The setting lives in the plug-in's state, so a restored or undone
    // value turns the sound over just as the editor's toggle does.
    eq->state.setProperty ("phaseInvert", true, nullptr);
    EXPECT_TRUE (eq->phaseInvert.get());
    auto inverted = sine (700.0, 0.2f, 4800);
    // Both runs must start from the same state to be comparable sample by sample.
    eq->reset();
    runThrough (*eq, inverted);
    // The equaliser was given the address of a local that is destroyed before it, so the tap is
    // detached here.
    eq->setOutputTap (nullptr);

    double loudest = 0.0;
    for (int i = 0; i < 4800; ++i)
    {
        loudest = std::max (loudest, (double) std::abs (upright.getSample (0, i)));
        ASSERT_NEAR (inverted.getSample (0, i), -upright.getSample (0, i), 1.0e-6f) << "sample " << i;
        ASSERT_NEAR (inverted.getSample (1, i), -upright.getSample (1, i), 1.0e-6f) << "sample " << i;
    }
    // The input peaks at 0.2, so a higher peak shows the band at work, and rules out two silent
    // outputs passing as inverted copies.
    EXPECT_GT (loudest, 0.2) << "the boost was heard";
    ASSERT_EQ (tap.heard.size(), 4800u) << "the tap heard every block";
    for (int i = 0; i < 4800; ++i)
        ASSERT_EQ (tap.heard[(size_t) i], inverted.getSample (0, i)) << "the tap hears the output as it leaves";

    // With the tap removed nothing more reaches it.
    auto after = sine (700.0, 0.2f, 1024);
    // Clearing keeps the capacity, so a tap still attached would record samples and fail the check
    // below.
    tap.heard.clear();
    runThrough (*eq, after);
    EXPECT_TRUE (tap.heard.empty());
}
