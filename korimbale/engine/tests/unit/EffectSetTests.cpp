// The engine's set of nine effects: their texts and identity, parameter
// ramps, their settings through a saved session, automation heard, every type
// at extreme settings, rates, channel counts and block lengths without
// allocating, and the analyser's frames.
#include "EffectSetTestSupport.h"

using namespace zorvi;
using namespace zorvi::plugins;
using namespace zorvi::test;
using namespace zorvi::test::effectset;

//==============================================================================
TEST_F (EffectSetFixture, EveryTypeHasItsIdentity)
{
    // One expected line per type: the texts are compared exactly, and the counts are the outputs
    // and parameters the plug-in must report.
    struct Row
    {
        const char* type;
        const char* name;
        const char* shortName;
        const char* description;
        const char* tooltip;
        // Outputs reported for one and for six input channels. The phaser alone keeps all six; the
        // gate, limiter and chorus keep mono as mono, while the rest turn one input into two.
        int outsFor1, outsFor6, params;
    } rows[] = {
        { "gate", "Gate", "Gate", "Gate", "Gate", 1, 2, 4 },
        { "limiter", "Limiter", "Limiter", "Limiter", "Limiter", 1, 2, 3 },
        { "djeq", "DJ EQ", "DJ EQ", "DJ EQ Plugin", "DJ EQ$djeqPlugin", 2, 2, 5 },
        { "djfilter", "DJ Filter", "DJ Filter", "DJ Filter Plugin", "DJ Filter$djfilterplugin", 2, 2, 4 },
        { "3bandEq", "3-Band Equaliser", "3 Band EQ", "3-Band Equaliser Plugin", "3-Band Equaliser$equaliserplugin", 2, 2, 6 },
        { "8bandEq", "8-Band Equaliser", "8 Band EQ", "8-Band Equaliser Plugin", "8-Band Equaliser$equaliserplugin", 2, 2, 48 },
        { "chorusEffect", "Chorus", "Chorus", "Chorus", "Chorus$chorusEffectPlugin", 1, 2, 8 },
        { "phaser2", "Phaser", "Phaser", "Phaser", "Phaser$phaserEffectPlugin", 2, 6, 9 },
        { "stereoDelay", "Delay", "Delay", "Delay", "Delay$stereoDelayPlugin", 2, 2, 17 },
    };
    for (const auto& r : rows)
    {
        auto* p = insert (r.type);
        ASSERT_NE (p, nullptr) << r.type;
        EXPECT_EQ (p->getPluginType(), r.type);
        EXPECT_EQ (p->getName(), r.name);
        // The argument of 2 must not cut the text down: the limiter still answers with its whole
        // name.
        EXPECT_EQ (p->getShortName (2), r.shortName);
        EXPECT_EQ (p->getSelectableDescription(), r.description);
        EXPECT_EQ (p->getTooltip(), r.tooltip);
        EXPECT_EQ (p->getNumOutputChannelsGivenInputs (1), r.outsFor1) << r.type;
        EXPECT_EQ (p->getNumOutputChannelsGivenInputs (6), r.outsFor6) << r.type;
        EXPECT_EQ (p->getNumAutomatableParameters(), r.params) << r.type;
        EXPECT_FALSE (p->needsConstantBufferSize());
        // Compared exactly, so the limiter has to report 0.003 itself and not a figure rounded to
        // whole samples; the other eight report no latency at all.
        EXPECT_EQ (p->getLatencySeconds(), std::string (r.type) == "limiter" ? 0.003 : 0.0);
        // Taken out before the next row, so that each type is checked as the only one this test
        // has on the master list.
        p->removeFromParent();
    }
}

