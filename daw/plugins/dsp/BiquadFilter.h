#pragma once
// A direct-form biquad with ramped coefficient changes.
#include <juce_audio_basics/juce_audio_basics.h>
#include <array>

namespace daw::dsp
{
/** A transposed direct-form II biquad whose coefficient changes ramp over
    smoothingSamples. It belongs to the thread that processes it: the stereo
    delay sets and runs its filters on the audio thread, so it needs no lock. */
class BiquadFilter
{
public:
    void setSmoothingDuration (double rate, double seconds) noexcept;
    void setCoefficients (const juce::IIRCoefficients&) noexcept;
    void processSamples (float* data, int n) noexcept;
    void processSamplesSmoothed (float* data, int n) noexcept;
    /** |H| at x cycles per sample. */
    double getResponse (double x) const noexcept;

    int smoothingCountdown = -1, smoothingSamples = 0;

private:
    float z1 = 0, z2 = 0;
    std::array<float, 5> target {}, current {};
};
} // namespace daw::dsp
