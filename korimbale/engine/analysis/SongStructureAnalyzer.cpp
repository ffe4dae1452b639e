/*
 * Splits a mono signal into labelled song sections and returns them as JSON text. Each frame gives
 * a timbre vector, a pitch-class profile and a log energy. The timbre is smoothed and compared
 * with its neighbours in time, and peaks of change in that comparison become section starts; pitch
 * classes and energy then group the sections and name them. Positions are counted in hops of 2048
 * samples until labelSections turns them into seconds. No state is kept between calls, and
 * standard exceptions come back as an error object.
 */
#include "analysis/SongStructureAnalyzer.h"

#include "analysis/AnalysisFrame.h"
#include "core/EngineJson.h"
#include "mir/Algorithm.h"
#include "mir/Audio.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>

// A negative width becomes 0, which leaves the diagonal alone. Each row gets width + 1 cells, so
// the last rows own cells past column n that at and set never reach.
SongStructureAnalyzer::BandMatrix::BandMatrix (size_t size, int width)
    : n (size),
      w (std::max (0, width)),
      values (size * (size_t) (std::max (0, width) + 1), 0.0f)
{
}

float SongStructureAnalyzer::BandMatrix::at (size_t i, size_t j) const noexcept
{
    // Only the half with j >= i is stored, so a swapped pair reads the same cell. With w = 2, at
    // (5, 3) becomes row 3, column 5 and reads cell 3 * 3 + 2 = 11.
    if (j < i)
        std::swap (i, j);
    if (j >= n || j - i > (size_t) w)
        return 0.0f;
    return values[i * (size_t) (w + 1) + (j - i)];
}

void SongStructureAnalyzer::BandMatrix::set (size_t i, size_t j, float v) noexcept
{
    if (j < i)
        std::swap (i, j);
    // Writes outside the band or the matrix are dropped silently, the counterpart of at reading 0
    // there.
    if (j < n && j - i <= (size_t) w)
        values[i * (size_t) (w + 1) + (j - i)] = v;
}

std::string SongStructureAnalyzer::analyze (const std::string& path) const
{
    try
    {
        ensureEssentiaInitialised();
        if (path.empty())
            return zorvi::analysis::errorObject ("No audio file path provided");
        std::error_code ec;
        // The error_code overload answers false on a file system error instead of throwing, so an
        // unreadable path ends in the same message as a missing file.
        if (! std::filesystem::is_regular_file (std::filesystem::path (path), ec))
            return zorvi::analysis::errorObject ("Audio file not found: " + path);
        return analyzeSignal (mir::loadMono (path, zorvi::analysis::analysisRate));
    }
    catch (const std::exception& e)
    {
        return zorvi::analysis::errorObject (std::string ("Analysis failed: ") + e.what());
    }
}

std::string SongStructureAnalyzer::analyzeSignal (const std::vector<float>& signal) const
{
    try
    {
        // Repeated here because callers may come straight to this method without analyze; it has
        // to run before extractFeatures creates its algorithms.
        ensureEssentiaInitialised();
        std::vector<std::vector<float>> mfcc, hpcp;
        std::vector<float> energy;
        extractFeatures (signal, 44100.0, 4096, 2048, mfcc, hpcp, energy);
        // Twenty frames at a hop of 2048 are about 0.93 s at 44.1 kHz.
        if (mfcc.size() < 20)
            return zorvi::analysis::errorObject ("Audio too short for structure analysis");
        const auto smoothed = smoothFeatures (mfcc, 8);
        // The novelty kernel compares frame k - L with frame k + L, a distance of 2 * L, so the
        // band must be twice the kernel's half-width. A narrower band would feed zeros into the
        // kernel's corners. Smoothing keeps the frame count, so detectBoundaries derives the same
        // L from the matrix size.
        const auto matrix = buildSelfSimilarityMatrix (smoothed, 2 * kernelWidth (smoothed.size()));
        // The threshold is a share of the song's strongest novelty peak, not an absolute
        // similarity.
        const auto boundaries = detectBoundaries (matrix, 0.15f);
        const auto segments = labelSections (boundaries, hpcp, energy, 2048, 44100.0);
        if (segments.empty())
            return zorvi::analysis::errorObject ("No sections detected");
        auto list = zorvi::ordered_json::array();
        for (const auto& s : segments)
        {
            zorvi::ordered_json o; // keys in sorted order
            o["end"] = roundTime (s.end);
            o["label"] = s.label;
            o["start"] = roundTime (s.start);
            list.push_back (std::move (o));
        }
        zorvi::ordered_json result;
        result["segments"] = std::move (list);
        return zorvi::writeJson (result);
    }
    catch (const std::exception& e)
    {
        return zorvi::analysis::errorObject (std::string ("Analysis failed: ") + e.what());
    }
}

