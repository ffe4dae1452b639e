// Pitch-class profiles, keys and chords. Bin 0 of every profile is the
// reference frequency's pitch class (A at 440 Hz).
#include "Frames.h"
#include "Registry.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace mir
{
namespace
{
using Vector = std::vector<Real>;
constexpr double pi = 3.14159265358979323846;

//==============================================================================
/** Each spectral peak adds its squared magnitude to the bins around its pitch
    class, weighted by a cosine (or squared cosine) over windowSize
    semitones; bins wrap around the octave. With harmonics h above 0 a peak
    also counts as harmonic k = 2..h+1 of the pitch an octave-and-interval
    below (f / k), with the weight 0.6^(k-1) on its energy, so harmonic
    tones lean towards their fundamentals. nonLinear maps every normalised
    value v to sin²(v·π/2): values near 1 grow, values near 0 shrink. */
class HPCP : public Algorithm
{
public:
    static const char* algorithmName() { return "HPCP"; }
    HPCP() : Algorithm (algorithmName())
    {
        declareParameter ("size", 12);
        declareParameter ("referenceFrequency", 440.0);
        declareParameter ("harmonics", 0);
        declareParameter ("bandPreset", true);
        declareParameter ("bandSplitFrequency", 500.0);
        declareParameter ("minFrequency", 40.0);
        declareParameter ("maxFrequency", 5000.0);
        declareParameter ("weightType", "squaredCosine");
        declareParameter ("nonLinear", false);
        declareParameter ("windowSize", 1.0);
        declareParameter ("sampleRate", 44100.0);
        declareParameter ("maxShifted", false);
        declareParameter ("normalized", true);
        declareInput<Vector> ("frequencies");
        declareInput<Vector> ("magnitudes");
        declareOutput<Vector> ("hpcp");
    }

    void configured() override
    {
        size = parameter ("size").toInt();
        if (size < 12 || size % 12 != 0)
            fail ("size must be a multiple of 12");
        if (parameter ("harmonics").toInt() < 0)
            fail ("harmonics must be 0 or more");
        if (parameter ("nonLinear").toBool() && normalisation() != "unitMax")
            fail ("nonLinear needs values normalised to their maximum");
        const auto& w = parameter ("weightType").toString();
        if (w != "none" && w != "cosine" && w != "squaredCosine")
            fail ("weightType must be \"none\", \"cosine\" or \"squaredCosine\"");
        if (parameter ("referenceFrequency").toDouble() <= 0 || parameter ("windowSize").toDouble() <= 0)
            fail ("referenceFrequency and windowSize must be above 0");
    }

    void compute() override
    {
        const auto& f = in<Vector> ("frequencies");
        const auto& m = in<Vector> ("magnitudes");
        if (f.size() != m.size())
            fail ("frequencies and magnitudes differ in length");
        const double ref = parameter ("referenceFrequency").toDouble(), window = parameter ("windowSize").toDouble();
        const double minF = parameter ("minFrequency").toDouble(), maxF = parameter ("maxFrequency").toDouble();
        const bool split = parameter ("bandPreset").toBool();
        const double splitF = parameter ("bandSplitFrequency").toDouble();
        const auto& type = parameter ("weightType").toString();
        const double binsPerSemitone = size / 12.0;
        const int harmonics = parameter ("harmonics").toInt();
        std::vector<double> low ((size_t) size, 0.0), high ((size_t) size, 0.0);
        for (size_t p = 0; p < f.size(); ++p)
        {
            if (f[p] < minF || f[p] > maxF || f[p] <= 0)
                continue;
            auto& target = (split && f[p] >= splitF) ? high : low;
            for (int k = 1; k <= harmonics + 1; ++k)
            {
                double position = size * std::log2 (f[p] / (k * ref));
                position = std::fmod (position, (double) size);
                if (position < 0)
                    position += size;
                const double energy = (double) m[p] * (double) m[p] * std::pow (harmonicWeight, k - 1);
                for (int i = 0; i < size; ++i)
                {
                    double d = std::abs (position - i);
                    d = std::min (d, size - d) / binsPerSemitone; // semitones, around the octave
                    if (d > window / 2.0)
                        continue;
                    double w = 1.0;
                    if (type == "cosine")
                        w = std::cos (pi * d / window);
                    else if (type == "squaredCosine")
                        w = std::pow (std::cos (pi * d / window), 2.0);
                    target[(size_t) i] += energy * w;
                }
            }
        }
        auto normalise = [] (std::vector<double>& v) {
            const double top = *std::max_element (v.begin(), v.end());
            if (top > 0)
                for (auto& x : v)
                    x /= top;
        };
        if (split)
        {
            normalise (low);
            normalise (high);
        }
        auto& result = out<Vector> ("hpcp");
        result.assign ((size_t) size, 0.0f);
        for (int i = 0; i < size; ++i)
            result[(size_t) i] = (Real) (low[(size_t) i] + high[(size_t) i]);
        if (normalisation() == "unitMax")
        {
            const Real top = *std::max_element (result.begin(), result.end());
            if (top > 0)
                for (auto& x : result)
                    x /= top;
        }
        else if (normalisation() == "unitSum")
        {
            double sum = 0;
            for (auto x : result)
                sum += x;
            if (sum > 0)
                for (auto& x : result)
                    x = (Real) (x / sum);
        }
        if (parameter ("nonLinear").toBool())
            for (auto& x : result)
                x = (Real) std::pow (std::sin (x * pi / 2.0), 2.0);
        if (parameter ("maxShifted").toBool())
        {
            const auto top = std::max_element (result.begin(), result.end()) - result.begin();
            std::rotate (result.begin(), result.begin() + top, result.end());
        }
    }

private:
    static constexpr double harmonicWeight = 0.6;
    int size = 12;

    // "normalized" is a Boolean (true: by the maximum) or the name of the rule.
    std::string normalisation() const
    {
        const auto& p = parameter ("normalized");
        if (p.isBool())
            return p.toBool() ? "unitMax" : "none";
        return p.toString();
    }
};

//==============================================================================
using Profile = std::array<double, 12>;

struct Profiles
{
    Profile major, minor;
};

bool profileByName (const std::string& name, Profiles& p)
{
    if (name == "temperley")
        p = { { 5, 2, 3.5, 2, 4.5, 4, 2, 4.5, 2, 3.5, 1.5, 4 }, { 5, 2, 3.5, 4.5, 2, 4, 2, 4.5, 3.5, 2, 1.5, 4 } };
    else if (name == "tonictriad")
        p = { { 1, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0 }, { 1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0 } };
    else if (name == "krumhansl")
        p = { { 6.35, 2.23, 3.48, 2.33, 4.38, 4.09, 2.52, 5.19, 2.39, 3.66, 2.29, 2.88 },
              { 6.33, 2.68, 3.52, 5.38, 2.60, 3.53, 2.54, 4.75, 3.98, 2.69, 3.34, 3.17 } };
    else if (name == "diatonic")
        p = { { 1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 0, 1 }, { 1, 0, 1, 1, 0, 1, 0, 1, 1, 0, 0, 1 } };
    else
        return false;
    return true;
}

/** The profile heard when the key's three main triads sound with harmonics:
    each triad weighted by the base profile at its root, each note's first
    numHarmonics partials falling off by slope, a partial between two pitch
    classes shared between them by cos^2. Minor keys take i, iv and a major V. */
Profile polyphonicProfile (const Profile& base, bool minor, bool threeChords, int harmonics, double slope)
{
    Profile result {};
    const int third = minor ? 3 : 4;
    struct Triad
    {
        int root;
        std::array<int, 3> notes;
    };
    std::vector<Triad> triads { { 0, { 0, third, 7 } } };
    if (threeChords)
    {
        triads.push_back ({ 5, { 5, 5 + third, 12 } });
        triads.push_back ({ 7, { 7, 11, 14 } });
    }
    for (const auto& t : triads)
    {
        const double chordWeight = base[(size_t) t.root];
        for (int note : t.notes)
            for (int h = 1; h <= harmonics; ++h)
            {
                const double position = note + 12.0 * std::log2 ((double) h);
                const double w = chordWeight * std::pow (slope, h - 1);
                const double lower = std::floor (position), frac = position - lower;
                const auto a = (size_t) (((long) lower % 12 + 12) % 12), b = (a + 1) % 12;
                result[a] += w * std::pow (std::cos (frac * pi / 2.0), 2.0);
                result[b] += w * std::pow (std::sin (frac * pi / 2.0), 2.0);
            }
    }
    return result;
}

double pearson (const Vector& x, const std::vector<double>& y, int shift)
{
    const auto n = x.size();
    double mx = 0, my = 0;
    for (size_t i = 0; i < n; ++i)
    {
        mx += x[(i + (size_t) shift) % n];
        my += y[i];
    }
    mx /= (double) n;
    my /= (double) n;
    double sxy = 0, sxx = 0, syy = 0;
    for (size_t i = 0; i < n; ++i)
    {
        const double a = x[(i + (size_t) shift) % n] - mx, b = y[i] - my;
        sxy += a * b;
        sxx += a * a;
        syy += b * b;
    }
    return sxx > 0 && syy > 0 ? sxy / std::sqrt (sxx * syy) : 0.0;
}

const char* keyNames[] = { "A", "Bb", "B", "C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab" };

/** The key whose major or minor profile correlates best with the
    pitch-class profile, rotated through every bin. */
class Key : public Algorithm
{
public:
    static const char* algorithmName() { return "Key"; }
    Key() : Algorithm (algorithmName())
    {
        declareParameter ("profileType", "temperley");
        declareParameter ("usePolyphony", true);
        declareParameter ("useThreeChords", true);
        declareParameter ("numHarmonics", 4);
        declareParameter ("slope", 0.6);
        declareParameter ("pcpSize", 36);
        declareInput<Vector> ("pcp");
        declareOutput<std::string> ("key");
        declareOutput<std::string> ("scale");
        declareOutput<Real> ("strength");
        declareOutput<Real> ("firstToSecondRelativeStrength");
    }

    void configured() override
    {
        Profiles base;
        if (! profileByName (parameter ("profileType").toString(), base))
            fail ("unknown profileType \"" + parameter ("profileType").toString() + "\"");
        if (parameter ("usePolyphony").toBool())
        {
            const bool three = parameter ("useThreeChords").toBool();
            const int h = std::max (1, parameter ("numHarmonics").toInt());
            const double slope = parameter ("slope").toDouble();
            profiles = { polyphonicProfile (base.major, false, three, h, slope), polyphonicProfile (base.minor, true, three, h, slope) };
        }
        else
            profiles = base;
    }

    void compute() override
    {
        const auto& pcp = in<Vector> ("pcp");
        const auto n = (int) pcp.size();
        if (n < 12 || n % 12 != 0)
            fail ("the profile's size must be a multiple of 12");
        const auto major = resized (profiles.major, n), minor = resized (profiles.minor, n);
        double best[2] = { -2, -2 }, second = -2;
        int bestShift[2] = { 0, 0 };
        for (int s = 0; s < n; ++s)
        {
            const double c[2] = { pearson (pcp, major, s), pearson (pcp, minor, s) };
            for (int m = 0; m < 2; ++m)
            {
                if (c[m] > best[m])
                    best[m] = c[m], bestShift[m] = s;
            }
        }
        const int mode = best[1] > best[0] ? 1 : 0;
        // The runner-up over every key but the winner.
        for (int s = 0; s < n; ++s)
            for (int m = 0; m < 2; ++m)
                if (! (m == mode && s == bestShift[mode]))
                    second = std::max (second, pearson (pcp, m == 0 ? major : minor, s));
        const double strength = best[mode];
        out<std::string> ("key") = keyNames[(bestShift[mode] / (n / 12)) % 12];
        out<std::string> ("scale") = mode == 1 ? "minor" : "major";
        out<Real> ("strength") = (Real) strength;
        out<Real> ("firstToSecondRelativeStrength") = (Real) (strength != 0 ? (strength - second) / strength : 0.0);
    }

private:
    Profiles profiles {};

    // The 12 values spread over n bins, linear between semitones.
    static std::vector<double> resized (const Profile& p, int n)
    {
        std::vector<double> r ((size_t) n);
        const double per = n / 12.0;
        for (int i = 0; i < n; ++i)
        {
            const double pos = i / per;
            const auto a = (size_t) std::floor (pos);
            const double frac = pos - (double) a;
            r[(size_t) i] = p[a % 12] * (1 - frac) + p[(a + 1) % 12] * frac;
        }
        return r;
    }
};

//==============================================================================
/** Makes an algorithm of the factory with parameters; for the composite
    algorithms below. */
std::unique_ptr<Algorithm> make (const std::string& n, const ParameterMap& p)
{
    return AlgorithmFactory::instance().create (n, p);
}

/** The key of a whole signal: the mean pitch-class profile of its frames
    against the key profiles. Each peak weighs by its amplitude. Each frame's
    profile keeps only the bins at or above pcpThreshold of its maximum, so
    that the noise floor and leakage do not add up over many frames. With averageDetuningCorrection the profiles
    are taken on the pitch grid the signal is tuned to: the mean deviation of
    its spectral peaks from the equal-tempered semitones of tuningFrequency
    (weighted by their energy, averaged around the circle) moves the reference. */
class KeyExtractor : public Algorithm
{
public:
    static const char* algorithmName() { return "KeyExtractor"; }
    KeyExtractor() : Algorithm (algorithmName())
    {
        declareParameter ("frameSize", 4096);
        declareParameter ("hopSize", 4096);
        declareParameter ("tuningFrequency", 440.0);
        declareParameter ("hpcpSize", 12);
        declareParameter ("profileType", "temperley");
        declareParameter ("sampleRate", 44100.0);
        declareParameter ("windowType", "hann");
        declareParameter ("weightType", "cosine");
        declareParameter ("minFrequency", 25.0);
        declareParameter ("maxFrequency", 3500.0);
        declareParameter ("maximumSpectralPeaks", 60);
        declareParameter ("spectralPeaksThreshold", 0.0001);
        declareParameter ("pcpThreshold", 0.2);
        declareParameter ("averageDetuningCorrection", true);
        declareParameter ("usePolyphony", true);
        declareParameter ("useThreeChords", true);
        declareParameter ("numHarmonics", 4);
        declareParameter ("slope", 0.6);
        declareInput<Vector> ("audio");
        declareOutput<std::string> ("key");
        declareOutput<std::string> ("scale");
        declareOutput<Real> ("strength");
    }

    void configured() override
    {
        if (parameter ("frameSize").toInt() < 2 || parameter ("hopSize").toInt() < 1)
            fail ("frameSize must be at least 2 and hopSize at least 1");
        const double threshold = parameter ("pcpThreshold").toDouble();
        if (! (threshold >= 0 && threshold <= 1))
            fail ("pcpThreshold must lie between 0 and 1");
        if (! (parameter ("tuningFrequency").toDouble() > 0))
            fail ("tuningFrequency must be above 0");
        const int size = parameter ("hpcpSize").toInt();
        if (size < 12 || size % 12 != 0)
            fail ("hpcpSize must be a multiple of 12");
        // The key profiles are checked when the extractor is made, not at its first signal.
        make ("Key", keyParameters());
    }

    struct FramePeaks
    {
        Vector frequencies, magnitudes;
    };

    /** The spectral peaks of frames [first, last) into frames. */
    void peaksOfFrames (const Vector& audio, double rate, size_t first, size_t last, std::vector<FramePeaks>& frames) const
    {
        auto window = make ("Windowing", { { "type", parameter ("windowType") } });
        auto spectrum = make ("Spectrum", {});
        auto peaks = make ("SpectralPeaks", { { "orderBy", "magnitude" },
                                              { "magnitudeThreshold", parameter ("spectralPeaksThreshold") },
                                              { "minFrequency", parameter ("minFrequency") },
                                              { "maxFrequency", parameter ("maxFrequency") },
                                              { "maxPeaks", parameter ("maximumSpectralPeaks") },
                                              { "sampleRate", rate } });
        Vector frame, windowed, spec;
        window->input ("frame").set (frame);
        window->output ("frame").set (windowed);
        spectrum->input ("frame").set (windowed);
        spectrum->output ("spectrum").set (spec);
        peaks->input ("spectrum").set (spec);
        const int frameSize = parameter ("frameSize").toInt(), hop = parameter ("hopSize").toInt();
        for (size_t k = first; k < last; ++k)
        {
            detail::centredFrame (audio, k, frameSize, hop, frame);
            peaks->output ("frequencies").set (frames[k].frequencies);
            peaks->output ("magnitudes").set (frames[k].magnitudes);
            window->compute();
            spectrum->compute();
            peaks->compute();
        }
    }

    void compute() override
    {
        const auto& audio = in<Vector> ("audio");
        const double rate = parameter ("sampleRate").toDouble();
        auto key = make ("Key", keyParameters());

        // The peaks of every frame, kept for the tuning estimate. Each frame
        // stands alone, so ranges of them are found on threads of their own.
        const int frameSize = parameter ("frameSize").toInt(), hop = parameter ("hopSize").toInt();
        std::vector<FramePeaks> frames (detail::centredFrameCount (audio.size(), frameSize, hop));
        detail::inRanges (frames.size(), detail::workersFor (frames.size(), 64), [&] (size_t first, size_t last) { peaksOfFrames (audio, rate, first, last, frames); });

        double reference = parameter ("tuningFrequency").toDouble();
        if (parameter ("averageDetuningCorrection").toBool())
            reference *= std::pow (2.0, averageDetuning (frames, reference) / 12.0);

        auto hpcp = make ("HPCP", { { "size", parameter ("hpcpSize") },
                                    { "referenceFrequency", reference },
                                    { "minFrequency", parameter ("minFrequency") },
                                    { "maxFrequency", parameter ("maxFrequency") },
                                    { "weightType", parameter ("weightType") },
                                    { "nonLinear", false },
                                    { "sampleRate", rate },
                                    { "normalized", true } });
        Vector profile, amplitudes;
        hpcp->output ("hpcp").set (profile);
        hpcp->input ("magnitudes").set (amplitudes);
        const Real threshold = (Real) parameter ("pcpThreshold").toDouble();
        std::vector<double> sum ((size_t) parameter ("hpcpSize").toInt(), 0.0);
        for (auto& f : frames)
        {
            // The profile adds the peaks' amplitudes, not their energies: a
            // bass mixed loud has many times the energy of a chord's note,
            // so in energy it alone set each frame's maximum and the chord's
            // thirds fell below pcpThreshold, leaving roots and fifths, which
            // fit the subdominant's key as well as the tonic's. Amplitudes
            // are also what the polyphonic profile's slope describes.
            amplitudes.resize (f.magnitudes.size());
            for (size_t p = 0; p < amplitudes.size(); ++p)
                amplitudes[p] = std::sqrt (std::max (f.magnitudes[p], 0.0f));
            hpcp->input ("frequencies").set (f.frequencies);
            hpcp->compute();
            for (size_t i = 0; i < sum.size() && i < profile.size(); ++i)
                if (profile[i] >= threshold)
                    sum[i] += profile[i];
        }
        Vector mean (sum.size(), 0.0f);
        for (size_t i = 0; i < sum.size(); ++i)
            mean[i] = frames.empty() ? 0.0f : (Real) (sum[i] / (double) frames.size());
        std::string k, s;
        Real strength = 0, ratio = 0;
        key->input ("pcp").set (mean);
        key->output ("key").set (k);
        key->output ("scale").set (s);
        key->output ("strength").set (strength);
        key->output ("firstToSecondRelativeStrength").set (ratio);
        key->compute();
        out<std::string> ("key") = k;
        out<std::string> ("scale") = s;
        out<Real> ("strength") = strength;
    }

private:
    ParameterMap keyParameters() const
    {
        return { { "profileType", parameter ("profileType") }, { "pcpSize", parameter ("hpcpSize") }, { "usePolyphony", parameter ("usePolyphony") }, { "useThreeChords", parameter ("useThreeChords") }, { "numHarmonics", parameter ("numHarmonics") }, { "slope", parameter ("slope") } };
    }

    /** The mean distance, in semitones (-0.5 .. 0.5), of the peaks from the
        nearest semitone of the reference, as the angle of the energy-weighted
        mean of their positions on the circle of one semitone. */
    template <typename Frames>
    static double averageDetuning (const Frames& frames, double reference)
    {
        double x = 0, y = 0;
        for (auto& f : frames)
            for (size_t p = 0; p < f.frequencies.size() && p < f.magnitudes.size(); ++p)
            {
                if (! (f.frequencies[p] > 0))
                    continue;
                const double semitones = 12.0 * std::log2 (f.frequencies[p] / reference);
                const double energy = (double) f.magnitudes[p] * (double) f.magnitudes[p];
                x += energy * std::cos (2 * pi * semitones);
                y += energy * std::sin (2 * pi * semitones);
            }
        if (x == 0 && y == 0)
            return 0.0;
        return std::atan2 (y, x) / (2 * pi);
    }
};

//==============================================================================
/** One chord label per profile frame: the triad that best fits the mean
    profile of a window of windowSize seconds around the frame. */
class ChordsDetection : public Algorithm
{
public:
    static const char* algorithmName() { return "ChordsDetection"; }
    ChordsDetection() : Algorithm (algorithmName())
    {
        declareParameter ("hopSize", 2048);
        declareParameter ("sampleRate", 44100.0);
        declareParameter ("windowSize", 2.0);
        declareInput<std::vector<Vector>> ("pcp");
        declareOutput<std::vector<std::string>> ("chords");
        declareOutput<Vector> ("strength");
    }

    void compute() override
    {
        const auto& pcp = in<std::vector<Vector>> ("pcp");
        auto& chords = out<std::vector<std::string>> ("chords");
        auto& strength = out<Vector> ("strength");
        chords.clear();
        strength.clear();
        if (pcp.empty())
            return;
        const int w = std::max (1, (int) (parameter ("windowSize").toDouble() * parameter ("sampleRate").toDouble() / parameter ("hopSize").toInt()) - 1);
        auto key = make ("Key", { { "profileType", "tonictriad" }, { "usePolyphony", false }, { "pcpSize", (int) pcp[0].size() } });
        Vector mean;
        std::string k, s;
        Real st = 0, ratio = 0;
        key->input ("pcp").set (mean);
        key->output ("key").set (k);
        key->output ("scale").set (s);
        key->output ("strength").set (st);
        key->output ("firstToSecondRelativeStrength").set (ratio);
        const int n = (int) pcp.size();
        for (int i = 0; i < n; ++i)
        {
            const int from = std::max (0, i - w / 2), to = std::min (i + w / 2, n);
            mean.assign (pcp[(size_t) i].size(), 0.0f);
            for (int j = from; j < to; ++j)
                for (size_t b = 0; b < mean.size() && b < pcp[(size_t) j].size(); ++b)
                    mean[b] += pcp[(size_t) j][b];
            const Real top = mean.empty() ? 0.0f : *std::max_element (mean.begin(), mean.end());
            if (top > 0)
                for (auto& v : mean)
                    v /= top;
            key->compute();
            chords.push_back (s == "minor" ? k + "m" : k);
            strength.push_back (st);
        }
    }
};
} // namespace

void detail::registerTonal (AlgorithmFactory& f)
{
    add<HPCP> (f);
    add<Key> (f);
    add<KeyExtractor> (f);
    add<ChordsDetection> (f);
}
} // namespace mir
