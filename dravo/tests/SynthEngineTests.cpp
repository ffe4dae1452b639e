// Synth voice and synth engine, rendered through the instrument's parameters.
#include "engine/SynthEngine.h"

#include "EngineTestSupport.h"

#include <gtest/gtest.h>

using namespace enginetest;

namespace
{
// The sample counts in these tests follow from this rate: 11025 samples are 0.25 s, 13230 are 300
// ms, 441 are 10 ms.
constexpr double rate = 44100.0;

// A plain, deterministic patch: filter wide open, no modulation, no effects.
struct SynthFixture
{
    // Tests set further parameters after this constructor has already called prepare, so they rely
    // on the engine picking up parameter values when it renders and not only when it is prepared.
    SynthFixture()
    {
        host.set ("synth_filter_cutoff", 20000.0f);
        host.set ("synth_filter_reso", 0.0f);
        // At 0.001 s, attack and release last about 44 samples each. With a sustain of 1 the level
        // is then flat, so measurements that skip the first 1000 or 2000 samples see a steady
        // tone.
        host.set ("synth_amp_attack", 0.001f);
        host.set ("synth_amp_sustain", 1.0f);
        host.set ("synth_amp_release", 0.001f);
        host.set ("synth_osc1_wave", 0.0f);
        host.set ("synth_osc_mix", 0.0f);
        engine.prepare (rate, 512);
    }

    // Plays one note from sample 0 and sends no note-off, so the voice sounds through the whole
    // buffer. The engine keeps its voices afterwards; a second call on the same fixture would add
    // to a note that is still held.
    juce::AudioBuffer<float> play (int note, int samples, juce::uint8 velocity = 127, int channels = 2)
    {
        return render (engine, samples, { on (0, note, velocity) }, 512, channels);
    }

    // The host has to be declared before the engine: members are constructed in order of
    // declaration, and the engine is built from the host's apvts. Destruction runs the other way,
    // so the engine goes first.
    ParameterHost host;
    SynthEngine engine { host.apvts };
};
} // namespace

TEST (SynthEngine, RenderedNotesHaveTheirPitch)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<const char*, float>> params;
        int note;
        double hz;
    };
    // Where oscillator 2 or the sub is under test, oscillator 1's level is 0, so the pitch found
    // can only come from the other source. The expected values follow from the note: 12 semitones
    // above 440 Hz is 880 Hz, one octave below is 220 Hz and two are 110 Hz.
    const std::vector<Case> cases = {
        { "sine A4", {}, 69, 440.0 },
        { "sine A3", {}, 57, 220.0 },
        { "saw A4", { { "synth_osc1_wave", 2 } }, 69, 440.0 },
        { "square C5", { { "synth_osc1_wave", 3 } }, 72, 523.2511 },
        { "wavetable Digital", { { "synth_osc1_wave", 4 }, { "synth_osc1_wt_pos", 1 } }, 69, 440.0 },
        { "osc 2 an octave up", { { "synth_osc1_level", 0 }, { "synth_osc2_level", 1 }, { "synth_osc2_wave", 0 }, { "synth_osc_mix", 1 }, { "synth_osc2_detune", 12 } }, 69, 880.0 },
        { "sub one octave down", { { "synth_osc1_level", 0 }, { "synth_sub_level", 1 } }, 69, 220.0 },
        { "sub two octaves down", { { "synth_osc1_level", 0 }, { "synth_sub_level", 1 }, { "synth_sub_octave", 1 } }, 69, 110.0 },
        { "three copies without detune", { { "synth_unison_voices", 3 }, { "synth_unison_detune", 0 } }, 69, 440.0 },
    };

    for (const auto& c : cases)
    {
        // A new fixture for each case keeps one case's parameters and held note out of the next.
        SynthFixture f;
        for (const auto& [id, v] : c.params)
            f.host.set (id, v);
        const auto out = f.play (c.note, 44100);
        // Samples 2000 to 44000 of the 44100 are measured, which leaves out the attack. The 0.3 %
        // allowed below is 1.32 Hz at 440 Hz, about 5 cents, far less than a semitone.
        const double hz = estimatePitch (out.getReadPointer (0) + 2000, 42000, rate);
        EXPECT_NEAR (hz, c.hz, c.hz * 0.003) << c.what;
    }
}

