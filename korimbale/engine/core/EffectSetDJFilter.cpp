/*
 * One bipolar control sweeps a low-pass on its negative side and a high-pass on its positive side,
 * with a neutral zone around the centre. Both filters run in series on every processed block; the
 * side not in use is parked at 20000 Hz or 8 Hz. The two cutoff functions feed the audio path and
 * the text display alike, so the readout follows the sweep.
 */
#include "core/EffectSetDJFilter.h"
#include "core/EffectSetShared.h"

#include "daw/plugins/DefaultPlugins.h"

#include <cmath>

namespace zorvi::plugins
{
using namespace effectset;

const char* DJFilterPlugin::xmlTypeName = "djfilter";

float DJFilterPlugin::lowPassCutoff (float v) noexcept
{
    if ((double) v < -0.05)
    {
        // Linear in notes, so even in pitch: v = -1 gives 80 Hz, -0.525 about 894 Hz and -0.05
        // about 10 kHz.
        const float n = (v + 1.0f) * 83.58942f / 0.95f + 39.48682f;
        return exp2f ((n - 69.0f) / 12.0f) * 440.0f;
    }
    return 20000.0f;
}

float DJFilterPlugin::highPassCutoff (float v) noexcept
{
    // Compared as double, 0.05f lies just above 0.05, so that exact setting already counts as
    // high-pass and gives 80 Hz; v = 1 gives about 5 kHz.
    if ((double) v > 0.05)
    {
        const float n = (v - 0.05f) * 71.58942f / 0.95f + 39.48682f;
        return exp2f ((n - 69.0f) / 12.0f) * 440.0f;
    }
    return 8.0f;
}

juce::String DJFilterPlugin::sweepToString (float v)
{
    // The thresholds must match those in the cutoff functions, or the text would disagree with the
    // sound.
    if ((double) v < -0.05)
        return juce::String (lowPassCutoff (v), 1);
    if ((double) v > 0.05)
        return juce::String (highPassCutoff (v), 1);
    return "---";
}

DJFilterPlugin::DJFilterPlugin (const daw::PluginCreationInfo& info) : InternalPlugin (info)
{
    freq = addParam ("freq", TRANS ("Freq"), { -1.0f, 1.0f }, 0.0f, sweepToString, [] (const juce::String&) { return 0.0f; });
    q = addParam (
        "q", TRANS ("Q"), { 0.1f, 4.0f }, 0.707f, [] (float v) { return juce::String (v, 2); }, floatFromString);
    mix = addParam ("mix", TRANS ("Mix"), { 0.0f, 1.0f }, 1.0f, mixToString, mixFromString);
    mixLock = addParam ("mixLock", TRANS ("Mix Lock"), { 0.0f, 1.0f, 1.0f }, 0.0f, onOffToString, onOffFromString);
}

void DJFilterPlugin::prepare (double rate, int block)
{
    // Cut-offs above the rate's half are held just below it in the stages.
    for (auto* f : { &lowPass, &highPass })
    {
        // Takes the rate first and the ramp time second, the reverse of the LinearSmoothedValue
        // calls in the other effects.
        f->cutoff.reset (rate, 0.1);
        f->resonance.reset (rate, 0.1);
        f->cutoff.setCurrentAndTargetValue (f->cutoff.getTargetValue());
        f->resonance.setCurrentAndTargetValue (f->resonance.getTargetValue());
        f->prepare ({ rate, (juce::uint32) block, 2 });
    }
    lowPass.setType (juce::dsp::StateVariableTPTFilterType::lowpass);
    highPass.setType (juce::dsp::StateVariableTPTFilterType::highpass);
    dry.numChannels = 2;
    dry.prepare (rate, block);
    // At 44.1 kHz this is 19845 Hz, which lowers the parked low-pass from 20000; at 48 kHz it is
    // 21600 Hz and leaves it alone.
    nyquistLimit = (float) (0.45 * rate);
}

void DJFilterPlugin::process (juce::AudioBuffer<float>& buffer, double, bool) noexcept
{
    if (buffer.getNumSamples() > dry.dryBuffer.getNumSamples())
        return;
    const float res = juce::jmax (0.1f, q->getCurrentValue());
    const float v = freq->getCurrentValue();
    lowPass.setTargets (juce::jmin (lowPassCutoff (v), nyquistLimit), res);
    highPass.setTargets (juce::jmin (highPassCutoff (v), nyquistLimit), res);
    auto view = channelsOf (buffer, juce::jmin (2, buffer.getNumChannels()));
    // Built before the filters run, while view still holds the unfiltered signal, and kept alive
    // until both have finished.
    ScopedWetDryMix mixer (dry, mix->getCurrentValue(), view);
    lowPass.process (view);
    highPass.process (view);
}
} // namespace zorvi::plugins
