// Envelope, LFO and waveshaper.
#include "dsp/ADSREnvelope.h"
#include "dsp/LFO.h"
#include "voice/Waveshaper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace
{
// Steps until the envelope leaves the given stage (the step that leaves it
// is counted).
int stepsInStage (ADSREnvelope& env, ADSREnvelope::Stage stage, int limit = 10'000'000)
{
    // Returns 0 if the envelope is not in the stage to begin with. The limit keeps a stage that
    // never ends from hanging the test; the caller then sees a count far from its expected one.
    int n = 0;
    while (env.getStage() == stage && n < limit)
    {
        env.process();
        ++n;
    }
    return n;
}
} // namespace

TEST (DspEnvelope, AttackOfOneMillisecondReachesFullLevelOnSample45)
{
    ADSREnvelope env;
    env.setSampleRate (44100.0);
    // The order is attack, decay, sustain, release. An attack of 0.001 s is 44.1 samples, so the
    // level rises by about 0.02268 per step: 44 steps reach about 0.998, and the 45th would pass 1
    // and is held there.
    env.setParameters ({ 0.001f, 0.1f, 0.5f, 0.3f });
    env.noteOn();

    for (int i = 1; i <= 44; ++i)
    {
        EXPECT_LT (env.process(), 1.0f) << "sample " << i;
        EXPECT_EQ (env.getStage(), ADSREnvelope::Stage::Attack);
    }
    // The step that reaches the top returns exactly 1 and changes the stage in the same call.
    EXPECT_EQ (env.process(), 1.0f);
    EXPECT_EQ (env.getStage(), ADSREnvelope::Stage::Decay);
}

TEST (DspEnvelope, StagesLastTheirTimes)
{
    struct Case
    {
        double rate;
        float attack, decay, sustain, release;
    };
    const Case cases[] = {
        { 44100.0, 0.01f, 0.1f, 0.5f, 0.3f },
        { 48000.0, 0.5f, 0.25f, 0.2f, 1.0f },
        { 96000.0, 0.002f, 2.0f, 0.8f, 0.05f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "rate " << c.rate << " attack " << c.attack);
        ADSREnvelope env;
        env.setSampleRate (c.rate);
        env.setParameters ({ c.attack, c.decay, c.sustain, c.release });
        env.noteOn();

        // The ramps add a float step per sample, so long ramps drift a little.
        auto tolerance = [] (double expected) { return 2.0 + 0.03 * expected; };
        // The calls must follow the stage order, since each one leaves the envelope at the start
        // of the next stage. For 0.01 s at 44100 Hz the count should be 441, give or take 2 + 0.03
        // * 441 = 15.23.
        EXPECT_NEAR (stepsInStage (env, ADSREnvelope::Stage::Attack), c.attack * c.rate, tolerance (c.attack * c.rate));
        EXPECT_NEAR (stepsInStage (env, ADSREnvelope::Stage::Decay), c.decay * c.rate, tolerance (c.decay * c.rate));
        // Equality is exact because decay has to land on the sustain level itself, not on the last
        // step just past it.
        EXPECT_EQ (env.getLevel(), c.sustain);

        for (int i = 0; i < 1000; ++i)
            EXPECT_EQ (env.process(), c.sustain);

        // Sustain does not end by itself, so the release stage needs this call before its steps
        // can be counted.
        env.noteOff();
        EXPECT_NEAR (stepsInStage (env, ADSREnvelope::Stage::Release), c.release * c.rate, tolerance (c.release * c.rate));
        EXPECT_FALSE (env.isActive());
        EXPECT_EQ (env.getLevel(), 0.0f);
    }
}

TEST (DspEnvelope, ReleaseFromMidAttackLastsTheReleaseTime)
{
    ADSREnvelope env;
    env.setSampleRate (44100.0);
    env.setParameters ({ 0.1f, 0.1f, 0.5f, 0.02f });
    env.noteOn();
    // The attack takes 0.1 * 44100 = 4410 samples, so 2205 steps stop it halfway.
    for (int i = 0; i < 2205; ++i)
        env.process();
    EXPECT_NEAR (env.getLevel(), 0.5f, 1e-3f);

    env.noteOff();
    // 0.02 s is 882 steps even though the release starts near 0.5. The step therefore has to
    // depend on the level at noteOff; a fixed step of 1 / 882 would be done after about 441.
    EXPECT_NEAR (stepsInStage (env, ADSREnvelope::Stage::Release), 0.02 * 44100.0, 1.5);
}

