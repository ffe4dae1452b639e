#pragma once
// Sample-by-sample kernels of the engine's own effects. Each one is sized in
// prepare() on the message thread; process() then works in place on any
// number of frames without allocating, locking or logging. Settings come in
// per block as plain numbers that the caller has already limited to what
// the kernel accepts (the clamp* helpers below).
#include "daw/plugins/dsp/DelayLine.h"
#include "daw/plugins/dsp/Smoothing.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace daw::effects
{

/** Limits a setting for the audio side: NaN and infinities become the
    fallback, everything else is held inside [lo, hi]. */
float clampSetting (float value, float lo, float hi, float fallback) noexcept;

using dsp::Glide;
using dsp::SampleHistory;

//==============================================================================
/** Two modulated delay lines: a slow sine moves each line between a base
    delay and the base plus the depth; the right line's sine runs behind the
    left one by width x half a cycle. */
class ChorusDsp
{
public:
    static constexpr float baseDelayMs = 8.0f;
    static constexpr float maxDepthMs = 30.0f;
    static constexpr float maxSpeedHz = 20.0f;

    struct Settings
    {
        float depthMs = 3.0f, speedHz = 1.0f, width = 0.5f, mix = 0.5f;
    };

    void prepare (double sampleRate);
    void reset (const Settings&) noexcept;
    void process (float* const* channels, int numChannels, int numSamples, const Settings&) noexcept;

private:
    double rate = 44100.0;
    double phase = 0.0;
    std::array<SampleHistory, 2> lines;
    Glide depth, width, mix;
};

//==============================================================================
/** Six first-order all-pass stages swept together by a sine on a log
    frequency scale, their output fed back into their input and mixed half
    and half with the dry signal (which makes the notches). */
class PhaserDsp
{
public:
    static constexpr int numStages = 6;
    static constexpr float lowestSweepHz = 200.0f, highestSweepHz = 4000.0f;
    static constexpr float maxRateHz = 20.0f;
    static constexpr float maxFeedback = 0.9f;

    struct Settings
    {
        float depth = 1.0f, rateHz = 0.4f, feedback = 0.7f;
    };

    void prepare (double sampleRate);
    void reset (const Settings&) noexcept;
    void process (float* const* channels, int numChannels, int numSamples, const Settings&) noexcept;

private:
    double rate = 44100.0;
    double phase = 0.0;
    std::array<std::array<float, numStages>, 2> stageState {};
    std::array<float, 2> lastOut {};
    Glide depth, feedback;
};

//==============================================================================
/** A stereo echo: each channel's line returns its input after a whole
    number of samples and feeds it back at a gain. A new delay time is
    reached by crossfading from the old tap to the new one, so changing it
    neither clicks nor bends the pitch. */
class FeedbackDelayDsp
{
public:
    struct Settings
    {
        int delaySamples = 1;
        float feedbackGain = 0.5f, mix = 0.3f;
    };

    void prepare (double sampleRate, int maxDelaySamples);
    void reset (const Settings&) noexcept;
    void process (float* const* channels, int numChannels, int numSamples, const Settings&) noexcept;
    int getMaxDelaySamples() const noexcept { return maxDelay; }

private:
    std::array<SampleHistory, 2> lines;
    int maxDelay = 1, currentDelay = 1, nextDelay = 1;
    int fadeLength = 1, fadePos = 0;
    bool fading = false;
    Glide feedback, mix;
};

//==============================================================================
/** A 12 dB/octave low- or high-pass (a state-variable filter with no
    resonance peak). Cutoff moves glide on a log scale; switching between
    low- and high-pass crossfades the two outputs. */
class CutoffFilterDsp
{
public:
    static constexpr float lowestCutoffHz = 10.0f;

    void prepare (double sampleRate);
    void reset (float cutoffHz, bool highPass) noexcept;
    void process (float* const* channels, int numChannels, int numSamples, float cutoffHz, bool highPass) noexcept;
    /** The cutoff actually used for a requested one at this rate. */
    float limitCutoff (float cutoffHz) const noexcept;

private:
    void updateCoefficients() noexcept;

    double rate = 44100.0;
    float logCutoff = 0.0f, logTarget = 0.0f, glideCoeff = 1.0f;
    float g = 0.0f, h = 1.0f;
    float highPassMix = 0.0f, modeStep = 1.0f;
    std::array<std::array<float, 2>, 2> state {};
};

//==============================================================================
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
