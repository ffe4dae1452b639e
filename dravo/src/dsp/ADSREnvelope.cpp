#include "dsp/ADSREnvelope.h"

void ADSREnvelope::recalcRates() noexcept
{
    const auto sr = static_cast<float> (sampleRate);

    attackRate = parameters.attack > 0.0f ? 1.0f / (parameters.attack * sr) : 1.0f;
    decayRate = parameters.decay > 0.0f ? (1.0f - parameters.sustain) / (parameters.decay * sr) : 1.0f;
    releaseRate = parameters.release > 0.0f ? level / (parameters.release * sr) : 1.0f;

    // A release from level 0 must still end the envelope on its next step.
    if (releaseRate <= 0.0f)
        releaseRate = 0.001f;
}

void ADSREnvelope::noteOn() noexcept
{
    stage = Stage::Attack;
    recalcRates();
}

void ADSREnvelope::noteOff() noexcept
{
    if (stage == Stage::Idle)
        return;

    stage = Stage::Release;
    recalcRates();
}

void ADSREnvelope::reset() noexcept
{
    stage = Stage::Idle;
    level = 0.0f;
}

float ADSREnvelope::process() noexcept
{
    switch (stage)
    {
        case Stage::Idle:
            return 0.0f;

        case Stage::Attack:
            level += attackRate;
            if (level >= 1.0f)
            {
                level = 1.0f;
                stage = Stage::Decay;
            }
            break;

        case Stage::Decay:
            level -= decayRate;
            if (level <= parameters.sustain)
            {
                level = parameters.sustain;
                stage = Stage::Sustain;
            }
            break;

        case Stage::Sustain:
            level = parameters.sustain;
            break;

        case Stage::Release:
            level -= releaseRate;
            if (level <= 0.0f)
            {
                level = 0.0f;
                stage = Stage::Idle;
            }
            break;
    }

    return level;
}
