#pragma once
// Parametric filters: analog prototypes matched to the z-plane with a
// magnitude correction, their state-variable realisation, a filter of
// stages per channel, and the equaliser that holds several.
#include <juce_audio_basics/juce_audio_basics.h>
#include "daw/plugins/dsp/Smoothing.h"

#include <array>
#include <vector>

namespace daw::dsp
{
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
} // namespace daw::dsp