TEST_F (EffectSetFixture, ParameterTexts)
{
    // All four stay inserted until the loop at the end of these checks, because the rows below
    // hold plain pointers to them.
    auto* djeq = insert ("djeq");
    auto* eq3 = insert ("3bandEq");
    auto* eq8 = insert ("8bandEq");
    auto* filter = insert ("djfilter");
    ASSERT_TRUE (djeq && eq3 && eq8 && filter);
    struct Row
    {
        daw::Plugin* plugin;
        const char* id;
        // The value as the parameter holds it. Equaliser frequencies are held as pitch, with Hz =
        // 440 x 2^((v - 69) / 12): 59.213 lies 9.787 semitones under 69, which gives 250 Hz.
        float value;
        const char* text;
    } rows[] = {
        { djeq, "freq1", 59.213097f, "250.0 Hz" },
        { djeq, "bass", 1.0f, "6.0 dB" },
        { eq3, "freq1", 43.34996f, "100.0 Hz" },
        { eq3, "gain2", 6.0f, "6.0 dB" },
        { eq8, "q3lm", 0.5f, "0.50" },
        { eq8, "freq8rs", 123.07623f, "10000.0 Hz" },
        { filter, "freq", 0.0f, "---" },
        { filter, "freq", -0.04f, "---" },
        { filter, "freq", -1.0f, "80.0" },
        { filter, "freq", 1.0f, "5000.0" },
        { filter, "mix", 0.5f, "50%" },
        { filter, "mix", 1.0f, "100%" },
        { filter, "q", 0.707f, "0.71" },
        { filter, "mixLock", 1.0f, "On" },
    };
    for (const auto& r : rows)
        EXPECT_EQ (r.plugin->getAutomatableParameterByID (r.id)->valueToString (r.value), r.text) << r.id << " " << r.value;
    // The way back from text: 1000 Hz is 69 + 12 x log2 (1000 / 440) = 83.2131. The tolerance
    // covers the rounding of the logarithm.
    EXPECT_NEAR (djeq->getAutomatableParameterByID ("freq1")->stringToValue ("1000"), 83.2131f, 1e-3f);
    EXPECT_NEAR (eq3->getAutomatableParameterByID ("freq2")->stringToValue ("1500"), 90.23264f, 1e-3f);
    // Unlike the equalisers' frequencies, typed text is not turned into a filter position: "2000"
    // gives 0, the centre, which is shown as "---".
    EXPECT_EQ (filter->getAutomatableParameterByID ("freq")->stringToValue ("2000"), 0.0f);
    EXPECT_FLOAT_EQ (filter->getAutomatableParameterByID ("mix")->stringToValue ("25"), 0.25f);
    for (auto* p : { djeq, eq3, eq8, filter })
        p->removeFromParent();

    auto* limiter = insert ("limiter");
    auto* gate = insert ("gate");
    ASSERT_TRUE (limiter && gate);
    // The limiter's gain carries a sign even at zero and has two decimals, while its ceiling and
    // the gate's threshold have one and no plus.
    EXPECT_EQ (limiter->getAutomatableParameterByID ("gain")->valueToString (0.0f), "+0.00 dB");
    EXPECT_EQ (limiter->getAutomatableParameterByID ("gain")->valueToString (-3.5f), "-3.50 dB");
    EXPECT_EQ (limiter->getAutomatableParameterByID ("ceiling")->valueToString (-0.3f), "-0.3 dB");
    EXPECT_EQ (gate->getAutomatableParameterByID ("threshold")->valueToString (-12.5f), "-12.5 dB");
    EXPECT_EQ (gate->getAutomatableParameterByID ("attack")->valueToString (1.0f), "1.0 ms");

    // The formatting functions called directly, including indices outside their tables: notes run
    // from 0 to 35, so 36 and -1 give an empty text. A mode between two entries is cut down, not
    // rounded, so 1.9 still reads as "Wide".
    struct FreeRow
    {
        juce::String got, want;
    } free[] = {
        { noteToString (25), "1/8t" },
        { noteToString (35), "Off" },
        { noteToString (36), "" },
        { noteToString (-1), "" },
        { noteToString (21), "1/4" },
        { noteToString (14), "1/1d" },
        { noteToString (0), "32 bars" },
        { noteToString (13), "1 bar" },
        { chorusModeToString (1.9f), "Wide" },
        { chorusModeToString (3), "" },
        { mixToString (0.257f), "26%" },
        { hzToString (0.4f), "0.40 hz" },
        { msToString (10), "10.0 ms" },
        { percentToString (50), "50.0%" },
        { onOffToString (0.2f), "Off" },
    };
    for (const auto& r : free)
        EXPECT_EQ (r.got, r.want);
    EXPECT_EQ (noteFromString ("1/4"), 21.0f);
    // Only an exact match is found; with a trailing space the lookup falls back to index 0.
    EXPECT_EQ (noteFromString ("1/4 "), 0.0f);
    EXPECT_EQ (chorusModeFromString ("Wider"), 2.0f);
    // The size has to agree with the note indices above, whose last valid one is 35. A change of
    // length or order would also shift the meaning of stored note values.
    EXPECT_EQ (TempoSyncInfo::getTempoSyncPosibilities().size(), 36);
}

