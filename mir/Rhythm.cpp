// Tempo and beats. The onset envelope is the half-rectified rise of log mel
// bands; the beat period comes from its autocorrelation under a broad prior
// around 120 bpm, and the beats from dynamic programming that rewards onsets
// and penalises intervals that stray from the period.
#include "Registry.h"
#include "Frames.h"
#include "OnsetEnvelope.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <thread>

namespace mir
{
using namespace detail;
namespace
{
using Vector = std::vector<Real>;

std::unique_ptr<Algorithm> make (const std::string& n, const ParameterMap& p) { return AlgorithmFactory::instance().create (n, p); }

constexpr int envelopeFrame = 1024, envelopeHop = 256, envelopeBands = 40;

/** The log mel bands (dB) of frames [first, last) of the centred frames of
    hop envelopeHop, written to db at 40 values a frame. Each frame stands
    alone, so ranges of frames can go to threads of their own and the values
    are the same however the frames are shared out. */
void melBandsOfFrames (const Vector& signal, double rate, size_t first, size_t last, double* db)
{
    auto window = make ("Windowing", { { "type", "hann" } });
    auto spectrum = make ("Spectrum", {});
    auto mel = make ("MFCC", { { "inputSize", envelopeFrame / 2 + 1 }, { "sampleRate", rate }, { "numberBands", envelopeBands }, { "highFrequencyBound", std::min (16000.0, rate / 2) } });
    Vector frame, windowed, spec, bands;
    window->input ("frame").set (frame);
    window->output ("frame").set (windowed);
    spectrum->input ("frame").set (windowed);
    spectrum->output ("spectrum").set (spec);
    mel->input ("spectrum").set (spec);
    mel->output ("bands").set (bands);
    for (size_t k = first; k < last; ++k)
    {
        centredFrame (signal, k, envelopeFrame, envelopeHop, frame);
        window->compute();
        spectrum->compute();
        mel->compute();
        for (size_t b = 0; b < (size_t) envelopeBands; ++b)
            db[(k - first) * (size_t) envelopeBands + b] = 10.0 * std::log10 (std::max ((double) bands[b], 1.0e-10));
    }
}
} // namespace

/** One value per hop: how much the log mel bands rose since the previous
    frame, with the slow trend removed and scaled to unit deviation. */
std::vector<double> detail::onsetEnvelope (const Vector& signal, double rate, unsigned workers)
{
    const auto frames = centredFrameCount (signal.size(), envelopeFrame, envelopeHop);
    // The bands of a three-minute file are most of the tempo's work: share
    // them out over threads in ranges of at least a few seconds each.
    std::vector<double> db (frames * (size_t) envelopeBands);
    inRanges (frames, std::min (workers, workersFor (frames, 512)),
              [&] (size_t first, size_t last) { melBandsOfFrames (signal, rate, first, last, db.data() + first * (size_t) envelopeBands); });
    std::vector<double> envelope;
    envelope.reserve (frames);
    for (size_t k = 0; k < frames; ++k)
    {
        double rise = 0;
        if (k > 0)
            for (size_t b = 0; b < (size_t) envelopeBands; ++b)
                rise += std::max (0.0, db[k * envelopeBands + b] - std::max (db[(k - 1) * envelopeBands + b], -100.0));
        envelope.push_back (rise);
    }
    if (envelope.empty())
        return envelope;
    // Remove the trend over about 0.4 s, keep what stands above it.
    const int half = 35;
    std::vector<double> prefix (envelope.size() + 1, 0.0);
    for (size_t i = 0; i < envelope.size(); ++i)
        prefix[i + 1] = prefix[i] + envelope[i];
    std::vector<double> result (envelope.size());
    for (size_t i = 0; i < envelope.size(); ++i)
    {
        const size_t a = i >= (size_t) half ? i - (size_t) half : 0, b = std::min (envelope.size(), i + (size_t) half + 1);
        result[i] = std::max (0.0, envelope[i] - (prefix[b] - prefix[a]) / (double) (b - a));
    }
    const double mean = std::accumulate (result.begin(), result.end(), 0.0) / (double) result.size();
    double var = 0;
    for (auto v : result)
        var += (v - mean) * (v - mean);
    const double sd = std::sqrt (var / (double) result.size());
    if (sd > 1.0e-9)
        for (auto& v : result)
            v /= sd;
    return result;
}

namespace
{
/** Autocorrelation at a lag, divided by the number of products, so a strictly
    periodic envelope scores alike at every multiple of its period. */
double autocorrelation (const std::vector<double>& e, int lag)
{
    if (lag <= 0 || (size_t) lag >= e.size())
        return 0;
    double sum = 0;
    for (size_t i = (size_t) lag; i < e.size(); ++i)
        sum += e[i] * e[i - (size_t) lag];
    return sum / (double) (e.size() - (size_t) lag);
}

/** The beat period in envelope frames (fractional), 0 when nothing repeats. */
double beatPeriod (const std::vector<double>& e, double framesPerSecond, double minBpm, double maxBpm)
{
    const int shortest = std::max (2, (int) std::floor (60.0 * framesPerSecond / maxBpm));
    const int longest = (int) std::ceil (60.0 * framesPerSecond / minBpm);
    if ((size_t) longest + 2 >= e.size())
        return 0;
    // Sharp onsets at a period that is not a whole number of frames would
    // only half meet at the nearest lag: blur them by a few frames first.
    std::vector<double> blurred (e.size(), 0.0);
    const int reach = 6;
    const double sigma = 2.0;
    double weights[2 * reach + 1];
    for (int d = -reach; d <= reach; ++d)
        weights[d + reach] = std::exp (-0.5 * d * d / (sigma * sigma));
    for (size_t i = 0; i < e.size(); ++i)
        for (int d = -reach; d <= reach; ++d)
            if ((long) i + d >= 0 && (size_t) ((long) i + d) < e.size())
                blurred[(size_t) ((long) i + d)] += e[i] * weights[d + reach];
    std::vector<double> ac ((size_t) longest + 2, 0.0);
    for (int l = 1; l <= longest + 1; ++l)
        ac[(size_t) l] = autocorrelation (blurred, l);
    int best = 0;
    double bestScore = 0;
    for (int l = shortest; l <= longest; ++l)
    {
        if (ac[(size_t) l] < ac[(size_t) l - 1] || ac[(size_t) l] < ac[(size_t) l + 1])
            continue;
        const double bpm = 60.0 * framesPerSecond / l;
        const double octaves = std::log2 (bpm / 120.0);
        const double score = ac[(size_t) l] * std::exp (-0.5 * octaves * octaves / (1.4 * 1.4));
        if (score > bestScore)
            bestScore = score, best = l;
    }
    if (best == 0)
        return 0;
    // A period whose half repeats as strongly is a beat of two: take the half.
    while (true)
    {
        const int h = (int) std::lround (best / 2.0);
        if (h < shortest)
            break;
        double halfAc = 0;
        int halfLag = h;
        for (int l = std::max (shortest, h - 1); l <= h + 1; ++l)
            if (ac[(size_t) l] > halfAc)
                halfAc = ac[(size_t) l], halfLag = l;
        if (halfAc < 0.9 * ac[(size_t) best])
            break;
        best = halfLag;
    }
    double period = best;
    if (best > 1 && best + 1 < (int) ac.size())
    {
        const double a = ac[(size_t) best - 1], b = ac[(size_t) best], c = ac[(size_t) best + 1];
        const double d = a - 2 * b + c;
        if (d < 0)
            period += std::clamp (0.5 * (a - c) / d, -0.5, 0.5);
    }
    return period;
}

/** Beat frames: each beat adds its envelope value and pays for an interval
    away from the period (squared log ratio, weighted by tightness). */
std::vector<int> trackBeats (const std::vector<double>& e, double period)
{
    const auto n = (int) e.size();
    if (period <= 0 || n < 2)
        return {};
    const double tightness = 100.0;
    std::vector<double> score (e.begin(), e.end());
    std::vector<int> from ((size_t) n, -1);
    const int earliest = (int) std::round (2.0 * period), latest = std::max (1, (int) std::round (period / 2.0));
    // What an interval of d frames pays, by d.
    std::vector<double> cost ((size_t) std::max (earliest, latest) + 1, 0.0);
    for (int d = latest; d <= earliest; ++d)
    {
        const double r = std::log (d / period);
        cost[(size_t) d] = tightness * r * r;
    }
    for (int t = 0; t < n; ++t)
    {
        double best = -1.0e300;
        int arg = -1;
        for (int tau = std::max (0, t - earliest); tau <= t - latest; ++tau)
        {
            const double s = score[(size_t) tau] - cost[(size_t) (t - tau)];
            if (s > best)
                best = s, arg = tau;
        }
        if (arg >= 0 && best > 0)
        {
            score[(size_t) t] = e[(size_t) t] + best;
            from[(size_t) t] = arg;
        }
    }
    int end = std::max (0, n - (int) std::ceil (period));
    int last = end;
    for (int t = end; t < n; ++t)
        if (score[(size_t) t] > score[(size_t) last])
            last = t;
    std::vector<int> beats;
    for (int t = last; t >= 0; t = from[(size_t) t])
        beats.push_back (t);
    std::reverse (beats.begin(), beats.end());
    // Beats placed over silence at the ends carry no onset: drop them.
    double mean = 0;
    for (int b : beats)
        mean += e[(size_t) b];
    mean /= std::max<size_t> (1, beats.size());
    while (! beats.empty() && e[(size_t) beats.front()] < 0.2 * mean)
        beats.erase (beats.begin());
    while (! beats.empty() && e[(size_t) beats.back()] < 0.2 * mean)
        beats.pop_back();
    return beats;
}

/** Tempo and beat positions of a signal at 44.1 kHz. "bpm" is the mean of
    the interval tempos near the most common one (2-bpm bins), and 0 with
    fewer than two beats; "confidence" is how far the beats' onsets stand
    above the envelope's mean (0 .. 5.32). */
class RhythmExtractor2013 : public Algorithm
{
public:
    static const char* algorithmName() { return "RhythmExtractor2013"; }
    RhythmExtractor2013() : Algorithm (algorithmName())
    {
        declareParameter ("method", "multifeature");
        declareParameter ("minTempo", 40);
        declareParameter ("maxTempo", 208);
        declareParameter ("sampleRate", 44100.0);
        declareInput<Vector> ("signal");
        declareOutput<Real> ("bpm");
        declareOutput<Vector> ("ticks");
        declareOutput<Real> ("confidence");
        declareOutput<Vector> ("estimates");
        declareOutput<Vector> ("bpmIntervals");
    }