// Wires the algorithms together once through shared local buffers, then runs the chain for each
// frame. The three outputs are cleared first and grow in step, so index k means the same frame in
// all of them.
void SongStructureAnalyzer::extractFeatures (const std::vector<float>& signal, double sampleRate, int frameSize, int hopSize,
                                             std::vector<std::vector<float>>& mfccFrames, std::vector<std::vector<float>>& hpcpFrames,
                                             std::vector<float>& energies) const
{
    auto cutter = mir::create ("FrameCutter", { { "frameSize", frameSize }, { "hopSize", hopSize } });
    auto window = mir::create ("Windowing", { { "type", "blackmanharris62" } });
    auto spectrum = mir::create ("Spectrum");
    // The input size must match the spectrum of one frame: 4096 samples give 2049 bins.
    auto mfcc = mir::create ("MFCC", { { "inputSize", frameSize / 2 + 1 }, { "numberCoefficients", 13 }, { "numberBands", 40 }, { "sampleRate", sampleRate } });
    auto peaks = mir::create ("SpectralPeaks", { { "orderBy", "magnitude" }, { "magnitudeThreshold", 0.00001 }, { "minFrequency", 40.0 }, { "maxFrequency", 5000.0 }, { "maxPeaks", 60 }, { "sampleRate", sampleRate } });
    auto hpcp = mir::create ("HPCP", { { "size", 12 }, { "referenceFrequency", 440.0 }, { "bandPreset", false }, { "minFrequency", 40.0 }, { "maxFrequency", 5000.0 }, { "weightType", "cosine" }, { "nonLinear", false }, { "normalized", true }, { "sampleRate", sampleRate } });
    auto energy = mir::create ("Energy");
    std::vector<float> frame, windowed, spec, bands, coefficients, freqs, mags, profile;
    float e = 0;
    cutter->input ("signal").set (const_cast<std::vector<float>&> (signal));
    cutter->output ("frame").set (frame);
    window->input ("frame").set (frame);
    window->output ("frame").set (windowed);
    // Energy is taken from the frame before windowing, so the window's taper does not lower it.
    energy->input ("array").set (frame);
    energy->output ("energy").set (e);
    spectrum->input ("frame").set (windowed);
    spectrum->output ("spectrum").set (spec);
    mfcc->input ("spectrum").set (spec);
    mfcc->output ("bands").set (bands);
    mfcc->output ("mfcc").set (coefficients);
    peaks->input ("spectrum").set (spec);
    peaks->output ("frequencies").set (freqs);
    peaks->output ("magnitudes").set (mags);
    hpcp->input ("frequencies").set (freqs);
    hpcp->input ("magnitudes").set (mags);
    hpcp->output ("hpcp").set (profile);
    mfccFrames.clear();
    hpcpFrames.clear();
    energies.clear();
    while (true)
    {
        // The order of the compute calls follows the wiring: each one reads the buffer that an
        // earlier one has just filled. An empty frame is the cutter's sign that the signal has
        // ended.
        cutter->compute();
        if (frame.empty())
            break;
        energy->compute();
        window->compute();
        spectrum->compute();
        mfcc->compute();
        peaks->compute();
        hpcp->compute();
        std::vector<float> m (12, 0.0f), h (12, 0.0f);
        // Coefficient 0 mostly follows overall level, so it is left out and coefficients 1..12
        // land in m[0..11]. Boundaries then answer to timbre rather than loudness.
        for (size_t i = 1; i < coefficients.size() && i <= 12; ++i)
            m[i - 1] = coefficients[i];
        for (size_t i = 0; i < profile.size() && i < 12; ++i)
            h[i] = profile[i];
        mfccFrames.push_back (std::move (m));
        hpcpFrames.push_back (std::move (h));
        // The logarithm narrows the range between quiet and loud frames, and the added 1 maps
        // silence to 0 instead of minus infinity.
        energies.push_back (std::log (1.0f + e));
    }
}

