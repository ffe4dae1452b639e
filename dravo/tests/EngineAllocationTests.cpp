// The audio thread never allocates: every engine renders notes, events and
// setting changes without touching the heap once it is prepared.
//
// This file replaces the global operator new of the dravo_tests program (one
// replacement per program): it counts allocations made on a thread while that
// thread is armed, and otherwise behaves like the standard one.
#include "dsp/Oscillator.h"
#include "dsp/WavetableData.h"
#include "engine/DrumEngine.h"
#include "engine/SF2Engine.h"
#include "engine/SynthEngine.h"

#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
// Thread-local, so an allocation made by some other thread while a test renders is not charged to
// the code under test.
thread_local bool armed = false;
std::atomic<long> allocationsWhileArmed { 0 };

// The unaligned forms of operator new end up here. It is counted before the memory is requested,
// so a failed request counts too.
void* allocate (std::size_t size)
{
    if (armed)
        allocationsWhileArmed.fetch_add (1, std::memory_order_relaxed);
    // A zero-byte request is raised to one byte, because malloc (0) may return null, which would
    // be taken for exhausted memory and throw.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (armed)
        allocationsWhileArmed.fetch_add (1, std::memory_order_relaxed);
    const auto a = static_cast<std::size_t> (alignment);
    // aligned_alloc expects a size that is a multiple of the alignment, hence the rounding up: 100
    // bytes at alignment 64 become ((100 + 63) / 64) * 64 = 128.
    if (void* p = std::aligned_alloc (a, ((size + a - 1) / a) * a))
        return p;
    throw std::bad_alloc();
}

// Scope guard for one measurement. The counter is shared by all guards and each new guard zeroes
// it, so read count() before creating another one and do not nest them.
struct Armed
{
    Armed()
    {
        // Zeroed before arming, so the count starts with the first allocation after this
        // constructor.
        allocationsWhileArmed = 0;
        armed = true;
    }
    ~Armed() { armed = false; }
    long count() const { return allocationsWhileArmed.load(); }
};
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // The function is noexcept, so a bad_alloc leaving it would end the program; callers of this
    // form expect null instead.
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
// No delete touches the counter. Plain free serves the aligned forms as well, since memory from
// aligned_alloc is released the same way as memory from malloc.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

using namespace enginetest;

namespace
{
// Renders blocks into a preallocated buffer with a preallocated MIDI buffer,
// as a host's audio callback does.
template <typename Engine>
long allocationsWhileRendering (Engine& engine, const std::vector<std::vector<juce::MidiMessage>>& blocks,
                                const std::function<void (int)>& beforeBlock = {})
{
    // The buffers are built while the thread is unarmed, so their own storage is not counted
    // against the engine.
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    long total = 0;

    for (size_t b = 0; b < blocks.size(); ++b)
    {
        // Runs before the guard exists: what a parameter change allocates on the caller's side is
        // ignored, while the engine's reaction to it inside the render call is counted.
        if (beforeBlock)
            beforeBlock (static_cast<int> (b));
        midi.clear();
        int pos = 0;
        // Events land 37 samples apart, at 37, 74, 111 and so on. The modulo keeps the positions
        // of a long list inside the 512-sample block.
        for (const auto& m : blocks[b])
            midi.addEvent (m, (pos += 37) % 512);
        buffer.clear();

        // Lives until the end of this iteration, so the thread is disarmed again before the next
        // block's events are added.
        Armed guard;
        engine.renderNextBlock (buffer, midi, 0, 512);
        // Summed block by block because the next guard resets the counter.
        total += guard.count();
    }
    return total;
}

// Even blocks start four notes on channels 1 to 4, odd blocks send four note-offs. From note 48,
// block 0 starts 48 to 51 and block 1 releases 51 to 54, so releases also reach notes that are not
// sounding.
std::vector<std::vector<juce::MidiMessage>> busyBlocks (int firstNote, int count)
{
    std::vector<std::vector<juce::MidiMessage>> blocks;
    for (int b = 0; b < 40; ++b)
    {
        std::vector<juce::MidiMessage> ms;
        for (int k = 0; k < 4; ++k)
        {
            const int note = firstNote + (b * 3 + k) % count;
            ms.push_back (b % 2 == 0 ? juce::MidiMessage::noteOn (1 + k, note, juce::uint8 (90))
                                     : juce::MidiMessage::noteOff (1 + k, note));
        }
        // Blocks 5 and 25 press the sustain pedal (controller 64), 15 and 35 lift it. The wheel
        // value 12000 lies above the centre of 8192, so it bends upwards.
        if (b % 10 == 5)
        {
            ms.push_back (juce::MidiMessage::controllerEvent (1, 64, b % 20 == 5 ? 127 : 0));
            ms.push_back (juce::MidiMessage::pitchWheel (1, 12000));
        }
        // Comes while the pedal pressed in block 25 is still down.
        if (b == 33)
            ms.push_back (juce::MidiMessage::allNotesOff (1));
        blocks.push_back (ms);
    }
    return blocks;
}
} // namespace