TEST (DspEnvelope, EdgeCases)
{
    ADSREnvelope env;
    env.setSampleRate (44100.0);

    // noteOff while idle does nothing.
    env.noteOff();
    EXPECT_FALSE (env.isActive());
    EXPECT_EQ (env.process(), 0.0f);

    // noteOff at level 0 ends the envelope on the next step.
    env.setParameters ({ 0.5f, 0.1f, 0.5f, 0.3f });
    // Without a process call in between, the level is still 0 when the release starts. The
    // envelope nevertheless stays active until the next step notices that there is nothing left to
    // fall.
    env.noteOn();
    env.noteOff();
    EXPECT_TRUE (env.isActive());
    EXPECT_EQ (env.process(), 0.0f);
    EXPECT_FALSE (env.isActive());

    // Sustain 1: the first decay step enters sustain.
    env.setParameters ({ 0.0f, 0.1f, 1.0f, 0.3f });
    env.noteOn();
    EXPECT_EQ (env.process(), 1.0f); // attack 0: rate 1
    EXPECT_EQ (env.getStage(), ADSREnvelope::Stage::Decay);
    // With sustain at 1 the decay has no distance to cover, so a single step has to be enough to
    // leave it.
    env.process();
    EXPECT_EQ (env.getStage(), ADSREnvelope::Stage::Sustain);

    // A sustain change applies at once while sustaining; a release change
    // waits for the next noteOff.
    env.setParameters ({ 0.0f, 0.1f, 0.25f, 10.0f });
    // The level jumps from 1 to 0.25 on the next step, with no ramp between the two sustain
    // values.
    EXPECT_EQ (env.process(), 0.25f);

    // reset goes to idle at level 0 from anywhere.
    env.reset();
    EXPECT_FALSE (env.isActive());
    EXPECT_EQ (env.getLevel(), 0.0f);
}

TEST (DspEnvelope, NoteOnContinuesFromTheCurrentLevel)
{
    ADSREnvelope env;
    // At 1000 Hz an attack of 0.1 s is 100 steps of 0.01, so 50 steps bring the level to about
    // 0.5.
    env.setSampleRate (1000.0);
    env.setParameters ({ 0.1f, 0.1f, 0.5f, 1.0f });
    env.noteOn();
    for (int i = 0; i < 50; ++i)
        env.process();
    const float level = env.getLevel();
    env.noteOn();
    // The second noteOn climbs on from there to about 0.51. Restarting from 0 would give 0.01 and
    // an audible jump in a sounding note.
    EXPECT_NEAR (env.process(), level + 0.01f, 1e-5f);
}

TEST (DspLfo, ShapesAtKnownPhases)
{
    struct Case
    {
        LFO::Shape shape;
        // Expected first output at depth 0.5, so the full swing of -1 .. 1 appears halved: the
        // triangle starts at its top, the saw at its bottom.
        float atZero;
    };
    const Case cases[] = { { LFO::Shape::Sine, 0.0f }, { LFO::Shape::Triangle, 0.5f }, { LFO::Shape::Saw, -0.5f }, { LFO::Shape::Square, 0.5f }, { LFO::Shape::SampleAndHold, 0.0f }, { LFO::Shape::SmoothRandom, 0.0f } };
    for (const auto& c : cases)
    {
        LFO lfo;
        lfo.setSampleRate (100.0);
        lfo.setRate (1.0f);
        lfo.setDepth (0.5f);
        lfo.setShape (c.shape);
        // The first call returns the value at phase 0, so process must read the shape before it
        // moves the phase.
        EXPECT_NEAR (lfo.process(), c.atZero, 1e-6f) << static_cast<int> (c.shape);
    }

    // Square at phase exactly 0.5 is -1; triangle there is -1 too.
    LFO sq, tri;
    for (auto* l : { &sq, &tri })
    {
        // 1 Hz at a rate of 4 moves the phase by 0.25 per call, which binary numbers hold exactly.
        // Two calls bring it to exactly 0.5, and the third call returns the value there.
        l->setSampleRate (4.0);
        l->setRate (1.0f);
        l->setDepth (1.0f);
    }
    sq.setShape (LFO::Shape::Square);
    tri.setShape (LFO::Shape::Triangle);
    sq.process();
    sq.process();
    tri.process();
    tri.process();
    EXPECT_EQ (sq.process(), -1.0f);
    EXPECT_EQ (tri.process(), -1.0f);
}