TEST (EffectSetRamps, LinearRampsAcrossBlocks)
{
    LinearSmoothedValue g;
    // The ramp length is set before the target. From 0 to 1 in 100 steps, the gain moves by 0.01 a
    // sample.
    g.stepsToTarget = 100;
    g.setTarget (1.0f);
    juce::AudioBuffer<float> b (1, 64);
    for (int i = 0; i < 64; ++i)
        b.setSample (0, i, 1.0f);
    applySmoothedGainToBuffer (g, b);
    // 64 of the 100 steps are used and 36 remain for the next block. The first sample is
    // multiplied by 0, before any step, so sample 63 has 0.63.
    EXPECT_EQ (g.countdown, 36);
    EXPECT_NEAR (b.getSample (0, 63), 63.0f / 100.0f, 1e-5f);
    // The gain was multiplied into the buffer, so it is filled with ones again to let the samples
    // show the gain itself.
    for (int i = 0; i < 64; ++i)
        b.setSample (0, i, 1.0f);
    applySmoothedGainToBuffer (g, b);
    EXPECT_EQ (g.countdown, 0);
    // The second block goes on at 0.64 instead of starting over, and reaches 0.99 at sample 35.
    // From sample 36 on the target holds exactly, which sample 40 confirms.
    EXPECT_NEAR (b.getSample (0, 35), 0.64f + 35.0f * 0.01f, 1e-4f);
    EXPECT_EQ (b.getSample (0, 40), 1.0f);

    // With no ramp length set, the first value read is already the target.
    LinearSmoothedValue immediate;
    immediate.setTarget (0.5f);
    EXPECT_EQ (immediate.next(), 0.5f);
}

