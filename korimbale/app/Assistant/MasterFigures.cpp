#include "MasterFigures.h"

#include "RealFFT.h"

#include <array>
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

struct Biquad
{
    double b0, b1, b2, a1, a2;
    double z1 = 0.0, z2 = 0.0;

    double process (double x)
    {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

/** The two stages of the K-weighting at any rate: the head's high shelf
    (+4 dB above about 1.7 kHz) and the high-pass under about 38 Hz, from
    their analogue prototypes through the bilinear transform. */
std::array<Biquad, 2> kWeighting (double rate)
{
    std::array<Biquad, 2> stages {};
    {
        const double f0 = 1681.974450955533, gainDb = 3.999843853973347, q = 0.7071752369554196;
        const double k = std::tan (pi * f0 / rate);
        const double vh = std::pow (10.0, gainDb / 20.0);
        const double vb = std::pow (vh, 0.4996667741545416);
        const double a0 = 1.0 + k / q + k * k;
        stages[0] = { (vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0, 2.0 * (k * k - 1.0) / a0,
                      (1.0 - k / q + k * k) / a0 };
    }
    {
        const double f0 = 38.13547087602444, q = 0.5003270373238773;
        const double k = std::tan (pi * f0 / rate);
        const double a0 = 1.0 + k / q + k * k;
        stages[1] = { 1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0 };
    }
    return stages;
}

/** The running sum of a channel's squared K-weighted samples, from 0. */
std::vector<double> weightedEnergyRunningSum (const std::vector<float>& x, std::size_t frames, double rate)
{
    auto stages = kWeighting (rate);
    std::vector<double> sum (frames + 1, 0.0);
    for (std::size_t i = 0; i < frames; ++i)
    {
        const double z = stages[1].process (stages[0].process ((double) x[i]));
        sum[i + 1] = sum[i] + z * z;
    }
    return sum;
}

double blockLoudness (double energy) { return -0.691 + 10.0 * std::log10 (energy); }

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
    const auto frames = w.frames();
    if (! (w.sampleRate > 0.0))
        return std::nullopt;
    const auto blockLength = (std::size_t) std::llround (0.4 * w.sampleRate);
    const auto step = (std::size_t) std::llround (0.1 * w.sampleRate);
    if (blockLength == 0 || step == 0 || frames < blockLength)
        return std::nullopt;
    const auto left = weightedEnergyRunningSum (w.left, frames, w.sampleRate);
    const auto right = weightedEnergyRunningSum (w.right, frames, w.sampleRate);
    std::vector<double> energies;
    for (std::size_t start = 0; start + blockLength <= frames; start += step)
    {
        const double e = ((left[start + blockLength] - left[start]) + (right[start + blockLength] - right[start])) / (double) blockLength;
        if (e > 0.0 && blockLoudness (e) > -70.0)
            energies.push_back (e);
    }
    if (energies.empty())
        return std::nullopt;
    double sum = 0.0;
    for (const auto e : energies)
        sum += e;
    const double relativeGate = blockLoudness (sum / (double) energies.size()) - 10.0;
    double gated = 0.0;
    std::size_t count = 0;
    for (const auto e : energies)
        if (blockLoudness (e) > relativeGate)
        {
            gated += e;
            ++count;
        }
    if (count == 0)
        return std::nullopt;
    return blockLoudness (gated / (double) count);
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
