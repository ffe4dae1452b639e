/*
 * Passes each channel through a run of first-order all-pass stages whose shared corner frequency
 * an LFO sweeps, then blends the result with the dry input. The constructor creates the parameters
 * and asks the base class for tempo tracking; prepare sizes the LFO buffer and clears filter
 * memory, and must run before process. For each block, process sets smoother targets and fills the
 * LFO buffer, then works sample by sample, since the last stage's output feeds the next sample's
 * input.
 */
#include "core/EffectSetPhaser.h"
#include "core/EffectSetShared.h"

#include "daw/plugins/DefaultPlugins.h"

#include <cmath>

namespace zorvi::plugins
{
using namespace effectset;

// The type string differs from the display name, which is plain Phaser.
const char* PhaserEffectPlugin::xmlTypeName = "phaser2";

PhaserEffectPlugin::PhaserEffectPlugin (const daw::PluginCreationInfo& info) : InternalPlugin (info, true)
{
    const float lastNote = (float) (TempoSyncInfo::getTempoSyncPosibilities().size() - 1);
    stages = addParam ("stages", TRANS ("Stages"), { 4.0f, 12.0f, 1.0f }, 6.0f);
    floor = addParam ("floor", TRANS ("Floor"), { 20.0f, 20000.0f, 0.5f, 0.5f }, 20.0f, hzToString, floatFromString);
    ceiling = addParam ("ceiling", TRANS ("Ceiling"), { 20.0f, 20000.0f, 0.5f, 0.5f }, 20000.0f, hzToString, floatFromString);
    sync = addParam ("sync", TRANS ("Sync"), { 0.0f, 1.0f, 1.0f }, 0.0f, onOffToString, onOffFromString);
    rateSyncOn = addParam ("rateSyncOn", TRANS ("Note"), { 0.0f, lastNote, 1.0f }, 25.0f, noteToString, noteFromString);
    rateSyncOff = addParam ("rateSyncOff", TRANS ("Rate"), { 0.02f, 5.0f, 0.01f }, 0.4f, hzToString, floatFromString);
    feedback = addParam ("feedback", TRANS ("Feedback"), { 0.0f, 100.0f, 0.5f }, 50.0f, percentToString, floatFromString);
    mix = addParam ("mix", TRANS ("Mix"), { 0.0f, 1.0f }, 1.0f, mixToString, mixFromString);
    mixLock = addParam ("mixLock", TRANS ("Mix Lock"), { 0.0f, 1.0f, 1.0f }, 0.0f, onOffToString, onOffFromString);
}

void PhaserEffectPlugin::prepare (double rate, int block)
{
    feedbackMemory = {};
    lfo.setSampleRate ((float) rate);
    for (auto* s : { &ceilingSmoother, &floorSmoother, &wetSmoother, &drySmoother, &feedbackSmoother })
        s->reset (0.01, rate);
    chains = {};
    lfoBuffer.assign ((size_t) block, 0.0f);
}

void PhaserEffectPlugin::process (juce::AudioBuffer<float>& buffer, double seconds, bool playing) noexcept
{
    const int n = buffer.getNumSamples();
    // applyToBuffer cuts blocks to the prepared size; a longer one would overrun lfoBuffer, so it
    // is left untouched.
    if (n > (int) lfoBuffer.size())
        return;
    ceilingSmoother.setTarget (ceiling->getCurrentValue());
    floorSmoother.setTarget (floor->getCurrentValue());
    const float m = mix->getCurrentValue();
    wetSmoother.setTarget (std::sin (m * halfPi));
    drySmoother.setTarget (std::sin ((1.0f - m) * halfPi));
    feedbackSmoother.setTarget (feedback->getCurrentValue() / 100.0f);
    const int k = juce::jlimit (1, 12, juce::roundToInt (stages->getCurrentValue()));
    lfo.setParameters (lfoSettings (sync->getCurrentValue(), rateSyncOn->getCurrentValue(), rateSyncOff->getCurrentValue()));
    lfo.processBlockSmoothed (getPosition (seconds, playing), lfoBuffer.data(), n);
    // Maps the LFO from -1..1 to 0..1, the exponent needed for the sweep below.
    juce::FloatVectorOperations::add (lfoBuffer.data(), 1.0f, n);
    juce::FloatVectorOperations::multiply (lfoBuffer.data(), 0.5f, n);

    const float rate = (float) sampleRate;
    // The all-pass is stable only below the rate's half: a 20 kHz ceiling at
    // 22.05 or 32 kHz is held there.
    const float fMax = 0.45f * rate;
    const int chans = juce::jmin (2, buffer.getNumChannels());
    for (int i = 0; i < n; ++i)
    {
        const float dryGain = drySmoother.next(), wet = wetSmoother.next(), fb = feedbackSmoother.next();
        const float lo0 = floorSmoother.next(), hi = ceilingSmoother.next();
        // A floor set above the ceiling drops to the ceiling, which makes hi / lo equal to 1 and
        // stops the sweep.
        const float lo = hi < lo0 ? hi : lo0;
        float f = lo > 0.0f ? lo * std::pow (hi / lo, lfoBuffer[(size_t) i]) : hi;
        f = juce::jlimit (1.0f, fMax, f);
        const float T = std::tan (f * 3.1415927f / rate);
        const float c = (T - 1.0f) / (T + 1.0f);
        for (int ch = 0; ch < chans; ++ch)
        {
            float* d = buffer.getWritePointer (ch);
            const float x = d[i];
            float s = x + fb * feedbackMemory[(size_t) ch];
            for (int st = 0; st < k; ++st)
            {
                auto& z = chains[(size_t) ch][(size_t) st];
                // At a quarter of the sample rate T is 1 and c is 0, so a stage is a plain
                // one-sample delay; lower frequencies bring c towards -1.
                const float y = c * s + z.x1 - c * z.y1;
                z.x2 = z.x1;
                z.x1 = s;
                z.y2 = z.y1;
                z.y1 = y;
                s = y;
            }
            // One sample of delay in the feedback loop lets s be computed without depending on
            // itself.
            feedbackMemory[(size_t) ch] = s;
            d[i] = dryGain * x + wet * s;
        }
    }
}
} // namespace zorvi::plugins
