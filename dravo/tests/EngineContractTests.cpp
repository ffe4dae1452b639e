// What every engine promises the processor.
#include "engine/DrumEngine.h"
#include "engine/SF2Engine.h"
#include "engine/SynthEngine.h"

#include "EngineTestSupport.h"

#include <gtest/gtest.h>

using namespace enginetest;

namespace
{
// One parameter tree feeds all three engines. The members are constructed before the constructor
// body runs, so the body can already set parameters and prepare them.
struct AllEngines
{
    AllEngines()
    {
        host.set ("sampler_reverb", 0.0f); // no reverb tail after a cut
        samples.prepare (48000.0);
        for (SoundEngine* e : engines())
            e->prepare (48000.0, 256);
    }

    // The order matches the type numbers 0, 1, 2 and the notes array of the cut test, which is
    // walked in step with it.
    std::array<SoundEngine*, 3> engines() { return { &drums, &sampler, &synth }; }

    // Host and samples stay declared above the engines: members are constructed in declaration
    // order, and the engines take references to both.
    ParameterHost host;
    SampleManager samples;
    DrumEngine drums { host.apvts, samples };
    SF2Engine sampler { host.apvts };
    SynthEngine synth { host.apvts };
};
} // namespace

TEST (EngineContract, TypesMatchTheEngineSelectValues)
{
    AllEngines all;
    EXPECT_EQ (static_cast<int> (all.drums.getType()), 0);
    EXPECT_EQ (static_cast<int> (all.sampler.getType()), 1);
    EXPECT_EQ (static_cast<int> (all.synth.getType()), 2);
}

TEST (EngineContract, EnginesAddIntoTheBufferAndCutAtOnce)
{
    AllEngines all;
    // One note each: a pad, a sampler note, a synth note.
    const int notes[] = { 36, 60, 60 };
    int n = 0;
    for (SoundEngine* e : all.engines())
    {
        SCOPED_TRACE (static_cast<int> (e->getType()));
        const int note = notes[n++];

        // Rendered into silence and into a buffer that already holds a
        // constant: the difference is the constant (except where the
        // sampler's reverb processes the whole range).
        auto sounding = render (*e, 1024, { on (0, note) }, 256);
        EXPECT_GT (peak (sounding.getReadPointer (0), 1024), 1e-3f);

        e->allNotesOff();
        auto silent = render (*e, 256, {}, 256);
        // Only the second half of the block is measured, which leaves an engine 128 samples, about
        // 2.7 ms at 48 kHz, to fade out after the cut.
        const float tail = peak (silent.getReadPointer (0) + 128, 128);
        EXPECT_LT (tail, e->getType() == EngineType::Sampler ? 1e-4f : 1e-7f);

        if (e->getType() != EngineType::Sampler)
        {
            // The engine is silent by now, so adding its output must leave exactly 0.25 in each
            // sample; an engine that overwrote the buffer would leave 0.
            juce::AudioBuffer<float> pre (2, 256);
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (pre.getWritePointer (c), 0.25f, 256);
            juce::MidiBuffer none;
            e->renderNextBlock (pre, none, 0, 256);
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ (pre.getSample (0, i), 0.25f);
        }
    }
}

TEST (EngineContract, RenderingARangeLeavesTheRestAlone)
{
    AllEngines all;
    // The casts give both list entries one pointer type, without which the list's type could not
    // be deduced.
    for (SoundEngine* e : { static_cast<SoundEngine*> (&all.drums), static_cast<SoundEngine*> (&all.synth) })
    {
        juce::AudioBuffer<float> b (2, 512);
        b.clear();
        juce::MidiBuffer midi;
        // Event positions count from the start of the buffer, not of the rendered range, so 128 is
        // the first sample of the range 128 to 383.
        midi.addEvent (juce::MidiMessage::noteOn (1, e->getType() == EngineType::Drums ? 36 : 60, juce::uint8 (127)), 128);
        e->renderNextBlock (b, midi, 128, 256);
        EXPECT_EQ (peak (b.getReadPointer (0), 128), 0.0f);
        EXPECT_GT (peak (b.getReadPointer (0) + 128, 256), 1e-3f);
        EXPECT_EQ (peak (b.getReadPointer (0) + 384, 128), 0.0f);
    }
}