// Centred moving average over width / 2 frames on either side, so a width of 8 averages up to 9
// frames. The vector length is taken from the first frame.
std::vector<std::vector<float>> SongStructureAnalyzer::smoothFeatures (const std::vector<std::vector<float>>& frames, int width)
{
    if (frames.empty())
        return {};
    const size_t d = frames[0].size();
    const long n = (long) frames.size(), half = width / 2;
    std::vector<std::vector<float>> result ((size_t) n, std::vector<float> (d, 0.0f));
    for (long j = 0; j < n; ++j)
    {
        std::vector<double> sum (d, 0.0);
        long count = 0;
        // The window is cut at both ends of the song and the sum divided by the frames really
        // used: with a width of 8, frame 0 averages frames 0..4 and divides by 5.
        for (long k = std::max (0L, j - half); k <= std::min (n - 1, j + half); ++k, ++count)
            for (size_t c = 0; c < d && c < frames[(size_t) k].size(); ++c)
                sum[c] += frames[(size_t) k][c];
        for (size_t c = 0; c < d; ++c)
            result[(size_t) j][c] = (float) (sum[c] / (double) count);
    }
    return result;
}

SongStructureAnalyzer::BandMatrix SongStructureAnalyzer::buildSelfSimilarityMatrix (const std::vector<std::vector<float>>& frames, int width)
{
    const size_t n = frames.size();
    BandMatrix m (n, width);
    std::vector<double> norms (n, 0.0);
    for (size_t i = 0; i < n; ++i)
    {
        double s = 0;
        for (auto v : frames[i])
            s += (double) v * v;
        norms[i] = std::sqrt (s);
    }
    for (size_t i = 0; i < n; ++i)
    {
        m.set (i, i, 1.0f);
        for (size_t j = i + 1; j < n && j - i <= (size_t) width; ++j)
        {
            // A frame with almost no length has no direction to compare. Its pairs keep the 0 from
            // construction, which avoids a division by zero.
            if (norms[i] < 1.0e-8 || norms[j] < 1.0e-8)
                continue;
            double dot = 0;
            for (size_t c = 0; c < frames[i].size() && c < frames[j].size(); ++c)
                dot += (double) frames[i][c] * frames[j][c];
            m.set (i, j, (float) (dot / (norms[i] * norms[j])));
        }
    }
    return m;
}

// One sixteenth of the frames, kept within 12..65: 800 frames give 50, and the upper limit is
// reached at 1040 frames, about 48 s. analyzeSignal sizes the band from this value too, so both
// uses must see the same frame count.
int SongStructureAnalyzer::kernelWidth (size_t n) { return std::clamp ((int) (n / 16), 12, 65); }