TEST (DspLfo, SineRunsAtItsRate)
{
    LFO lfo;
    lfo.setSampleRate (1000.0);
    lfo.setRate (5.0f);
    lfo.setDepth (1.0f);
    int crossings = 0;
    float previous = lfo.process();
    for (int i = 1; i < 2000; ++i)
    {
        const float v = lfo.process();
        // Counting a zero as already positive makes each upward crossing count once. The start
        // does not count, since the value before it is not negative, and the crossing at 2.0 s
        // would be sample 2000, just outside the loop.
        if (previous < 0.0f && v >= 0.0f)
            ++crossings;
        previous = v;
    }
    EXPECT_EQ (crossings, 9); // 2 s at 5 Hz: upward crossings at 0.2 s .. 1.8 s
}

TEST (DspLfo, RandomShapesHoldAndRampPerCycle)
{
    LFO sh;
    // 16 / 128 = 0.125 has no rounding error in binary, so the phase wraps after exactly 8 calls
    // and the cycle borders below can be checked to the sample.
    sh.setSampleRate (128.0);
    sh.setRate (16.0f); // 8 samples per cycle, exactly
    sh.setDepth (1.0f);
    sh.setShape (LFO::Shape::SampleAndHold);

    // After a reset it holds 0 until the end of its first cycle.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (sh.process(), 0.0f);

    std::set<float> values;
    for (int cycle = 0; cycle < 20; ++cycle)
    {
        // The seven calls above leave the phase at 7/8, so this eighth call wraps it and already
        // returns the fresh draw. The same value then holds for seven more calls.
        const float held = sh.process(); // last sample of a cycle: new value
        EXPECT_GE (held, -1.0f);
        EXPECT_LE (held, 1.0f);
        values.insert (held);
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ (sh.process(), held);
    }
    // Twenty draws should hardly repeat. Asking for more than 15 distinct values leaves slack for
    // chance while still catching a generator that is stuck.
    EXPECT_GT (values.size(), 15u);

    LFO smooth;
    smooth.setSampleRate (128.0);
    smooth.setRate (16.0f);
    smooth.setDepth (1.0f);
    smooth.setShape (LFO::Shape::SmoothRandom);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (smooth.process(), 0.0f); // whole first cycle at 0

    // The second cycle is a straight line from 0 towards the first draw.
    float a = smooth.process(), b = smooth.process(), c = smooth.process();
    // This is phase 0 of the second cycle, so the ramp has not moved yet. Equal differences
    // between the three samples then show a straight line.
    EXPECT_EQ (a, 0.0f);
    EXPECT_NEAR (c - b, b - a, 1e-5f);
}

TEST (DspLfo, PhaseStaysInRangeForAnyRate)
{
    // 1e6 Hz at 44100 Hz is about 22.7 cycles per sample, so subtracting 1 once would not bring
    // the phase back. The negative rate tests the lower bound, and infinity tests that no NaN gets
    // into the phase.
    for (float rate : { 0.0f, 20.0f, 1e6f, -3.0f, std::numeric_limits<float>::infinity() })
    {
        LFO lfo;
        lfo.setSampleRate (44100.0);
        lfo.setRate (rate);
        lfo.setDepth (1.0f);
        lfo.setShape (LFO::Shape::Saw);
        for (int i = 0; i < 1000; ++i)
        {
            const float v = lfo.process();
            ASSERT_TRUE (std::isfinite (v)) << rate;
            // The range is half open: 0 is allowed, 1 is not. A NaN phase would fail both
            // comparisons.
            ASSERT_GE (lfo.getPhase(), 0.0) << rate;
            ASSERT_LT (lfo.getPhase(), 1.0) << rate;
        }
    }
}

