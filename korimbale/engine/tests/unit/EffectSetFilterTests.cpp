// The effect set's filters and equalisers, measured on known input: filter
// designs against their analog prototypes, the crossover's bands, the
// equalisers' bands at their frequencies and the DJ filter's sweep.
#include "EffectSetTestSupport.h"

using namespace zorvi;
using namespace zorvi::plugins;
using namespace zorvi::test;
using namespace zorvi::test::effectset;

//==============================================================================
TEST (EffectSetFilters, DesignsMatchTheirPrototypes)
{
    using namespace AudioFilter;
    // The want column is a linear magnitude taken from the analog prototype. A second-order
    // low-pass at 1 kHz gives 1 / sqrt (1 + 8^4) = 0.015623 at 8 kHz and 1 / sqrt (1 + 16^4) =
    // 0.0039062 at 16 kHz, and a 6 dB bell gives 10^(6/20) = 1.9953 at its centre. The tolerances
    // are tight enough to tell the design from a plain bilinear one, which squeezes the top of the
    // range and would give about 0.0014 at 16 kHz.
    struct Row
    {
        int type;
        double freq, gainDb, q, at, want, tolerance;
    } rows[] = {
        { lowPass, 1000, 0, 0.7071, 48000.0 / 44100.0, 1.0, 1e-3 },
        { lowPass, 1000, 0, 0.7071, 8000, 0.015623, 2e-4 },
        { lowPass, 1000, 0, 0.7071, 16000, 0.0039062, 1e-4 },
        { lowPass, 1000, 0, 0.7071, 1000, 0.7071, 1e-3 },
        { bell, 1000, 6, 1.0, 1000, 1.9953, 2e-2 },
        { bell, 1000, 0, 1.0, 3000, 1.0, 1e-6 },
        { highShelf, 2000, 12, 0.707, 15000, 3.98, 0.1 },
        { lowShelf, 200, -12, 0.707, 30, 0.251, 0.01 },
        { highPass, 500, 0, 0.7071, 50, 0.01, 2e-3 },
    };
    for (const auto& r : rows)
    {
        BiquadParam d;
        createMZTiStage (d, r.freq, r.gainDb, r.q, r.type, 48000.0);
        EXPECT_NEAR (digitalMagnitude (d, r.at, 48000.0), r.want, r.tolerance) << "type " << r.type << " at " << r.at << " Hz";
    }

    // Cases without a real design stay finite: Q 0, a frequency of 0 and one above the rate's half.
    for (int type = 0; type <= 13; ++type)
        for (auto [f, q] : { std::pair { 0.0, 0.7 }, std::pair { 1000.0, 0.0 }, std::pair { 30000.0, 0.5 } })
        {
            BiquadParam d;
            createMZTiStage (d, f, 20.0, q, type, 44100.0);
            // The values checked are the realised ones, as floats, because processStage runs on
            // these. One that is not finite would get into the filter's state and from there into
            // the samples that follow. 30 kHz lies above the 22.05 kHz half of this rate.
            const auto s = realise (d);
            for (float v : { s.g, s.k, s.h, s.mixHP, s.mixBP, s.mixLP, s.k0, s.k1, s.k2 })
                ASSERT_TRUE (std::isfinite (v)) << "type " << type << " f " << f << " q " << q;
        }
}

// Both forms are fed a single impulse. For a linear filter the impulse response settles the
// response to other input, so agreement over these 256 samples compares the two forms as a whole
// and not at one frequency.
TEST (EffectSetFilters, StateVariableFormEqualsTheDirectForm)
{
    using namespace AudioFilter;
    for (int type : { bell, lowShelf, highShelf, lowPass, highPass, bandPass, notch, lowPass1, allPass1 })
    {
        BiquadParam d;
        createMZTiStage (d, 700.0, 9.0, 1.3, type, 44100.0);
        const auto s = realise (d);
        SvfState st;
        std::vector<float> svf (256, 0.0f);
        svf[0] = 1.0f;
        // Output and input are the same buffer, so the stage has to read each sample before it
        // writes over it.
        processStage (st, s, svf.data(), svf.data(), 256);
        // Direct form, then the correction FIR.
        double z1 = 0, z2 = 0, x1 = 0, x2 = 0;
        for (int i = 0; i < 256; ++i)
        {
            const double x = i == 0 ? 1.0 : 0.0;
            // A transposed direct form II: z1 and z2 carry the state, and z1 must be updated from
            // the old z2 before z2 is replaced.
            const double y = d.b0 * x + z1;
            z1 = z2 + d.b1 * x - d.a1 * y;
            z2 = d.b2 * x - d.a2 * y;
            // The correction works on the recursion's output, so x1 and x2 hold the last two
            // values of y and not of x. They are shifted only after out is computed.
            const double out = d.correctionOn ? d.k0 * y + d.k1 * x1 + d.k2 * x2 : y;
            x2 = x1;
            x1 = y;
            ASSERT_NEAR (svf[(size_t) i], out, 2e-4) << "type " << type << " sample " << i;
        }
    }
    // A null input leaves the output alone.
    SvfState st;
    // The 7s are markers: a stage that cleared or wrote its output despite the null input would
    // change them. The output pointer comes before the input pointer in this call.
    float out[4] = { 7, 7, 7, 7 };
    processStage (st, {}, out, nullptr, 4);
    EXPECT_EQ (out[2], 7.0f);
}

