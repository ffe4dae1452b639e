// The effect set's LFO, chorus and stereo delay times, the phaser's all-pass,
// the gate's times and the limiter's ceiling and latency, on known input.
#include "EffectSetTestSupport.h"

using namespace zorvi;
using namespace zorvi::plugins;
using namespace zorvi::test;
using namespace zorvi::test::effectset;

//==============================================================================
TEST (EffectSetLfo, ShapesSyncAndLocking)
{
    struct ShapeRow
    {
        int shape;
        float pulse;
        float values[4]; // at phases 0.25, 0.5, 0.75, 1 (= 0) after one step of 0.25
    } shapes[] = { { LFO::triangle, 0, { 0, 1, 0, -1 } }, { LFO::sine, 0, { 1, 0, -1, 0 } }, { LFO::sawUp, 0, { -0.5f, 0, 0.5f, -1 } }, { LFO::square, 0.3f, { 1, -1, -1, 1 } } };
    for (const auto& r : shapes)
    {
        LFO lfo;
        lfo.setSampleRate (4.0f);
        LFO::Parameters p;
        p.rateHz = 1.0f;
        p.shape = r.shape;
        p.pulseWidth = r.pulse;
        p.mode = LFO::free;
        lfo.setParameters (p);
        float out[8];
        for (int i = 0; i < 100; ++i)
            lfo.processBlockSmoothed (std::nullopt, out, 1); // let the rate and amplitude settle
        // Now at a known phase: find the start of a cycle.
        while (lfo.getPhase() > 1e-6 && lfo.getPhase() < 1.0 - 1e-6)
            lfo.processBlockSmoothed (std::nullopt, out, 1);
        lfo.processBlockSmoothed (std::nullopt, out, 4);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR (out[i], r.values[i], 1e-4f) << "shape " << r.shape << " sample " << i;
    }

    // "1/4" at 4/4, 120 bpm: two cycles a second, in phase with the beats.
    LFO synced;
    synced.setSampleRate (48000.0f);
    LFO::Parameters p;
    p.mode = LFO::tempoSynced;
    p.shape = LFO::triangle;
    p.syncInfo = TempoSyncInfo::getTempoSyncPosibilities()[21];
    synced.setParameters (p);
    HostPosition pos;
    pos.isPlaying = true;
    pos.timeInSeconds = 1.25;
    pos.ppqPosition = 2.5;
    float out[512];
    synced.processBlockSmoothed (pos, out, 512);
    EXPECT_DOUBLE_EQ (synced.getSyncIncrement(), 2.0 / 48000.0);
    EXPECT_NEAR (out[0], 1.0f, 1e-3f) << "half a beat in: the triangle's top";

    // Host-locked at 0.5 Hz, after a jump to 3 s: phase 0.5.
    LFO locked;
    locked.setSampleRate (48000.0f);
    LFO::Parameters h;
    h.mode = LFO::hostLocked;
    h.rateHz = 0.5f;
    h.shape = LFO::triangle;
    locked.setParameters (h);
    HostPosition at3;
    at3.isPlaying = true;
    at3.timeInSeconds = 3.0;
    locked.processBlockSmoothed (at3, out, 1);
    EXPECT_NEAR (locked.getPhase(), 0.5, 1e-3);

    // A rate of 0 in free mode gives zeros.
    LFO still;
    still.setSampleRate (48000.0f);
    LFO::Parameters z;
    z.shape = LFO::sine;
    still.setParameters (z);
    still.processBlockSmoothed (std::nullopt, out, 64);
    EXPECT_EQ (juce::FloatVectorOperations::findMaximum (out, 64), 0.0f);
}

