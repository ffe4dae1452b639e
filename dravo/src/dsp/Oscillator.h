#pragma once

#include <cmath>

// One oscillator: naive sine and triangle, polyBLEP saw and square, or a
// band-limited, frame-morphing wavetable from the store.
class Oscillator
{
public:
    enum Waveform : int
    {
        Sine = 0,
        Triangle = 1,
        Saw = 2,
        Square = 3,
        Wavetable = 4
    };

    void setSampleRate (double rate) noexcept
    {
        sampleRate = rate;
        increment = static_cast<double> (frequency) / sampleRate;
    }
    void setWaveform (Waveform w) noexcept { waveform = w; }
    // The phase increment is worked out here, once, rather than by every
    // sample that reads it.
    void setFrequency (float hz) noexcept
    {
        frequency = hz;
        increment = static_cast<double> (hz) / sampleRate;
    }
    void setWavetableIndex (int index) noexcept { wavetableIndex = index; }
    void setWavetablePosition (float position) noexcept { wavetablePosition = position; }

    float getFrequency() const noexcept { return frequency; }
    double getPhase() const noexcept { return phase; }
    Waveform getWaveform() const noexcept { return waveform; }

    void reset() noexcept { phase = 0.0; }

    float process() noexcept;
    float processWavetable() noexcept;
    float polyBLEP (double t) const noexcept;

private:
    static double wrapPhase (double p) noexcept;
    void advance() noexcept;

    double sampleRate = 44100.0;
    float frequency = 440.0f;
    double increment = 440.0 / 44100.0;
    Waveform waveform = Saw;
    double phase = 0.0;
    int wavetableIndex = 0;
    float wavetablePosition = 0.0f;
};

// Inline: a voice calls these for every copy on every sample.
//
// Every reader of the phase relies on 0 <= phase < 1. Frequency modulation can
// drive the increment negative or past a whole cycle, so the wrap is a floor,
// and a non-finite phase restarts the cycle.
[[gnu::always_inline]] inline double Oscillator::wrapPhase (double p) noexcept
{
    if (p >= 0.0 && p < 1.0)
        return p;
    p -= std::floor (p);
    return (p >= 0.0 && p < 1.0) ? p : 0.0;
}

[[gnu::always_inline]] inline void Oscillator::advance() noexcept
{
    phase += increment;
    if (phase >= 1.0)
        phase -= 1.0;
    phase = wrapPhase (phase);
}

[[gnu::always_inline]] inline float Oscillator::polyBLEP (double t) const noexcept
{
    const double dt = increment;
    if (t < dt)
    {
        const double u = t / dt;
        return static_cast<float> (2.0 * u - u * u - 1.0);
    }
    if (t > 1.0 - dt)
    {
        const double u = (t - 1.0) / dt;
        return static_cast<float> (u * u + 2.0 * u + 1.0);
    }
    return 0.0f;
}

[[gnu::always_inline]] inline float Oscillator::process() noexcept
{
    if (waveform == Wavetable)
        return processWavetable();

    const double p = phase;
    float out = 0.0f;

    switch (waveform)
    {
        case Sine:
            out = static_cast<float> (std::sin (6.283185307179586 * p));
            break;
        case Triangle:
            out = static_cast<float> (2.0 * std::abs (2.0 * p - 1.0) - 1.0);
            break;
        case Saw:
            out = static_cast<float> (2.0 * p - 1.0) - polyBLEP (p);
            break;
        case Square:
            out = (p < 0.5 ? 1.0f : -1.0f) + polyBLEP (p) - polyBLEP (std::fmod (p + 0.5, 1.0));
            break;
        case Wavetable:
        default:
            out = 0.0f;
            break;
    }

    advance();
    return out;
}
