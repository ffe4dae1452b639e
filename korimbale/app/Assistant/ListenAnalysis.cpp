/*
 * Turns a window of 16-bit samples into a JSON report of its levels, zero crossings and spectrum.
 * computeListenAudioFeatures has toAnalysisRate low-pass and thin the samples, then reads the
 * levels from the input and the crossings and spectrum from the thinned signal. spectrumOf
 * averages the power of overlapping frames and derives band shares, centroid and rolloff from that
 * one average. Nothing is kept between calls, and an empty window or a failed FFT setup shows as
 * an "error" entry in the JSON.
 */
#include "ListenAnalysis.h"

#include "RealFFT.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace korimbale::listen
{
namespace
{
constexpr double pi = 3.14159265358979323846;
// 8000 / 1024 = 7.8125 Hz, so bin k stands for k * 7.8125 Hz.
constexpr double binWidth = (double) analysisSampleRate / frameLength;
// Keeps log10 and the crest division away from zero; digital silence reads 20 * log10 (1e-12) =
// -240 dB and a crest factor of 0.
constexpr float floorLevel = 1e-12f;

/** A Kaiser-windowed low-pass for decimating by `step`: pass to 85 % of the
    new Nyquist frequency, at least 80 dB down from it on, unity gain at DC. */
std::vector<double> decimationFilter (int step)
{
    // Frequencies here are in cycles per input sample, where the new Nyquist frequency is 1 / (2 *
    // step). The transition runs from 85 % to 100 % of it, and the cutoff sits in the middle, at
    // 92.5 %.
    const double transition = 0.15 / (2.0 * step);
    const double cutoff = 0.925 / (2.0 * step);
    const double attenuation = 80.0;
    const double beta = 0.1102 * (attenuation - 8.7);
    // Kaiser's length estimate: step 6 has a transition of 0.0125 and gets 403 taps. The count is
    // made odd so that the filter centres on a sample and adds no half-sample shift.
    int taps = (int) std::ceil ((attenuation - 8.0) / (2.285 * 2.0 * pi * transition)) + 1;
    taps |= 1;
    const int half = taps / 2;
    std::vector<double> h ((std::size_t) taps);
    const double norm = besselI0 (beta);
    for (int i = 0; i < taps; ++i)
    {
        const double m = i - half;
        const double sinc = m == 0 ? 2.0 * cutoff : std::sin (2.0 * pi * cutoff * m) / (pi * m);
        const double r = m / half;
        h[(std::size_t) i] = sinc * besselI0 (beta * std::sqrt (std::max (0.0, 1.0 - r * r))) / norm;
    }
    const double sum = std::accumulate (h.begin(), h.end(), 0.0);
    for (auto& v : h)
        v /= sum;
    return h;
}

// Both edge bins are included, so neighbouring bands share some: "sub" takes bins 2 to 8 and
// "bass" 7 to 32. The band shares can therefore add up to more than 1.
float bandEnergy (const std::vector<float>& power, double low, double high)
{
    const int a = std::max (1, (int) std::floor (low / binWidth));
    const int b = std::min (frameLength / 2 - 1, (int) std::ceil (high / binWidth));
    if (a >= b)
        return 0.0f;
    float sum = 0.0f;
    for (int k = a; k <= b; ++k)
        sum += power[(std::size_t) k];
    return sum;
}

/** The averaged power of bins 0..511 (bin 0 unused), or none when the FFT cannot be set up. */
std::optional<std::vector<float>> averagedPowerSpectrum (const std::vector<float>& x)
{
    const auto n = (int) x.size();
    std::vector<float> power ((std::size_t) frameLength / 2, 0.0f);
    RealFFT fft (frameLength);
    if (! fft.isReady())
        return std::nullopt;
    float* in = fft.input();
    std::vector<float> window ((std::size_t) frameLength);
    for (int i = 0; i < frameLength; ++i)
        window[(std::size_t) i] = (float) (0.5 * (1.0 - std::cos (2.0 * pi * i / frameLength)));
    int frames = 0;
    // Frames overlap by half and only whole ones are read: 8000 samples give 14 frames, and the
    // last 320 samples stay out.
    for (int start = 0; start + frameLength <= n; start += hopLength)
    {
        for (int i = 0; i < frameLength; ++i)
            in[i] = x[(std::size_t) (start + i)] * window[(std::size_t) i];
        fft.run();
        for (int k = 1; k < frameLength / 2; ++k)
            power[(std::size_t) k] += (float) fft.power (k);
        ++frames;
    }
    if (frames > 0)
        for (auto& p : power)
            p /= (float) frames;
    return power;
}

json::Json spectrumOf (const std::vector<float>& x)
{
    json::Json spectrum = json::Json::object();
    // Less than one frame (0.128 s at 8000 Hz) leaves nothing to average; the keys stay, with no
    // bands and zeros.
    if ((int) x.size() < frameLength)
    {
        spectrum["band_energy_fraction"] = json::Json::object();
        spectrum["centroid_hz"] = 0;
        spectrum["rolloff_85_hz"] = 0;
        return spectrum;
    }
    const auto averaged = averagedPowerSpectrum (x);
    // This object takes the place of the spectrum alone; the caller still reports the levels and
    // crossings.
    if (! averaged)
        return json::Json { { "error", "fft_setup_failed" } };
    const auto& power = *averaged;
    double plain = 0.0, weighted = 0.0;
    for (int k = 1; k < frameLength / 2; ++k)
    {
        plain += power[(std::size_t) k];
        weighted += k * binWidth * power[(std::size_t) k];
    }
    // With silence the floor makes each share 0 and not 0 / 0. The rolloff search below then never
    // reaches its target and stays at bin 1, 7.8125 Hz.
    const double total = std::max (plain, 1e-20);
    json::Json fractions = json::Json::object();
    for (const auto& band : bands)
        fractions[band.name] = bandEnergy (power, band.low, band.high) / total;
    spectrum["band_energy_fraction"] = std::move (fractions);
    spectrum["centroid_hz"] = plain > 0.0 ? weighted / plain : 0.0;
    int rolloff = 1;
    double running = 0.0;
    for (int k = 1; k < frameLength / 2; ++k)
    {
        running += power[(std::size_t) k];
        if (running >= 0.85 * total)
        {
            rolloff = k;
            break;
        }
    }
    spectrum["rolloff_85_hz"] = rolloff * binWidth;
    return spectrum;
}
} // namespace

std::vector<float> toAnalysisRate (const std::vector<std::int16_t>& samples, double inputSampleRate)
{
    // A rate that is not finite counts as 0, which the lower bound of the next line turns into
    // step 1; 48000 gives step 6.
    const auto rounded = std::isfinite (inputSampleRate) ? (long long) std::llround (inputSampleRate) : 0LL;
    const int step = (int) std::max (1LL, rounded / analysisSampleRate);
    const auto count = (long long) samples.size();
    std::vector<float> out;
    out.reserve ((std::size_t) ((count + step - 1) / step));
    if (step == 1)
    {
        for (const auto s : samples)
            out.push_back ((float) s / 32768.0f);
        return out;
    }
    const auto h = decimationFilter (step);
    const auto half = (long long) h.size() / 2;
    // The filter is worked out only at the samples that are kept and is centred on each, so the
    // output is not delayed. 100 samples at step 6 give 17, taken at 0, 6, ... 96.
    for (long long at = 0; at < count; at += step)
    {
        double acc = 0.0;
        for (long long j = 0; j < (long long) h.size(); ++j)
        {
            const auto index = std::clamp (at + j - half, 0LL, count - 1);
            acc += h[(std::size_t) j] * samples[(std::size_t) index];
        }
        out.push_back ((float) (acc / 32768.0));
    }
    return out;
}

json::Json computeListenAudioFeatures (const std::vector<std::int16_t>& samples, double inputSampleRate)
{
    const auto x = toAnalysisRate (samples, inputSampleRate);
    const auto n = x.size();
    // Any non-empty input gives at least one output sample, so this return also guards the
    // divisions by samples.size() below.
    if (n == 0)
        return json::Json { { "sample_rate_hz", analysisSampleRate }, { "duration_seconds", 0.0 }, { "error", "no_samples" } };

    // The levels are the window's own, every sample of it; only what reads
    // frequencies (crossings, spectrum) needs the band-limited signal.
    float peak = 0.0f, sum = 0.0f, squares = 0.0f;
    for (const auto s : samples)
    {
        const float v = (float) s / 32768.0f;
        peak = std::max (peak, std::abs (v));
        sum += v;
        squares += v * v;
    }
    const float rms = std::sqrt (squares / (float) samples.size());
    const float mean = sum / (float) samples.size();
    const double duration = (double) n / analysisSampleRate;
    long crossings = 0;
    // Zero counts as positive: 0 to -1 is a crossing, while 0 to 1 or a run of zeros is none.
    for (std::size_t i = 1; i < n; ++i)
        if ((x[i - 1] >= 0.0f) != (x[i] >= 0.0f))
            ++crossings;

    json::Json features = json::Json::object();
    features["sample_rate_hz"] = analysisSampleRate;
    features["duration_seconds"] = duration;
    features["peak"] = json::floatForJson (peak);
    features["peak_dbfs"] = json::floatForJson (20.0f * std::log10 (std::max (peak, floorLevel)));
    features["rms"] = json::floatForJson (rms);
    features["rms_dbfs"] = json::floatForJson (20.0f * std::log10 (std::max (rms, floorLevel)));
    features["crest_factor"] = json::floatForJson (peak / std::max (rms, floorLevel));
    features["dc_offset"] = json::floatForJson (mean);
    // A window shorter than a second is divided by 1, so a brief one is not scaled up: 50
    // crossings in 0.25 s read 50, not 200.
    features["zcr_hz"] = (double) crossings / std::max (duration, 1.0);
    features["spectrum"] = spectrumOf (x);
    return features;
}

} // namespace korimbale::listen
