// The engine's own effect processors, measured on known input: the
// waveshapers' curves, the stutter's slices and steps, the ring modulator's
// carriers, the three-band compressor's bands and gains; and the wrapper that
// puts them on a track: its parameters reach the sound, are kept in the
// plug-in's element through a saved session, and any channel count, block
// length and sample rate is processed without allocating.
#include "EngineTestSupport.h"
#include "core/BuiltInProcessors.h"
#include "core/ProcessorWrapper.h"
#include "core/SpectrumProbe.h"

#include "daw/plugins/PluginCache.h"
#include "daw/plugins/PluginList.h"
#include "daw/rt/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace zorvi;
using namespace zorvi::test;

namespace
{
// Feeds known signals to the effect processors and compares the resulting samples or levels with
// values worked out by hand. The first part drives the processors directly: parameters are set by
// id in their own units, the processor is prepared, and a buffer is processed in place. The second
// part inserts the same processors as plug-ins on the master list of a null engine, where the
// wrapper mirrors their parameters, stores them and passes blocks on. The last test measures a
// probe that reports a spectrum and must leave the audio as it was.
constexpr double pi = juce::MathConstants<double>::pi;

/** Level of a channel in dB (silence is -100). */
float rmsDb (const juce::AudioBuffer<float>& b, int channel, int start = 0, int count = -1)
{
    // A negative count means the rest of the channel from start on.
    if (count < 0)
        count = b.getNumSamples() - start;
    return juce::Decibels::gainToDecibels (b.getRMSLevel (channel, start, count), -100.0f);
}

// The channels are identical and start at phase zero. The phase comes from the sample index, so no
// rounding error builds up over a long buffer.
juce::AudioBuffer<float> sine (int channels, int samples, double hz, double rate, float amplitude = 0.5f)
{
    juce::AudioBuffer<float> b (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            b.setSample (c, i, amplitude * (float) std::sin (2.0 * pi * hz * i / rate));
    return b;
}

juce::AudioBuffer<float> constant (int channels, int samples, float v)
{
    juce::AudioBuffer<float> b (channels, samples);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (b.getWritePointer (c), v, samples);
    return b;
}

// Converts to the 0 to 1 range that setValueNotifyingHost() expects, so callers can write 1000 for
// a frequency or 7 for a choice. An unknown id fails the test but doesn't stop it.
void setNative (juce::AudioProcessor& p, const juce::String& id, float v)
{
    for (auto* param : p.getParameters())
        if (auto* r = dynamic_cast<juce::RangedAudioParameter*> (param); r != nullptr && r->getParameterID() == id)
        {
            r->setValueNotifyingHost (r->convertTo0to1 (v));
            return;
        }
    ADD_FAILURE() << "no parameter " << id;
}

// The inverse of setNative(). An unknown id also returns 0, so a test that expects 0 depends on
// the recorded failure to tell the two apart.
float getNative (juce::AudioProcessor& p, const juce::String& id)
{
    for (auto* param : p.getParameters())
        if (auto* r = dynamic_cast<juce::RangedAudioParameter*> (param); r != nullptr && r->getParameterID() == id)
            return r->convertFrom0to1 (r->getValue());
    ADD_FAILURE() << "no parameter " << id;
    return 0.0f;
}

void run (juce::AudioProcessor& p, juce::AudioBuffer<float>& b)
{
    juce::MidiBuffer midi;
    p.processBlock (b, midi);
}

/** Runs the processor over the buffer in blocks of `block` samples. */
void runInBlocks (juce::AudioProcessor& p, juce::AudioBuffer<float>& b, int block)
{
    for (int start = 0; start < b.getNumSamples(); start += block)
    {
        // The last block may be shorter: 48000 samples in blocks of 512 make 93 full blocks and
        // one of 384.
        const int n = juce::jmin (block, b.getNumSamples() - start);
        // The view refers to b's own samples, so the processor writes its result straight into the
        // caller's buffer.
        juce::AudioBuffer<float> view (b.getArrayOfWritePointers(), b.getNumChannels(), start, n);
        run (p, view);
    }
}
} // namespace

//==============================================================================
TEST (DistortionCurve, DriveThenSoftOrHardShape)
{
    // Type 0 expects tanh (drive * in); type 1 expects drive * in held between -0.75 and 0.75. A
    // drive of 0 gives silence with either type.
    struct Row
    {
        float drive;
        int type;
        float in, out;
    } rows[] = {
        { 5.0f, 0, 0.1f, std::tanh (0.5f) }, // the defaults: about 0.4621
        { 1.0f, 1, 0.5f, 0.5f },             // within the clamp: unchanged
        { 1.0f, 1, 0.9f, 0.75f },
        { 1.0f, 1, -1.2f, -0.75f },
        { 5.0f, 1, 0.2f, 0.75f }, // 1.0 clipped at 0.75
        { 0.0f, 0, 0.7f, 0.0f },
        { 0.0f, 1, -0.7f, 0.0f },
        { 10.0f, 0, 1.0f, 1.0f }, // saturates at exactly 1 in single precision
        { 10.0f, 0, -1.0f, -1.0f },
    };
    for (const auto& r : rows)
    {
        // A new processor for each row, so no setting or state carries over from the row before.
        Zorvi_DistortionAudioProcessor p;
        p.prepareToPlay (48000.0, 64);
        setNative (p, "drive", r.drive);
        setNative (p, "type", (float) r.type);
        auto b = constant (2, 64, r.in);
        run (p, b);
        // The last sample of the block is read, which shows that processing reaches the end on
        // both channels.
        for (int c = 0; c < 2; ++c)
            EXPECT_NEAR (b.getSample (c, 63), r.out, 1e-5f) << "drive " << r.drive << " type " << r.type << " in " << r.in;
    }
}

TEST (DistortionCurve, LayoutsAndState)
{
    Zorvi_DistortionAudioProcessor p;
    EXPECT_EQ (p.getName(), "Zorvi_Distortion");
    juce::AudioProcessor::BusesLayout mono, stereoToMono, surround;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    stereoToMono.inputBuses.add (juce::AudioChannelSet::stereo());
    stereoToMono.outputBuses.add (juce::AudioChannelSet::mono());
    surround.inputBuses.add (juce::AudioChannelSet::create5point1());
    surround.outputBuses.add (juce::AudioChannelSet::create5point1());
    EXPECT_TRUE (p.isBusesLayoutSupported (mono));
    // Input and output must match, so stereo to mono is refused; 5.1 is refused although its two
    // sides match.
    EXPECT_FALSE (p.isBusesLayoutSupported (stereoToMono));
    EXPECT_FALSE (p.isBusesLayoutSupported (surround));
    juce::MemoryBlock block;
    p.getStateInformation (block);
    EXPECT_EQ (block.getSize(), 0u) << "the settings live in the plug-in's element, not in the processor";
}

//==============================================================================
TEST (ChowDistortion, ProgramsShapeOnePolarity)
{
    // The threshold of -27 dB as a linear gain, about 0.0447. Program 0 divides what lies above it
    // by 10: 0.0447 + (0.5 - 0.0447) / 10 = 0.0902.
    const float t = std::pow (10.0f, -27.0f / 20.0f);
    struct Row
    {
        int program;
        float in, out;
    } rows[] = {
        { 0, 0.5f, t + (0.5f - t) / 10.0f }, // about 0.09020
        { 0, -0.5f, -0.5f },                 // the other half passes
        { 1, 0.9f, 0.9f },                   // clean
        { 1, -0.9f, -0.9f },
        { 2, 0.5f, 0.01f }, // smash: divided by 50
        { 2, -0.5f, -0.5f },
        { 3, 0.5f, 0.0f }, // half-wave rectifier
        { 3, -0.5f, -0.5f },
        { 4, -0.5f, 0.0f },
        { 4, 0.5f, 0.5f },
    };
    for (const auto& r : rows)
    {
        ChowAudioProcessor p;
        p.prepareToPlay (48000.0, 16);
        p.setCurrentProgram (r.program);
        auto b = constant (2, 16, r.in);
        run (p, b);
        EXPECT_NEAR (b.getSample (0, 0), r.out, 1e-5f) << p.getProgramName (r.program) << " in " << r.in;
        // Comparing the right channel's last sample with the left's first also shows that a
        // constant input gives a constant output.
        EXPECT_EQ (b.getSample (1, 15), b.getSample (0, 15));
    }
}

TEST (ChowDistortion, FlipGainsAndProgramEdges)
{
    ChowAudioProcessor p;
    p.prepareToPlay (48000.0, 8);
    // With flip on, the negative half is shaped instead: -0.5 comes out at about -0.0902, the
    // mirror image of what program 0 makes of +0.5.
    setNative (p, "flip", 1.0f);
    auto b = constant (1, 8, -0.5f);
    run (p, b);
    const float t = std::pow (10.0f, -27.0f / 20.0f);
    EXPECT_NEAR (b.getSample (0, 0), (-0.5f + t) / 10.0f - t, 1e-5f);

    p.setCurrentProgram (1); // clean, so only the gains act
    setNative (p, "inGaindB", -30.0f);
    auto g = constant (1, 8, 0.5f);
    run (p, g);
    // -30 dB is a factor of 10^-1.5, about 0.0316, so 0.5 becomes about 0.0158.
    EXPECT_NEAR (g.getSample (0, 0), 0.5f * std::pow (10.0f, -1.5f), 1e-5f);

    // Selecting program 7 reports program 0 as current, yet the threshold must keep the value it
    // had.
    const float before = getNative (p, "thresh");
    p.setCurrentProgram (7);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (getNative (p, "thresh"), before);
    EXPECT_EQ (p.getProgramName (7), "Nien");
    // The bottom of the scale is exactly zero, not the 0.00001 that the formula would give.
    EXPECT_EQ (ChowAudioProcessor::dbToGain (-100.0f), 0.0f);

    // Silence has to stay exactly zero, so neither the gains nor the shaping may add an offset.
    juce::AudioBuffer<float> silent (2, 32);
    silent.clear();
    run (p, silent);
    EXPECT_EQ (silent.getMagnitude (0, 32), 0.0f);
}

//==============================================================================
TEST (StutterSlices, WholeNoteOverNoteValue)
{
    // A whole note is four beats, or rate * 240 / bpm samples, and the note value divides it:
    // 48000 * 240 / 120 = 96000, and a note of 4 gives 24000.
    struct Row
    {
        double rate;
        int bpm;
        float note;
        int slice;
    } rows[] = { { 48000.0, 120, 1.0f, 96000 }, { 48000.0, 120, 2.0f, 48000 }, { 48000.0, 120, 4.0f, 24000 }, { 44100.0, 120, 4.0f, 22050 }, { 48000.0, 60, 1.0f, 192000 },
                 // a tempo of 0 would divide by zero; it counts as 1 bpm
                 { 48000.0, 0, 1.0f, 11520000 } };
    for (const auto& r : rows)
        EXPECT_EQ (StutterProcessor::sliceLengthFor (r.rate, r.bpm, r.note), r.slice)
            << r.rate << " Hz " << r.bpm << " bpm note " << r.note;
}

TEST (StutterGate, DefaultPatternAndReverseAt120Bpm)
{
    for (bool reverse : { false, true })
    {
        Zorvi_StutterAudioProcessor p;
        setNative (p, "REVERSEONOFF", reverse ? 1.0f : 0.0f);
        p.prepareToPlay (48000.0, 512);
        // The defaults are 120 bpm and a note value of 2, so the slice is 96000 / 2.
        EXPECT_EQ (p.getGate().getSliceLength(), 48000);
        auto b = constant (2, 48000, 0.5f);
        // The step changes at sample 24000, which is no multiple of 512, so the gate has to switch
        // in the middle of a block.
        runInBlocks (p, b, 512);
        // Pattern 1 at a slice of 48000: steps of 24000, the second closed.
        const float open = reverse ? 0.0f : 0.5f, closed = reverse ? 0.5f : 0.0f;
        for (int i : { 10, 1000, 23999 })
            EXPECT_NEAR (b.getSample (0, i), open, 1e-6f) << "sample " << i << " reverse " << reverse;
        for (int i : { 24010, 30000, 47999 })
            EXPECT_NEAR (b.getSample (0, i), closed, 1e-6f) << "sample " << i << " reverse " << reverse;
        // The smoother halves the distance each sample at harshness 0.5.
        EXPECT_NEAR (b.getSample (0, 24000), reverse ? 0.25f : 0.25f, 1e-6f);
        for (int i = 0; i < 48000; i += 97)
            EXPECT_EQ (b.getSample (0, i), b.getSample (1, i)) << "both channels, one gain";
    }
}

TEST (StutterGate, TwelveStepPatternAndStates)
{
    Zorvi_StutterAudioProcessor p;
    // Pattern 7 has 12 steps, and the default slice of 48000 samples gives each of them 4000.
    setNative (p, "PATTERN", 7.0f);
    p.prepareToPlay (48000.0, 480);
    auto b = constant (1, 48000, 1.0f);
    runInBlocks (p, b, 480);
    // Steps of 4000: 2, 4 and 6 (counting from 1) are closed.
    for (int step = 0; step < 12; ++step)
    {
        // Each step is read at its middle, for example sample 6000 for step index 1, away from the
        // smoothed edges.
        const bool closed = step == 1 || step == 3 || step == 5;
        EXPECT_NEAR (b.getSample (0, step * 4000 + 2000), closed ? 0.0f : 1.0f, 1e-6f) << "step " << step + 1;
    }

    // "PATTERN" 0 keeps what was selected; 8 or below 0 select pattern 1.
    StutterPattern pattern;
    pattern.setPatternType (3);
    pattern.setPatternType (0);
    EXPECT_EQ (pattern.getLength(), 6);
    for (int t : { 8, -1 })
    {
        pattern.setPatternType (t);
        EXPECT_EQ (pattern.getLength(), 2);
        // A marked step is a closed one. Indices start at 0, so index 1 is the second step, the
        // one that was silent in the default pattern above.
        EXPECT_TRUE (pattern.isMarked (1));
        EXPECT_FALSE (pattern.isMarked (0));
    }

    // The stored form: "true" exactly switches on, anything else off.
    juce::XmlElement xml ("customState");
    auto* on = xml.createNewChildElement ("PARAM");
    on->setAttribute ("name", "STUTTERONOFF");
    // The capital T is deliberate input: it doesn't match "true". The gate is on by default, so
    // reading 0 below shows that the stored value was applied.
    on->setAttribute ("value", "True");
    auto* nv = xml.createNewChildElement ("PARAM");
    nv->setAttribute ("name", "NOTEVAL");
    nv->setAttribute ("value", "4");
    juce::MemoryBlock data;
    juce::AudioProcessor::copyXmlToBinary (xml, data);
    Zorvi_StutterAudioProcessor restored;
    restored.setStateInformation (data.getData(), (int) data.getSize());
    EXPECT_EQ (getNative (restored, "STUTTERONOFF"), 0.0f);
    EXPECT_EQ (getNative (restored, "NOTEVAL"), 4.0f);

    // Off: the audio passes exactly.
    restored.prepareToPlay (44100.0, 64);
    auto s = sine (2, 64, 440.0, 44100.0);
    // A copy with its own samples is needed because run() overwrites s.
    const auto copy = s;
    run (restored, s);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ (s.getSample (1, i), copy.getSample (1, i));
}

TEST (StutterGate, TempoIsWholeAndWaitsForThePrepare)
{
    Zorvi_StutterAudioProcessor p;
    p.prepareToPlay (48000.0, 64);
    p.setTempo (119.9);
    // The fraction is cut off, not rounded; rounding would give 120.
    EXPECT_EQ (p.getTempo(), 119);
    EXPECT_EQ (p.getGate().getSliceLength(), 48000) << "the slice follows the tempo at the next prepare";
    // At 119 bpm and a note value of 2 the slice grows from 48000 to about 48403 samples.
    p.prepareToPlay (48000.0, 64);
    EXPECT_EQ (p.getGate().getSliceLength(), StutterProcessor::sliceLengthFor (48000.0, 119, 2.0f));

    // A slice shorter than the pattern has steps of one sample, not zero.
    p.setTempo (0.0);
    setNative (p, "PATTERN", 7.0f);
    p.prepareToPlay (1.0, 64);
    auto b = constant (2, 64, 1.0f);
    run (p, b);
    for (int i = 0; i < 64; ++i)
        EXPECT_TRUE (std::isfinite (b.getSample (0, i)));
}

//==============================================================================
TEST (RingModulator, CarrierShapes)
{
    using R = RingModulationAudioProcessor;
    // Carriers lie between 0 and 1, not -1 and 1: the sine is 0.5 at phase 0, 1 at a quarter and 0
    // at three quarters. The square is 0 in the first half of the period and 1 in the second.
    // Waveform 9 is no known shape and gives 0.
    struct Row
    {
        int w;
        float phase, c;
    } rows[] = { { R::sine, 0.25f, 1.0f }, { R::sine, 0.75f, 0.0f }, { R::triangle, 0.0f, 0.5f }, { R::triangle, 0.25f, 1.0f }, { R::triangle, 0.75f, 0.0f }, { R::sawtoothRising, 0.25f, 0.75f }, { R::sawtoothRising, 0.75f, 0.25f }, { R::sawtoothFalling, 0.25f, 0.25f }, { R::square, 0.25f, 0.0f }, { R::square, 0.75f, 1.0f }, { R::squareSloped, 0.2f, 1.0f }, { R::squareSloped, 0.5f, 0.0f }, { R::squareSloped, 0.49f, 0.5f }, { R::squareSloped, 0.99f, 0.5f }, { 9, 0.3f, 0.0f } };
    for (const auto& r : rows)
        EXPECT_NEAR (R::carrier (r.w, r.phase), r.c, 1e-4f) << "waveform " << r.w << " phase " << r.phase;
}

TEST (RingModulator, DepthBlendsAndPhaseRunsOn)
{
    RingModulationAudioProcessor dry;
    setNative (dry, "depth", 0.0f);
    dry.prepareToPlay (48000.0, 256);
    auto s = sine (2, 256, 300.0, 48000.0);
    const auto copy = s;
    run (dry, s);
    // At depth 0 the match must be exact, so the dry path may not pass through arithmetic that
    // rounds.
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ (s.getSample (0, i), copy.getSample (0, i));

    // Depth 1 with the square: the sign is turned for the first half of each period.
    RingModulationAudioProcessor p;
    setNative (p, "depth", 1.0f);
    setNative (p, "carrierwaveform", 4.0f);
    setNative (p, "carrierfrequency", 1000.0f);
    p.prepareToPlay (48000.0, 100);
    auto b = constant (2, 96, 0.5f);
    // 96 samples in blocks of 7 leave a last block of 5, and the phase has to carry over from
    // block to block.
    runInBlocks (p, b, 7); // across block boundaries without a jump
    for (int i : { 0, 10, 23, 50, 60, 71 })
        EXPECT_NEAR (b.getSample (0, i), -0.5f, 1e-6f) << i;
    // The period is 48000 / 1000 = 48 samples. Samples 24, 48 and 72 sit right on the square's
    // edges, where rounding of the phase could pick either side, so they are left out.
    for (int i : { 25, 40, 47, 73, 90 })
        EXPECT_NEAR (b.getSample (0, i), 0.5f, 1e-6f) << i;
    // After whole periods the phase may have rounded to just above 0 or just below 1. Taking the
    // smaller distance accepts both.
    EXPECT_LT (juce::jmin (p.getPhase(), 1.0f - p.getPhase()), 1e-4f) << "96 samples are two whole periods";
    EXPECT_EQ (b.getSample (0, 11), b.getSample (1, 11));

    // The state round trip; a tree of another type changes nothing.
    juce::MemoryBlock data;
    p.getStateInformation (data);
    // A new processor starts from its defaults, so the values read below must have come from the
    // stored state.
    RingModulationAudioProcessor q;
    q.setStateInformation (data.getData(), (int) data.getSize());
    EXPECT_EQ (getNative (q, "carrierfrequency"), 1000.0f);
    EXPECT_EQ (getNative (q, "carrierwaveform"), 4.0f);
    juce::XmlElement other ("Something");
    juce::MemoryBlock otherData;
    juce::AudioProcessor::copyXmlToBinary (other, otherData);
    q.setStateInformation (otherData.getData(), (int) otherData.getSize());
    EXPECT_EQ (getNative (q, "carrierfrequency"), 1000.0f);
}

//==============================================================================
namespace
{
/** Level in dB of a steady sine through the compressor, after it settles. */
float mbLevel (SimpleMBCompAudioProcessor& p, double hz, double rate = 48000.0)
{
    // Prepares p after the caller has made its settings, runs one second of tone and measures the
    // left channel over the second half, by when the filters and level detectors have settled.
    p.prepareToPlay (rate, 512);
    auto b = sine (2, (int) rate, hz, rate, 0.25f);
    runInBlocks (p, b, 512);
    return rmsDb (b, 0, (int) rate / 2);
}
// A sine's RMS level is its amplitude divided by the square root of 2: 0.25 / 1.414 = 0.177, about
// -15.05 dB. The tests judge mbLevel() relative to this.
const float sineDb = juce::Decibels::gainToDecibels (0.25f / std::sqrt (2.0f));
} // namespace

TEST (ThreeBandCompressor, BandsSumFlatAtRatioOne)
{
    for (double hz : { 60.0, 400.0, 1000.0, 2000.0, 8000.0 })
    {
        SimpleMBCompAudioProcessor p;
        for (auto* n : { "Ratio Low Band", "Ratio Mid Band", "Ratio High Band" })
            setNative (p, n, 0.0f); // "1.0"
        // At ratio 1 the compressors change nothing, so a deviation would come from the crossover
        // filters and the way the bands add up.
        EXPECT_NEAR (mbLevel (p, hz), sineDb, 0.1f) << hz << " Hz";
    }
}

TEST (ThreeBandCompressor, SoloMuteBypassAndGains)
{
    // Ratios are set by index into the list of choices: 13 stands for 100:1 and 0 for 1:1.
    // Switches take 0 or 1, and the other settings are in their own units.
    struct Row
    {
        const char* what;
        std::vector<std::pair<const char*, float>> settings;
        double hz;
        float minDb, maxDb; // relative to the input
    } rows[] = {
        { "mid soloed, a low tone", { { "Solo Mid Band", 1 } }, 60.0, -100.0f, -24.0f },
        { "mid soloed, a mid tone", { { "Solo Mid Band", 1 } }, 1000.0, -1.5f, 0.1f },
        { "low muted and soloed: solo wins", { { "Solo Low Band", 1 }, { "Mute Low Band", 1 } }, 60.0, -0.5f, 0.1f },
        { "all muted", { { "Mute Low Band", 1 }, { "Mute Mid Band", 1 }, { "Mute High Band", 1 } }, 1000.0, -100.0f, -80.0f },
        { "threshold far below the tone compresses it",
          { { "Threshold Mid Band", -60 }, { "Ratio Mid Band", 13 } },
          1000.0,
          -60.0f,
          -20.0f },
        { "the same band bypassed is still summed, uncompressed",
          { { "Threshold Mid Band", -60 }, { "Ratio Mid Band", 13 }, { "Bypassed Mid Band", 1 } },
          1000.0,
          -0.3f,
          0.3f },
        { "gain in -24 dB", { { "Gain In", -24 }, { "Ratio Low Band", 0 }, { "Ratio Mid Band", 0 }, { "Ratio High Band", 0 } }, 1000.0, -24.2f, -23.8f },
        { "gain out +6 dB", { { "Gain Out", 6 }, { "Ratio Low Band", 0 }, { "Ratio Mid Band", 0 }, { "Ratio High Band", 0 } }, 1000.0, 5.8f, 6.2f },
    };
    for (const auto& r : rows)
    {
        SimpleMBCompAudioProcessor p;
        for (const auto& [id, v] : r.settings)
            setNative (p, id, v);
        // A tone of amplitude 0.25 peaks near -12 dB. Against a threshold of -60 dB at 100:1 it
        // loses about 48 * 0.99 = 47.5 dB, well inside the row's range of -60 to -20.
        const float rel = mbLevel (p, r.hz) - sineDb;
        EXPECT_GE (rel, r.minDb) << r.what;
        EXPECT_LE (rel, r.maxDb) << r.what;
    }
}

TEST (ThreeBandCompressor, GainReductionForGivenLevels)
{
    // The mid band alone, a 1 kHz tone: above the threshold T the band's peak
    // P comes out (P - T) (1 - 1 / ratio) dB lower; below it, untouched. The
    // release of 500 ms holds the peak detector steady over the tone's cycles.
    struct Row
    {
        // ratioIndex is what the parameter is set to and ratio is what it means, used to work out
        // the expected reduction. The third row stays below its threshold and expects no change.
        float peakDb, thresholdDb;
        int ratioIndex;
        float ratio;
    } rows[] = { { -6, -20, 4, 4 }, { -12, -30, 2, 2 }, { -30, -20, 13, 100 }, { 0, -40, 9, 10 }, { -3, -24, 12, 50 } };
    // Builds a new compressor for each call, so the ratio-1 reference and the compressed run start
    // from the same state. It returns the peak of the second half in dB, not the RMS level.
    auto peakOut = [] (float peakDb, float thresholdDb, int ratioIndex) {
        SimpleMBCompAudioProcessor p;
        setNative (p, "Solo Mid Band", 1.0f);
        setNative (p, "Threshold Mid Band", thresholdDb);
        setNative (p, "Ratio Mid Band", (float) ratioIndex);
        setNative (p, "Attack Mid Band", 5.0f);
        setNative (p, "Release Mid Band", 500.0f);
        p.prepareToPlay (48000.0, 512);
        auto b = sine (2, 48000, 1000.0, 48000.0, juce::Decibels::decibelsToGain (peakDb));
        runInBlocks (p, b, 512);
        return juce::Decibels::gainToDecibels (b.getMagnitude (0, 24000, 24000));
    };
    for (const auto& r : rows)
    {
        // Measured through the same soloed band, so what the crossover filters do to the level is
        // in both runs and cancels in the difference.
        const float band = peakOut (r.peakDb, r.thresholdDb, 0); // ratio 1: the band as it is
        // For a peak of -6 dB and a threshold of -20 dB at 4:1, 14 dB lie above the threshold, and
        // 14 * (1 - 1/4) = 10.5 dB are taken off. jmax() keeps a peak below the threshold from
        // giving a negative reduction.
        const float want = juce::jmax (0.0f, band - r.thresholdDb) * (1.0f - 1.0f / r.ratio);
        EXPECT_NEAR (band - peakOut (r.peakDb, r.thresholdDb, r.ratioIndex), want, 0.5f)
            << r.peakDb << " dB into " << r.thresholdDb << " dB at " << r.ratio << ":1";
    }
}

TEST (ThreeBandCompressor, StateRatiosAndLowRates)
{
    SimpleMBCompAudioProcessor p;
    EXPECT_EQ (SimpleMBCompAudioProcessor::ratioChoices()[13], "100.0");
    EXPECT_EQ (SimpleMBCompAudioProcessor::ratioChoices()[3], "3.0");
    setNative (p, "Low-Mid Crossover Freq", 250.0f);
    setNative (p, "Solo High Band", 1.0f);
    setNative (p, "Attack Mid Band", 120.0f);
    juce::MemoryBlock data;
    p.getStateInformation (data);
    SimpleMBCompAudioProcessor q;
    q.setStateInformation (data.getData(), (int) data.getSize());
    // The loop covers the untouched parameters as well as the three changed above, so a value lost
    // or mixed up in the state would show.
    for (auto* param : p.getParameters())
    {
        auto* r = dynamic_cast<juce::RangedAudioParameter*> (param);
        EXPECT_EQ (getNative (q, r->getParameterID()), getNative (p, r->getParameterID())) << r->getParameterID();
    }
    // Bytes that are no stored state must be ignored and leave the settings restored before as
    // they are.
    q.setStateInformation ("nonsense", 8);
    EXPECT_EQ (getNative (q, "Attack Mid Band"), 120.0f);

    // The upper crossover at 20 kHz above a 22.05 kHz rate's Nyquist stays stable.
    SimpleMBCompAudioProcessor low;
    setNative (low, "Mid_High Crossover Freq", 20000.0f);
    // The tone at 5 kHz lies below the Nyquist frequency of 11025 Hz. A filter that runs away
    // would show as a level that isn't finite or is more than 1 dB above the input.
    const float level = mbLevel (low, 5000.0, 22050.0);
    EXPECT_TRUE (std::isfinite (level));
    EXPECT_LT (level, sineDb + 1.0f);
}

//==============================================================================
namespace
{
// Inserts wrapped processors into the master plug-in list and renders them directly, without
// running the transport. Tests initialise a plug-in with a rate and block length before they
// render it.
struct WrapperFixture : ::testing::Test
{
    TempFolder tmp;
    std::unique_ptr<ZorviEngine> engine = makeNullEngine (tmp.dir);