// A voice moves an LFO without depth on by whole stretches; it must end where
// sample-by-sample processing ends, whatever the rate.
TEST (DspLfo, SkippingASilentLfoKeepsItsPhase)
{
    for (float rate : { 0.5f, 20.0f, 1e6f, std::numeric_limits<float>::infinity() })
    {
        LFO stepped, skipped;
        for (auto* lfo : { &stepped, &skipped })
        {
            // No depth is set on either LFO, and the assertion below depends on the default depth
            // being silent.
            lfo->setSampleRate (48000.0);
            lfo->setRate (rate);
            lfo->setShape (LFO::Shape::Sine);
        }
        ASSERT_TRUE (skipped.isSilent());
        for (int i = 0; i < 1000; ++i)
            EXPECT_EQ (stepped.process(), 0.0f);
        skipped.skip (1000);
        // The phases are compared exactly, so skip has to end on the same rounded value as 1000
        // single steps, not merely close to it.
        EXPECT_EQ (skipped.getPhase(), stepped.getPhase()) << rate;
    }
    LFO random;
    // The depth is left at its default here as well, so it is the shape that makes isSilent false.
    // Skipping such an LFO would leave out draws and shift the random sequence.
    random.setShape (LFO::Shape::SampleAndHold);
    EXPECT_FALSE (random.isSilent()); // it draws from the shared generator
}

TEST (DspWaveshaper, TypesOnKnownInputs)
{
    struct Case
    {
        Waveshaper::Type type;
        float drive;
        float in;
        float out;
        float tolerance;
    };
    // The gain runs from 1 at drive 0 to 20 at drive 1. Hard clip: 0.03 * 20 = 0.6, and 0.2 * 20 =
    // 4 is cut to 1. Fold: 20 is mirrored four times, to -18, 16, -14 and 12; 14 ends at 6 in the
    // same way. Crush at drive 0 rounds 0.1 * 256 = 25.6 to 26. Soft clip is scaled so that an
    // input of 1 gives 1. Type 9 has no name and passes its input through, as Off does.
    const Case cases[] = {
        { Waveshaper::Type::Off, 1.0f, 0.7f, 0.7f, 0.0f },
        { Waveshaper::Type::SoftClip, 0.0f, 0.5f, 0.60678f, 1e-5f }, // tanh (0.5) / tanh (1)
        { Waveshaper::Type::SoftClip, 0.6f, 1.0f, 1.0f, 1e-6f },
        { Waveshaper::Type::SoftClip, 1.0f, -1.0f, -1.0f, 1e-6f },
        { Waveshaper::Type::HardClip, 1.0f, 0.03f, 0.6f, 1e-6f },
        { Waveshaper::Type::HardClip, 1.0f, 0.2f, 1.0f, 0.0f },
        { Waveshaper::Type::HardClip, 1.0f, -0.2f, -1.0f, 0.0f },
        { Waveshaper::Type::Fold, 1.0f, 1.0f, 12.0f, 1e-5f },
        { Waveshaper::Type::Fold, 1.0f, 0.7f, 6.0f, 1e-5f },
        { Waveshaper::Type::Fold, 0.0f, 1.5f, 0.5f, 1e-6f },
        { Waveshaper::Type::Crush, 1.0f, 0.03f, 0.5f, 1e-6f },
        { Waveshaper::Type::Crush, 0.0f, 0.1f, 26.0f / 256.0f, 1e-7f },
        { static_cast<Waveshaper::Type> (9), 1.0f, 3.0f, 3.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        Waveshaper s;
        s.setType (c.type);
        s.setDrive (c.drive);
        // A tolerance of 0 asks for the exact value, as for the bypassed and fully clipped cases.
        EXPECT_NEAR (s.process (c.in), c.out, c.tolerance)
            << "type " << static_cast<int> (c.type) << " drive " << c.drive << " in " << c.in;
    }
}

TEST (DspWaveshaper, DriveIsClampedAndSetsTheGain)
{
    Waveshaper s;
    // Drive is held to 0 .. 1 before the gain is derived, so 2 gives the gain of full drive and -1
    // the gain of none.
    s.setDrive (2.0f);
    EXPECT_EQ (s.getDrive(), 1.0f);
    EXPECT_EQ (s.getGain(), 20.0f);
    s.setDrive (-1.0f);
    EXPECT_EQ (s.getGain(), 1.0f);
}
