// Drum samples, kits, sample store and the drum engine, played from the
// samples the build generated and embedded.
#include "engine/DrumEngine.h"
#include "samples/DrumKitDefs.h"
#include "samples/DrumSynthesis.h"
#include "samples/SampleManager.h"

#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <set>

using namespace enginetest;

namespace
{
// Wires parameters, sample store and engine together for one test. The engine is built from the
// other two, so it must stay declared after them: members are constructed in declaration order and
// destroyed in reverse.
struct DrumFixture
{
    explicit DrumFixture (double rate = 44100.0, int kit = 0)
    {
        host.set ("drum_kit", static_cast<float> (kit));
        samples.prepare (rate);
        engine.prepare (rate, 512);
    }

    float param (const char* id) const { return host.apvts.getRawParameterValue (id)->load(); }
    // Follows the engine's current kit, so the same pad can name another sample after a kit
    // change. The pointer is dereferenced unchecked: call it after prepare and with pads 0 to 15,
    // since the store answers null otherwise.
    const juce::AudioBuffer<float>& sample (int pad) const { return *samples.getDrumSample (engine.getCurrentKit(), pad); }

    ParameterHost host;
    SampleManager samples;
    DrumEngine engine { host.apvts, samples };
};

// The velocity a voice receives for a MIDI velocity.
float vel (int midiVelocity) { return static_cast<float> (midiVelocity) * (1.0f / 127.0f); }

// Scans back from the end, so zero crossings inside the sound don't matter. Silence and n = 0 both
// give -1, which makes the result plus one the sounding length.
int lastNonZero (const float* x, int n)
{
    for (int i = n - 1; i >= 0; --i)
        if (x[i] != 0.0f)
            return i;
    return -1;
}
} // namespace

TEST (DrumSamples, KitTableKeepsItsRules)
{
    std::set<int> used;
    for (const auto& kit : DrumKitDefs::kits)
    {
        // A set drops duplicates, so a size of 16 proves that no sample sits on two pads of one
        // kit.
        std::set<int> inKit (kit.sampleIndices.begin(), kit.sampleIndices.end());
        EXPECT_EQ (inKit.size(), 16u) << kit.name;
        for (int s : kit.sampleIndices)
        {
            EXPECT_GE (s, 0) << kit.name;
            EXPECT_LT (s, 126) << kit.name;
            used.insert (s);
        }
    }
    // With each index already held to 0..125, 126 distinct values mean that no sample is left out
    // of the kits. The store test below relies on this to reach them all.
    EXPECT_EQ (used.size(), 126u);

    // Four kits are pinned pad by pad, since a reordered kit would still pass the set checks
    // above. A deliberate change to one of these kits has to be repeated here.
    const std::array<int, 16> dubstepA { 0, 24, 44, 45, 69, 67, 73, 75, 77, 78, 79, 80, 52, 53, 121, 123 };
    const std::array<int, 16> world { 90, 87, 46, 81, 94, 93, 74, 76, 82, 84, 83, 85, 95, 96, 91, 92 };
    const std::array<int, 16> starter { 4, 29, 48, 49, 69, 70, 73, 75, 7, 11, 17, 5, 79, 106, 102, 112 };
    const std::array<int, 16> allFx { 104, 121, 122, 110, 116, 120, 100, 105, 123, 124, 125, 101, 111, 114, 97, 98 };
    EXPECT_EQ (DrumKitDefs::kits[0].sampleIndices, dubstepA);
    EXPECT_EQ (DrumKitDefs::kits[17].sampleIndices, world);
    EXPECT_EQ (DrumKitDefs::kits[47].sampleIndices, starter);
    EXPECT_EQ (DrumKitDefs::kits[49].sampleIndices, allFx);
    EXPECT_STREQ (DrumKitDefs::kits[0].name, "Dubstep Riddim A");
    EXPECT_STREQ (DrumKitDefs::kits[28].name, "Glass & Impact");
    EXPECT_STREQ (DrumKitDefs::kits[49].name, "All FX");

    EXPECT_STREQ (DrumKitDefs::getResourceName (0), "dub_kick_03_fs_wav");
    EXPECT_STREQ (DrumKitDefs::getResourceName (125), "glitch_warped_12_wav");
    // Indices just past either end of the table answer null and size 0.
    EXPECT_EQ (DrumKitDefs::getSampleData (126), nullptr);
    EXPECT_EQ (DrumKitDefs::getSampleData (-1), nullptr);
    EXPECT_EQ (DrumKitDefs::getSampleSize (126), 0);
}