    void configured() override
    {
        const auto& m = parameter ("method").toString();
        if (m != "multifeature" && m != "degara")
            fail ("method must be \"multifeature\" or \"degara\"");
        if (parameter ("minTempo").toInt() < 1 || parameter ("maxTempo").toInt() <= parameter ("minTempo").toInt())
            fail ("the tempo range is empty");
    }

    void compute() override
    {
        const double rate = parameter ("sampleRate").toDouble();
        const auto envelope = detail::onsetEnvelope (in<Vector> ("signal"), rate, std::max (1u, std::thread::hardware_concurrency()));
        const double fps = rate / envelopeHop;
        const double period = beatPeriod (envelope, fps, parameter ("minTempo").toDouble(), parameter ("maxTempo").toDouble());
        const auto beats = trackBeats (envelope, period);

        auto& ticks = out<Vector> ("ticks");
        ticks.clear();
        double atBeats = 0;
        for (int b : beats)
        {
            double position = b;
            if (b > 0 && b + 1 < (int) envelope.size())
            {
                const double a = envelope[(size_t) b - 1], c = envelope[(size_t) b], d = envelope[(size_t) b + 1];
                const double q = a - 2 * c + d;
                if (q < 0)
                    position += std::clamp (0.5 * (a - d) / q, -0.5, 0.5);
            }
            ticks.push_back ((Real) (position / fps));
            atBeats += envelope[(size_t) b];
        }
        auto& intervals = out<Vector> ("bpmIntervals");
        auto& estimates = out<Vector> ("estimates");
        intervals.clear();
        estimates.clear();
        for (size_t i = 1; i < ticks.size(); ++i)
            intervals.push_back (ticks[i] - ticks[i - 1]);
        out<Real> ("bpm") = tempoOf (intervals, estimates);
        double mean = envelope.empty() ? 0 : std::accumulate (envelope.begin(), envelope.end(), 0.0) / (double) envelope.size();
        const double ratio = beats.empty() || mean <= 0 ? 0 : (atBeats / (double) beats.size()) / mean;
        out<Real> ("confidence") = (Real) std::clamp (ratio / 2.0, 0.0, 5.32);
    }

    /** The tempo of beat intervals by the rule above; fills the estimates. */
    static Real tempoOf (const Vector& intervals, Vector& estimates)
    {
        if (intervals.empty())
            return 0;
        std::vector<double> tempos;
        for (auto i : intervals)
            if (i > 0)
                tempos.push_back (60.0 / i);
        if (tempos.empty())
            return 0;
        std::vector<int> bins;
        for (auto t : tempos)
            bins.push_back ((int) std::lround (t / 2.0));
        int mode = bins[0], modeCount = 0;
        for (int b : bins)
        {
            const auto c = (int) std::count (bins.begin(), bins.end(), b);
            if (c > modeCount || (c == modeCount && b < mode))
                mode = b, modeCount = c;
        }
        const double reference = 2.0 * mode;
        double sum = 0;
        for (auto t : tempos)
            if (std::abs (t - reference) <= 5.0)
            {
                estimates.push_back ((Real) t);
                sum += t;
            }
        return estimates.empty() ? (Real) reference : (Real) (sum / (double) estimates.size());
    }
};
} // namespace

void detail::registerRhythm (AlgorithmFactory& f) { add<RhythmExtractor2013> (f); }
} // namespace mir