TEST (SynthEngine, VelocityScalesTheLevelLinearly)
{
    SynthFixture loud, soft;
    const auto a = loud.play (60, 8192, 127);
    const auto b = soft.play (60, 8192, 64);
    // 64 / 127 is about 0.504. A squared velocity curve would give about 0.254 and fail.
    const double ratio = rms (b.getReadPointer (0), 8192) / rms (a.getReadPointer (0), 8192);
    EXPECT_NEAR (ratio, 64.0 / 127.0, 1e-4);
    // The ratio says nothing about loudness, so the louder note also has to reach an absolute
    // level.
    EXPECT_GT (rms (a.getReadPointer (0), 8192), 0.1);
}

TEST (SynthEngine, SingleCopyIsCentredAndMonoBuffersGetTheLeftSide)
{
    SynthFixture f;
    const auto out = f.play (64, 4096);
    // The comparison is exact: a centred copy must take the same gain on both sides, to the bit.
    // ASSERT stops at the first sample that differs instead of reporting thousands.
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ (out.getSample (0, i), out.getSample (1, i)) << i;
    // One copy panned centre: cos(pi/4) of the sine before the (open) filter.
    EXPECT_NEAR (peak (out.getReadPointer (0) + 1000, 3000), 0.7071f, 0.01f);

    // Left and right are equal in this patch, so a mono buffer filled with the sum of both sides
    // would be twice too loud and fail here.
    SynthFixture mono;
    const auto m = mono.play (64, 4096, 127, 1);
    for (int i = 0; i < 4096; ++i)
        ASSERT_FLOAT_EQ (m.getSample (0, i), out.getSample (0, i)) << i;
}

TEST (SynthEngine, WideUnisonSpreadsTheCopiesAcrossTheChannels)
{
    SynthFixture f;
    f.host.set ("synth_unison_voices", 2);
    f.host.set ("synth_unison_spread", 1);
    f.host.set ("synth_unison_detune", 50);
    const auto out = f.play (69, 22050);
    // Hard left copy detuned down 50 cents, hard right copy up 50 cents; the
    // shaper and filter leave the side signal alone.
    const double left = estimatePitch (out.getReadPointer (0) + 2000, 20000, rate);
    const double right = estimatePitch (out.getReadPointer (1) + 2000, 20000, rate);
    // 50 cents down from 440 Hz is about 427.5 Hz and 50 cents up is about 452.9 Hz. The two are
    // some 25 Hz apart, so with 1 Hz of tolerance swapped channels would fail.
    EXPECT_NEAR (left, 440.0 * std::pow (2.0, -50.0 / 1200.0), 1.0);
    EXPECT_NEAR (right, 440.0 * std::pow (2.0, 50.0 / 1200.0), 1.0);
}

TEST (SynthEngine, OscillatorModesAgreeWhereTheyShould)
{
    // Each pair renders the same sound two ways.
    struct Case
    {
        const char* what;
        std::vector<std::pair<const char*, float>> a, b;
    };
    // In the first pair oscillator 2 has level 1 on one side and 0 on the other, so it must have
    // no effect at mix 0. In the second pair the ring product is zero because oscillator 2 is
    // silent, which leaves oscillator 1 times 0.75 on both sides.
    const std::vector<Case> cases = {
        { "FM with mix 0 is oscillator 1 alone",
          { { "synth_osc_mode", 3 }, { "synth_osc_mix", 0 }, { "synth_osc2_level", 1 } },
          { { "synth_osc_mode", 0 }, { "synth_osc_mix", 0 }, { "synth_osc2_level", 0 } } },
        { "ring with oscillator 2 silent is oscillator 1 times (1 - mix)",
          { { "synth_osc_mode", 1 }, { "synth_osc_mix", 0.25f }, { "synth_osc2_level", 0 } },
          { { "synth_osc_mode", 0 }, { "synth_osc_mix", 0.25f }, { "synth_osc2_level", 0 } } },
    };

    for (const auto& c : cases)
    {
        // The outputs are compared sample by sample, so both engines must start their oscillators
        // at the same phase. Two new fixtures playing the same note provide that.
        SynthFixture fa, fb;
        for (const auto& [id, v] : c.a)
            fa.host.set (id, v);
        for (const auto& [id, v] : c.b)
            fb.host.set (id, v);
        const auto a = fa.play (60, 4096);
        const auto b = fb.play (60, 4096);
        for (int i = 0; i < 4096; ++i)
            ASSERT_NEAR (a.getSample (0, i), b.getSample (0, i), 1e-6f) << c.what << " at " << i;
    }
}