//==============================================================================
TEST_F (EffectSetFixture, ChorusDelaysAndSweepsItsWholeDepth)
{
    EXPECT_FLOAT_EQ (ChorusEffectPlugin::delaySeconds (0.0f, 10.0f, 20.0f), 0.010f);
    EXPECT_FLOAT_EQ (ChorusEffectPlugin::delaySeconds (1.0f, 10.0f, 20.0f), 0.030f);
    struct Row
    {
        float delayMs, depthMs, note;
        int wantSamples;
    } rows[] = {
        { 10.0f, 0.0f, 35, 480 },  // depth 0: the delay itself
        { 0.0f, 0.0f, 35, 1 },     // at least one sample
        { 10.0f, 20.0f, 35, 960 }, // no sweep ("Off"): the middle of the depth
    };
    for (const auto& r : rows)
    {
        auto* p = insert ("chorusEffect");
        ASSERT_NE (p, nullptr);
        set (*p, "mode", 0);
        set (*p, "delay", r.delayMs);
        set (*p, "depth", r.depthMs);
        set (*p, "sync", 1);
        set (*p, "rateSyncOn", r.note);
        p->baseClassInitialise ({ 48000.0, 512, {} });
        juce::AudioBuffer<float> b (2, 4800);
        b.clear();
        render (*p, b, 512, 48000.0); // past the 10 ms ramps
        juce::AudioBuffer<float> impulse (2, 4096);
        impulse.clear();
        impulse.setSample (0, 100, 1.0f);
        render (*p, impulse, 512, 48000.0, 0.1);
        EXPECT_EQ (peakIndex (impulse, 0) - 100, r.wantSamples) << r.delayMs << " / " << r.depthMs;
        p->removeFromParent();
    }
    // Mix 0: the input passes unchanged; a mono buffer stays mono.
    auto* p = insert ("chorusEffect");
    set (*p, "mix", 0.0f);
    p->baseClassInitialise ({ 44100.0, 256, {} });
    auto warm = sine (1, 2048, 300.0, 44100.0);
    render (*p, warm, 256, 44100.0);
    auto b = sine (1, 2048, 300.0, 44100.0);
    const auto in = b;
    render (*p, b, 256, 44100.0, 0.1);
    EXPECT_NEAR (b.getSample (0, 1500), in.getSample (0, 1500), 1e-6f);
}

TEST_F (EffectSetFixture, PhaserIsAnAllPassThatNotchesWhenMixed)
{
    struct Row
    {
        float mix;
        double hz;
        float minDb, maxDb;
    } rows[] = { { 1.0f, 1000, -0.1f, 0.1f }, { 1.0f, 5000, -0.1f, 0.1f }, { 0.5f, 1000, -200, -25 }, { 0.5f, 60, 2.2f, 2.7f } }; // 60 Hz: 41 degrees, |1 + e^-j41| / sqrt 2
    for (const auto& r : rows)
    {
        auto* p = insert ("phaser2");
        ASSERT_NE (p, nullptr);
        // Six stages fixed at 1 kHz: 540 degrees there, which cancels the dry half.
        set (*p, "floor", 1000.0f);
        set (*p, "ceiling", 1000.0f);
        set (*p, "feedback", 0.0f);
        set (*p, "mix", r.mix);
        p->baseClassInitialise ({ 48000.0, 512, {} });
        const float g = gainAt (*p, r.hz, 48000.0);
        EXPECT_GE (g, r.minDb) << r.mix << " at " << r.hz;
        EXPECT_LE (g, r.maxDb) << r.mix << " at " << r.hz;
        p->removeFromParent();
    }
}

TEST_F (EffectSetFixture, GateOpensAboveItsThresholdAndHolds)
{
    struct Row
    {
        float amplitudeDb;
        bool passes;
    } rows[] = { { -50.0f, false }, { -30.0f, true }, { -6.0f, true } };
    for (const auto& r : rows)
    {
        auto* p = insert ("gate");
        ASSERT_NE (p, nullptr);
        p->baseClassInitialise ({ 44100.0, 512, {} });
        // A sine whose RMS is amplitudeDb.
        auto b = sine (2, 44100, 1000.0, 44100.0, juce::Decibels::decibelsToGain (r.amplitudeDb) * std::sqrt (2.0f));
        const float in = levelDb (b, 0, 22050, 22050);
        render (*p, b, 512, 44100.0);
        const float out = levelDb (b, 0, 22050, 22050);
        if (r.passes)
            EXPECT_NEAR (out, in, 0.1f) << r.amplitudeDb;
        else
            EXPECT_LT (out, in - 140.0f) << r.amplitudeDb;
        p->removeFromParent();
    }
    // With a 500 ms hold it stays open after a burst, then closes.
    auto* p = insert ("gate");
    set (*p, "hold", 500.0f);
    set (*p, "release", 1.0f);
    p->baseClassInitialise ({ 44100.0, 512, {} });
    auto b = sine (2, 44100 * 2, 1000.0, 44100.0, 0.5f);
    for (int c = 0; c < 2; ++c)
        for (int i = 22050; i < 88200; ++i)
            b.setSample (c, i, b.getSample (c, i) * 0.001f); // -66 dB after 0.5 s
    render (*p, b, 512, 44100.0);
    EXPECT_GT (b.getMagnitude (0, 22050 + 4410, 4410), 0.0002f) << "held open 100 ms after the burst";
    EXPECT_LT (b.getMagnitude (0, 22050 + 26460, 4410), 1.0e-6f) << "closed 600 ms after";
}

