/*
 * Blends the input with copies of itself read from delay lines whose read distance an LFO keeps
 * moving. prepare sizes the lines and the LFO buffer and sets the ramp times, so it has to run
 * before process. For a block, process sets the ramp targets, renders the LFO for the whole block,
 * then walks the samples, with delaySeconds turning LFO value, delay and depth into a read
 * distance. Line contents, ramps and LFO state carry over between blocks.
 */
#include "core/EffectSetChorus.h"
#include "core/EffectSetShared.h"

#include "daw/plugins/DefaultPlugins.h"

#include <cmath>

namespace zorvi::plugins
{
using namespace effectset;

const char* ChorusEffectPlugin::xmlTypeName = "chorusEffect";

// With a delay of 10 ms and a depth of 20 ms, u = 0 gives 0.010 s, u = 0.5 gives 0.020 s and u = 1
// gives 0.030 s.
float ChorusEffectPlugin::delaySeconds (float u, float delayMs, float depthMs) noexcept
{
    // u is already in 0..1: the sweep covers the whole depth above the delay.
    return u * (depthMs / 1000.0f) + delayMs / 1000.0f;
}

ChorusEffectPlugin::ChorusEffectPlugin (const daw::PluginCreationInfo& info) : InternalPlugin (info, true)
{
    // rateSyncOn is an index into the tempo-sync table, so its top value is the table's size less
    // one.
    const float lastNote = (float) (TempoSyncInfo::getTempoSyncPosibilities().size() - 1);
    mode = addParam ("mode", TRANS ("Mode"), { 0.0f, 2.0f, 1.0f }, 1.0f, chorusModeToString, chorusModeFromString);
    delay = addParam ("delay", TRANS ("Delay"), { 0.0f, 30.0f, 0.1f }, 10.0f, msToString, floatFromString);
    depth = addParam ("depth", TRANS ("Depth"), { 0.0f, 20.0f, 0.1f }, 20.0f, msToString, floatFromString);
    sync = addParam ("sync", TRANS ("Sync"), { 0.0f, 1.0f, 1.0f }, 0.0f, onOffToString, onOffFromString);
    rateSyncOn = addParam ("rateSyncOn", TRANS ("Note"), { 0.0f, lastNote, 1.0f }, 25.0f, noteToString, noteFromString);
    rateSyncOff = addParam ("rateSyncOff", TRANS ("Rate"), { 0.02f, 5.0f, 0.01f }, 0.4f, hzToString, floatFromString);
    mix = addParam ("mix", TRANS ("Mix"), { 0.0f, 1.0f }, 1.0f, mixToString, mixFromString);
    mixLock = addParam ("mixLock", TRANS ("Mix Lock"), { 0.0f, 1.0f, 1.0f }, 0.0f, onOffToString, onOffFromString);
}

void ChorusEffectPlugin::prepare (double rate, int block)
{
    lfo.setSampleRate ((float) rate);
    // Both lines must hold the longest sweep, 30 ms of delay plus 20 ms of depth, and 0.0501 s
    // leaves 0.1 ms over. Widening either parameter range means raising this length too.
    left.prepare ((float) rate, 0.0501f);
    right.prepare ((float) rate, 0.0501f);
    lfoBuffer.assign ((size_t) block, 0.0f);
    for (auto* s : { &delaySmoother, &depthSmoother, &wetSmoother, &drySmoother })
        s->reset (0.01, rate);
}

void ChorusEffectPlugin::process (juce::AudioBuffer<float>& buffer, double seconds, bool playing) noexcept
{
    const int n = buffer.getNumSamples();
    // lfoBuffer keeps the size given in prepare, so a longer block passes through unprocessed
    // instead of overrunning it.
    if (n > (int) lfoBuffer.size())
        return;
    const float A = std::pow (10.0f, -0.015f), B = std::pow (10.0f, 0.015f);
    delaySmoother.setTarget (delay->getCurrentValue());
    depthSmoother.setTarget (depth->getCurrentValue());
    const float m = mix->getCurrentValue();
    // Sine law: at m = 0.5 both gains are about 0.707 and their squares add up to 1; at m = 1 the
    // dry gain is 0.
    wetSmoother.setTarget (std::sin (m * halfPi));
    drySmoother.setTarget (std::sin ((1.0f - m) * halfPi));
    lfo.setParameters (lfoSettings (sync->getCurrentValue(), rateSyncOn->getCurrentValue(), rateSyncOff->getCurrentValue()));
    lfo.processBlockSmoothed (getPosition (seconds, playing), lfoBuffer.data(), n);
    // Shifts the LFO from -1..1 to the 0..1 that delaySeconds expects.
    for (int i = 0; i < n; ++i)
        lfoBuffer[(size_t) i] = (lfoBuffer[(size_t) i] + 1.0f) * 0.5f;

    const float rate = left.sampleRate;
    if (buffer.getNumChannels() >= 2)
    {
        auto* l = buffer.getWritePointer (0);
        auto* r = buffer.getWritePointer (1);
        for (int i = 0; i < n; ++i)
        {
            const float wet = wetSmoother.next(), dryGain = drySmoother.next();
            const float t = delaySeconds (lfoBuffer[(size_t) i], delaySmoother.next(), depthSmoother.next());
            // The current input is written only after the read, so the nearest sample to be had is
            // one back.
            const float d = juce::jmax (rate * t, 1.0f);
            const float L = l[i], R = r[i];
            const float dL = left.read (d), dR = right.read (d);
            left.write (L);
            right.write (R);
            float wL = 0, wR = 0;
            switch ((int) mode->getCurrentValue())
            {
                case 0:
                    wL = dL;
                    wR = dR;
                    break;
                case 1:
                    wL = 0.75f * (L + R) * 0.5f + A * 0.25f * (dL + dR) * 0.5f;
                    wR = 0.25f * (L + R) * 0.5f + B * 0.75f * (dL + dR) * 0.5f;
                    break;
                case 2:
                    // Left carries the undelayed mono sum and right the delayed one, trimmed by
                    // about -0.3 dB and +0.3 dB.
                    wL = A * (L + R) * 0.5f;
                    wR = B * (dL + dR) * 0.5f;
                    break;
                default:
                    break;
            }
            l[i] = dryGain * L + wet * wL;
            r[i] = dryGain * R + wet * wR;
        }
    }
    else
    {
        auto* x = buffer.getWritePointer (0);
        for (int i = 0; i < n; ++i)
        {
            // Mono uses the left line alone and ignores the mode.
            const float t = delaySeconds (lfoBuffer[(size_t) i], delaySmoother.next(), depthSmoother.next());
            const float d = left.read (juce::jmax (rate * t, 1.0f));
            left.write (x[i]);
            const float wet = wetSmoother.next(), dryGain = drySmoother.next();
            x[i] = dryGain * x[i] + wet * d;
        }
    }
}
} // namespace zorvi::plugins