TEST (EffectSetFilters, BandsRunTheirStagesOnTheirChannels)
{
    Filter f;
    f.sampleRate = 48000.0;
    f.setNumChannels (2);
    f.setSmoothingDuration (48000.0, 0.0);
    BandParams hp;
    hp.shape = 6;
    hp.frequency = 1000.0f;
    hp.q = 0.7071f;
    hp.gain = 1.0f;
    struct Row
    {
        // The slope is an index, and index + 1 stages run in series. One second-order stage cuts
        // 20 log10 (16) = 24 dB two octaves below 1 kHz, so index 0 expects 22 to 26 dB, and index
        // 3, with four stages, about 96 dB. Index 4 is past the last one and must pass the signal
        // unchanged even though the band is enabled, as must a disabled band.
        int slope;
        bool enabled;
        float minCutDb, maxCutDb; // the cut at 250 Hz, two octaves below
    } rows[] = { { 0, true, 22, 26 }, { 3, true, 90, 100 }, { 4, true, 0, 0 }, { 1, false, 0, 0 } };
    for (const auto& r : rows)
    {
        hp.slope = r.slope;
        hp.enabled = r.enabled;
        f.setNumChannels (2);
        f.setSmoothingDuration (48000.0, 0.0);
        f.setParams (0, hp);
        // Only channel 0 filters. Channel 1 has a band that is switched off, and the buffer's six
        // channels exceed the two the filter was given, which the check on channel 4 relies on.
        BandParams off;
        off.enabled = false;
        f.setParams (1, off);
        auto b = sine (6, 48000, 250.0, 48000.0);
        f.process (b);
        // Levels are taken over the second half of the one-second buffer, after the filter's
        // start-up transient has died away. The sign is turned so that a cut counts as positive.
        const float cut = -(levelDb (b, 0, 24000, 24000) - levelDb (sine (1, 48000, 250.0, 48000.0), 0, 24000, 24000));
        EXPECT_GE (cut, r.minCutDb - 0.01f) << "slope " << r.slope;
        EXPECT_LE (cut, r.maxCutDb + 0.01f) << "slope " << r.slope;
        EXPECT_FLOAT_EQ (b.getSample (1, 1000), sine (1, 48000, 250.0, 48000.0).getSample (0, 1000)) << "a disabled channel passes";
        EXPECT_EQ (b.getSample (4, 1000), sine (1, 48000, 250.0, 48000.0).getSample (0, 1000)) << "channels past the band's are untouched";
    }
    EXPECT_EQ (filterTypeForShape (0), AudioFilter::lowPass);
    EXPECT_EQ (filterTypeForShape (3), AudioFilter::bandPass);
    EXPECT_EQ (filterTypeForShape (7), AudioFilter::bell);
}