TEST (DrumSamples, GeneratedSamplesAreDeterministicAndDistinct)
{
    std::set<std::vector<float>> seen;
    for (int i = 0; i < DrumSynthesis::numSamples; ++i)
    {
        const auto a = DrumSynthesis::synthesize (DrumSynthesis::sampleName (i));
        // The second call adds the file extension, so one comparison covers both repeatability and
        // names given with or without it.
        const auto b = DrumSynthesis::synthesize (std::string (DrumSynthesis::sampleName (i)) + ".wav");
        ASSERT_FALSE (a.left.empty()) << i;
        EXPECT_EQ (a.left, b.left) << i;
        EXPECT_EQ (a.left.size(), a.right.size());
        EXPECT_LE (peak (a.left.data(), static_cast<int> (a.left.size())), 0.9f);
        // The lower bound catches samples that come out silent or far too quiet; the upper one
        // leaves headroom below full scale.
        EXPECT_GT (peak (a.left.data(), static_cast<int> (a.left.size())), 0.5f) << DrumSynthesis::sampleName (i);
        seen.insert (a.left);
    }
    // Two samples with the same left channel would collapse into one entry and lower the count.
    EXPECT_EQ (seen.size(), 126u);
    EXPECT_TRUE (DrumSynthesis::synthesize ("no_such_sample").left.empty());
}

TEST (DrumSamples, StoreDecodesTheEmbeddedSamples)
{
    SampleManager store;
    // Before prepare the store has no buffers, yet still reports 44100 as the rate, so a caller
    // always gets a usable number.
    EXPECT_EQ (store.getDrumSample (0, 0), nullptr);
    EXPECT_EQ (store.getDrumSampleRate (0, 0), 44100.0);

    store.prepare (48000.0);
    for (int i = 0; i < DrumKitDefs::numSamples; ++i)
        ASSERT_NE (DrumKitDefs::getSampleData (i), nullptr) << DrumKitDefs::getResourceName (i);

    // Every sample, found through a kit that uses it, is exactly what the
    // generator wrote: its synthesis at 24-bit resolution.
    std::array<bool, DrumKitDefs::numSamples> checked {};
    // The store is addressed by kit and pad, not by sample index, so the walk goes through all
    // kits and skips samples it has already compared. Synthesising each one once keeps the test
    // affordable.
    for (int kit = 0; kit < DrumKitDefs::numKits; ++kit)
        for (int pad = 0; pad < DrumKitDefs::numPads; ++pad)
        {
            const int index = DrumKitDefs::kits[static_cast<size_t> (kit)].sampleIndices[static_cast<size_t> (pad)];
            if (checked[static_cast<size_t> (index)])
                continue;
            checked[static_cast<size_t> (index)] = true;

            const auto* buffer = store.getDrumSample (kit, pad);
            const auto* name = DrumSynthesis::sampleName (index);
            // ASSERT rather than EXPECT, because the lines below dereference the buffer and a null
            // must end the test here.
            ASSERT_NE (buffer, nullptr) << name;
            EXPECT_EQ (store.getDrumSampleRate (kit, pad), 44100.0);
            const auto expected = DrumSynthesis::synthesize (name);
            ASSERT_EQ (buffer->getNumChannels(), 2);
            ASSERT_EQ (buffer->getNumSamples(), static_cast<int> (expected.left.size())) << name;
            for (int i = 0; i < buffer->getNumSamples(); ++i)
            {
                ASSERT_EQ (buffer->getSample (0, i), DrumSynthesis::quantise24 (expected.left[static_cast<size_t> (i)])) << name << " " << i;
                ASSERT_EQ (buffer->getSample (1, i), DrumSynthesis::quantise24 (expected.right[static_cast<size_t> (i)])) << name << " " << i;
            }
        }

    // Kits share the decoded samples: pad 15 of "All FX" is sample 98, the
    // same buffer wherever another kit uses it.
    EXPECT_EQ (store.getDrumSample (49, 15)->getNumSamples(),
               static_cast<int> (DrumSynthesis::synthesize ("foley_crunch_10").left.size()));
    // Stops before kit 49, the reference itself. The comparison is between pointers, so an equal
    // copy of the data would fail.
    for (int kit = 0; kit < 49; ++kit)
        for (int pad = 0; pad < 16; ++pad)
        {
            if (DrumKitDefs::kits[static_cast<size_t> (kit)].sampleIndices[static_cast<size_t> (pad)] == 98)
            {
                EXPECT_EQ (store.getDrumSample (kit, pad), store.getDrumSample (49, 15));
            }
        }

    // Each pair is one step outside the range of the kit or the pad: null buffer, default rate.
    for (auto [kit, pad] : { std::pair { 50, 0 }, { -1, 0 }, { 0, 16 }, { 0, -1 } })
    {
        EXPECT_EQ (store.getDrumSample (kit, pad), nullptr);
        EXPECT_EQ (store.getDrumSampleRate (kit, pad), 44100.0);
    }

    // The samples never change, so a second prepare keeps the same buffers:
    // pointers held by voices and the editor stay valid.
    const auto* before = store.getDrumSample (3, 7);
    store.prepare (96000.0);
    EXPECT_EQ (store.getDrumSample (3, 7), before);

    double rate = 12345.0;
    const char junk[] = "definitely not a sound file, only some text to decode";
    // A failed decode returns null and must leave the caller's rate alone; the odd starting value
    // of 12345 would reveal a write.
    EXPECT_EQ (store.loadFromBinaryData (junk, sizeof (junk), rate), nullptr);
    EXPECT_EQ (rate, 12345.0);
}

