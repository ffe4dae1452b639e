/*
 * Shifts the pitch of a block in place, driven by one parameter of 0..1. initialise sizes the
 * working buffer and decides whether the unit starts engaged; applyToBuffer then feeds the shifter
 * and sets the engaged flag once the scale leaves 0.5, and getLatencySeconds follows that flag. A
 * reset only raises a flag, which the next applyToBuffer takes, so the shifter is reset between
 * blocks.
 */
#include "core/PitchUnit.h"

#include <cmath>

namespace zorvi
{
PitchUnitPlugin::PitchUnitPlugin (const daw::PluginCreationInfo& info) : daw::Plugin (info)
{
    scaleValue.referTo (state, "pitchScale", getUndoManager(), 0.5f);
    pitchScale = addParam ("pitch scale", "Pitch Scale", { 0.0f, 1.0f });
    pitchScale->setDefaultValue (0.5f);
    pitchScale->valueToStringFunction = [] (float v) { return juce::String (semitonesForScale (v), 2) + " st"; };
    pitchScale->attachToCurrentValue (scaleValue);
}

PitchUnitPlugin::~PitchUnitPlugin()
{
    notifyListenersOfDeletion();
    // The parameter is counted and may live on, so it lets go of scaleValue while that member
    // still exists.
    pitchScale->detachFromCurrentValue();
}

juce::ValueTree PitchUnitPlugin::create() { return juce::ValueTree ("PLUGIN", { { "type", xmlTypeName } }); }

// A scale of 0.75 gives 12 semitones; a value that is not finite gives no shift.
float PitchUnitPlugin::semitonesForScale (float scale) noexcept
{
    return std::isfinite (scale) ? juce::jlimit (0.0f, 1.0f, scale) * 48.0f - 24.0f : 0.0f;
}

float PitchUnitPlugin::scaleForSemitones (float semitones) noexcept
{
    return std::isfinite (semitones) ? (juce::jlimit (-24.0f, 24.0f, semitones) + 24.0f) / 48.0f : 0.5f;
}

void PitchUnitPlugin::initialise (const daw::PluginInitialisationInfo& info)
{
    dsp.prepare (sampleRate);
    // At least one sample, because applyToBuffer advances by at most this length and would never
    // finish with zero.
    scratch.setSize (2, juce::jmax (1, info.blockSizeSamples));
    engaged.store (pitchScale->hasAutomationPoints() || pitchScale->getCurrentValue() != 0.5f);
    resetPending.store (false);
    prepared = true;
}

double PitchUnitPlugin::getLatencySeconds()
{
    return engaged.load() ? daw::effects::GrainPitchShifter::latencyFor (sampleRate) / sampleRate : 0.0;
}

void PitchUnitPlugin::applyToBuffer (const daw::PluginRenderContext& rc)
{
    if (! prepared || rc.destBuffer == nullptr || rc.bufferNumSamples <= 0 || rc.bufferStartSample < 0)
        return;
    auto& b = *rc.destBuffer;
    const int n = juce::jmin (rc.bufferNumSamples, b.getNumSamples() - rc.bufferStartSample);
    const int nch = juce::jmin (2, b.getNumChannels());
    if (n <= 0 || nch <= 0)
        return;
    const juce::ScopedNoDenormals noDenormals;
    if (resetPending.exchange (false))
        dsp.reset();
    const float scale = pitchScale->getCurrentValue();
    if (scale != 0.5f && ! engaged.load())
        engaged.store (true);
    // 12 semitones give a ratio of 2, -24 give 0.25.
    const double ratio = std::pow (2.0, semitonesForScale (scale) / 12.0);

    float* channels[2] = { nullptr, nullptr };
    for (int done = 0; done < n;)
    {
        // A block longer than scratch is taken in parts: 1200 samples with a scratch of 512 run as
        // 512, 512 and 176.
        const int part = juce::jmin (n - done, scratch.getNumSamples());
        for (int c = 0; c < nch; ++c)
        {
            channels[c] = b.getWritePointer (c, rc.bufferStartSample + done);
            if (! engaged.load())
            {
                // Fed, not heard: the shifter has the past ready when it engages.
                scratch.copyFrom (c, 0, channels[c], part);
                channels[c] = scratch.getWritePointer (c);
            }
        }
        dsp.process (channels, nch, part, ratio);
        done += part;
    }
}

void registerPitchUnit (daw::PluginManager& pm) { pm.createBuiltInType<PitchUnitPlugin>(); }
} // namespace zorvi