TEST (SynthEngine, AmpLfoSwingsTheGainBetweenHalfAndOneAndAHalf)
{
    SynthFixture plain, wobbling;
    wobbling.host.set ("synth_lfo_dest", 2);
    wobbling.host.set ("synth_lfo_shape", 3); // square: +1 for the first half cycle, -1 for the second
    wobbling.host.set ("synth_lfo_depth", 1);
    wobbling.host.set ("synth_lfo_rate", 2);
    // At 2 Hz a half cycle is 11025 samples, so 22050 samples hold exactly one cycle. The two
    // ranges checked below keep clear of the note's start and of the switch at 11025.
    const auto a = plain.play (69, 22050);
    const auto b = wobbling.play (69, 22050);
    // 0.25 s at +1 (x 1.5), then 0.25 s at -1 (x 0.5).
    for (int i = 1000; i < 11000; ++i)
        ASSERT_NEAR (b.getSample (0, i), a.getSample (0, i) * 1.5f, 1e-5f) << i;
    for (int i = 12000; i < 22000; ++i)
        ASSERT_NEAR (b.getSample (0, i), a.getSample (0, i) * 0.5f, 1e-5f) << i;
}

TEST (SynthEngine, FilterEnvelopeAndLfoMoveTheCutoff)
{
    // A low-passed saw gets brighter with a positive envelope amount.
    auto brightness = [] (float envAmount) {
        // Note 45 is 110 Hz: with the cutoff at 300 Hz the fundamental passes while the upper
        // harmonics of the saw are cut. A sustain of 1 holds the filter envelope at its top, so
        // the cutoff stays put over the measured stretch.
        SynthFixture f;
        f.host.set ("synth_osc1_wave", 2);
        f.host.set ("synth_filter_cutoff", 300);
        f.host.set ("synth_filt_sustain", 1);
        f.host.set ("synth_filter_env_amt", envAmount);
        const auto out = f.play (45, 8192);
        double diff = 0.0; // energy of the first difference: high frequencies
        // Starts at 4001 because each step also reads the sample before it; the level below is
        // taken over the same stretch, from 4000 on.
        for (int i = 4001; i < 8192; ++i)
            diff += std::pow (out.getSample (0, i) - out.getSample (0, i - 1), 2.0f);
        return diff / rms (out.getReadPointer (0) + 4000, 4192);
    };
    EXPECT_GT (brightness (1.0f), 5.0 * brightness (0.0f));
    // -1 clamps at 20 Hz: almost nothing passes.
    EXPECT_LT (brightness (-1.0f), brightness (0.0f));
}

TEST (SynthEngine, ExtremeFrequencyModulationStaysFinite)
{
    // Note 127 is about 12544 Hz, and 24 semitones more put oscillator 2 near 50175 Hz, above the
    // sample rate. Its phase then advances by about 1.14 cycles per sample even before modulation,
    // so wrapping has to cope with steps larger than one cycle.
    SynthFixture f;
    f.host.set ("synth_osc_mode", 3);
    f.host.set ("synth_osc_mix", 1);
    f.host.set ("synth_osc1_wave", 4);
    f.host.set ("synth_osc2_wave", 3);
    f.host.set ("synth_osc2_detune", 24);
    f.host.set ("synth_unison_voices", 8);
    f.host.set ("synth_lfo_depth", 1);
    f.host.set ("synth_lfo_dest", 0);
    f.host.set ("synth_lfo_rate", 20);
    const auto out = f.play (127, 16384);
    // The limit of 10 also catches output that runs away but is still finite.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 16384; ++i)
            ASSERT_TRUE (std::isfinite (out.getSample (c, i)) && std::abs (out.getSample (c, i)) < 10.0f) << i;
}

TEST (SynthEngine, GlideStartsFromThePreviousNote)
{
    SynthFixture f;
    f.host.set ("synth_glide_on", 1);
    f.host.set ("synth_glide_time", 5000); // slow: the start point shows for a long while

    // Finds a sounding voice by the pitch it is heading for, since the pitch it has now is what
    // the test examines. Returns null when no voice matches, so callers assert on that before
    // using the pointer. Each note is played once, which keeps the match unique.
    auto voiceFor = [&f] (float target) -> const SynthVoice* {
        for (int i = 0; i < f.engine.getNumVoices(); ++i)
            if (auto* v = f.engine.getSynthVoice (i); v != nullptr && v->isVoiceActive() && std::abs (v->getTargetFrequency() - target) < 0.01f)
                return v;
        return nullptr;
    };

    const float a3 = 220.0f, e4 = 329.62756f, a4 = 440.0f, c5 = 523.25113f;

    // The first note after construction never glides.
    render (f.engine, 512, { on (0, 57) });
    ASSERT_NE (voiceFor (a3), nullptr);
    EXPECT_NEAR (voiceFor (a3)->getCurrentFrequency(), a3, 0.01f);

    // Three notes within one block: each glides from the note before it,
    // however the host cuts its blocks.
    render (f.engine, 512, { on (0, 64), on (100, 69), on (200, 72) });
    ASSERT_NE (voiceFor (e4), nullptr);
    ASSERT_NE (voiceFor (a4), nullptr);
    ASSERT_NE (voiceFor (c5), nullptr);
    // The note remembered as previous has to be updated at every note-on, in event order. Were it
    // read once per block, all three voices would start from 220 Hz. The 1 % allowed covers the
    // little a slow glide moves within the block, while neighbouring notes lie much further apart.
    EXPECT_NEAR (voiceFor (e4)->getCurrentFrequency(), a3, a3 * 0.01f);
    EXPECT_NEAR (voiceFor (a4)->getCurrentFrequency(), e4, e4 * 0.01f);
    EXPECT_NEAR (voiceFor (c5)->getCurrentFrequency(), a4, a4 * 0.01f);
    // This is the target of the latest note, not its gliding pitch: the voice itself is still near
    // 440 Hz.
    EXPECT_NEAR (f.engine.getLastNoteFrequency(), c5, 0.01f);
}

