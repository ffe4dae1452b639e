#pragma once

// What the effect set's tests share: levels, sines, peaks and the true peak
// of a buffer, the nine type names, and a fixture that inserts a plug-in on a
// null-device engine's master and renders through it in blocks.
#include "EngineTestSupport.h"
#include "core/EffectSetPlugins.h"

#include "daw/model/TempoSequence.h"
#include "daw/plugins/PluginCache.h"
#include "daw/plugins/PluginList.h"
#include "daw/rt/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace zorvi::test::effectset
{
using namespace zorvi;
using namespace zorvi::plugins;
using namespace zorvi::test;

inline constexpr double pi = juce::MathConstants<double>::pi;

inline float levelDb (const juce::AudioBuffer<float>& b, int channel, int start, int count)
{
    return juce::Decibels::gainToDecibels (b.getRMSLevel (channel, start, count), -200.0f);
}

inline juce::AudioBuffer<float> sine (int channels, int samples, double hz, double rate, float amplitude = 0.5f)
{
    juce::AudioBuffer<float> b (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            b.setSample (c, i, amplitude * (float) std::sin (2.0 * pi * hz * i / rate));
    return b;
}

/** Index of the largest magnitude in a channel. */
inline int peakIndex (const juce::AudioBuffer<float>& b, int channel, int start = 0)
{
    int best = start;
    for (int i = start; i < b.getNumSamples(); ++i)
        if (std::abs (b.getSample (channel, i)) > std::abs (b.getSample (channel, best)))
            best = i;
    return best;
}

/** The peak between samples too: the channel upsampled eight times by a
    windowed sinc. */
inline float truePeak (const juce::AudioBuffer<float>& b, int channel, int start, int count)
{
    constexpr int taps = 32, factor = 8;
    const float* x = b.getReadPointer (channel);
    float peak = 0.0f;
    for (int i = start + taps; i < start + count - taps; ++i)
        for (int k = 0; k < factor; ++k)
        {
            const double t = (double) k / factor;
            double sum = 0.0;
            for (int j = -taps; j <= taps; ++j)
            {
                const double d = j - t;
                const double sinc = std::abs (d) < 1e-12 ? 1.0 : std::sin (pi * d) / (pi * d);
                const double window = 0.5 + 0.5 * std::cos (pi * d / (taps + 1));
                sum += x[i + j] * sinc * window;
            }
            peak = juce::jmax (peak, (float) std::abs (sum));
        }
    return peak;
}

inline const char* const allTypes[] = { "gate", "limiter", "djeq", "djfilter", "3bandEq", "8bandEq", "chorusEffect", "phaser2", "stereoDelay" };

struct EffectSetFixture : ::testing::Test
{
    TempFolder tmp;
    std::unique_ptr<ZorviEngine> engine = makeNullEngine (tmp.dir);

    InternalPlugin* insert (const juce::ValueTree& state)
    {
        auto p = daw::getMasterPluginList (*engine->getEdit()).insertPlugin (state, 0);
        return dynamic_cast<InternalPlugin*> (p.get());
    }
    InternalPlugin* insert (const char* type)
    {
        juce::ValueTree state ("PLUGIN");
        state.setProperty ("type", type, nullptr);
        return insert (state);
    }
    static void set (daw::Plugin& p, const char* id, float v)
    {
        auto* a = p.getAutomatableParameterByID (id);
        ASSERT_NE (a, nullptr) << id;
        a->setParameter (v, juce::sendNotification);
    }
    /** Processes the buffer in blocks of `block`, with the edit time following. */
    static void render (daw::Plugin& p, juce::AudioBuffer<float>& b, int block, double rate, double startSeconds = 0.0, bool playing = true)
    {
        for (int start = 0; start < b.getNumSamples(); start += block)
        {
            daw::PluginRenderContext rc;
            rc.destBuffer = &b;
            rc.bufferStartSample = start;
            rc.bufferNumSamples = juce::jmin (block, b.getNumSamples() - start);
            const double t = startSeconds + start / rate;
            rc.editTime = { daw::TimePosition::fromSeconds (t), daw::TimePosition::fromSeconds (t + rc.bufferNumSamples / rate) };
            rc.isPlaying = playing;
            p.applyToBufferWithAutomation (rc);
        }
    }
    /** Gain in dB a sine of `hz` takes through the plug-in, measured after `settle` seconds. */
    static float gainAt (daw::Plugin& p, double hz, double rate, int channel = 0, double settle = 0.3)
    {
        const int settleSamples = (int) (settle * rate), measure = (int) (0.2 * rate);
        auto b = sine (2, settleSamples + measure, hz, rate);
        const float in = levelDb (b, channel, settleSamples, measure);
        render (p, b, 512, rate);
        return levelDb (b, channel, settleSamples, measure) - in;
    }
};
} // namespace zorvi::test::effectset