    // The smart pointer ends with this call, so the raw pointer returned relies on the plug-in
    // list to keep the object alive. It is null when the list made something other than a wrapper.
    JUCEAudioProcessorWrapper* insert (const juce::ValueTree& state)
    {
        auto p = daw::getMasterPluginList (*engine->getEdit()).insertPlugin (state, 0);
        return dynamic_cast<JUCEAudioProcessorWrapper*> (p.get());
    }
    JUCEAudioProcessorWrapper* insert (const char* type)
    {
        juce::ValueTree state ("PLUGIN");
        state.setProperty ("type", type, nullptr);
        return insert (state);
    }
    // Processes b in place from start for count samples; a negative count means up to the end of
    // the buffer.
    static void render (daw::Plugin& p, juce::AudioBuffer<float>& b, int start = 0, int count = -1)
    {
        daw::PluginRenderContext rc;
        rc.destBuffer = &b;
        rc.bufferStartSample = start;
        rc.bufferNumSamples = count < 0 ? b.getNumSamples() - start : count;
        p.applyToBufferWithAutomation (rc);
    }
};
} // namespace

TEST_F (WrapperFixture, EveryTypeIsItsProcessor)
{
    // The type to insert, the displayed name, the reported plug-in type and the short name are
    // four separate strings. The last row is the plain wrapper, which has no parameters to mirror.
    struct Row
    {
        const char* type;
        const char* name;
        const char* pluginType;
        const char* shortName;
        int params;
    } rows[] = { { "ZorviDistortionWrapperPlugin", "Zorvi_Distortion", "ZorviDistortionAudioProcessor",
                   "Zorvi Distortion Processor", 2 },
                 { "ZorviStutterWrapperPlugin", "Zorvi Stutter", "ZorviStutterAudioProcessor", "Zorvi Stutter Processor", 6 },
                 { "ChowDistortionWrapperPlugin", "CHOW Distortion", "ChowDistortionAudioProcessor",
                   "Chow Distortion Processor", 6 },
                 { "RingModulationWrapperPlugin", "Ring Modulation", "RingModulationAudioProcessor",
                   "Ring Modulation Processor", 3 },
                 { "SimpleMBCompWrapperPlugin", "SimpleMBComp", "SimpleMBCompAudioProcessor", "SimpleMBComp Processor", 25 },
                 { "JUCEAudioProcessorWrapper", "Unknown", "JUCEAudioProcessor", "JUCE Processor", 0 } };
    for (const auto& r : rows)
    {
        auto* p = insert (r.type);
        ASSERT_NE (p, nullptr) << r.type;
        EXPECT_EQ (p->getName(), r.name);
        EXPECT_EQ (p->getPluginType(), r.pluginType);
        // The length of 3 passed here does not shorten the answer: the full text is expected.
        EXPECT_EQ (p->getShortName (3), r.shortName);
        EXPECT_EQ (p->getNumAutomatableParameters(), r.params) << r.type;
        // Takes the plug-in out before the next row is inserted; p must not be used after this.
        p->removeFromParent();
    }
}

TEST_F (WrapperFixture, MirroredNamesAreCutAndParametersAreHeard)
{
    auto* mb = insert ("SimpleMBCompWrapperPlugin");
    ASSERT_NE (mb, nullptr);
    // The mirrored name holds 20 characters, while the lookup still needs the full id.
    EXPECT_EQ (mb->getAutomatableParameterByID ("Low-Mid Crossover Freq")->getParameterName(), "Low-Mid Crossover Fr");
    EXPECT_EQ (mb->getAutomatableParameterByID ("Mid_High Crossover Freq")->getParameterName(), "Mid_High Crossover F");
    mb->removeFromParent();

    auto* p = insert ("ZorviDistortionWrapperPlugin");
    ASSERT_NE (p, nullptr);
    p->baseClassInitialise ({ 48000.0, 256, {} });
    auto b = constant (2, 256, 0.1f);
    render (*p, b);
    EXPECT_NEAR (b.getSample (0, 10), std::tanh (0.5f), 1e-5f);

    // Setting the mirrored parameter (as automation and the engine's calls do) is heard.
    p->getAutomatableParameterByID ("drive")->setParameter (0.0f, juce::sendNotification);
    // A new buffer is needed because render() has overwritten the first one. A drive of 0
    // multiplies the input away.
    auto silent = constant (2, 256, 0.1f);
    render (*p, silent);
    EXPECT_EQ (silent.getMagnitude (0, 256), 0.0f);

    // A "paramID" child sets the parameter with that id (normalised value).
    juce::ValueTree child ("paramID");
    // The child is attached while still empty, so the wrapper has to react to property changes and
    // not just to the child being added.
    p->state.appendChild (child, nullptr);
    child.setProperty ("id", "type", nullptr);
    child.setProperty ("value", 1.0f, nullptr);
    // The same child now points at the drive while its value still reads 1; the next line brings
    // the value the test wants.
    child.setProperty ("id", "drive", nullptr);
    child.setProperty ("value", 0.1f, nullptr); // drive 1
    auto hard = constant (2, 256, 0.9f);
    render (*p, hard);
    // 0.75 shows that both settings arrived: drive 1 with the soft shape would give tanh (0.9),
    // about 0.716.
    EXPECT_NEAR (hard.getSample (1, 100), 0.75f, 1e-6f);
}

TEST_F (WrapperFixture, TheEnginesParameterUpdateIsHeard)
{
    // What the assistant and the plug-in actions send reaches the processor:
    // hard clipping at drive 1 holds 0.9 at 0.75.
    auto* p = insert ("ZorviDistortionWrapperPlugin");
    ASSERT_NE (p, nullptr);
    ASSERT_TRUE (engine->updatePluginParameters ("master", "Zorvi_Distortion", R"({"drive": 1, "type": 1})"));
    // The values in the JSON are in the parameter's own units, so 1 is read back as 1 and not
    // scaled from a 0 to 1 range.
    EXPECT_EQ (p->getAutomatableParameterByID ("drive")->getCurrentValue(), 1.0f);
    p->baseClassInitialise ({ 48000.0, 64, {} });
    auto b = constant (2, 64, 0.9f);
    render (*p, b);
    for (int c = 0; c < 2; ++c)
        EXPECT_FLOAT_EQ (b.getSample (c, 10), 0.75f);
    // 0.5 must pass unchanged. The soft shape would turn it into about 0.462, so this also tells
    // the two types apart.
    auto quiet = constant (2, 64, 0.5f);
    render (*p, quiet);
    EXPECT_FLOAT_EQ (quiet.getSample (0, 10), 0.5f) << "under the clamp at drive 1";
}

TEST_F (WrapperFixture, SettingsSurviveASavedSession)
{
    auto* p = insert ("ChowDistortionWrapperPlugin");
    ASSERT_NE (p, nullptr);
    p->getAutomatableParameterByID ("thresh")->setParameter (-6.0f, juce::sendNotification);
    p->getAutomatableParameterByID ("rect")->setParameter (1.0f, juce::sendNotification);
    // The state is turned into text while the plug-in is still in the list, then parsed again for
    // the second insert, as a saved session would do.
    const auto text = p->state.toXmlString();
    p->removeFromParent();

    auto* back = insert (juce::ValueTree::fromXml (text));
    ASSERT_NE (back, nullptr);
    EXPECT_EQ (back->getAutomatableParameterByID ("thresh")->getCurrentValue(), -6.0f);
    // The mirrored parameter and the processor's own are checked separately, because the sound is
    // made from the processor's.
    EXPECT_EQ (getNative (*back->getAudioProcessor(), "thresh"), -6.0f);
    EXPECT_EQ (getNative (*back->getAudioProcessor(), "rect"), 1.0f);
    back->baseClassInitialise ({ 48000.0, 64, {} });
    auto b = constant (2, 64, 0.9f);
    render (*back, b);
    // The input of 0.9 lies above the threshold, and -6 dB is about 0.501 as a gain.
    EXPECT_NEAR (b.getSample (0, 5), std::pow (10.0f, -6.0f / 20.0f), 1e-5f) << "rectified onto the threshold";
}

TEST_F (WrapperFixture, StoredStateIsReadOnceAndStatePropertyWins)
{
    // A "customState" child in the stutter's packed form.
    juce::ValueTree state ("PLUGIN");
    state.setProperty ("type", "ZorviStutterWrapperPlugin", nullptr);
    juce::ValueTree custom ("customState");
    juce::ValueTree param ("PARAM");
    param.setProperty ("name", "NOTEVAL", nullptr);
    param.setProperty ("value", "4", nullptr);
    custom.appendChild (param, nullptr);
    // The child is in place before the plug-in is made, so its value must be read during the
    // insert.
    state.appendChild (custom, nullptr);
    auto* stutter = insert (state);
    ASSERT_NE (stutter, nullptr);
    EXPECT_EQ (getNative (*stutter->getAudioProcessor(), "NOTEVAL"), 4.0f);
    EXPECT_EQ (stutter->getAutomatableParameterByID ("NOTEVAL")->getCurrentValue(), 4.0f);
    stutter->removeFromParent();

    // With a "state" property as well, only "state" is read.
    RingModulationAudioProcessor source;
    setNative (source, "carrierfrequency", 750.0f);
    juce::MemoryBlock data;
    source.getStateInformation (data);
    juce::ValueTree ring ("PLUGIN");
    ring.setProperty ("type", "RingModulationWrapperPlugin", nullptr);
    ring.setProperty ("state", data.toBase64Encoding(), nullptr);
    // An empty "customState" stands beside the "state" property, so 750 can come from nowhere but
    // "state".
    ring.appendChild (juce::ValueTree ("customState"), nullptr);
    auto* p = insert (ring);
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (getNative (*p->getAudioProcessor(), "carrierfrequency"), 750.0f);
}

TEST_F (WrapperFixture, ChannelsBlocksAndRatesWithoutAllocating)
{
    const char* types[] = { "ZorviDistortionWrapperPlugin", "ZorviStutterWrapperPlugin", "ChowDistortionWrapperPlugin",
                            "RingModulationWrapperPlugin", "SimpleMBCompWrapperPlugin" };
    for (const char* type : types)
        for (double rate : { 22050.0, 192000.0 })
        {
            auto* p = insert (type);
            ASSERT_NE (p, nullptr);
            // Every parameter at its top, then at its bottom.
            for (float end : { 1.0f, 0.0f })
            {
                // The extremes are set before the initialise, so the plug-in is prepared with them
                // already in force.
                for (auto* a : p->getAutomatableParameters())
                    a->setNormalisedParameter (end, juce::sendNotification);
                p->baseClassInitialise ({ rate, 128, {} });
                for (int channels : { 1, 2, 6 })
                {
                    // A fixed seed gives the same noise on each run, so a failure can be repeated.
                    std::mt19937 gen (3);
                    std::uniform_real_distribution<float> d (-1.0f, 1.0f);
                    juce::AudioBuffer<float> b (channels, 1024);
                    for (int c = 0; c < channels; ++c)
                        for (int i = 0; i < 1024; ++i)
                            b.setSample (c, i, d (gen));
                    // The noise buffer is built before the counter is armed, and the inner scope
                    // disarms it before the check, so neither the test's own buffer nor its
                    // messages are counted.
                    daw::testing::AllocationCounter::reset();
                    {
                        daw::testing::AllocationCounter::ScopedArm arm;
                        render (*p, b, 0, 128);
                        // 896 samples are seven times the prepared 128, so the wrapper has to cope
                        // with an oversized block without growing a buffer.
                        render (*p, b, 128, 896); // longer than prepared
                    }
                    EXPECT_EQ (daw::testing::AllocationCounter::count(), 0)
                        << type << " at " << rate << " Hz, " << channels << " channels";
                    for (int c = 0; c < channels; ++c)
                        for (int i = 0; i < 1024; ++i)
                            ASSERT_TRUE (std::isfinite (b.getSample (c, i))) << type << " at " << rate << " Hz";
                }
                // Pairs with the initialise above, because the same plug-in is initialised again
                // for the other extreme.
                p->baseClassDeinitialise();
            }
            p->removeFromParent();
        }
}

TEST_F (WrapperFixture, OnlyTheBlocksOwnSamplesAreProcessed)
{
    auto* p = insert ("ZorviDistortionWrapperPlugin");
    ASSERT_NE (p, nullptr);
    p->baseClassInitialise ({ 48000.0, 64, {} });
    auto b = constant (2, 192, 0.1f);
    // Renders samples 64 to 127. The neighbours 63 and 128 are checked to be exactly as they were.
    render (*p, b, 64, 64);
    EXPECT_EQ (b.getSample (0, 63), 0.1f);
    EXPECT_NEAR (b.getSample (0, 64), std::tanh (0.5f), 1e-5f);
    EXPECT_EQ (b.getSample (1, 128), 0.1f);
}

TEST_F (WrapperFixture, TheStutterFollowsTheEditTempoInWholeBpm)
{
    auto* p = insert ("ZorviStutterWrapperPlugin");
    ASSERT_NE (p, nullptr);
    auto& tempo = engine->getEdit()->getTempoSequence();
    tempo.getTempos().front()->setBpm (119.9);
    // Gives the message loop 20 ms, so that changes delivered by message can arrive before the
    // plug-in is initialised.
    pumpMessagesFor (20);
    p->baseClassInitialise ({ 48000.0, 64, {} });
    auto b = constant (2, 64, 0.5f);
    render (*p, b);
    auto* stutter = dynamic_cast<Zorvi_StutterAudioProcessor*> (p->getAudioProcessor());
    ASSERT_NE (stutter, nullptr);
    // 119.9 becomes 119, cut and not rounded, as in the processor's own setTempo().
    EXPECT_EQ (stutter->getTempo(), 119);
}

//==============================================================================
TEST_F (WrapperFixture, TheSpectrumProbeListensWithoutTouchingTheSound)
{
    auto p = daw::getMasterPluginList (*engine->getEdit()).insertPlugin (juce::ValueTree ("PLUGIN").setProperty ("type", "spectrumProbe", nullptr), 0);
    auto* probe = dynamic_cast<SpectrumProbePlugin*> (p.get());
    ASSERT_NE (probe, nullptr);
    EXPECT_EQ (probe->getName(), "Spectrum Probe");

    // Filled with 1 first, so a bin that was not written can't pass for the floor of -90 dB.
    std::vector<float> bins (64, 1.0f);
    probe->getSpectrumData (bins.data(), 64, 0.0);
    for (float v : bins)
        EXPECT_EQ (v, -90.0f) << "nothing heard yet";

    probe->baseClassInitialise ({ 48000.0, 512, {} });
    // A loud 1 kHz sine on the left, nothing on the right: averaged, -6 dB.
    auto b = sine (2, 8192, 1000.0, 48000.0, 1.0f);
    b.clear (1, 0, 8192);
    const auto in = b;
    render (*probe, b);
    for (int i = 0; i < 8192; ++i)
        ASSERT_EQ (b.getSample (0, i), in.getSample (0, i)) << "the audio passes bit for bit";
    probe->getSpectrumData (bins.data(), 64, 48000.0);
    const auto loudest = std::max_element (bins.begin(), bins.end()) - bins.begin();
    // Turns the bin back into a frequency on a logarithmic scale from 20 Hz up over three decades.
    // Bin 36 of 64 gives 10^(1.30103 + 1.6875), about 974 Hz, within a tenth of an octave of 1
    // kHz; its neighbours are further off.
    const double f = std::pow (10.0, 1.30103 + 3.0 * (double) loudest / 64);
    EXPECT_NEAR (std::log2 (f / 1000.0), 0.0, 0.1) << "the peak lies at 1 kHz";
    for (float v : bins)
        EXPECT_TRUE (v >= -90.0f && v <= 0.0f);
    // Bin 2 lies near 25 Hz, far from the tone, and must be at least 40 dB below the peak.
    EXPECT_LT (bins[2], bins[(size_t) loudest] - 40.0f);

    // Equal and opposite channels average to silence; n = 0 writes nothing.
    auto opposite = sine (2, 4096, 500.0, 48000.0);
    // Makes the right channel the exact negative of the left, so their average is zero at each
    // sample.
    juce::FloatVectorOperations::negate (opposite.getWritePointer (1), opposite.getReadPointer (0), 4096);
    render (*probe, opposite);
    probe->getSpectrumData (bins.data(), 64, -1.0);
    for (float v : bins)
        EXPECT_EQ (v, -90.0f);
    // A recognisable value in a single float shows whether a request for 0 bins writes to the
    // memory it is given.
    float untouched = 3.0f;
    probe->getSpectrumData (&untouched, 0, 48000.0);
    EXPECT_EQ (untouched, 3.0f);
}
