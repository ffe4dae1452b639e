#pragma once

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

    void setSampleRate (double rate) noexcept { sampleRate = rate; }
    void setWaveform (Waveform w) noexcept { waveform = w; }
    void setFrequency (float hz) noexcept { frequency = hz; }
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
    void advance() noexcept;

    double sampleRate = 44100.0;
    float frequency = 440.0f;
    Waveform waveform = Saw;
    double phase = 0.0;
    int wavetableIndex = 0;
    float wavetablePosition = 0.0f;
};