TEST (EffectSetFilters, BiquadRampsAndRefusesNaN)
{
    BiquadFilter f;
    // The ramp length is duration times rate, here 100 samples. It has to be set before
    // setCoefficients, which starts the countdown: 100 - 64 leaves 36 after the first block, and
    // the second block finishes the ramp part-way and must stop at 0 rather than go to -28.
    f.setSmoothingDuration (48000.0, 100.0 / 48000.0);
    f.setCoefficients (juce::IIRCoefficients::makeLowPass (48000.0, 1000.0));
    EXPECT_EQ (f.smoothingCountdown, 100);
    std::vector<float> b (64, 0.5f);
    f.processSamplesSmoothed (b.data(), 64);
    EXPECT_EQ (f.smoothingCountdown, 36);
    f.processSamplesSmoothed (b.data(), 64);
    EXPECT_EQ (f.smoothingCountdown, 0);
    // getResponse takes the frequency as a fraction of the sample rate. A Butterworth low-pass has
    // a magnitude of sqrt (0.5), or -3 dB, at its cut-off, so this also shows that the ramp ended
    // on the target coefficients.
    EXPECT_NEAR (f.getResponse (1000.0 / 48000.0), std::sqrt (0.5), 1e-3);

    BiquadFilter g;
    g.setCoefficients (juce::IIRCoefficients::makeLowPass (48000.0, 1000.0));
    float x[3] = { std::numeric_limits<float>::quiet_NaN(), 1.0f, std::numeric_limits<float>::infinity() };
    g.processSamples (x, 3);
    // A NaN held in the filter's state would turn each later sample into NaN as well. The finite
    // x[1] shows that the state recovered after the first sample, and x[2] covers an infinite
    // input.
    EXPECT_EQ (x[0], 0.0f);
    EXPECT_TRUE (std::isfinite (x[1]) && std::isfinite (x[2]));
}

// The bands may shift the phase, but added together they must leave the level alone. At the
// crossover frequency each band is at half amplitude, 20 log10 (0.5) = -6.02 dB, and the two are
// in phase, so 0.5 + 0.5 gives back 1. The other rows check the sum well below and well above that
// point.
TEST (EffectSetFilters, CrossoverBandsSumToAnAllPass)
{
    struct Row
    {
        double hz;
        bool bandsAtHalf;
    } rows[] = { { 1000, true }, { 100, false }, { 4000, false }, { 12000, false } };
    for (const auto& r : rows)
    {
        Crossover x;
        x.sampleRate = 48000.0;
        x.frequency.target = 1000.0f;
        auto in = sine (2, 48000, r.hz, 48000.0);
        juce::AudioBuffer<float> low (2, 48000), high (2, 48000), sum (2, 48000);
        x.processSmoothed (48000, in, low, high);
        sum.copyFrom (0, 0, low, 0, 0, 48000);
        sum.addFrom (0, 0, high, 0, 0, 48000);
        const float inDb = levelDb (in, 0, 24000, 24000);
        EXPECT_NEAR (levelDb (sum, 0, 24000, 24000) - inDb, 0.0f, 0.01f) << r.hz;
        if (r.bandsAtHalf)
        {
            EXPECT_NEAR (levelDb (low, 0, 24000, 24000) - inDb, -6.02f, 0.05f);
            EXPECT_NEAR (levelDb (high, 0, 24000, 24000) - inDb, -6.02f, 0.05f);
        }
    }
    // The input passed again as the low output gives the same bands.
    Crossover a, b;
    a.frequency.target = b.frequency.target = 500.0f;
    auto in = sine (2, 4096, 700.0, 44100.0);
    auto same = in;
    juce::AudioBuffer<float> low (2, 4096), high (2, 4096), high2 (2, 4096);
    a.processSmoothed (4096, in, low, high);
    // Here the low output overwrites the input while the high band still depends on it. The
    // comparison is exact, so the in-place call has to do the same arithmetic as the one with
    // separate buffers.
    b.processSmoothed (4096, same, same, high2);
    EXPECT_EQ (low.getSample (1, 4000), same.getSample (1, 4000));
    EXPECT_EQ (high.getSample (0, 3000), high2.getSample (0, 3000));
}

//==============================================================================
TEST_F (EffectSetFixture, ThreeBandEqualiserGainsAtItsBands)
{
    // A null gainID leaves the equaliser at its defaults, which must be flat. The last row checks
    // the opposite of the others: a raised top band must not lift 200 Hz.
    struct Row
    {
        const char* gainID;
        float gainDb;
        double hz, wantDb, tolerance;
    } rows[] = {
        { nullptr, 0, 1000, 0, 0.05 },
        { "gain2", 20, 1500, 20, 0.3 },
        { "gain2", -12, 1500, -12, 0.3 },
        { "gain1", 12, 30, 12, 0.5 },
        { "gain3", 12, 18000, 12, 0.6 },
        { "gain3", 12, 200, 0, 0.1 },
    };
    for (const auto& r : rows)
    {
        auto* p = insert ("3bandEq");
        ASSERT_NE (p, nullptr);
        if (r.gainID != nullptr)
            set (*p, r.gainID, r.gainDb);
        p->baseClassInitialise ({ 48000.0, 512, {} });
        EXPECT_NEAR (gainAt (*p, r.hz, 48000.0), r.wantDb, r.tolerance) << (r.gainID ? r.gainID : "flat") << " at " << r.hz;
        p->removeFromParent();
    }
}