TEST_F (EffectSetFixture, GateOpensAndClosesInItsTimes)
{
    // A level steps from 6 dB under the threshold to 6 dB over it and back.
    // The envelope moves by exp(-2 / (ms x rate / 1000)) a sample, so from
    // T/2 to 2T it reaches the threshold after about (attack / 2) x ln 1.5; on
    // the way down it holds, then falls to it after about (release / 2) x ln 3.
    // The RMS
    // detector in front (a 100 Hz pole) adds at most a few milliseconds.
    struct Row
    {
        float attackMs, holdMs, releaseMs;
    } rows[] = { { 1, 0, 50 }, { 20, 50, 100 }, { 100, 0, 500 }, { 10, 200, 20 } };
    const double rate = 48000.0;
    const float threshold = juce::Decibels::decibelsToGain (-40.0f);
    for (const auto& r : rows)
    {
        auto* p = insert ("gate");
        ASSERT_NE (p, nullptr);
        set (*p, "attack", r.attackMs);
        set (*p, "hold", r.holdMs);
        set (*p, "release", r.releaseMs);
        p->baseClassInitialise ({ rate, 512, {} });
        const int onset = (int) rate, offset = 2 * (int) rate, total = 3 * (int) rate;
        juce::AudioBuffer<float> in (1, total);
        for (int i = 0; i < total; ++i)
            in.setSample (0, i, i >= onset && i < offset ? 2.0f * threshold : 0.5f * threshold);
        juce::AudioBuffer<float> b;
        b.makeCopyOf (in);
        render (*p, b, 512, rate);
        auto gainAt = [&] (int i) { return b.getSample (0, i) / in.getSample (0, i); };
        EXPECT_LT (gainAt (onset - 1), 1.0e-6f) << "closed below the threshold";
        int opened = onset;
        while (opened < offset && gainAt (opened) < 0.5f)
            ++opened;
        int closed = offset;
        while (closed < total && gainAt (closed) >= 0.5f)
            ++closed;
        const double openMs = (opened - onset) * 1000.0 / rate, closeMs = (closed - offset) * 1000.0 / rate;
        // Half gain is where (v / T)^99 = 1/2, at v = k T.
        const double k = std::pow (0.5, 1.0 / 99.0);
        const double wantOpen = r.attackMs / 2.0 * std::log (1.5 / (2.0 - k)), wantClose = r.holdMs + r.releaseMs / 2.0 * std::log (1.5 / (k - 0.5));
        EXPECT_GE (openMs, wantOpen - 0.1) << r.attackMs << " ms attack";
        EXPECT_LE (openMs, wantOpen + 3.0) << r.attackMs << " ms attack";
        EXPECT_GE (closeMs, wantClose - 0.1) << r.holdMs << " ms hold, " << r.releaseMs << " ms release";
        EXPECT_LE (closeMs, wantClose + 3.0) << r.holdMs << " ms hold, " << r.releaseMs << " ms release";
        EXPECT_NEAR (gainAt ((onset + offset) / 2), 1.0f, 1e-5f) << "open, the gain is one";
        EXPECT_LT (gainAt (total - 1), 1.0e-6f);
        p->removeFromParent();
    }
}

