#pragma once

#include <cstdint>

// Low-frequency oscillator with six shapes. The two random shapes draw from
// one process-wide generator shared by every LFO.
class LFO
{
public:
    enum class Shape : int
    {
        Sine = 0,
        Triangle = 1,
        Saw = 2,
        Square = 3,
        SampleAndHold = 4,
        SmoothRandom = 5
    };

    // Where a voice sends an LFO's output (the values of "synth_lfo_dest").
    enum class Destination : int
    {
        Pitch = 0,
        Filter = 1,
        Amp = 2,
        WavetablePosition = 3,
        Osc2Detune = 4,
        PanSpread = 5
    };

    void setSampleRate (double newRate) noexcept
    {
        sampleRate = newRate;
        increment = static_cast<double> (rate) / sampleRate;
    }
    void setRate (float hz) noexcept
    {
        rate = hz;
        increment = static_cast<double> (rate) / sampleRate;
    }
    void setShape (Shape s) noexcept { shape = s; }
    void setDepth (float d) noexcept { depth = d; }

    float process() noexcept;
    void reset() noexcept;

    // Whether the output is 0 whatever the phase: no depth, and a shape that
    // draws nothing from the shared generator.
    bool isSilent() const noexcept { return depth == 0.0f && shape != Shape::SampleAndHold && shape != Shape::SmoothRandom; }
    // Moves a silent LFO on by that many samples, as that many calls of
    // process would (its output being 0 all along).
    void skip (int samples) noexcept;

    double getPhase() const noexcept { return phase; }

    // One draw of the shared generator, 0..2147483647 like the C library's
    // rand(), but lock-free: rand() takes a lock in glibc, which the audio
    // thread must never do, and is not safe to share between threads.
    static std::int32_t nextSharedRandom() noexcept;
    static float newRandomValue() noexcept;

private:
    void advance() noexcept;

    double sampleRate = 44100.0;
    float rate = 2.0f;
    double increment = 2.0 / 44100.0;
    Shape shape = Shape::Sine;
    float depth = 0.0f;
    double phase = 0.0;
    float randomValue = 0.0f;
    float previousRandomValue = 0.0f;
};
