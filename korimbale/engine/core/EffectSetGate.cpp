/*
 * Mutes signal below a threshold by running a dynamics processor in expander mode, then measures
 * the result for two level meters. The mode is set once at construction, the rate in prepare, and
 * the knob values anew for each block.
 */
#include "core/EffectSetGate.h"
#include "core/EffectSetShared.h"

#include "daw/plugins/DefaultPlugins.h"

#include <cmath>

namespace zorvi::plugins
{
using namespace effectset;

const char* GatePlugin::xmlTypeName = "gate";

GatePlugin::GatePlugin (const daw::PluginCreationInfo& info) : InternalPlugin (info)
{
    auto ms = [] (float v) { return juce::String (v, 1) + " ms"; };
    threshold = addParam (
        "threshold", TRANS ("Threshold"), { -60.0f, 0.0f }, -40.0f, [] (float v) { return juce::String (v) + " dB"; }, floatFromString);
    attack = addParam ("attack", TRANS ("Attack"), { 0.1f, 100.0f }, 1.0f, ms, floatFromString);
    hold = addParam ("hold", TRANS ("Hold"), { 0.0f, 1000.0f }, 2.0f, ms, floatFromString);
    release = addParam ("release", TRANS ("Release"), { 1.0f, 1000.0f }, 100.0f, ms, floatFromString);
    dynamics.setMode (DynamicsProcessor::expander);
}

void GatePlugin::prepare (double rate, int)
{
    // A repeated call at an unchanged rate skips the reset, so the gate carries on from its
    // present state.
    if (dynamics.sampleRate != (float) rate)
    {
        dynamics.sampleRate = (float) rate;
        dynamics.reset();
    }
    dynamics.metersEnabled = true;
}

void GatePlugin::process (juce::AudioBuffer<float>& buffer, double, bool) noexcept
{
    DynamicsProcessor::Parameters p;
    p.thresholdDb = threshold->getCurrentValue();
    p.ratio = 1.0f;
    p.attackMs = attack->getCurrentValue();
    p.holdMs = hold->getCurrentValue();
    p.releaseMs = release->getCurrentValue();
    p.infiniteRatio = true;
    dynamics.setParameters (p);
    dynamics.processBlock (buffer);
    // Metering comes last, so a closed gate reads as silence even while its input is loud enough
    // to hear.
    for (int c = 0; c < juce::jmin (2, buffer.getNumChannels()); ++c)
        channelMeters[(size_t) c].setLevel (peakDbOf (buffer, c));
}
} // namespace zorvi::plugins
