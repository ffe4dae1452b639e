#pragma once
// The building blocks of the engine's set of nine effects ("gate", "limiter",
// "djeq", "djfilter", "3bandEq", "8bandEq", "chorusEffect", "phaser2",
// "stereoDelay", core/EffectSetPlugins.h): linear ramps, the matched-z
// parametric filters and their state-variable realisation, the direct-form
// biquad, the Linkwitz-Riley crossover, the ordered TPT cascade, the wet/dry
// mix, the tempo-sync table and LFO, the delay line, the dynamics processor
// and the spectrum analyser. Everything here that processes is owned by one
// plug-in and runs on its audio thread; none of it locks or allocates there.
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace zorvi::plugins
{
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

//==============================================================================
namespace AudioFilter
{
enum FilterType
{
    bell = 0,
    lowShelf,
    highShelf,
    lowPass,
    highPass,
    lowPass1,
    highPass1,
    lowShelf1,
    highShelf1,
    allPass,
    allPass1,
    bandPass,
    notch
};

/** A designed section: H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2),
    then, when on, the correction FIR k0 + k1 z^-1 + k2 z^-2. */
struct BiquadParam
{
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double k0 = 1, k1 = 0, k2 = 0;
    bool correctionOn = false;
};

/** Designs one section from its analog prototype by the matched z-transform
    and a three-point magnitude correction. A Q of 0 or less, a frequency that
    is not positive and a fit without a real solution never give NaN: the
    section stays finite (see the .cpp for each case). */
void createMZTiStage (BiquadParam& out, double frequency, double gainDb, double q, int type, double sampleRate);

/** The prototype's power response at f Hz, for tests and editors. */
double analogMagnitude (double f, double frequency, double gainDb, double q, int type);
/** The designed section's magnitude at f Hz, correction included. */
double digitalMagnitude (const BiquadParam&, double f, double sampleRate);

/** One state-variable stage realising a BiquadParam. */
struct SvfParams
{
    float g = 1, k = 2, h = 0.25f, mixHP = 1, mixBP = 2, mixLP = 1;
    float k0 = 1, k1 = 0, k2 = 0;
    bool correctionOn = false;
};
struct SvfState
{
    float s1 = 0, s2 = 0, x1 = 0, x2 = 0;
};
SvfParams realise (const BiquadParam&) noexcept;
/** In place (out may be in); nothing when either pointer is null. */
void processStage (SvfState&, const SvfParams&, float* out, const float* in, int n) noexcept;
} // namespace AudioFilter

/** The setting of one equaliser band on one channel. Shapes: 0 low-pass,
    1 low shelf, 2 bell, 3 band-pass, 4 notch, 5 high shelf, 6 high-pass,
    anything else a bell. */
struct BandParams
{
    int shape = 2, slope = 0;
    bool enabled = true;
    float frequency = 100.0f, q = 0.70710677f, gain = 0.0f;
    bool operator== (const BandParams& o) const noexcept
    {
        return shape == o.shape && slope == o.slope && enabled == o.enabled && frequency == o.frequency && q == o.q && gain == o.gain;
    }
};
int filterTypeForShape (int shape) noexcept;

/** One smoothed parametric stage: redesigned once per block, or per sample
    while a setting glides. */
class StateVariableFilter
{
public:
    int type = AudioFilter::bell;
    LinearSmoothedValue frequency, q, gain;
    bool paramsChanged = true;
    double sampleRate = 44100.0;

    void setSmoothingDuration (double rate, double seconds) noexcept;
    void processSamples (float* data, int n) noexcept;
    void processSamplesSmoothed (float* data, int n) noexcept;

private:
    void design (float f, float g, float qv) noexcept;
    AudioFilter::SvfParams params;
    AudioFilter::SvfState state;
    bool designed = false;
};

/** One equaliser band for all channels: up to four cascaded stages each. */
class Filter
{
public:
    static constexpr int stagesPerChannel = 4;
    double sampleRate = 44100.0;

    /** Message thread (initialise): rebuilds the stages. */
    void setNumChannels (int);
    int getNumChannels() const noexcept { return (int) channelParams.size(); }
    void setSmoothingDuration (double rate, double seconds) noexcept;
    void setParams (int channel, const BandParams&) noexcept;
    const BandParams& getParams (int channel) const { return channelParams[(size_t) channel]; }
    void process (juce::AudioBuffer<float>&) noexcept;

private:
    std::vector<BandParams> channelParams;
    std::vector<StateVariableFilter> stages;
};

/** A set of bands, processed in order. */
struct EQ
{
    explicit EQ (int numBands) : filters ((size_t) numBands) {}
    double sampleRate = 44100.0;
    std::vector<Filter> filters;
};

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

//==============================================================================
/** A fourth-order Linkwitz-Riley split of two TPT Butterworth stages; the high
    band is the first stage's all-pass minus the low band. */
class Crossover
{
public:
    int numChannels = 2;
    double sampleRate = 44100.0;
    LinearSmoothedValue frequency;

    /** `in` may be either output: each sample is read before it is written.
        Processes min(numChannels, channels of all three) channels. */
    void processSmoothed (int n, const juce::AudioBuffer<float>& in, juce::AudioBuffer<float>& low, juce::AudioBuffer<float>& high) noexcept;

private:
    struct State
    {
        float s1 = 0, s2 = 0, s3 = 0, s4 = 0;
    };
    std::array<State, 2> states {};
    float g = 0, h = 1;
    void coefficients (float f) noexcept;
};

/** juce::dsp::StateVariableTPTFilter stages in series with a smoothed cutoff
    and resonance, updated every 16 samples while they glide. */
class OrderedStateVariableTPTFilter
{
public:
    explicit OrderedStateVariableTPTFilter (int order);
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> cutoff, resonance;
    std::vector<std::unique_ptr<juce::dsp::StateVariableTPTFilter<float>>> filters;

    void prepare (const juce::dsp::ProcessSpec&);
    void setType (juce::dsp::StateVariableTPTFilterType);
    /** Gives both smoothers targets; when neither glides, the stages take them at once. */
    void setTargets (float cutoffHz, float res) noexcept;
    void process (juce::AudioBuffer<float>&) noexcept;
};

/** The dry copy and the two gains of an equal-power wet/dry mix. */
struct WetDryMixState
{
    int numChannels = 2;
    juce::AudioBuffer<float> dryBuffer;
    LinearSmoothedValue dryGain, wetGain;
    void prepare (double sampleRate, int blockSize);
};

/** Keeps a dry copy of the block; at the end of its scope cross-fades the
    processed block with it (wet sin(mix pi/2), dry sin((1 - mix) pi/2)). */
class ScopedWetDryMix
{
public:
    ScopedWetDryMix (WetDryMixState&, float mix, juce::AudioBuffer<float>&) noexcept;
    ~ScopedWetDryMix();

private:
    WetDryMixState& state;
    const float mix;
    juce::AudioBuffer<float>& buffer;
    const int channels;
    JUCE_DECLARE_NON_COPYABLE (ScopedWetDryMix)
};

//==============================================================================
/** A musical length: bars plus a note value in whole notes. */
struct TempoSyncInfo
{
    juce::String name;
    float bars = 0, wholeNotes = 0;

    double lengthInBeats (int numerator, int denominator) const noexcept { return bars * numerator + wholeNotes * denominator; }
    double lengthInSeconds (int numerator, int denominator, double bpm) const noexcept { return lengthInBeats (numerator, denominator) * 60.0 / bpm; }

    /** The 36 lengths from "32 bars" to "1/64t" and "Off"; the "Note"
        parameters store indexes into it, so its order is part of sessions. */
    static const juce::Array<TempoSyncInfo>& getTempoSyncPosibilities();
};
juce::String noteToString (float);
float noteFromString (const juce::String&);

/** What the plug-ins know of the host at a block's start. */
struct HostPosition
{
    double timeInSeconds = 0;
    double bpm = 120;
    int numerator = 4, denominator = 4;
    double ppqPosition = 0, ppqPositionOfLastBarStart = 0;
    bool isPlaying = false;
};

/** A low-frequency oscillator filling one control value per sample. */
class LFO
{
public:
    struct Parameters
    {
        float rateHz = 0, phaseOffset = 0, offset = 0;
        TempoSyncInfo syncInfo;
        int mode = 0;  // 0 free, 1 host-locked, 2 tempo-synced
        int shape = 0; // 0 sine, 1 triangle, 2 saw up, 3 saw down, 4 square, 5 random
        float pulseWidth = 0;
    };
    enum Mode
    {
        free = 0,
        hostLocked,
        tempoSynced
    };
    enum Shape
    {
        sine = 0,
        triangle,
        sawUp,
        sawDown,
        square,
        randomShape
    };

    void setParameters (const Parameters&) noexcept;
    void setSampleRate (float) noexcept;
    void processBlock (const std::optional<HostPosition>&, float* dest, int n) noexcept;
    void processBlockSmoothed (const std::optional<HostPosition>&, float* dest, int n) noexcept;

    double getPhase() const noexcept { return phase; }
    double getSyncIncrement() const noexcept { return syncIncrement; }

private:
    void startNextBlock (const std::optional<HostPosition>&, int n) noexcept;
    void advance() noexcept;
    float waveform() noexcept;
    bool syncIsZero() const noexcept { return parameters.syncInfo.bars == 0 && parameters.syncInfo.wholeNotes == 0; }
    bool anyRamping() const noexcept
    {
        return rateSmoother.isRamping() || phaseOffsetSmoother.isRamping() || offsetSmoother.isRamping() || amplitudeSmoother.isRamping();
    }

    Parameters parameters;
    LinearSmoothedValue rateSmoother, phaseOffsetSmoother, offsetSmoother, amplitudeSmoother;
    bool positionJumped = false, parametersChanged = true;
    float expectedTime = -1.0f;
    double phase = 0, targetPhase = 0, freeIncrement = 0, syncIncrement = 0;
    float sampleRate = 0;
    double lastRandomPhase = 1.0;
    float heldRandomValue = 0;
    bool hostPlaying = false;
    juce::Random random { 1 };
};

/** A ring of the last `length` samples, read with linear interpolation. */
struct DelayBuffer
{
    int length = 45;
    float sampleRate = 44100.0f;
    int writeIndex = 0;
    std::vector<float> samples = std::vector<float> (45, 0.0f);

    /** Message thread: sized for `seconds` at `rate`, cleared. */
    void prepare (float rate, float seconds);
    /** d samples back (at least 1), fractional. */
    float read (float d) const noexcept;
    void write (float x) noexcept
    {
        samples[(size_t) writeIndex] = x;
        if (++writeIndex >= length)
            writeIndex = 0;
    }
};

juce::String chorusModeToString (float);
float chorusModeFromString (const juce::String&);
juce::String msToString (float);
juce::String hzToString (float);
juce::String mixToString (float);
juce::String percentToString (float);
juce::String onOffToString (float);
float onOffFromString (const juce::String&);
juce::String faderToString (float);
float faderFromString (const juce::String&);
juce::String dbToString (float);
inline float floatFromString (const juce::String& s) { return s.getFloatValue(); }
inline float mixFromString (const juce::String& s) { return s.getFloatValue() / 100.0f; }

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

//==============================================================================
/** Magnitude spectra of consecutive, non-overlapping, unwindowed frames of
    2^order samples. The audio thread publishes each frame's magnitudes into
    atomics under a sequence count; readers on any thread copy the latest
    frame without a lock (a torn copy is retried). */
class FFTEngine
{
public:
    explicit FFTEngine (int order);
    /** Message thread: sizes the FIFO for blocks of up to blockSize. */
    void initialise (double sampleRate, int blockSize);
    void processBlock (const float* left, const float* right, int n) noexcept;
    void processBlock (const float* data, int n) noexcept;

    int getSize() const noexcept { return size; }
    double getSampleRate() const noexcept { return sampleRate.load(); }
    /** Frames published so far. */
    juce::uint32 getNumFrames() const noexcept { return frames.load(); }
    /** Copies the latest frame's N/2 magnitudes; false when none was made yet. */
    bool copyLatestSpectrum (std::vector<float>& dest) const;

private:
    const int order, size;
    juce::dsp::FFT fft;
    std::vector<float> fifo, frame, mono;
    int fifoCount = 0, maxBlock = 0;
    std::atomic<double> sampleRate { 44100.0 };
    std::unique_ptr<std::atomic<float>[]> published;
    std::atomic<juce::uint32> sequence { 0 }, frames { 0 };
};
} // namespace zorvi::plugins