TEST (SynthEngine, ShortGlideArrivesAtTheTarget)
{
    SynthFixture f;
    f.host.set ("synth_glide_on", 1);
    f.host.set ("synth_glide_time", 1);
    // The note-off at 256 and the short release end the first note within this render, before the
    // second one arrives.
    render (f.engine, 512, { on (0, 57), off (256, 57) });
    render (f.engine, 2048, { on (0, 69) });
    for (int i = 0; i < f.engine.getNumVoices(); ++i)
    {
        if (auto* v = f.engine.getSynthVoice (i); v->isVoiceActive() && v->getTargetFrequency() == 440.0f)
        {
            // Exact equality: the glide must land on the target, not merely approach it.
            EXPECT_EQ (v->getCurrentFrequency(), 440.0f);
        }
    }
}

TEST (SynthEngine, ReleaseAndAllNotesOff)
{
    SynthFixture f;
    f.host.set ("synth_amp_release", 0.05f);
    const auto out = render (f.engine, 8192, { on (0, 60), off (2048, 60) });
    EXPECT_GT (peak (out.getReadPointer (0), 2048), 0.3f);
    // 50 ms of release, then silence and a free voice.
    EXPECT_GT (peak (out.getReadPointer (0) + 2048, 1000), 0.05f);
    // The release lasts 2205 samples at 0.05 s, so it ends at 2048 + 2205 = 4253. The check starts
    // at 4348, a little later, and wants exact zeros to the end of the buffer.
    EXPECT_EQ (peak (out.getReadPointer (0) + 2048 + 2300, 8192 - 4348), 0.0f);
    EXPECT_EQ (f.engine.getNumActiveVoices(), 0);

    render (f.engine, 1024, { on (0, 60), on (0, 64), on (0, 67) });
    EXPECT_EQ (f.engine.getNumActiveVoices(), 3);
    // The count is read before anything more is rendered, so the voices have to be freed at once,
    // without a release.
    f.engine.allNotesOff();
    EXPECT_EQ (f.engine.getNumActiveVoices(), 0);
    const auto after = render (f.engine, 1024, {});
    EXPECT_EQ (peak (after.getReadPointer (0), 1024), 0.0f);
}

TEST (SynthEngine, EightVoicesAndEffectsOnlyWhenSwitchedOn)
{
    SynthFixture f;
    EXPECT_EQ (f.engine.getNumVoices(), 8);
    std::vector<Event> chord;
    // Ten notes at the same sample for eight voices. Only the number sounding is checked, not
    // which notes keep a voice.
    for (int n = 0; n < 10; ++n)
        chord.push_back (on (0, 48 + n));
    render (f.engine, 512, chord);
    EXPECT_EQ (f.engine.getNumActiveVoices(), 8);

    // The delay, when on, repeats a short note 300 ms later.
    SynthFixture d;
    d.host.set ("synth_delay_on", 1);
    d.host.set ("synth_delay_feedback", 0);
    d.host.set ("synth_delay_mix", 0.5f);
    const auto out = render (d.engine, 22050, { on (0, 69), off (441, 69) });
    EXPECT_GT (peak (out.getReadPointer (0) + 13230, 441), 0.2f);
    // From 2000 to 12000 the buffer lies between the end of the short note, near sample 485, and
    // its repeat at 13230. Sound here would mean a wrong delay time or a note that did not stop.
    EXPECT_LT (peak (out.getReadPointer (0) + 2000, 10000), 1e-6f);
}

