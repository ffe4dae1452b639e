#pragma once
#include "daw/plugins/EffectDsp.h"

#include <array>
#include <cstdint>
#include <vector>

namespace daw::effects
{

/** Pitch shifting by overlapping grains read from the recent input at the
    pitch ratio. Each grain starts where its waveform best lines up with the
    grain it replaces (a search by normalised correlation), so crossfades do
    not comb. The output is delayed by a fixed latency; a ratio of exactly 1
    returns the input delayed by that latency, sample for sample. */
class GrainPitchShifter
{
public:
    static constexpr double minRatio = 0.25, maxRatio = 4.0;

    /** The delay, in samples, that this shifter has at a sample rate. */
    static int latencyFor (double sampleRate) noexcept;

    void prepare (double sampleRate);
    void reset() noexcept;
    int getLatencySamples() const noexcept { return latency; }
    void process (float* const* channels, int numChannels, int numSamples, double ratio) noexcept;

private:
    struct Grain
    {
        double pos = 0.0; // absolute input index being read
        double ratio = 1.0;
    };

    void startGrain (double ratio) noexcept;
    double bestOffset (double nominalPos, double ratio, int overlap) noexcept;
    float read (int channel, double pos) const noexcept;
    float mono (int64_t index) const noexcept;
    void updateAntiAlias (double ratio) noexcept;

    double rate = 44100.0;
    int baseHalf = 1, search = 0, latency = 0, step = 1, capacity = 0, mask = 0;
    std::array<std::vector<float>, 2> store;
    std::vector<float> reference;
    int64_t newest = -1;
    int channelsInUse = 1;

    Grain fading, rising;
    int splicePos = 0, spliceLength = 1;
    double spliceTargetRatio = 1.0;

    // A low-pass ahead of the store keeps upward shifts from folding
    // content above the new Nyquist frequency back into the audio.
    std::array<std::array<float, 4>, 2> aaState {};
    float aaG = 0.0f, aaH1 = 1.0f, aaH2 = 1.0f, aaMix = 0.0f, aaStep = 1.0f;
    double aaRatio = 0.0;
};

} // namespace daw::effects
