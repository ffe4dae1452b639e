// SoundFont engine over the General MIDI bank that ships with the plug-in.
// The player renders in 64-sample steps, so onsets are checked to within 64
// samples and no test asserts an absolute level.
#include "engine/SF2Engine.h"
#include "engine/Sf2Synth.h"

#include "EngineTestSupport.h"

#include <gtest/gtest.h>

using namespace enginetest;

namespace
{
constexpr double rate = 44100.0;

// An engine with its own parameter host, prepared and ready to render. Tests that need other
// parameters write them through host afterwards, and the engine follows them when it renders.
struct SoundFontFixture
{
    explicit SoundFontFixture (float reverb = 0.0f, int blockSize = 512)
    {
        // Written before prepare, so the engine starts with this mix instead of ramping to it from
        // the default.
        host.set ("sampler_reverb", reverb);
        engine.prepare (rate, blockSize);
    }

    // Must stay declared before engine: members are built in this order, and the engine's
    // initialiser takes host.apvts. Destruction runs the other way, so the engine goes first.
    ParameterHost host;
    SF2Engine engine { host.apvts };
};

// Index of the first sample whose magnitude is above the threshold, or -1 if there is none.
int firstAudible (const float* x, int n, float threshold = 1e-4f)
{
    for (int i = 0; i < n; ++i)
        if (std::abs (x[i]) > threshold)
            return i;
    return -1;
}
} // namespace

TEST (SoundFontEngine, FindsAndLoadsTheBundledSoundFont)
{
    ASSERT_TRUE (SF2Engine::findSoundFontFile().existsAsFile());
    SoundFontFixture f;
    ASSERT_TRUE (f.engine.hasSoundFont());
    EXPECT_GE (f.engine.getPresetCount(), 128);
    EXPECT_EQ (f.engine.getCurrentProgram(), 0);
    EXPECT_EQ (f.engine.getCurrentBank(), 0);
    EXPECT_TRUE (f.engine.getPresetName (0, 0).isNotEmpty());
    // "Program n" is the fallback name for a program and bank pair that the SoundFont lacks, as
    // with program 5 in bank 99 below. A real preset must not show it.
    EXPECT_NE (f.engine.getPresetName (0, 0), "Program 0");
    EXPECT_EQ (f.engine.getPresetName (5, 99), "Program 5");
    EXPECT_EQ (f.engine.getType(), EngineType::Sampler);
}

TEST (SoundFontEngine, LooksInTheBundleResourcesFirst)
{
    // createTempFile only picks an unused path; createDirectory below turns it into the root of a
    // bundle laid out like a Linux VST3.
    const auto root = juce::File::createTempFile ("Dravo.vst3");
    const auto binary = root.getChildFile ("Contents/x86_64-linux/Dravo.so");
    const auto resources = root.getChildFile ("Contents/Resources");
    ASSERT_TRUE (resources.createDirectory());
    ASSERT_TRUE (binary.create());

    // An empty Resources folder gives a default File, not an error.
    EXPECT_EQ (SF2Engine::findSoundFontBeside (binary), juce::File());
    resources.getChildFile ("TimGM6mb.copyright").replaceWithText ("licence");
    resources.getChildFile ("z_bank.sf2").replaceWithText ("x");
    EXPECT_EQ (SF2Engine::findSoundFontBeside (binary), resources.getChildFile ("z_bank.sf2"));
    resources.getChildFile ("My SoundFont.dat").replaceWithText ("x");
    // This name wins over the .sf2 file already there, despite its .dat extension.
    EXPECT_EQ (SF2Engine::findSoundFontBeside (binary), resources.getChildFile ("My SoundFont.dat"));
    root.deleteRecursively();
}

TEST (SoundFontEngine, NotesSoundAtTheirPitch)
{
    struct Case
    {
        int program;
        int note;
        double hz;
    };
    // Expected pitches are equal temperament from A4 = 440 Hz: note 64 lies five semitones below,
    // 440 * 2^(-5/12) = 329.63, and note 57 an octave below, 220.
    for (const auto& c : { Case { 0, 69, 440.0 }, Case { 73, 69, 440.0 }, Case { 40, 64, 329.63 }, Case { 0, 57, 220.0 } })
    {
        SoundFontFixture f;
        f.host.set ("sampler_program", static_cast<float> (c.program));
        const auto out = render (f.engine, 44100, { on (0, c.note, 100) });
        // Skips the first 2000 samples, about 45 ms, to keep the attack out of the estimate.
        const double hz = estimatePitch (out.getReadPointer (0) + 2000, 30000, rate, 60.0, 3000.0);
        // 2 percent is 8.8 Hz at 440 Hz, while a semitone is about 6 percent, so a neighbouring
        // note fails.
        EXPECT_NEAR (hz, c.hz, c.hz * 0.02) << "program " << c.program << " note " << c.note;
    }
}