TEST (EngineAllocation, TheHookSeesAllocations)
{
    Armed guard;
    auto* p = new std::vector<int> (3);
    delete p;
    // One allocation for the vector object and one for its three ints. Without this check, a hook
    // that was not linked in would make the zero counts below meaningless.
    EXPECT_EQ (guard.count(), 2);
}

TEST (EngineAllocation, SynthRendersWithoutAllocating)
{
    ParameterHost host;
    // Only the first entry spells out std::pair; the list's element type is deduced from it and
    // the other braces convert to it.
    for (auto [id, v] : { std::pair { "synth_unison_voices", 8.0f }, { "synth_sub_level", 0.5f }, { "synth_noise_level", 0.1f }, { "synth_lfo_depth", 0.5f }, { "synth_lfo_dest", 0.0f }, { "synth_lfo_shape", 5.0f }, { "synth_lfo2_depth", 0.5f }, { "synth_lfo2_dest", 3.0f }, { "synth_glide_on", 1.0f }, { "synth_chorus_on", 1.0f }, { "synth_delay_on", 1.0f }, { "synth_reverb_on", 1.0f }, { "synth_osc1_wave", 4.0f }, { "synth_osc_mode", 3.0f } })
        host.set (id, v);

    // A custom table joins while the engine renders with it.
    DynamicTable t;
    t.frameSize = 256;
    t.numFrames = 4;
    t.allocate();
    const int custom = WavetableData::getInstance().addCustomTable (std::move (t));
    host.set ("synth_osc2_wt_table", static_cast<float> (std::min (custom, 63)));
    host.set ("synth_osc2_wave", 4.0f);

    SynthEngine engine (host.apvts);
    engine.prepare (48000.0, 512);
    // The oscillator mode changes from 3 to 1 at block 20, halfway through, so the switch happens
    // with notes already started.
    EXPECT_EQ (allocationsWhileRendering (engine, busyBlocks (48, 24),
                                          [&host] (int b) { if (b == 20) host.set ("synth_osc_mode", 1.0f); }),
               0);
}

TEST (EngineAllocation, DrumsRenderWithoutAllocating)
{
    ParameterHost host;
    SampleManager samples;
    DrumEngine engine (host.apvts, samples);
    samples.prepare (44100.0);
    engine.prepare (44100.0, 512);
    // Each of the 40 blocks selects another kit, 0 to 39, and moves one pad's pitch: -12 in block
    // 0, 11 in block 23, then -12 again in block 24.
    EXPECT_EQ (allocationsWhileRendering (engine, busyBlocks (34, 20),
                                          [&host] (int b) { host.set ("drum_kit", static_cast<float> (b % 50));
                                                            host.set ("drum_pitch_4", static_cast<float> (b % 24 - 12)); }),
               0);
}

TEST (EngineAllocation, SoundFontRendersWithoutAllocating)
{
    ParameterHost host;
    SF2Engine engine (host.apvts);
    // Fatal, so a missing SoundFont fails the test here instead of letting a render without one
    // pass as allocation-free.
    ASSERT_TRUE (engine.hasSoundFont());
    engine.prepare (44100.0, 128); // host blocks below are larger than this
    EXPECT_EQ (allocationsWhileRendering (engine, busyBlocks (40, 30),
                                          [&host] (int b) {
                                              // Programs change at blocks 0, 8, 16, 24 and 32. The
                                              // reverb goes to 0 at blocks 4, 20 and 36 and back
                                              // to 0.4 at 12 and 28.
                                              if (b % 8 == 0)
                                                  host.set ("sampler_program", static_cast<float> (b));
                                              // The reverb left out and brought back.
                                              if (b % 8 == 4)
                                                  host.set ("sampler_reverb", b % 16 == 4 ? 0.0f : 0.4f);
                                          }),
               0);

    Armed guard;
    engine.allNotesOff();
    EXPECT_EQ (guard.count(), 0);
}