// The modulation's power functions, the filter's tangent and the pan gains
// are computed at both ends of 32-sample stretches and stepped between them.
// Against the same voices computing them on every sample, an unmodulated or
// gliding patch is the same to the bit, and a modulated one stays within a
// small error: the difference signal over a second of a chord, relative to
// the sound, in dB.
TEST (SynthEngine, ComputingTheModulationPerStretchKeepsTheSound)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<const char*, float>> params;
        double maxErrorDb; // -inf: identical
    };
    // The error is compared with "less than or equal", so minus infinity as the limit is met only
    // when the difference is exactly zero.
    const double identical = -std::numeric_limits<double>::infinity();
    // The limits are ratios of energy: -65 dB allows a difference signal of about 1/1800 of the
    // sound's amplitude.
    const std::vector<Case> cases = {
        { "saw, filter still", { { "synth_osc1_wave", 2 }, { "synth_filter_cutoff", 3000 } }, identical },
        { "glide between the chord's notes", { { "synth_osc1_wave", 2 }, { "synth_glide_on", 1 }, { "synth_glide_time", 300 } }, identical },
        { "filter envelope sweep, resonant",
          { { "synth_osc1_wave", 2 }, { "synth_filter_cutoff", 300 }, { "synth_filter_reso", 0.8f }, { "synth_filter_env_amt", 1 }, { "synth_filt_attack", 0.005f }, { "synth_filt_decay", 0.2f }, { "synth_filt_sustain", 0.1f } },
          -65.0 },
        { "LFO on the cutoff", { { "synth_osc1_wave", 3 }, { "synth_filter_cutoff", 2500 }, { "synth_lfo_depth", 1 }, { "synth_lfo_rate", 12 } }, -65.0 },
        // A pitch swing drifts the phase a little (the stepped ratio runs on
        // the straight line between two points of the curve).
        { "LFO on the pitch", { { "synth_osc1_wave", 2 }, { "synth_lfo_dest", 0 }, { "synth_lfo_depth", 1 }, { "synth_lfo_rate", 6 } }, -55.0 },
        { "LFO 2 on osc 2's detune, FM",
          { { "synth_osc_mode", 3 }, { "synth_osc2_wave", 0 }, { "synth_osc_mix", 0.3f }, { "synth_lfo2_dest", 4 }, { "synth_lfo2_depth", 0.2f }, { "synth_lfo2_rate", 3 } },
          -60.0 },
        { "LFO on the unison spread",
          { { "synth_osc1_wave", 2 }, { "synth_unison_voices", 5 }, { "synth_unison_spread", 0.5f }, { "synth_lfo_dest", 5 }, { "synth_lfo_depth", 1 }, { "synth_lfo_rate", 4 } },
          -90.0 },
    };

    constexpr double at = 48000.0;
    constexpr int samples = 48000;
    // The third note starts at 2000 so that it overlaps the first two, and in the glide case it
    // has a note to glide from. Neither 2000 nor 30000 is a multiple of 32, so notes begin and end
    // off the 32-sample grid.
    const std::vector<Event> chord = { on (0, 57, 100), on (0, 64, 100), on (2000, 69, 100), off (30000, 57), off (30000, 64), off (30000, 69) };
    for (const auto& c : cases)
    {
        std::array<juce::AudioBuffer<float>, 2> outputs;
        for (int variant = 0; variant < 2; ++variant)
        {
            SynthFixture f;
            for (const auto& [id, v] : c.params)
                f.host.set (id, v);
            // Replaces the 44.1 kHz the fixture prepared with, so that 48000 samples are one
            // second.
            f.engine.prepare (at, 512);
            // Variant 0, with an interval of 1, is the reference that computes the modulation on
            // every sample; variant 1 uses the default stretch.
            f.engine.setControlInterval (variant == 0 ? 1 : SynthVoice::defaultControlInterval);
            outputs[size_t (variant)] = render (f.engine, samples, chord, 512);
        }
        double signal = 0.0, difference = 0.0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < samples; ++i)
            {
                // The sums are kept in double because at -90 dB the difference holds only a
                // billionth of the signal's energy.
                const double a = outputs[0].getSample (ch, i), b = outputs[1].getSample (ch, i);
                signal += a * a;
                difference += (a - b) * (a - b);
            }
        // Two silent buffers would have no difference and pass as identical, so the reference must
        // contain sound.
        ASSERT_GT (signal, 1.0) << c.what;
        const double errorDb = difference > 0.0 ? 10.0 * std::log10 (difference / signal) : identical;
        EXPECT_LE (errorDb, c.maxErrorDb) << c.what << ": " << errorDb << " dB";
    }
}