TEST (SoundFontEngine, KeepsPitchAndPresetAcrossARateChange)
{
    SoundFontFixture f;
    f.host.set ("sampler_program", 73);
    render (f.engine, 512, {});
    for (double newRate : { 48000.0, 96000.0 })
    {
        f.engine.prepare (newRate, 512);
        // Checked straight after prepare, before another block could apply the program parameter
        // again.
        EXPECT_EQ (f.engine.getCurrentProgram(), 73);
        const auto out = render (f.engine, static_cast<int> (newRate), { on (0, 69, 100) });
        // The window grows with the rate to cover 0.6 s each time: 28800 samples at 48 kHz, 57600
        // at 96 kHz.
        const double hz = estimatePitch (out.getReadPointer (0) + 4000, static_cast<int> (newRate * 0.6), newRate, 60.0, 3000.0);
        EXPECT_NEAR (hz, 440.0, 440.0 * 0.02) << newRate;
        // The note has no note-off, so it is cut before the next rate is tried.
        f.engine.allNotesOff();
    }
}

TEST (SoundFontEngine, EventsPlayAtTheirPositionAndAnyChannel)
{
    SoundFontFixture a, b;
    const auto x = render (a.engine, 2048, { on (100, 60, 100, 1) }, 2048);
    // The program change comes at sample 50, ahead of the note, so it would alter the sound if the
    // engine obeyed it. The program is taken from the parameter instead.
    const auto y = render (b.engine, 2048, { on (100, 60, 100, 10), { 50, juce::MidiMessage::programChange (10, 40) } }, 2048);

    // Silent before the note; sounding within one 64-sample step after it.
    EXPECT_EQ (peak (x.getReadPointer (0), 100), 0.0f);
    const int onset = firstAudible (x.getReadPointer (0), 2048);
    EXPECT_GE (onset, 100);
    // Allows one 64-sample step plus 32 samples for the note to rise above the threshold, so the
    // onset must fall between 100 and 195.
    EXPECT_LT (onset, 100 + 64 + 32);

    // Channel 10 and a program change make no difference.
    for (int i = 0; i < 2048; ++i)
        ASSERT_EQ (x.getSample (0, i), y.getSample (0, i)) << i;
}

TEST (SoundFontEngine, LargeBlocksPlayLikeSmallOnes)
{
    SoundFontFixture small, large;
    // 32 calls of 256 samples here against a single call of 8192 below; the engine has to split
    // the large one itself without changing the sound.
    const auto a = render (small.engine, 8192, { on (0, 64) }, 256);
    const auto b = render (large.engine, 8192, { on (0, 64) }, 8192); // 16 times the prepared size
    for (int i = 0; i < 8192; ++i)
        ASSERT_NEAR (a.getSample (1, i), b.getSample (1, i), 1e-6f) << i;
    EXPECT_GT (peak (b.getReadPointer (1), 8192), 0.01f);
}

TEST (SoundFontEngine, VolumeScalesTheOutput)
{
    SoundFontFixture full, half, none;
    full.host.set ("sampler_volume", 1.0f);
    half.host.set ("sampler_volume", 0.5f);
    none.host.set ("sampler_volume", 0.0f);
    const auto a = render (full.engine, 8192, { on (0, 67) });
    const auto b = render (half.engine, 8192, { on (0, 67) });
    const auto c = render (none.engine, 8192, { on (0, 67) });
    // Volume is a linear gain: 0.5 halves the RMS, and 0 gives exact silence rather than a very
    // quiet signal.
    EXPECT_NEAR (rms (b.getReadPointer (0), 8192) / rms (a.getReadPointer (0), 8192), 0.5, 1e-3);
    EXPECT_EQ (peak (c.getReadPointer (0), 8192), 0.0f);
}

TEST (SoundFontEngine, MissingBankFallsBackToBankZeroOfTheProgram)
{
    SoundFontFixture plain, variation;
    plain.host.set ("sampler_program", 24);
    variation.host.set ("sampler_program", 24);
    variation.host.set ("sampler_bank", 11);
    const auto a = render (plain.engine, 8192, { on (0, 60) });
    const auto b = render (variation.engine, 8192, { on (0, 60) });
    // The engine still reports the bank that was asked for, although the samples prove that bank 0
    // is playing.
    EXPECT_EQ (variation.engine.getCurrentBank(), 11);
    EXPECT_GT (peak (b.getReadPointer (0), 8192), 0.01f);
    for (int i = 0; i < 8192; ++i)
        ASSERT_EQ (a.getSample (0, i), b.getSample (0, i)) << i;
}

