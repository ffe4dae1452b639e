#include "MasterFigures.h"

#include "RealFFT.h"
#include "ZorviEngineBindings.h"

#include <cmath>

namespace korimbale::listen
{
namespace
{
constexpr double pi = 3.14159265358979323846;
/** The floor of every level in dB: silence reads -240, as the listen report's levels do. */
constexpr double floorAmplitude = 1e-12;

double amplitudeDb (double amplitude) { return 20.0 * std::log10 (std::max (amplitude, floorAmplitude)); }
double powerDb (double power) { return 10.0 * std::log10 (std::max (power, floorAmplitude * floorAmplitude)); }

constexpr int tapsPerPhase = 12;

/** The interpolator of `factor` phases: an odd length, so one phase lands on
    each sample and the others between (a crest midway between two samples
    is read where it is), each phase summing to 1 (a constant stays itself). */
std::vector<double> interpolator (int factor)
{
    const int taps = factor * tapsPerPhase + 1;
    const double centre = (taps - 1) / 2.0;
    const double beta = 6.0;
    std::vector<double> h ((std::size_t) taps);
    for (int i = 0; i < taps; ++i)
    {
        const double t = (i - centre) / factor;
        const double sinc = t == 0.0 ? 1.0 : std::sin (pi * t) / (pi * t);
        const double r = (i - centre) / centre;
        h[(std::size_t) i] = sinc * besselI0 (beta * std::sqrt (std::max (0.0, 1.0 - r * r)));
    }
    for (int p = 0; p < factor; ++p)
    {
        double sum = 0.0;
        for (int i = p; i < taps; i += factor)
            sum += h[(std::size_t) i];
        for (int i = p; i < taps; i += factor)
            h[(std::size_t) i] /= sum;
    }
    return h;
}

double channelTruePeak (const std::vector<float>& x, std::size_t frames, int factor, const std::vector<double>& h)
{
    double peak = 0.0;
    for (std::size_t i = 0; i < frames; ++i)
        peak = std::max (peak, (double) std::abs (x[i]));
    const auto taps = (long) h.size();
    const long span = taps / factor + 1;
    // Only points whose whole support lies inside the window: the window's
    // own edges are cuts of ours, and their ringing is not in the music.
    for (long n = span; n + span < (long) frames; ++n)
        for (int p = 1; p < factor; ++p)
        {
            const long m = n * factor + p;
            double acc = 0.0;
            for (long i = p; i < taps; i += factor)
                acc += h[(std::size_t) i] * x[(std::size_t) ((m - i) / factor)];
            peak = std::max (peak, std::abs (acc));
        }
    return peak;
}

struct NominalBand
{
    const char* name;
    int octavesFromKilohertz;
};

constexpr NominalBand nominalBands[] = { { "31.5", -5 }, { "63", -4 }, { "125", -3 }, { "250", -2 }, { "500", -1 }, { "1k", 0 }, { "2k", 1 }, { "4k", 2 }, { "8k", 3 }, { "16k", 4 } };

/** The averaged one-sided power per bin of both channels, scaled so that
    the bins of a band add up to the mean square of what the band holds. */
std::optional<std::vector<double>> averagedPower (const StereoWindow& w, int size)
{
    RealFFT fft (size);
    if (! fft.isReady())
        return std::nullopt;
    float* in = fft.input();
    std::vector<double> window ((std::size_t) size);
    double windowEnergy = 0.0;
    for (int i = 0; i < size; ++i)
    {
        window[(std::size_t) i] = 0.5 * (1.0 - std::cos (2.0 * pi * i / size));
        windowEnergy += window[(std::size_t) i] * window[(std::size_t) i];
    }
    std::vector<double> power ((std::size_t) size / 2 + 1, 0.0);
    int frames = 0;
    const auto n = w.frames();
    for (const auto* channel : { &w.left, &w.right })
        for (std::size_t start = 0; start + (std::size_t) size <= n; start += (std::size_t) size / 2)
        {
            for (int i = 0; i < size; ++i)
                in[i] = (float) ((*channel)[start + (std::size_t) i] * window[(std::size_t) i]);
            fft.run();
            for (int k = 0; k <= size / 2; ++k)
                power[(std::size_t) k] += fft.power (k);
            ++frames;
        }
    // Parseval on the windowed frame: the bins, the negative ones folded in,
    // hold size times its energy.
    for (auto& p : power)
        p *= 2.0 / (frames * (double) size * windowEnergy);
    return power;
}
} // namespace

std::optional<double> integratedLoudness (const StereoWindow& w)
{
    // The program's one loudness meter, the analysis layer's, reached
    // through the bridge like every other part of the engine.
    if (! (w.sampleRate > 0.0))
        return std::nullopt;
    return ZorviEngineBindings::integratedLoudness (w.left, w.right, w.sampleRate);
}

double samplePeak (const StereoWindow& w)
{
    double peak = 0.0;
    for (std::size_t i = 0; i < w.frames(); ++i)
        peak = std::max ({ peak, (double) std::abs (w.left[i]), (double) std::abs (w.right[i]) });
    return peak;
}

double truePeak (const StereoWindow& w)
{
    const int factor = w.sampleRate < 96000.0 ? 4 : (w.sampleRate < 192000.0 ? 2 : 1);
    if (factor == 1)
        return samplePeak (w);
    const auto h = interpolator (factor);
    return std::max (channelTruePeak (w.left, w.frames(), factor, h), channelTruePeak (w.right, w.frames(), factor, h));
}

std::vector<OctaveBand> octaveBands (const StereoWindow& w)
{
    const auto frames = w.frames();
    if (frames < 1024 || ! (w.sampleRate > 0.0))
        return {};
    // Bins of a third of a hertz or so reach the lowest band's few hertz; a
    // short window takes the largest frame it holds.
    int size = 1024;
    while (size < w.sampleRate / 3.0 && (std::size_t) size * 2 <= frames)
        size *= 2;
    const auto power = averagedPower (w, size);
    if (! power)
        return {};
    const double binWidth = w.sampleRate / size;
    const double nyquist = w.sampleRate / 2.0;
    std::vector<OctaveBand> out;
    for (const auto& band : nominalBands)
    {
        const double centre = 1000.0 * std::pow (2.0, band.octavesFromKilohertz);
        const double low = centre / std::sqrt (2.0), high = centre * std::sqrt (2.0);
        if (high > nyquist)
            break;
        double sum = 0.0;
        for (auto k = (std::size_t) std::ceil (low / binWidth); k < power->size() && (double) k * binWidth < high; ++k)
            sum += (*power)[k];
        out.push_back ({ band.name, centre, powerDb (sum) });
    }
    return out;
}

json::Json masterFigures (const StereoWindow& w)
{
    json::Json figures = json::Json::object();
    const auto loudness = integratedLoudness (w);
    figures["integrated_lufs"] = loudness ? json::Json (*loudness) : json::Json (nullptr);
    figures["true_peak_dbtp"] = amplitudeDb (truePeak (w));
    figures["sample_peak_dbfs"] = amplitudeDb (samplePeak (w));
    json::Json bands = json::Json::object();
    for (const auto& b : octaveBands (w))
        bands[b.name] = b.levelDbfs;
    figures["octave_bands_dbfs"] = std::move (bands);
    figures["sample_rate_hz"] = (int) std::lround (w.sampleRate);
    figures["channels"] = 2;
    figures["duration_seconds"] = w.seconds();
    return figures;
}

} // namespace korimbale::listen