// Compares output with the stored sample by exact equality. Pitch and pan aren't set, so the test
// also depends on their defaults leaving the sample unresampled and centred.
TEST (DrumEngine, PlaysThePadSampleExactlyScaledByVolumeAndVelocity)
{
    for (juce::uint8 velocity : { juce::uint8 (127), juce::uint8 (64), juce::uint8 (1) })
    {
        DrumFixture f;
        const auto& s = f.sample (0);
        const int len = s.getNumSamples();
        // The extra 1000 samples run past the end of the sound, to show that it stops and the pad
        // reports itself idle.
        const auto out = render (f.engine, len + 1000, { on (0, 36, velocity) });

        // Multiplies by 1/127 instead of dividing by 127: the two can round differently, and the
        // checks below allow no tolerance. Velocity 64 gives about 0.504 of the pad volume.
        const float gain = f.param ("drum_vol_0") * (static_cast<float> (velocity) * (1.0f / 127.0f));
        for (int i = 0; i < len; ++i)
        {
            ASSERT_EQ (out.getSample (0, i), s.getSample (0, i) * gain) << "velocity " << int (velocity) << " at " << i;
            ASSERT_EQ (out.getSample (1, i), s.getSample (1, i) * gain) << "velocity " << int (velocity) << " at " << i;
        }
        EXPECT_EQ (peak (out.getReadPointer (0) + len, 1000), 0.0f);
        EXPECT_EQ (f.engine.getPadPlaybackProgress (0), -1.0f); // ended and freed
    }
}

TEST (DrumEngine, NoteStartsAtItsSamplePositionOnAnyChannel)
{
    DrumFixture f;
    // Note 36 is pad 0. The hit at 100 must leave samples 0 to 99 silent, and output sample 100
    // must be frame 0, so the engine can't round the start to the block.
    const auto out = render (f.engine, 2048, { on (100, 36, 127, 10) });
    EXPECT_EQ (peak (out.getReadPointer (0), 100), 0.0f);
    const float gain = f.param ("drum_vol_0") * vel (127);
    for (int i = 100; i < 2048; ++i)
        ASSERT_EQ (out.getSample (0, i), f.sample (0).getSample (0, i - 100) * gain) << i;
}

// The expected length factor is host rate / 44100 times 2^(-semitones / 12). An octave up halves
// the length, an octave down doubles it, and seven semitones up leave about 0.667 of it.
TEST (DrumEngine, PitchAndHostRateChangeTheLength)
{
    struct Case
    {
        double hostRate;
        float semitones;
        double lengthFactor;
    };
    const Case cases[] = { { 44100.0, 12.0f, 0.5 }, { 44100.0, -12.0f, 2.0 }, { 48000.0, 0.0f, 48000.0 / 44100.0 }, { 44100.0, 7.0f, std::pow (2.0, -7.0 / 12.0) } };
    for (const auto& c : cases)
    {
        DrumFixture f (c.hostRate);
        f.host.set ("drum_pitch_3", c.semitones);
        const int len = f.sample (3).getNumSamples();
        // The margin of 2000 leaves room for a sound that runs too long to show up instead of
        // being cut off by the render.
        const int total = static_cast<int> (len * c.lengthFactor) + 2000;
        const auto out = render (f.engine, total, { on (0, 39) });
        // Takes the later end of the two channels, since one of them may reach zero earlier than
        // the other.
        const int last = std::max (lastNonZero (out.getReadPointer (0), total), lastNonZero (out.getReadPointer (1), total));
        // The scaled length is seldom a whole number, so the end may be off by a frame or two.
        EXPECT_NEAR (last + 1, len * c.lengthFactor, 2.5) << c.hostRate << " Hz, " << c.semitones << " st";
    }
}