TEST (SoundFontEngine, ReleaseSustainAndCuts)
{
    // Measures samples 40000 to 43999. The releases below come at 4096, so the notes have had
    // about 0.8 s to fade.
    auto tailEnergy = [] (const juce::AudioBuffer<float>& b) { return rms (b.getReadPointer (0) + 40000, 4000); };

    // Program 19 (an organ) holds while the key is down and stops soon after
    // release; a velocity-0 note-on is a release.
    SoundFontFixture held, released, zeroVelocity, pedal;
    for (auto* f : { &held, &released, &zeroVelocity, &pedal })
        f->host.set ("sampler_program", 19);
    const auto h = render (held.engine, 44100, { on (0, 60) });
    const auto r = render (released.engine, 44100, { on (0, 60), off (4096, 60) });
    const auto z = render (zeroVelocity.engine, 44100, { on (0, 60), { 4096, juce::MidiMessage::noteOn (1, 60, juce::uint8 (0)) } });
    // The pedal goes down before the note starts, so the note-off at 4096 finds it held.
    const auto p = render (pedal.engine, 44100, { { 0, juce::MidiMessage::controllerEvent (1, 64, 127) }, on (10, 60), off (4096, 60) });

    EXPECT_GT (tailEnergy (h), 1e-3);
    EXPECT_LT (tailEnergy (r), tailEnergy (h) * 0.01);
    EXPECT_LT (tailEnergy (z), tailEnergy (h) * 0.01);
    EXPECT_GT (tailEnergy (p), tailEnergy (h) * 0.3); // the pedal holds it

    // All-sound-off and allNotesOff cut at once; the preset stays.
    SoundFontFixture cut;
    cut.host.set ("sampler_program", 19);
    render (cut.engine, 4096, { on (0, 60), on (0, 64) });
    const auto afterMessage = render (cut.engine, 4096, { { 0, juce::MidiMessage::allSoundOff (3) } });
    // Only the second half is measured, which leaves 2048 samples, about 46 ms, for the cut to
    // finish.
    EXPECT_LT (rms (afterMessage.getReadPointer (0) + 2048, 2048), 1e-4);

    // Leaves a key and the pedal both held, so that allNotesOff has to clear the two of them.
    render (cut.engine, 4096, { { 0, juce::MidiMessage::controllerEvent (1, 64, 127) }, on (0, 60) });
    cut.engine.allNotesOff();
    const auto afterCall = render (cut.engine, 4096, {});
    EXPECT_LT (rms (afterCall.getReadPointer (0) + 2048, 2048), 1e-4);
    EXPECT_EQ (cut.engine.getCurrentProgram(), 19);

    // The same preset still plays and the pedal is up again.
    const auto again = render (cut.engine, 44100, { on (0, 60), off (4096, 60) });
    // If the pedal were still down, the note would ring on past its note-off, as in the pedal case
    // above, and exceed this limit.
    EXPECT_LT (tailEnergy (again), tailEnergy (h) * 0.01);
    EXPECT_GT (rms (again.getReadPointer (0), 4096), 1e-3);
}

TEST (SoundFontEngine, MonoBuffersAndTheReverb)
{
    SoundFontFixture stereo (0.0f), mono (0.0f), wet (1.0f);
    const auto s = render (stereo.engine, 4096, { on (0, 60) });
    // The last two arguments are the block size and a single output channel. With the reverb mix
    // at 0, mono must match the left channel of the stereo render.
    const auto m = render (mono.engine, 4096, { on (0, 60) }, 512, 1);
    for (int i = 0; i < 4096; ++i)
        ASSERT_NEAR (m.getSample (0, i), s.getSample (0, i), 1e-4f) << i;

    // Fully wet: the reverb keeps ringing after the note is cut.
    render (wet.engine, 8192, { on (0, 60) });
    // With the voices cut, what sounds in the next render comes from the reverb.
    wet.engine.allNotesOff();
    const auto tail = render (wet.engine, 4096, {});
    EXPECT_GT (rms (tail.getReadPointer (0), 4096), 1e-4);
}