// Slides a checkerboard kernel along the diagonal. Novelty is high where the frames before k
// resemble each other, the frames after k resemble each other, and the two sides differ. The
// result is ascending and starts with 0, so there is at least one section.
std::vector<int> SongStructureAnalyzer::detectBoundaries (const BandMatrix& s, float threshold)
{
    const auto n = (int) s.size();
    const int L = kernelWidth ((size_t) n);
    std::vector<double> g ((size_t) L + 1);
    // Gaussian taper that makes frames near k count most. With L = 50 the deviation is 20 frames,
    // and the outermost weight is exp (-3.125), about 0.04.
    for (int m = 0; m <= L; ++m)
        g[(size_t) m] = std::exp (-0.5 * m * m / std::pow (L / 2.5, 2.0));
    double weight = 0;
    for (int i = 1; i <= L; ++i)
        for (int j = 1; j <= L; ++j)
            weight += g[(size_t) i] * g[(size_t) j];
    std::vector<double> novelty ((size_t) std::max (0, n), 0.0);
    // Keeps k - L and k + L inside the song; the L frames at each end stay at 0. With fewer than 2
    // * L + 1 frames the loop never runs, so a song of 20 frames keeps the single boundary 0.
    for (int k = L; k < n - L; ++k)
    {
        double sum = 0;
        for (int i = 1; i <= L; ++i)
            for (int j = 1; j <= L; ++j)
                sum += g[(size_t) i] * g[(size_t) j]
                       * ((double) s.at ((size_t) (k - i), (size_t) (k - j)) + s.at ((size_t) (k + i), (size_t) (k + j))
                          - s.at ((size_t) (k - i), (size_t) (k + j)) - s.at ((size_t) (k + i), (size_t) (k - j)));
        // Dividing by the total weight makes values comparable across kernel sizes: an even
        // passage gives 0, and two uniform blocks with no similarity between them give 2. Negative
        // sums are not boundaries and become 0.
        novelty[(size_t) k] = std::max (sum / weight, 0.0);
    }
    if (! novelty.empty())
    {
        const double top = *std::max_element (novelty.begin(), novelty.end());
        // Scales the highest peak to 1. A curve that is practically flat is left alone, so
        // rounding noise is not blown up into peaks.
        if (top > 1.0e-8)
            for (auto& v : novelty)
                v /= top;
    }
    std::vector<int> boundaries { 0 };
    if (n > 4)
    {
        // Lets the first peak pass the distance test wherever it lies. Later ones need 86 frames,
        // about 4 s, after the last accepted peak.
        int previous = -86;
        // The limits keep the two neighbours on each side in range. Ties pass, so a plateau yields
        // its first qualifying frame, and the distance rule rejects the frames right after it.
        for (int k = 2; k <= n - 3; ++k)
        {
            const double v = novelty[(size_t) k];
            if (v > threshold && v >= novelty[(size_t) k - 1] && v >= novelty[(size_t) k + 1] && v >= novelty[(size_t) k - 2]
                && v >= novelty[(size_t) k + 2] && k - previous >= 86)
            {
                boundaries.push_back (k);
                previous = k;
            }
        }
    }
    return boundaries;
}