//==============================================================================
TEST_F (EffectSetFixture, SettingsSurviveASavedSessionAndTheMixLockHolds)
{
    for (const char* type : allTypes)
    {
        auto* p = insert (type);
        ASSERT_NE (p, nullptr);
        // Every parameter a third of the way up its range (a value no default has).
        std::vector<float> set;
        for (auto* a : p->getAutomatableParameters())
        {
            a->setNormalisedParameter (0.33f, juce::sendNotification);
            // The value is read back instead of assuming 0.33 of the range, so a parameter that
            // settles on a step is compared with what it really took.
            set.push_back (a->getCurrentValue());
        }
        // Going through XML text and not a copied tree means the values must survive being written
        // and parsed. The text has to be taken before the plug-in is removed.
        const auto text = p->state.toXmlString();
        p->removeFromParent();
        auto* back = insert (juce::ValueTree::fromXml (text));
        ASSERT_NE (back, nullptr);
        ASSERT_EQ (back->getNumAutomatableParameters(), (int) set.size());
        for (int i = 0; i < back->getNumAutomatableParameters(); ++i)
            EXPECT_EQ (back->getAutomatableParameter (i)->getCurrentValue(), set[(size_t) i])
                << type << " " << back->getAutomatableParameter (i)->paramID;
        back->removeFromParent();
    }

    for (const char* type : { "djfilter", "chorusEffect", "phaser2", "stereoDelay" })
    {
        auto* p = insert (type);
        // Holds just a mix and a lock that is off, both different from what is set on the plug-in,
        // so whatever the restore writes shows up.
        juce::ValueTree stored ("PLUGIN");
        stored.setProperty ("mix", 0.2f, nullptr).setProperty ("mixLock", 0.0f, nullptr);
        set (*p, "mixLock", 1.0f);
        set (*p, "mix", 0.7f);
        p->restorePluginStateFromValueTree (stored);
        EXPECT_FLOAT_EQ (p->getAutomatableParameterByID ("mix")->getCurrentValue(), 0.7f) << type << ": locked";
        EXPECT_EQ (p->getAutomatableParameterByID ("mixLock")->getCurrentValue(), 1.0f) << type << ": the lock is never restored";
        // With the lock off, the same stored tree now does bring back its mix of 0.2, which shows
        // that the lock alone held it at 0.7.
        set (*p, "mixLock", 0.0f);
        p->restorePluginStateFromValueTree (stored);
        EXPECT_FLOAT_EQ (p->getAutomatableParameterByID ("mix")->getCurrentValue(), 0.2f) << type;
        p->removeFromParent();
    }

    // A parameter missing from the stored state returns to its default, and its property goes.
    auto* eq = insert ("3bandEq");
    set (*eq, "gain2", 4.0f);
    EXPECT_TRUE (eq->state.hasProperty ("gain2"));
    eq->restorePluginStateFromValueTree (juce::ValueTree ("PLUGIN"));
    EXPECT_EQ (eq->getAutomatableParameterByID ("gain2")->getCurrentValue(), 0.0f);
    EXPECT_FALSE (eq->state.hasProperty ("gain2"));
}

TEST_F (EffectSetFixture, AutomationIsHeard)
{
    auto* p = insert ("3bandEq");
    ASSERT_NE (p, nullptr);
    auto* gain = p->getAutomatableParameterByID ("gain2");
    auto& curve = gain->getCurve();
    // The gain climbs by 2 dB a second, so the render that starts at 5 s begins at +10 dB.
    curve.addPoint (daw::TimePosition::fromSeconds (0.0), 0.0f, 0.0f);
    curve.addPoint (daw::TimePosition::fromSeconds (10.0), 20.0f, 0.0f);
    p->baseClassInitialise ({ 48000.0, 512, {} });
    auto b = sine (2, 48000, 1500.0, 48000.0);
    render (*p, b, 512, 48000.0, 5.0); // the curve rises from +11 dB at 5.5 s to +12 dB at 6 s
    // Both levels come from the same sine over the same second half, so their difference is the
    // equaliser's gain alone: 11.5 dB, the middle of the 11 to 12 dB covered.
    EXPECT_NEAR (levelDb (b, 0, 24000, 24000) - levelDb (sine (1, 48000, 1500.0, 48000.0), 0, 24000, 24000), 11.5f, 0.3f);
}

TEST_F (EffectSetFixture, ExtremesRatesChannelsAndLongBlocksWithoutAllocating)
{
    for (const char* type : allTypes)
        for (double rate : { 22050.0, 192000.0 })
        {
            auto* p = insert (type);
            ASSERT_NE (p, nullptr);
            for (float end : { 1.0f, 0.0f })
            {
                for (auto* a : p->getAutomatableParameters())
                    a->setNormalisedParameter (end, juce::sendNotification);
                // Prepared for blocks of 128 samples, after the parameters are at their end. The
                // three channel counts below then run on this one preparation, so state left by
                // one layout meets the next.
                p->baseClassInitialise ({ rate, 128, {} });
                for (int channels : { 1, 2, 6 })
                {
                    // A fixed seed gives every type, rate and layout the same noise, so a failure
                    // can be repeated.
                    std::mt19937 gen (3);
                    std::uniform_real_distribution<float> d (-1.0f, 1.0f);
                    juce::AudioBuffer<float> b (channels, 4096);
                    for (int c = 0; c < channels; ++c)
                        for (int i = 0; i < 4096; ++i)
                            b.setSample (c, i, d (gen));
                    // Counting covers the two process calls only: the buffer is filled before it,
                    // and the inner scope disarms the counter before the expectations below, whose
                    // messages may allocate.
                    daw::testing::AllocationCounter::reset();
                    {
                        daw::testing::AllocationCounter::ScopedArm arm;
                        daw::PluginRenderContext rc;
                        rc.destBuffer = &b;
                        rc.bufferNumSamples = 128;
                        rc.isPlaying = true;
                        p->applyToBufferWithAutomation (rc);
                        rc.bufferStartSample = 128;
                        // 3968 samples in one call, 31 times the prepared length, must still be
                        // processed without allocating.
                        rc.bufferNumSamples = 4096 - 128; // longer than prepared
                        p->applyToBufferWithAutomation (rc);
                    }
                    EXPECT_EQ (daw::testing::AllocationCounter::count(), 0) << type << " at " << rate << " Hz, " << channels << " channels";
                    for (int c = 0; c < channels; ++c)
                        for (int i = 0; i < 4096; ++i)
                            ASSERT_TRUE (std::isfinite (b.getSample (c, i)))
                                << type << " at " << rate << " Hz, " << channels << " channels, end " << end;
                }
                p->baseClassDeinitialise();
            }
            p->removeFromParent();
        }
}