// At a mix of 0 the engine gives what the reverb itself gives at a wet level
// of 0 (its dry gain only, sample for sample), turned back up the reverb rings
// again, and turned down to 0 its tail is gone once the gains have ramped.
TEST (SoundFontEngine, ReverbMixOfZeroIsTheDryPathExactly)
{
    constexpr int length = 8192;
    // The fixture leaves sampler_volume alone, so this has to equal the gain the engine applies by
    // default.
    constexpr float volume = 0.8f;
    SoundFontFixture f (0.0f);
    const auto out = render (f.engine, length, { on (0, 64), off (6000, 64) });

    juce::MemoryBlock bytes;
    ASSERT_TRUE (SF2Engine::findSoundFontFile().loadFileAsData (bytes));
    // Rebuilds the expected signal without the engine: the same bank, rate and preset on a bare
    // synth, then the volume, then a dry-only reverb.
    Sf2Synth alone;
    ASSERT_TRUE (alone.loadFromMemory (bytes.getData(), bytes.getSize(), static_cast<int> (rate)));
    alone.setBankPreset (0, 0);
    juce::AudioBuffer<float> expected (2, length);
    alone.noteOn (64, 1.0f);
    // The render is split at 6000 because the note-off must land on the same sample as in the
    // engine's run.
    alone.renderPlanar (expected.getWritePointer (0), expected.getWritePointer (1), 6000);
    alone.noteOff (64);
    alone.renderPlanar (expected.getWritePointer (0, 6000), expected.getWritePointer (1, 6000), length - 6000);
    expected.applyGain (volume);

    juce::Reverb reference;
    juce::Reverb::Parameters dryOnly;
    dryOnly.wetLevel = 0.0f;
    dryOnly.dryLevel = 1.0f;
    dryOnly.width = 1.0f;
    reference.setParameters (dryOnly);
    // Comes after setParameters because JUCE's setSampleRate jumps the smoothed gains to their
    // targets. In the other order they would ramp from the defaults and the samples would differ.
    reference.setSampleRate (rate); // gains at rest
    reference.processStereo (expected.getWritePointer (0), expected.getWritePointer (1), length);

    // The first block still ramps from the mix that prepare set.
    EXPECT_GT (peak (out.getReadPointer (0), length), 0.01f);
    for (int c = 0; c < 2; ++c)
        for (int i = 512; i < length; ++i)
            ASSERT_EQ (out.getSample (c, i), expected.getSample (c, i)) << c << " " << i;

    // Back up: the reverb rings on after the note is cut.
    f.host.set ("sampler_reverb", 0.5f);
    render (f.engine, length, { on (0, 60) });
    f.engine.allNotesOff();
    const auto ringing = render (f.engine, 4096, {});
    // Skips the first 2048 samples so that the cut note's own fade is not taken for reverb.
    EXPECT_GT (rms (ringing.getReadPointer (0) + 2048, 2048), 1e-4);

    // Down to 0 again: after the ramp, nothing of the tail is left.
    f.host.set ("sampler_reverb", 0.0f);
    const auto dry = render (f.engine, 4096, {});
    // The gains ramp down instead of jumping, so the start of this render still carries some of
    // the tail. From sample 1024 on, about 23 ms, it must be exactly zero.
    EXPECT_GT (peak (dry.getReadPointer (0), 256), 0.0f);
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (peak (dry.getReadPointer (c) + 1024, 4096 - 1024), 0.0f) << c;
}

TEST (SoundFontEngine, WithoutASoundFontItStaysSilentAndNamesPrograms)
{
    SoundFontFixture f;
    const char junk[] = "RIFF but not really a SoundFont at all";
    // The fixture already holds the bundled bank, so a failed load also drops what was there: no
    // presets, and -1 as the current program. The data opens with RIFF, so those four letters
    // alone must not be accepted.
    EXPECT_FALSE (f.engine.loadSF2FromMemory (junk, sizeof (junk)));
    EXPECT_FALSE (f.engine.hasSoundFont());
    EXPECT_EQ (f.engine.getPresetCount(), 0);
    EXPECT_EQ (f.engine.getPresetName (5, 0), "Program 5");
    EXPECT_EQ (f.engine.getCurrentProgram(), -1);

    juce::AudioBuffer<float> b (2, 256);
    b.clear();
    // A marker in the buffer: with no bank the engine must neither clear nor alter what the caller
    // passes in, even with a note-on waiting.
    b.setSample (0, 10, 0.5f);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, juce::uint8 (100)), 0);
    f.engine.renderNextBlock (b, midi, 0, 256);
    f.engine.allNotesOff();
    // Without a bank these calls have nothing to act on and must simply return.
    f.engine.setNumVoices (4);
    EXPECT_EQ (b.getSample (0, 10), 0.5f); // untouched, no reverb either
    EXPECT_EQ (peak (b.getReadPointer (1), 256), 0.0f);

    // Loading a real bank again brings the engine back.
    EXPECT_TRUE (f.engine.loadSF2FromFile (SF2Engine::findSoundFontFile()));
    // Loading selects program 0 again without another prepare.
    EXPECT_EQ (f.engine.getCurrentProgram(), 0);
}