TEST_F (EffectSetFixture, EightBandEqualiserBandsModesAndSlopes)
{
    {
        auto* p = insert ("8bandEq");
        ASSERT_NE (p, nullptr);
        p->baseClassInitialise ({ 48000.0, 512, {} });
        EXPECT_NEAR (gainAt (*p, 700.0, 48000.0), 0.0f, 0.05f) << "new: flat";
        set (*p, "gain3lm", 12.0f);
        EXPECT_NEAR (gainAt (*p, 1000.0, 48000.0, 0), 12.0f, 0.3f);
        EXPECT_NEAR (gainAt (*p, 1000.0, 48000.0, 1), 12.0f, 0.3f) << "mode 0: both channels from L/M";
        set (*p, "gain3rs", -12.0f);
        EXPECT_NEAR (gainAt (*p, 1000.0, 48000.0, 1), 12.0f, 0.3f) << "mode 0: R/S is not heard";
        // The mode is written to the state tree with no baseClassInitialise after it, so a running
        // plugin must follow the change. The -12 dB set on R/S earlier was kept while unheard and
        // now takes effect on the right channel, while the left stays on L/M.
        p->state.setProperty ("mode", 1, nullptr);
        EXPECT_NEAR (gainAt (*p, 1000.0, 48000.0, 1), -12.0f, 0.3f) << "mode 1: right from R/S";
        EXPECT_NEAR (gainAt (*p, 1000.0, 48000.0, 0), 12.0f, 0.3f);
        p->removeFromParent();
    }
    {
        // Mid/side with flat bands gives back left and right.
        auto* p = insert ("8bandEq");
        p->state.setProperty ("mode", 2, nullptr);
        p->baseClassInitialise ({ 44100.0, 256, {} });
        auto b = sine (2, 44100, 440.0, 44100.0);
        // The right channel gets its own tone because two equal channels would leave the side
        // signal at zero, and an error in its coding or decoding would not show.
        for (int i = 0; i < 44100; ++i)
            b.setSample (1, i, 0.3f * (float) std::sin (2.0 * pi * 3000.0 * i / 44100.0));
        const auto in = b;
        render (*p, b, 256, 44100.0);
        for (int c = 0; c < 2; ++c)
            EXPECT_NEAR (levelDb (b, c, 22050, 22050), levelDb (in, c, 22050, 22050), 0.05f);
        p->removeFromParent();
    }
    struct SlopeRow
    {
        int shape, slope, stages;
    } slopes[] = { { 2, 48, 1 }, { 6, 48, 4 }, { 6, 30, 1 }, { 6, 24, 2 }, { 9, 36, 3 }, { 0, 36, 3 } };
    // Slopes are in dB per octave at 12 per stage, so 48 gives four stages and 36 gives three. A
    // slope that is no multiple of 12 (30) falls back to one stage, and so does shape 2, which
    // takes no steeper slope.
    for (const auto& r : slopes)
        EXPECT_EQ (Equaliser8BandPlugin::slopeIndex (r.shape, r.slope) + 1, r.stages);
    {
        // A high-pass band cuts more with a steeper slope.
        float cut[2];
        for (int i = 0; i < 2; ++i)
        {
            auto* p = insert ("8bandEq");
            p->state.setProperty ("shape5lm", 6, nullptr);
            p->state.setProperty ("enable5lm", true, nullptr);
            p->state.setProperty ("slope5lm", i == 0 ? 12 : 48, nullptr);
            // Frequency parameters of this equaliser hold note numbers, not hertz: 1000 Hz is 69 +
            // 12 log2 (1000 / 440), about 83.2. The expected cuts at 250 Hz are 24 dB for one
            // stage and about 96 dB for four.
            set (*p, "freq5lm", hzToNote (1000.0f));
            set (*p, "q5lm", 0.7071f);
            p->baseClassInitialise ({ 48000.0, 512, {} });
            cut[i] = gainAt (*p, 250.0, 48000.0);
            p->removeFromParent();
        }
        EXPECT_NEAR (cut[0], -24.0f, 1.5f);
        EXPECT_LT (cut[1], -85.0f);
    }
    {
        auto* p = insert ("8bandEq");
        p->state.setProperty ("editChannel", 1, nullptr);
        p->state.setProperty ("mode", 1, nullptr);
        EXPECT_EQ ((int) p->state["editChannel"], 1);
        p->state.setProperty ("mode", 0, nullptr);
        EXPECT_EQ ((int) p->state["editChannel"], 0) << "stereo mode edits the L/M set";

        // The stored tree leaves out enable2lm, which is set on the live plugin just below. A
        // restore must therefore remove properties that the tree lacks, not just copy those it
        // has, or settings from before the load would linger. gain1lm must also reach its
        // automatable parameter.
        juce::ValueTree stored ("PLUGIN");
        stored.setProperty ("enable3rs", false, nullptr).setProperty ("shape2lm", 4, nullptr).setProperty ("gain1lm", 5.0f, nullptr);
        p->state.setProperty ("enable3rs", false, nullptr);
        p->state.setProperty ("enable2lm", false, nullptr);
        p->restorePluginStateFromValueTree (stored);
        EXPECT_EQ ((bool) p->state["enable3rs"], false);
        EXPECT_FALSE (p->state.hasProperty ("enable2lm")) << "missing: back to the default";
        EXPECT_EQ ((int) p->state["shape2lm"], 4);
        EXPECT_EQ (p->getAutomatableParameterByID ("gain1lm")->getCurrentValue(), 5.0f);
        p->removeFromParent();
    }
}