// A balance turns down the far side and leaves the near side at full level: pan -0.5 gives left 1
// and right 0.5, and the centre keeps both at 1 with no dip.
TEST (DrumEngine, PanIsABalanceAndMonoIgnoresIt)
{
    struct Case
    {
        float pan;
        float left;
        float right;
    };
    for (const auto& c : { Case { 1.0f, 0.0f, 1.0f }, Case { -1.0f, 1.0f, 0.0f }, Case { -0.5f, 1.0f, 0.5f }, Case { 0.0f, 1.0f, 1.0f } })
    {
        DrumFixture f;
        f.host.set ("drum_pan_2", c.pan);
        f.host.set ("drum_vol_2", 1.0f);
        const auto& s = f.sample (2);
        const auto out = render (f.engine, 4096, { on (0, 38) });
        // Checks every seventh frame. The sample is read at the output's own index, so pad 2 of
        // this kit needs at least 4096 frames.
        for (int i = 0; i < 4096; i += 7)
        {
            ASSERT_FLOAT_EQ (out.getSample (0, i), s.getSample (0, i) * c.left) << c.pan;
            ASSERT_FLOAT_EQ (out.getSample (1, i), s.getSample (1, i) * c.right) << c.pan;
        }
    }

    DrumFixture mono;
    mono.host.set ("drum_pan_0", 1.0f);
    // Renders one channel with pan hard right. As the left side of a stereo balance this would be
    // silent, so full gain here proves that pan is skipped.
    const auto out = render (mono.engine, 2048, { on (0, 36) }, 512, 1);
    const float gain = mono.param ("drum_vol_0") * vel (127);
    for (int i = 0; i < 2048; ++i)
        ASSERT_EQ (out.getSample (0, i), mono.sample (0).getSample (0, i) * gain) << i;
}

// Notes 40 and 41 are pads 4 and 5, and the choke is tried in both directions.
TEST (DrumEngine, HiHatsChokeEachOtherFromTheBlockStart)
{
    for (auto [first, second] : { std::pair { 40, 41 }, std::pair { 41, 40 } })
    {
        DrumFixture f;
        // Output is dropped; this block is here to have the first hat sounding when the next one
        // begins.
        render (f.engine, 512, { on (0, first) });
        // The choking hit lies at sample 300 of the next block; the choked pad
        // is silent from that block's first sample.
        const auto out = render (f.engine, 512, { on (300, second) });
        EXPECT_EQ (peak (out.getReadPointer (0), 300), 0.0f) << first;
        EXPECT_GT (peak (out.getReadPointer (0) + 300, 212), 0.0f) << first;
        // Turns the note back into its pad, 40 into 4; -1 means that the pad no longer sounds.
        EXPECT_EQ (f.engine.getPadPlaybackProgress (first - 36), -1.0f);
    }

    // Both struck in one block while neither sounds: both play.
    DrumFixture both, only4, only5;
    // Both hits have to fall in the same block. In a later block the second would choke the first,
    // as above. The sum of two separate engines shows what the pair sounds like with no choke.
    const auto b = render (both.engine, 1024, { on (0, 40), on (200, 41) });
    const auto a4 = render (only4.engine, 1024, { on (0, 40) });
    const auto a5 = render (only5.engine, 1024, { on (200, 41) });
    for (int i = 0; i < 1024; ++i)
        ASSERT_FLOAT_EQ (b.getSample (0, i), a4.getSample (0, i) + a5.getSample (0, i)) << i;

    // A pad outside the group cuts nothing.
    DrumFixture kick;
    render (kick.engine, 512, { on (0, 40) });
    render (kick.engine, 512, { on (0, 36) });
    // Progress of 0 or more means the hat on pad 4 still sounds after the kick.
    EXPECT_GE (kick.engine.getPadPlaybackProgress (4), 0.0f);
}