//==============================================================================
TEST (EffectSetAnalyser, FramesOfItsSizeWithoutOverlap)
{
    // An order of 11 means frames of 2^11 = 2048 samples and a spectrum of 1024 bins. Until a
    // first frame is complete there is nothing to copy, and the call returns false.
    FFTEngine fft (11);
    std::vector<float> spectrum;
    EXPECT_FALSE (fft.copyLatestSpectrum (spectrum));
    auto b = sine (1, 2048 * 8, 44100.0 / 2048.0 * 100.0, 44100.0); // bin 100 exactly
    fft.processBlock (b.getReadPointer (0), 512);
    EXPECT_EQ (fft.getNumFrames(), 0u) << "before initialise nothing is analysed";

    fft.initialise (44100.0, 512);
    for (int block = 0; block < 8; ++block)
    {
        fft.processBlock (b.getReadPointer (0, block * 512), 512);
        // Four blocks of 512 fill a frame, so the count is 0 for the first three, 1 at the fourth
        // and 2 at the eighth. Had the 512 samples given before initialise been kept, the first
        // frame would come one block early.
        EXPECT_EQ (fft.getNumFrames(), (juce::uint32) ((block + 1) / 4));
    }
    ASSERT_TRUE (fft.copyLatestSpectrum (spectrum));
    ASSERT_EQ (spectrum.size(), 1024u);
    EXPECT_EQ (std::max_element (spectrum.begin(), spectrum.end()) - spectrum.begin(), 100);

    FFTEngine big (11);
    big.initialise (44100.0, 3000);
    std::vector<float> block (3000, 0.1f);
    // Left-over samples carry into the next block: 3000 gives one frame and leaves 952; 3952 gives
    // one more and leaves 1904; 4904 gives two more, four in all.
    for (juce::uint32 want : { 1u, 2u, 4u })
    {
        big.processBlock (block.data(), 3000);
        EXPECT_EQ (big.getNumFrames(), want);
    }
    // Two frames are 4096 samples, so 5000 is over the limit and the count stays at 4.
    std::vector<float> tooLong (5000, 0.1f);
    big.processBlock (tooLong.data(), 5000);
    EXPECT_EQ (big.getNumFrames(), 4u) << "a block longer than two frames is skipped";

    // Left equal to minus right: silence.
    FFTEngine mixed (11);
    mixed.initialise (48000.0, 2048);
    std::vector<float> l (2048, 0.3f), r (2048, -0.3f);
    // Exactly one frame long, so a spectrum is ready after this single call. The two channels
    // cancel sample by sample before the analysis, hence the exact zero expected below.
    mixed.processBlock (l.data(), r.data(), 2048);
    ASSERT_TRUE (mixed.copyLatestSpectrum (spectrum));
    EXPECT_EQ (*std::max_element (spectrum.begin(), spectrum.end()), 0.0f);
}