TEST_F (EffectSetFixture, TheEightBandAnalyserWorksOnlyWhileSwitchedOn)
{
    auto* eq = dynamic_cast<Equaliser8BandPlugin*> (insert ("8bandEq"));
    ASSERT_NE (eq, nullptr);
    eq->baseClassInitialise ({ 44100.0, 512, {} });
    // A tone at the exact centre of a bin, about 2153.3 Hz here, puts the peak of the spectrum in
    // that bin without doubt. Between two bins the largest value could fall on either side.
    const double hz = 44100.0 / 2048.0 * 100.0; // bin 100 exactly
    auto b = sine (2, 44100, hz, 44100.0);
    render (*eq, b, 512, 44100.0);
    EXPECT_EQ (eq->analyser.getNumFrames(), 0u) << "off by default: no transform is wasted";

    eq->analyzer = 1;
    auto c = sine (2, 44100, hz, 44100.0);
    render (*eq, c, 512, 44100.0);
    // 44100 samples hold 21 whole frames of 2048, with 1092 left over that do not count. A frame
    // spans four blocks of 512, so it is gathered across calls, and the second of sound rendered
    // while switched off adds nothing.
    EXPECT_EQ (eq->analyser.getNumFrames(), 44100u / 2048u) << "every whole frame of the output";
    std::vector<float> spectrum;
    ASSERT_TRUE (eq->analyser.copyLatestSpectrum (spectrum));
    EXPECT_EQ (std::max_element (spectrum.begin(), spectrum.end()) - spectrum.begin(), 100);

    eq->analyzer = 0;
    const auto frames = eq->analyser.getNumFrames();
    // 8192 samples would make four more frames if the analyser were still running.
    auto d = sine (2, 8192, hz, 44100.0);
    render (*eq, d, 512, 44100.0);
    EXPECT_EQ (eq->analyser.getNumFrames(), frames);
}

TEST_F (EffectSetFixture, FrequenciesAboveTheRatesHalfStayStable)
{
    // 20 kHz bands, cut-offs and ceilings at 22.05 kHz.
    struct Row
    {
        // The equalisers take notes, and 135.07623 is 20 kHz; the phaser and the delay take hertz.
        // At a rate of 22.05 kHz the half is 11025 Hz, so each value lies well beyond what a
        // digital filter can realise.
        const char* type;
        const char* id;
        float value;
    } rows[] = { { "3bandEq", "freq3", 135.07623f }, { "8bandEq", "freq4lm", 135.07623f }, { "djeq", "freq2", 135.07623f }, { "phaser2", "floor", 20000.0f }, { "stereoDelay", "highcut", 20000.0f } };
    for (const auto& r : rows)
    {
        auto* p = insert (r.type);
        ASSERT_NE (p, nullptr);
        set (*p, r.id, r.value);
        p->baseClassInitialise ({ 22050.0, 256, {} });
        auto b = sine (2, 22050, 5000.0, 22050.0, 0.9f);
        render (*p, b, 256, 22050.0);
        // The bound of 8 is loose on purpose for a 0.9 input: it lets resonance and summing
        // through but catches an unstable filter, whose output keeps growing into the second half.
        EXPECT_LT (b.getMagnitude (0, 11025, 11025), 8.0f) << r.type;
        for (int i = 0; i < 22050; ++i)
            ASSERT_TRUE (std::isfinite (b.getSample (0, i))) << r.type;
        p->removeFromParent();
    }
}