// Expects ascending frame indices. Averages harmony and energy per section, clusters sections by
// harmony, names the clusters, then lets position in the song override the name of the first and
// last section.
std::vector<SongStructureAnalyzer::Segment> SongStructureAnalyzer::labelSections (const std::vector<int>& boundaries,
                                                                                  const std::vector<std::vector<float>>& hpcp,
                                                                                  const std::vector<float>& energy, int hopSize,
                                                                                  double sampleRate)
{
    std::vector<Segment> result;
    const double s = (double) hopSize / sampleRate;
    const auto n = (int) hpcp.size();
    const double total = s * n;
    if (boundaries.empty())
        return result;
    struct Raw
    {
        int start, end;
        std::vector<float> mean;
        float energy;
        int cluster = -1;
    };
    std::vector<Raw> sections;
    for (size_t j = 0; j < boundaries.size(); ++j)
    {
        // A section ends where the next begins, and the last one ends at the frame count, so the
        // sections leave no gaps.
        Raw r { boundaries[j], j + 1 < boundaries.size() ? boundaries[j + 1] : n, std::vector<float> (12, 0.0f), 0.0f };
        const int count = r.end - r.start;
        double e = 0;
        for (int k = r.start; k < r.end && k < n; ++k)
        {
            for (size_t c = 0; c < 12 && c < hpcp[(size_t) k].size(); ++c)
                r.mean[c] += hpcp[(size_t) k][c];
            if ((size_t) k < energy.size())
                e += energy[(size_t) k];
        }
        if (count > 0)
        {
            for (auto& v : r.mean)
                v /= (float) count;
            r.energy = (float) (e / count);
        }
        sections.push_back (std::move (r));
    }
    auto cosine = [] (const std::vector<float>& a, const std::vector<float>& b, bool& ok) {
        double ab = 0, aa = 0, bb = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        {
            ab += (double) a[i] * b[i];
            aa += (double) a[i] * a[i];
            bb += (double) b[i] * b[i];
        }
        // Silent profiles have no direction; ok tells the caller that the returned 0 is not a
        // measured similarity.
        ok = aa > 1.0e-8 && bb > 1.0e-8;
        return ok ? ab / std::sqrt (aa * bb) : 0.0;
    };
    int nextId = 0;
    for (size_t k = 0; k < sections.size(); ++k)
    {
        if (sections[k].cluster >= 0)
            continue;
        sections[k].cluster = nextId;
        // Later sections are compared with the one that opened the cluster, not with each other,
        // so a chain of small changes cannot pull distant harmonies together. A section already
        // claimed is never moved.
        for (size_t m = k + 1; m < sections.size(); ++m)
        {
            bool ok = false;
            if (sections[m].cluster < 0 && cosine (sections[k].mean, sections[m].mean, ok) >= 0.93 && ok)
                sections[m].cluster = nextId;
        }
        ++nextId;
    }
    struct Info
    {
        int count = 0;
        float total = 0;
    };
    std::map<int, Info> clusters;
    for (const auto& r : sections)
    {
        clusters[r.cluster].count++;
        clusters[r.cluster].total += r.energy;
    }
    float g = 0;
    // The mean energy of the loudest cluster, used as the reference for the scores and for the
    // outro test.
    for (const auto& [id, info] : clusters)
        g = std::max (g, info.total / (float) info.count);
    std::vector<std::pair<int, float>> scored;
    for (const auto& [id, info] : clusters)
    {
        // Repetition gives up to 0.6, full at three sections, and relative energy up to 0.4. Two
        // sections at top energy score 0.4 + 0.4 = 0.8 and beat three at 40 % energy with 0.6 +
        // 0.16 = 0.76. When everything is silent the energy part is a flat 0.2.
        const float countTerm = std::min ((float) info.count / 3.0f, 1.0f) * 0.6f;
        scored.push_back ({ id, countTerm + (g > 0 ? (info.total / (float) info.count) / g * 0.4f : 0.2f) });
    }
    // Equal scores keep the earlier cluster first.
    std::stable_sort (scored.begin(), scored.end(), [] (const auto& a, const auto& b) { return a.second > b.second; });
    std::map<int, std::string> names;
    bool chorusTaken = false;
    for (const auto& [id, score] : scored)
    {
        // The best-scored cluster that occurs at least twice becomes the chorus and further
        // repeated ones are verses; a cluster that occurs once is a bridge, however high its
        // score.
        if (clusters[id].count >= 2)
        {
            names[id] = chorusTaken ? "verse" : "chorus";
            chorusTaken = true;
        }
        else
            names[id] = "bridge";
    }
    std::vector<Segment> raw;
    for (size_t k = 0; k < sections.size(); ++k)
    {
        Segment seg { s * sections[k].start, std::min (s * sections[k].end, total), names[sections[k].cluster] };
        const double duration = seg.end - seg.start;
        // In a song of 200 s, an opening section under 24 s is an intro, and so is a longer one
        // whose harmony never returns. A song with a single section therefore ends up as "intro".
        if (k == 0 && (duration < 0.12 * total || clusters[sections[k].cluster].count == 1))
            seg.label = "intro";
        // Tested after the intro, so it wins if one section meets both conditions.
        if (k + 1 == sections.size() && (duration < 0.10 * total || sections[k].energy < 0.4f * g))
            seg.label = "outro";
        raw.push_back (seg);
    }
    for (auto& seg : raw)
    {
        // Compares labels, not clusters: two neighbouring verses with different harmony also
        // become one segment.
        if (! result.empty() && result.back().label == seg.label)
            result.back().end = seg.end;
        else
            result.push_back (seg);
    }
    return result;
}

// Boundary frame 86 lies at 3.9938 s and is written as 3.99.
double SongStructureAnalyzer::roundTime (double t) { return std::round (t * 100.0) / 100.0; }
