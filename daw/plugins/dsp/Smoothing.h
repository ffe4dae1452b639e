#pragma once
// Smoothing of control values: a one-pole glide towards a target, and a
// linear ramp that keeps its accumulated value at a ramp's end; with the
// level and pitch conversions the blocks' settings use.
#include <juce_audio_basics/juce_audio_basics.h>
#include <cmath>

namespace daw::dsp
{
/** A smoothing of one control value: a one-pole glide towards its target. */
struct Glide
{
    void setTime (double sampleRate, double seconds) noexcept;
    void snap (float v) noexcept { current = target = v; }
    float next() noexcept
    {
        current += (target - current) * coeff;
        return current;
    }
    float current = 0.0f, target = 0.0f, coeff = 1.0f;
};

//==============================================================================
/** A linear ramp of a gain or a filter setting. Unlike juce::SmoothedValue it
    compares targets exactly and keeps its accumulated value at a ramp's end
    (the value returned from then on is the target). */
struct LinearSmoothedValue
{
    float currentValue = 0.0f, target = 0.0f, step = 0.0f;
    int countdown = 0, stepsToTarget = 0;

    void reset (double seconds, double sampleRate) noexcept
    {
        stepsToTarget = (int) std::floor (seconds * sampleRate);
        currentValue = target;
        countdown = 0;
    }
    void setTarget (float v) noexcept
    {
        if (v == target)
            return;
        target = v;
        countdown = stepsToTarget;
        if (countdown < 1)
            currentValue = v;
        else
            step = (v - currentValue) / (float) countdown;
    }
    float next() noexcept
    {
        if (countdown < 1)
            return target;
        --countdown;
        currentValue += step;
        return currentValue;
    }
    bool isRamping() const noexcept { return countdown >= 1; }
    void snapToTarget() noexcept
    {
        currentValue = target;
        countdown = 0;
    }
};

/** Ramps over the samples still counting down, then the target for the rest. */
void applySmoothedGainToBuffer (LinearSmoothedValue&, juce::AudioBuffer<float>&) noexcept;

/** Gain of a level in dB: 0 at -100 dB or below. */
inline float dbToGain (float dB) noexcept { return dB <= -100.0f ? 0.0f : std::pow (10.0f, dB * 0.05f); }
/** A peak or gain in dB with a floor of -100. */
inline float gainToDb (float g) noexcept { return g > 0.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (g)) : -100.0f; }

/** Frequencies of the equalisers are stored as MIDI note numbers. */
inline float noteToHz (float note) noexcept { return 440.0f * std::exp2 ((note - 69.0f) / 12.0f); }
inline float hzToNote (float hz) noexcept { return 12.0f * std::log2 (hz / 440.0f) + 69.0f; }
} // namespace daw::dsp
