#pragma once

// Zero-delay-feedback state-variable filter (low-, high-, band-pass) with an
// optional tanh drive stage in front.
class MultiModeFilter
{
public:
    enum class Mode : int
    {
        LowPass = 0,
        HighPass = 1,
        BandPass = 2
    };

    void setSampleRate (double newRate) noexcept { sampleRate = newRate; }
    void setMode (Mode m) noexcept { mode = m; }
    void setCutoff (float hz) noexcept;
    void setResonance (float r) noexcept;
    void setDrive (float d) noexcept;
    void updateCoefficients() noexcept;
    // The integrator gain of a cutoff, as setCutoff would use it, and the
    // coefficients set from such a gain with the current resonance: a caller
    // that sweeps the cutoff can step the gain instead of taking a tangent on
    // every sample.
    float coefficientFor (float hz) const noexcept;
    void setCoefficient (float gain) noexcept;
    float process (float x) noexcept;
    void reset() noexcept { ic1eq = ic2eq = 0.0f; }

    float getCutoff() const noexcept { return cutoff; }
    float getResonance() const noexcept { return resonance; }
    float getDriveGain() const noexcept { return driveGain; }
    float getDriveCompensation() const noexcept { return driveCompensation; }
    float getK() const noexcept { return k; }

private:
    double sampleRate = 44100.0;
    Mode mode = Mode::LowPass;
    float cutoff = 5000.0f;
    float resonance = 0.1f;
    float drive = 0.0f;
    float driveGain = 1.0f;
    float driveCompensation = 1.0f;
    float ic1eq = 0.0f, ic2eq = 0.0f;
    float g = 0.0f, k = 0.0f, a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;
};