// Exact equality on both sides of sample 1500 rules out any overlap or fade between the old hit
// and the new one.
TEST (DrumEngine, RetriggerRestartsAndNoteOffsAreIgnored)
{
    DrumFixture f;
    const float gain = f.param ("drum_vol_1") * vel (127);
    const auto out = render (f.engine, 4096, { on (0, 37), off (300, 37), on (1500, 37, 64) });

    // Played on through the note-off, restarted from frame 0 at the new velocity.
    for (int i = 0; i < 1500; ++i)
        ASSERT_EQ (out.getSample (0, i), f.sample (1).getSample (0, i) * gain) << i;
    const float gain64 = f.param ("drum_vol_1") * vel (64);
    for (int i = 1500; i < 4096; ++i)
        ASSERT_EQ (out.getSample (0, i), f.sample (1).getSample (0, i - 1500) * gain64) << i;
}

// Notes 36 to 51 map to bits 0 to 15, so 35 and 52 lie just outside and set nothing. The mask
// follows held keys, while playback progress follows the sound.
TEST (DrumEngine, HeldMaskFollowsNotesInRange)
{
    DrumFixture f;
    render (f.engine, 512, { on (0, 36), on (10, 51), on (20, 35), on (30, 52) });
    EXPECT_EQ (f.engine.getActivePadMask(), (1 << 0) | (1 << 15));
    // MIDI treats a note-on with velocity 0 as a note-off, so it must clear bit 15 just as the
    // plain note-off clears bit 0.
    render (f.engine, 512, { off (0, 36), { 5, juce::MidiMessage::noteOn (1, 51, juce::uint8 (0)) } });
    EXPECT_EQ (f.engine.getActivePadMask(), 0);

    render (f.engine, 512, { on (0, 38), on (0, 40) });
    EXPECT_EQ (f.engine.getActivePadMask(), (1 << 2) | (1 << 4));
    EXPECT_GT (f.engine.getPadPlaybackProgress (2), 0.0f);
    EXPECT_LT (f.engine.getPadPlaybackProgress (2), 1.0f);
    // Pad 3 was never struck and pad 16 doesn't exist; both answer -1, so callers can't tell the
    // two apart.
    EXPECT_EQ (f.engine.getPadPlaybackProgress (3), -1.0f);
    EXPECT_EQ (f.engine.getPadPlaybackProgress (16), -1.0f);

    // Unlike a note-off, this silences the voices at once as well as clearing the mask, and the
    // next block must hold no tail.
    f.engine.allNotesOff();
    EXPECT_EQ (f.engine.getActivePadMask(), 0);
    EXPECT_EQ (f.engine.getPadPlaybackProgress (2), -1.0f);
    const auto after = render (f.engine, 512, {});
    EXPECT_EQ (peak (after.getReadPointer (0), 512), 0.0f);
}

TEST (DrumEngine, KitChangeContinuesTheSoundingPadInTheNewSample)
{
    DrumFixture f;
    render (f.engine, 512, { on (0, 36) });
    // Pad 0 is sample 0 in kit 0 and sample 4 in kit 47, so the switch is audible. No new hit
    // follows: the voice that is already playing has to change samples.
    f.host.set ("drum_kit", 47.0f);
    const auto out = render (f.engine, 512, {});
    EXPECT_EQ (f.engine.getCurrentKit(), 47);
    const auto& kick = *f.samples.getDrumSample (47, 0);
    const float gain = f.param ("drum_vol_0") * vel (127);
    // The voice keeps its position across the switch. It had played 512 frames of the old sample,
    // so the first output here is frame 512 of the new one.
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (out.getSample (0, i), kick.getSample (0, 512 + i) * gain) << i;
}

TEST (DrumEngine, AlwaysSixteenVoices)
{
    DrumFixture f;
    // The request for three voices must have no effect, or some of the sixteen hits below would go
    // missing.
    f.engine.setNumVoices (3);
    std::vector<Event> all;
    for (int p = 0; p < 16; ++p)
        all.push_back (on (0, 36 + p));
    // All hits share one block, so the two hats among them don't choke each other. The render is
    // kept short so that no pad has played out before the check.
    render (f.engine, 256, all);
    for (int p = 0; p < 16; ++p)
        EXPECT_GE (f.engine.getPadPlaybackProgress (p), 0.0f) << p;
    EXPECT_EQ (f.engine.getType(), EngineType::Drums);
}
