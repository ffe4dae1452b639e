/*
 * Drives an engine without the real processor: a test sets plain values on a ParameterHost, builds
 * the engine on its parameter tree, passes Events to render() and hands the returned channels to
 * peak, rms or estimatePitch. The host must be constructed before the engine and outlive it.
 * render() does not prepare the engine, so the caller does that first. Engine state carries over
 * from one render() call to the next, while event positions start again at 0.
 */
#pragma once

// Shared fixtures of the sound-engine tests: a parameter tree with the
// instrument's real layout, block-wise rendering with MIDI at given samples,
// and objective measures (pitch, RMS) of the rendered audio.

#include "ParameterLayout.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace enginetest
{
// The smallest processor that can own the instrument's parameter tree.
class ParameterHost : public juce::AudioProcessor
{
public:
    ParameterHost()
        : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
          apvts (*this, nullptr, "DRAVO_PARAMS", createDravoParameterLayout())
    {
    }

    // Takes the value in the parameter's own units and reads it back, so a value that was clamped
    // or snapped fails here. The fatal checks leave only this function; the calling test goes on.
    void set (const juce::String& id, float plainValue)
    {
        auto* p = apvts.getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
        // The tolerance grows with the value, as the trip through 0 to 1 loses precision: 0.001 up
        // to a value of 1, but 5 for a value of 5000.
        ASSERT_NEAR (apvts.getRawParameterValue (id)->load(), plainValue, 1e-3f * std::max (1.0f, std::abs (plainValue))) << id;
    }

    // The overrides from here on satisfy the pure virtual functions of AudioProcessor; the tests
    // call the engines directly and not through processBlock.
    const juce::String getName() const override { return "ParameterHost"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioProcessorValueTreeState apvts;
};

// The position counts from the start of the whole rendering; render() turns it into a position
// inside a block.
struct Event
{
    int sample;
    juce::MidiMessage message;
};

inline Event on (int sample, int note, juce::uint8 velocity = 127, int channel = 1)
{
    return { sample, juce::MidiMessage::noteOn (channel, note, velocity) };
}

inline Event off (int sample, int note, int channel = 1)
{
    return { sample, juce::MidiMessage::noteOff (channel, note) };
}

// Renders totalSamples in blocks, handing each block the events that fall in
// it (positions relative to the block), like a host does.
template <typename Engine>
juce::AudioBuffer<float> render (Engine& engine, int totalSamples, const std::vector<Event>& events,
                                 int blockSize = 512, int channels = 2)
{
    juce::AudioBuffer<float> out (channels, totalSamples);
    out.clear();
    juce::AudioBuffer<float> block (channels, blockSize);

    for (int start = 0; start < totalSamples; start += blockSize)
    {
        // The last block may be shorter: 1000 samples in blocks of 512 give 512 and then 488.
        const int n = std::min (blockSize, totalSamples - start);
        block.clear();
        juce::MidiBuffer midi;
        // The window is half open, so with blocks of 512 an event at 512 goes to the second block
        // at position 0, and to no other. Events at or after totalSamples are dropped.
        for (const auto& e : events)
            if (e.sample >= start && e.sample < start + n)
                midi.addEvent (e.message, e.sample - start);

        engine.renderNextBlock (block, midi, 0, n);
        for (int c = 0; c < channels; ++c)
            out.copyFrom (c, start, block, c, 0, n);
    }
    return out;
}

inline double rms (const float* x, int n)
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += static_cast<double> (x[i]) * x[i];
    return n > 0 ? std::sqrt (sum / n) : 0.0;
}

inline float peak (const float* x, int n)
{
    float m = 0.0f;
    for (int i = 0; i < n; ++i)
        m = std::max (m, std::abs (x[i]));
    return m;
}

// Fundamental by FFT: Hann window, zero-padding, the strongest bin between
// minHz and maxHz refined by a parabola; a strong peak at a whole fraction of
// it (the fundamental under a louder harmonic) wins.
inline double estimatePitch (const float* x, int n, double sampleRate, double minHz = 40.0, double maxHz = 5000.0)
{
    // 2^17 = 131072 points, which makes a bin about 0.37 Hz wide at 48 kHz. Input beyond that
    // length is ignored.
    constexpr int order = 17;
    constexpr int size = 1 << order;
    const int used = std::min (n, size);
    // Twice the transform size, because the JUCE call works in place and needs the extra room; the
    // zeros behind the input are the padding.
    std::vector<float> data (2 * size, 0.0f);
    for (int i = 0; i < used; ++i)
        data[static_cast<size_t> (i)] = x[i] * static_cast<float> (0.5 - 0.5 * std::cos (2.0 * M_PI * i / (used - 1)));

    juce::dsp::FFT fft (order);
    fft.performFrequencyOnlyForwardTransform (data.data());

    const double binHz = sampleRate / size;
    auto magnitude = [&] (int bin) { return static_cast<double> (data[static_cast<size_t> (bin)]); };
    auto strongestIn = [&] (int lo, int hi) {
        int best = lo;
        for (int b = lo; b <= hi; ++b)
            if (magnitude (b) > magnitude (best))
                best = b;
        return best;
    };
    // Takes the vertex of the parabola through a bin and its neighbours. Magnitudes 1, 3, 2 give
    // 0.5 * (1 - 2) / -3, a shift of about 0.17 bins towards the larger neighbour. Three points in
    // a line give no shift.
    auto refine = [&] (int b) {
        const double a = magnitude (b - 1), m = magnitude (b), c = magnitude (b + 1);
        const double denom = a - 2.0 * m + c;
        return (b + (denom != 0.0 ? 0.5 * (a - c) / denom : 0.0)) * binHz;
    };

    // The limits keep a bin of distance to both ends of the spectrum, since refine() reads the
    // neighbours on either side.
    const int lo = std::max (2, static_cast<int> (minHz / binHz));
    const int hi = std::min (size / 2 - 2, static_cast<int> (maxHz / binHz));
    int best = strongestIn (lo, hi);

    // Tries the deepest division first. If the strongest bin is 1200, k = 4 searches bins 290 to
    // 310, and a peak there above a fifth of the strongest one is taken; otherwise thirds and
    // halves follow.
    for (int k = 4; k >= 2; --k)
    {
        const int centre = best / k;
        const int span = std::max (2, centre / 30);
        // A search window that reaches below minHz is skipped as a whole, so the result cannot
        // fall under the lower limit.
        if (centre - span < lo)
            continue;
        const int candidate = strongestIn (centre - span, centre + span);
        if (magnitude (candidate) > 0.2 * magnitude (best))
        {
            best = candidate;
            break;
        }
    }
    return refine (best);
}
} // namespace enginetest