TEST_F (EffectSetFixture, LimiterNeverCrossesItsCeilingAndReportsItsDelay)
{
    struct Row
    {
        float gainDb, ceilingDb, amplitude;
        double hz;
    } rows[] = { { 0, -0.3f, 1.0f, 1000 }, { 20, -6, 0.316f, 440 }, { 12, -1, 0.9f, 50 }, { 20, -12, 1.0f, 7000 } };
    for (const auto& r : rows)
        for (double rate : { 44100.0, 96000.0 })
        {
            auto* p = insert ("limiter");
            ASSERT_NE (p, nullptr);
            set (*p, "gain", r.gainDb);
            set (*p, "ceiling", r.ceilingDb);
            p->baseClassInitialise ({ rate, 512, {} });
            auto b = sine (2, (int) rate, r.hz, rate, r.amplitude);
            std::mt19937 gen (5);
            std::uniform_real_distribution<float> d (-0.2f, 0.2f);
            for (int i = (int) rate / 2; i < (int) rate; ++i)
                b.setSample (1, i, b.getSample (1, i) + d (gen)); // noise bursts on the right
            render (*p, b, 512, rate);
            const int from = (int) (0.011 * rate);
            const float ceiling = juce::Decibels::decibelsToGain (r.ceilingDb);
            for (int c = 0; c < 2; ++c)
                EXPECT_LE (b.getMagnitude (c, from, b.getNumSamples() - from), ceiling * 1.0001f)
                    << r.gainDb << " dB into " << r.ceilingDb << " at " << rate;
            if (r.gainDb == 0)
            {
                EXPECT_NEAR (b.getMagnitude (0, (int) (0.1 * rate), (int) (0.35 * rate)), 0.96605f, 0.002f); // before the noise
            }
            // Between samples a sine's peak can rise above its samples by at
            // most 1 / cos (pi f / rate): the true peak stays within that of
            // the ceiling (the limiter holds samples, as specified).
            const float margin = 1.0f / (float) std::cos (pi * r.hz / rate) * 1.005f; // and 0.04 dB for the interpolation
            EXPECT_LE (truePeak (b, 0, from, (int) rate / 2 - from), ceiling * margin) << r.hz << " Hz at " << rate;
            p->removeFromParent();
        }

    // The delay heard is the 3 ms reported: 144 samples at 48 kHz, 133 at 44.1 kHz,
    // also after the rate changed with the settings unchanged.
    auto* p = insert ("limiter");
    set (*p, "ceiling", 0.0f);
    for (auto [rate, want] : { std::pair { 44100.0, 133 }, std::pair { 48000.0, 144 }, std::pair { 96000.0, 288 } })
    {
        p->baseClassInitialise ({ rate, 512, {} });
        juce::AudioBuffer<float> warm (2, 2048);
        warm.clear();
        render (*p, warm, 512, rate);
        juce::AudioBuffer<float> b (2, 1024);
        b.clear();
        b.setSample (0, 10, 0.5f);
        render (*p, b, 512, rate);
        EXPECT_EQ (peakIndex (b, 0) - 10, want) << rate;
    }
}

TEST_F (EffectSetFixture, StereoDelayEchoesAtItsTimesAndTheTempo)
{
    auto& tempo = engine->getEdit()->getTempoSequence();
    tempo.getTempos().front()->setBpm (90.0);
    pumpMessagesFor (20);
    struct Row
    {
        bool sync;
        float left, right; // ms or note index
        int wantLeft, wantRight;
    } rows[] = {
        { false, 210, 260, 10080, 12480 },
        { false, 1000, 0, 48000, 1 },
        { true, 21, 24, 32000, 16000 }, // "1/4" and "1/8" at 90 bpm
        { true, 0, 35, 240000, 1 },     // "32 bars" is held at 5 s; "Off" reads one sample back
    };
    for (const auto& r : rows)
    {
        auto* p = insert ("stereoDelay");
        ASSERT_NE (p, nullptr);
        set (*p, "feedbackL", 0);
        set (*p, "crossL", 0);
        set (*p, "feedbackR", 0);
        set (*p, "crossR", 0);
        set (*p, "sync", r.sync ? 1.0f : 0.0f);
        set (*p, r.sync ? "delaySyncOnL" : "delaySyncOffL", r.left);
        set (*p, r.sync ? "delaySyncOnR" : "delaySyncOffR", r.right);
        p->baseClassInitialise ({ 48000.0, 512, {} });
        juce::AudioBuffer<float> warm (2, 12000); // past the 200 ms glide
        warm.clear();
        render (*p, warm, 512, 48000.0);
        juce::AudioBuffer<float> b (2, 250000);
        b.clear();
        b.setSample (0, 100, 1.0f);
        b.setSample (1, 100, 1.0f);
        render (*p, b, 512, 48000.0, 0.25);
        EXPECT_EQ (peakIndex (b, 0) - 100, r.wantLeft) << r.left;
        EXPECT_EQ (peakIndex (b, 1) - 100, r.wantRight) << r.right;
        p->removeFromParent();
    }
    // A mono block passes unchanged.
    auto* p = insert ("stereoDelay");
    p->baseClassInitialise ({ 48000.0, 512, {} });
    auto mono = sine (1, 1024, 100.0, 48000.0);
    const auto in = mono;
    render (*p, mono, 512, 48000.0);
    EXPECT_EQ (mono.getSample (0, 700), in.getSample (0, 700));
}
