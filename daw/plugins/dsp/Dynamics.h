#pragma once
// Meters, the lookahead delay register and the dynamics processor (a
// compressor or an expander with a log-domain knee).
#include <juce_audio_basics/juce_audio_basics.h>
#include "daw/plugins/dsp/Smoothing.h"
#include <vector>

namespace daw::dsp
{
//==============================================================================
/** A peak-hold meter in dB, held 50 ms, then falling. */
struct LevelMeasurer
{
    virtual ~LevelMeasurer() = default;
    virtual void setLevel (float dB) noexcept;
    virtual float getLevel() const noexcept;

    juce::uint32 peakTime = juce::Time::getApproximateMillisecondCounter();
    float level = -100.0f, decayPerMs = 0.048f, minimumDb = -100.0f, maximumDb = 0.0f;
};
/** A meter whose rest position is centreDb (gain reduction). */
struct BipolarLevelMeasurer : LevelMeasurer
{
    BipolarLevelMeasurer() { minimumDb = -30.0f; }
    void setLevel (float dB) noexcept override;
    float getLevel() const noexcept override;
    float centreDb = 0.0f;
};

/** A single-channel delay whose change of length crossfades over a block. */
struct DelayRegister
{
    std::vector<float> samples;
    int size = 0, writeIndex = 0;
    float delaySamples = 0, previousDelaySamples = 0;
    void processSamplesSmoothed (float* data, int n) noexcept;
    /** Sample i of an n-sample block; a change of delay crossfades over the block. */
    float processSample (float x, int i, int n) noexcept;
    float readAt (float d) const noexcept;
};

/** Detector, attack/hold/release envelope, compressor or expander curve with
    a log-domain knee, smoothed gains and a lookahead delay. */
class DynamicsProcessor
{
public:
    enum DynamicsMode
    {
        compressor = 0,
        expander = 1
    };
    struct Parameters
    {
        bool enabled = true;
        float thresholdDb = -30, ratio = 2, attackMs = 10, holdMs = 0, releaseMs = 100;
        float inputGainDb = 0, outputGainDb = 0, kneeDb = 0, delayMs = 0, hardClipBlendDb = 0;
        bool infiniteRatio = false, softClip = false, peakDetection = false, averageLink = false, autoMakeUp = false;
        bool operator== (const Parameters&) const noexcept;
    };

    void setMode (DynamicsMode) noexcept;
    void setParameters (const Parameters&) noexcept;
    /** Message thread, with sampleRate written first: sizes the delays. */
    void reset();
    void processBlock (juce::AudioBuffer<float>&) noexcept;

    LevelMeasurer sideChainMeter, inputMeter, outputMeter;
    BipolarLevelMeasurer gainMeter;
    float sampleRate = -1.0f;
    bool metersEnabled = false;

    const DelayRegister& getDelay (int channel) const noexcept { return channel == 0 ? delayLeft : delayRight; }
    float getAttackCoefficient() const noexcept { return attackCoefficient; }
    float getRmsCoefficient() const noexcept { return rmsCoefficient; }

private:
    struct Curve
    {
        float kneeLow = 0, kneeHigh = 0, logThreshold = 0, kneeCentre = 0, slope = 1, kneeCurve = 0;
    };
    Curve makeCurve (float thresholdGain, float ratio, float kneeDb) const noexcept;
    void updateParameters() noexcept;
    void updateTimes() noexcept;
    float curveGain (float v) const noexcept;
    void processDynamics (juce::AudioBuffer<float>&, int channels) noexcept;
    bool anySmoothing() const noexcept;

    float attackCoefficient = 0, releaseCoefficient = 0, envelope = 0;
    float attackMs = 0, holdMs = 0, releaseMs = 0, timeSampleRate = 44100, timeConstant = -2.0f;
    int holdSamples = 0, holdCounter = 0, detection = 2;
    float rmsState = 0, rmsCoefficient = 1;
    DynamicsMode mode = compressor;
    Parameters parameters;
    double smoothingSeconds = 0.01;
    LinearSmoothedValue enableSmoother, inputGainSmoother, outputGainSmoother, thresholdSmoother, ratioSmoother, kneeSmoother, clipBlendSmoother;
    Curve curve;
    float targetSlope = 1;
    bool isSmoothing = true;
    float lastA = 0, lastB = 0, lastO = 0, lastC = 0;
    DelayRegister delayLeft, delayRight;
};
} // namespace daw::dsp
