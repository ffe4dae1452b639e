/*
 * Drives the signal through a smoothed input gain and then a compressor that holds peaks at the
 * ceiling. The constructor fixes the compressor mode and creates the parameters; prepare ties the
 * state to the sample rate, and process reads the parameters once per block. Gain comes before the
 * compressor and the meters after it, so they show the limited output.
 */
#include "core/EffectSetLimiter.h"
#include "core/EffectSetShared.h"

#include "daw/plugins/DefaultPlugins.h"

#include <cmath>

namespace zorvi::plugins
{
using namespace effectset;

const char* LimiterPlugin::xmlTypeName = "limiter";

LimiterPlugin::LimiterPlugin (const daw::PluginCreationInfo& info) : InternalPlugin (info)
{
    dynamics.setMode (DynamicsProcessor::compressor);
    gain = addParam (
        "gain", TRANS ("Gain"), { -20.0f, 20.0f }, 0.0f,
        [] (float v) { return juce::Decibels::toString (v, 2, -100.0f, true); },
        [] (const juce::String& s) { return daw::dbStringToDb (s); });
    release = addParam ("release", TRANS ("Release"), { 1.0f, 300.0f }, 300.0f, msToString, floatFromString);
    ceiling = addParam ("ceiling", TRANS ("Ceiling"), { -60.0f, 0.0f }, -0.3f, dbToString, floatFromString);
}

void LimiterPlugin::prepare (double rate, int)
{
    // The reset runs only when the rate changes, so preparing again at the same rate skips it.
    if (dynamics.sampleRate != (float) rate)
    {
        dynamics.sampleRate = (float) rate;
        dynamics.reset();
    }
    dynamics.metersEnabled = true;
    gainSmoother.reset (0.01, rate);
}

void LimiterPlugin::process (juce::AudioBuffer<float>& buffer, double, bool) noexcept
{
    gainSmoother.setTarget (dbToGain (gain->getCurrentValue()));
    DynamicsProcessor::Parameters p;
    // The ceiling is the threshold: a -3 dB peak with 6 dB of gain reaches +3 dB, and a -0.3 dB
    // ceiling then calls for 3.3 dB of reduction.
    p.thresholdDb = ceiling->getCurrentValue();
    p.ratio = 1.0f;
    p.attackMs = 0.1f;
    p.holdMs = 3.0f;
    p.releaseMs = release->getCurrentValue();
    p.delayMs = 3.0f;
    p.infiniteRatio = true;
    p.peakDetection = true;
    dynamics.setParameters (p);
    applySmoothedGainToBuffer (gainSmoother, buffer);
    dynamics.processBlock (buffer);
    for (int c = 0; c < juce::jmin (2, buffer.getNumChannels()); ++c)
        channelMeters[(size_t) c].setLevel (peakDbOf (buffer, c));
}
} // namespace zorvi::plugins