//==============================================================================
TEST_F (EffectSetFixture, DJEqualiserBands)
{
    struct Row
    {
        // Positions run from 0, which silences a band, to 1, which raises it by 6 dB. A wantDb of
        // -60 marks a silenced band: it is checked only as below -40 dB, and its tolerance is not
        // read. The last two rows make sure that silencing one band leaves a distant frequency
        // alone.
        const char* id;
        float position;
        double hz, wantDb, tolerance;
    } rows[] = { { nullptr, 0, 1000, 0, 0.05 }, { "bass", 0.0f, 40, -60, 20 }, { "bass", 1.0f, 40, 6, 0.2 }, { "treble", 1.0f, 10000, 6, 0.3 }, { "mid", 0.0f, 40, 0, 0.3 }, { "treble", 0.0f, 60, 0, 0.1 } };
    for (const auto& r : rows)
    {
        auto* p = insert ("djeq");
        ASSERT_NE (p, nullptr);
        if (r.id != nullptr)
            set (*p, r.id, r.position);
        p->baseClassInitialise ({ 48000.0, 512, {} });
        const float g = gainAt (*p, r.hz, 48000.0);
        if (r.wantDb <= -60)
            EXPECT_LT (g, -40.0f) << r.id;
        else
            EXPECT_NEAR (g, r.wantDb, r.tolerance) << (r.id ? r.id : "defaults") << " at " << r.hz;
        p->removeFromParent();
    }
    // A new one fades in from silence over its first 100 ms.
    auto* p = insert ("djeq");
    p->baseClassInitialise ({ 48000.0, 512, {} });
    auto b = sine (2, 9600, 1000.0, 48000.0);
    render (*p, b, 512, 48000.0);
    // 100 ms is 4800 samples. The first window covers 1 ms, when the fade has barely begun, and
    // the second starts at sample 7000, after it has ended.
    EXPECT_LT (b.getMagnitude (0, 0, 48), 0.01f);
    EXPECT_GT (b.getMagnitude (0, 7000, 2600), 0.45f);
}

TEST_F (EffectSetFixture, DJFilterSweepsBothWays)
{
    // Negative positions move the low-pass and positive ones the high-pass. Near the centre the
    // low-pass stays parked at 20 kHz: -0.04 is still inside that zone, while -0.06 is outside and
    // already down at about 9.5 kHz. The high-pass rests at 8 Hz.
    EXPECT_NEAR (DJFilterPlugin::lowPassCutoff (-1.0f), 80.0f, 0.05f);
    EXPECT_NEAR (DJFilterPlugin::highPassCutoff (1.0f), 5000.0f, 0.5f);
    EXPECT_NEAR (DJFilterPlugin::lowPassCutoff (-0.06f), 9500.0f, 150.0f);
    EXPECT_EQ (DJFilterPlugin::lowPassCutoff (-0.04f), 20000.0f);
    EXPECT_EQ (DJFilterPlugin::highPassCutoff (0.0f), 8.0f);
    struct Row
    {
        // Limits are given as a pair because a strong cut needs only an upper one; -200 dB leaves
        // the lower end open. The row with mix 0 has the low-pass fully down and must still pass 1
        // kHz unchanged.
        float freq, mix;
        double hz;
        float minDb, maxDb;
    } rows[] = {
        { 0.0f, 1.0f, 1000, -0.2f, 0.2f },      // centre: both out of the way
        { -1.0f, 1.0f, 1000, -200.0f, -40.0f }, // low-pass at 80 Hz
        { 1.0f, 1.0f, 500, -200.0f, -30.0f },   // high-pass at 5 kHz
        { 1.0f, 1.0f, 12000, -0.5f, 0.5f },
        { -1.0f, 0.0f, 1000, -0.01f, 0.01f }, // dry only
    };
    for (const auto& r : rows)
    {
        auto* p = insert ("djfilter");
        ASSERT_NE (p, nullptr);
        set (*p, "freq", r.freq);
        set (*p, "mix", r.mix);
        p->baseClassInitialise ({ 48000.0, 512, {} });
        const float g = gainAt (*p, r.hz, 48000.0);
        EXPECT_GE (g, r.minDb) << r.freq << " " << r.hz;
        EXPECT_LE (g, r.maxDb) << r.freq << " " << r.hz;
        p->removeFromParent();
    }
}
