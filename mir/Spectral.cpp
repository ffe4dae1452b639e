// Framing, windows, magnitude spectra and what is read off them.
#include "Registry.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numeric>

namespace mir
{
namespace
{
using Vector = std::vector<Real>;
constexpr double pi = 3.14159265358979323846;

//==============================================================================
/** Frame k covers [k*hop - frameSize/2, k*hop + frameSize/2) zero-padded, so
    it is centred on sample k*hop; the frames end with the first one whose
    centre reaches the end (then an empty frame). startFromZero starts frame 0
    at sample 0 instead and stops at the last frame that begins inside. */
class FrameCutter : public Algorithm
{
public:
    static const char* algorithmName() { return "FrameCutter"; }
    FrameCutter() : Algorithm (algorithmName())
    {
        declareParameter ("frameSize", 1024);
        declareParameter ("hopSize", 512);
        declareParameter ("startFromZero", false);
        declareParameter ("lastFrameToEndOfFile", false);
        declareParameter ("validFrameThresholdRatio", 0.0);
        declareInput<Vector> ("signal");
        declareOutput<Vector> ("frame");
    }

    void configured() override
    {
        frameSize = parameter ("frameSize").toInt();
        hop = parameter ("hopSize").toInt();
        if (frameSize < 1 || hop < 1)
            fail ("frameSize and hopSize must be at least 1");
        fromZero = parameter ("startFromZero").toBool();
        // Changing the parameters starts the sequence of frames again at frame 0, since a position
        // counted in the old hop would point elsewhere in the signal.
        reset();
    }

    void reset() override { next = 0; }

    // A call yields one frame and moves on by one hop. The caller repeats it on the same signal
    // until the frame comes back empty. The end does not advance the counter, so further calls
    // keep giving an empty frame until reset().
    void compute() override
    {
        const auto& signal = in<Vector> ("signal");
        auto& frame = out<Vector> ("frame");
        // Signed, because start is negative for the first centred frames and is compared with this
        // length.
        const auto n = (long long) signal.size();
        const long long centre = next * (long long) hop;
        const long long start = fromZero ? centre : centre - (frameSize + 1) / 2;
        // Centred frames go on while the previous centre lay inside the
        // signal: ceil(N/hop) + 1 frames for N samples.
        const bool past = fromZero ? start >= n : centre - (long long) hop >= n;
        // The test start >= n also ends the sequence where frames are short against the hop and
        // the next one would lie wholly behind the signal.
        if (n == 0 || start >= n || (next > 0 && past))
        {
            frame.clear();
            return;
        }
        // Filling with zeros first gives the padding at both ends, so the loop below has to copy
        // just the samples that exist. Frame 0 of size 1024 starts at -512: copying begins at i =
        // 512 and the first half stays zero.
        frame.assign ((size_t) frameSize, 0.0f);
        for (long long i = std::max (0LL, -start); i < frameSize && start + i < n; ++i)
            frame[(size_t) i] = signal[(size_t) (start + i)];
        ++next;
    }

private:
    int frameSize = 1024, hop = 512;
    bool fromZero = false;
    // The index of the frame to be cut next, in 64 bits so that its product with the hop holds for
    // long signals.
    long long next = 0;
};

//==============================================================================
/** A symmetric window; normalized scales it by 2/sum so that a sinusoid of
    amplitude A peaks at about A in the spectrum; zeroPhase rotates the frame
    so its centre is at sample 0. */
class Windowing : public Algorithm
{
public:
    static const char* algorithmName() { return "Windowing"; }
    Windowing() : Algorithm (algorithmName())
    {
        declareParameter ("type", "hann");
        declareParameter ("size", 1024);
        declareParameter ("zeroPadding", 0);
        // KeyExtractor sets the window type alone and relies on this default: its
        // spectralPeaksThreshold is compared with magnitudes on the scale of the sinusoids'
        // amplitudes.
        declareParameter ("normalized", true);
        declareParameter ("zeroPhase", true);
        declareInput<Vector> ("frame");
        declareOutput<Vector> ("frame");
    }

    void configured() override
    {
        const auto& t = parameter ("type").toString();
        static const char* known[] = { "hann", "hamming", "blackmanharris62", "blackmanharris70", "blackmanharris74", "blackmanharris92", "triangular", "square" };
        if (std::find_if (std::begin (known), std::end (known), [&] (const char* k) { return t == k; }) == std::end (known))
            fail ("unknown window type \"" + t + "\"");
        // Dropping the table makes the next compute() build it anew. Without this a change of type
        // or normalized would go unnoticed while the frame length stays the same.
        window.clear();
        // A negative zeroPadding counts as none.
        padding = (size_t) std::max (0, parameter ("zeroPadding").toInt());
        zeroPhase = parameter ("zeroPhase").toBool();
    }

    void compute() override
    {
        const auto& frame = in<Vector> ("frame");
        auto& result = out<Vector> ("frame");
        const auto n = frame.size();
        if (n == 0)
            fail ("empty frame");
        // The table follows the length of the frame that arrives and is kept while that length
        // stays the same.
        if (window.size() != n)
            makeWindow (n);
        // The padding ends up behind the frame, or with zeroPhase between its two halves, where it
        // leaves the centre at sample 0.
        result.assign (n + padding, 0.0f);
        if (zeroPhase)
        {
            // Four samples a b c d with a padding of 4 become c d 0 0 0 0 a b, each times its
            // window value. For an odd length the second half is the longer one, so 5 samples put
            // their middle one, index 2, at the front.
            const auto half = n / 2;
            // Second half first; the first half goes to the end of the padded frame.
            for (size_t i = 0; i < n - half; ++i)
                result[i] = frame[half + i] * window[half + i];
            for (size_t i = 0; i < half; ++i)
                result[result.size() - half + i] = frame[i] * window[i];
        }
        else
            for (size_t i = 0; i < n; ++i)
                result[i] = frame[i] * window[i];
    }

private:
    Vector window;
    size_t padding = 0;
    bool zeroPhase = true;

    // Starts from all ones, which "square" keeps as it has no branch of its own below, then
    // overwrites them by type and scales last.
    void makeWindow (size_t n)
    {
        const auto& t = parameter ("type").toString();
        window.assign (n, 1.0f);
        // Dividing by n - 1 puts the last sample at the end of the cosine's period and makes the
        // window symmetric. A single sample would divide by zero, hence the 1.
        const double m = n > 1 ? (double) (n - 1) : 1.0;
        // Sums a0 - a1 cos(x) + a2 cos(2x) - ..., with x running from 0 to 2 pi over the window.
        // The signs alternate here, so the coefficients are listed as positive numbers.
        auto cosines = [&] (std::initializer_list<double> a) {
            for (size_t i = 0; i < n; ++i)
            {
                double v = 0, sign = 1;
                int k = 0;
                for (double c : a)
                {
                    v += sign * c * std::cos (2.0 * pi * k * (double) i / m);
                    sign = -sign;
                    ++k;
                }
                window[i] = (Real) v;
            }
        };
        if (t == "hann")
            cosines ({ 0.5, 0.5 });
        else if (t == "hamming")
            cosines ({ 0.54, 0.46 });
        else if (t == "blackmanharris62")
            cosines ({ 0.44959, 0.49364, 0.05677 });
        else if (t == "blackmanharris70")
            cosines ({ 0.42323, 0.49755, 0.07922 });
        else if (t == "blackmanharris74")
            cosines ({ 0.40217, 0.49703, 0.09892, 0.00188 });
        else if (t == "blackmanharris92")
            cosines ({ 0.35875, 0.48829, 0.14128, 0.01168 });
        else if (t == "triangular")
            for (size_t i = 0; i < n; ++i)
                window[i] = (Real) (1.0 - std::abs (2.0 * (double) i / m - 1.0));
        if (parameter ("normalized").toBool())
        {
            // A real sinusoid splits into a positive and a negative frequency, each with half of
            // its amplitude times the window's sum; the factor 2/sum undoes both. A constant has
            // no such pair and shows at twice its value in bin 0.
            double sum = 0;
            for (auto v : window)
                sum += std::abs (v);
            // A Hann window of one or two samples is zero throughout; it stays so instead of being
            // divided by zero.
            if (sum > 0)
                for (auto& v : window)
                    v = (Real) (v * 2.0 / sum);
        }
    }
};

//==============================================================================
// FFTW's planner is not safe to call from two threads at once; executing a
// plan on arrays of its own is.
std::mutex& plannerLock()
{
    // One mutex shared by all transforms, whichever object or thread they belong to. A local
    // static is initialised once even if two threads arrive together.
    static std::mutex m;
    return m;
}

/** A real forward transform of one size, planned once. */
class RealFFT
{
public:
    explicit RealFFT (int n) : size (n)
    {
        input = fftwf_alloc_real ((size_t) n);
        // The spectrum of real input mirrors itself, so n/2 + 1 bins hold all of it: 513 for 1024
        // samples.
        output = fftwf_alloc_complex ((size_t) n / 2 + 1);
        std::lock_guard<std::mutex> l (plannerLock());
        // FFTW_ESTIMATE picks a plan without timing trial transforms, which keeps the time under
        // the lock short. The plan is bound to these two arrays, which is why magnitudes() copies
        // its frame into input.
        plan = fftwf_plan_dft_r2c_1d (n, input, output, FFTW_ESTIMATE);
    }
    ~RealFFT()
    {
        {
            // Destroying a plan touches the planner's shared state as well, so it takes the same
            // lock. The inner scope releases it before the arrays are freed.
            std::lock_guard<std::mutex> l (plannerLock());
            fftwf_destroy_plan (plan);
        }
        fftwf_free (input);
        fftwf_free (output);
    }
    // The object owns its plan and arrays; a copy would release them a second time.
    RealFFT (const RealFFT&) = delete;
    RealFFT& operator= (const RealFFT&) = delete;

    /** |X_k| for k = 0 .. n/2 of a frame of n samples. */
    void magnitudes (const Vector& frame, Vector& result)
    {
        // The frame must hold exactly size samples, since the copy does not check the array's
        // bounds. Spectrum::compute() ensures this by making a new transform when the length
        // changes.
        std::copy (frame.begin(), frame.end(), input);
        fftwf_execute (plan);
        result.resize ((size_t) size / 2 + 1);
        // Frames of audio are far from float's overflow, so the plain root
        // of the squares serves where hypot's scaling would cost a third of
        // the spectrum.
        for (size_t k = 0; k < result.size(); ++k)
            result[k] = std::sqrt (output[k][0] * output[k][0] + output[k][1] * output[k][1]);
    }

    const int size;

private:
    float* input;
    fftwf_complex* output;
    fftwf_plan plan;
};

/** Magnitudes of the frame's bins 0 .. N/2 (FFTW, unscaled). */
class Spectrum : public Algorithm
{
public:
    static const char* algorithmName() { return "Spectrum"; }
    Spectrum() : Algorithm (algorithmName())
    {
        declareParameter ("size", 2048);
        declareInput<Vector> ("frame");
        declareOutput<Vector> ("spectrum");
    }

    void compute() override
    {
        const auto& frame = in<Vector> ("frame");
        if (frame.size() < 2)
            fail ("a frame needs at least 2 samples");
        if (! fft || fft->size != (int) frame.size())
            fft = std::make_unique<RealFFT> ((int) frame.size());
        fft->magnitudes (frame, out<Vector> ("spectrum"));
    }

private:
    // Made at the first frame and replaced when the frame length changes. It belongs to one
    // Spectrum, so instances on different threads, as KeyExtractor uses them, do not share
    // buffers.
    std::unique_ptr<RealFFT> fft;
};

//==============================================================================
/** Local maxima of a spectrum above a threshold, between two frequencies:
    parabolic interpolation on the values as given, plateaus at their
    middle; sorted by magnitude (ties to the lower frequency) or frequency. */
class SpectralPeaks : public Algorithm
{
public:
    static const char* algorithmName() { return "SpectralPeaks"; }
    SpectralPeaks() : Algorithm (algorithmName())
    {
        declareParameter ("sampleRate", 44100.0);
        declareParameter ("maxPeaks", 100);
        declareParameter ("maxFrequency", 5000.0);
        declareParameter ("minFrequency", 0.0);
        declareParameter ("magnitudeThreshold", 0.0);
        declareParameter ("orderBy", "frequency");
        declareInput<Vector> ("spectrum");
        declareOutput<Vector> ("frequencies");
        declareOutput<Vector> ("magnitudes");
    }

    void configured() override
    {
        const auto& o = parameter ("orderBy").toString();
        if (o != "frequency" && o != "magnitude")
            fail ("orderBy must be \"frequency\" or \"magnitude\"");
        if (parameter ("maxPeaks").toInt() < 1)
            fail ("maxPeaks must be at least 1");
    }

    void compute() override
    {
        const auto& x = in<Vector> ("spectrum");
        auto& freqs = out<Vector> ("frequencies");
        auto& mags = out<Vector> ("magnitudes");
        freqs.clear();
        mags.clear();
        const auto n = (long) x.size();
        if (n < 2)
            return;
        // The last bin is half the sample rate, so n bins span n - 1 steps: 1025 bins at 44100 Hz
        // lie about 21.53 Hz apart. The return above keeps n - 1 from being zero.
        const double spacing = parameter ("sampleRate").toDouble() / 2.0 / (double) (n - 1);
        const double minF = parameter ("minFrequency").toDouble(), maxF = parameter ("maxFrequency").toDouble();
        const auto threshold = parameter ("magnitudeThreshold").toReal();
        struct Peak
        {
            // In bins and possibly fractional; it is turned into Hz when the results are written.
            double position;
            Real value;
        };
        std::vector<Peak> peaks;
        // The first bin at or above minFrequency. With 21.53 Hz between bins, 25 Hz gives 1.16 and
        // so bin 2; a negative frequency starts at bin 0.
        long i = std::max (0L, (long) std::ceil (minF / spacing));
        if (i >= n)
            return;
        // A first bin that falls away is a peak of its own.
        if (i + 1 < n && x[(size_t) i] > x[(size_t) i + 1] && x[(size_t) i] > threshold)
            peaks.push_back ({ (double) i, x[(size_t) i] });
        // Starting one bin further on guarantees a left neighbour for the comparisons below.
        for (++i; i < n; ++i)
        {
            const Real v = x[(size_t) i];
            // The threshold applies to the bin's own value, before interpolation, and must be
            // exceeded. A bin no higher than its left neighbour cannot begin a peak.
            if (v <= threshold || v <= x[(size_t) i - 1])
                continue;
            // Walks j to the last bin of equal value, so that a plateau is judged as a whole by
            // what follows it.
            long j = i;
            while (j + 1 < n && x[(size_t) j + 1] == v)
                ++j;
            if (j + 1 < n && x[(size_t) j + 1] > v)
            {
                i = j;
                continue; // still rising
            }
            Peak p { (double) i, v };
            // A plateau over bins 10 and 11 is placed at 10.5 and keeps its value. The last bin of
            // the spectrum has no right neighbour to fit a parabola through and also stays as it
            // is.
            if (j > i)
                p.position = (double) (i + j) / 2.0;
            else if (i + 1 < n)
            {
                // Neighbours 1 and 2 around a peak of 3 give d = -3 and delta = 0.167, so the peak
                // moves a sixth of a bin towards the larger neighbour and its value rises to 3.04.
                // Both neighbours are lower here, which keeps delta within half a bin.
                const double a = x[(size_t) i - 1], b = v, c = x[(size_t) i + 1];
                const double d = a - 2 * b + c;
                if (d != 0)
                {
                    const double delta = 0.5 * (a - c) / d;
                    p.position = (double) i + delta;
                    p.value = (Real) (b - 0.25 * (a - c) * delta);
                }
            }
            // Peaks are found in rising frequency, so the first one above maxFrequency ends the
            // search.
            if (p.position * spacing > maxF)
                break;
            peaks.push_back (p);
            i = j;
        }
        // The peaks are already in order of frequency, and a stable sort keeps that order among
        // equal magnitudes.
        if (parameter ("orderBy").toString() == "magnitude")
            std::stable_sort (peaks.begin(), peaks.end(), [] (const Peak& a, const Peak& b) { return a.value > b.value; });
        // The cut comes after the ordering. By magnitude the strongest peaks survive, as
        // KeyExtractor requests; by frequency it is the lowest ones, however weak.
        const auto keep = std::min (peaks.size(), (size_t) parameter ("maxPeaks").toInt());
        for (size_t k = 0; k < keep; ++k)
        {
            freqs.push_back ((Real) (peaks[k].position * spacing));
            mags.push_back (peaks[k].value);
        }
    }
};

//==============================================================================
/** The norm of the change between consecutive spectra; with halfRectify only
    the bins that grew count. */
class Flux : public Algorithm
{
public:
    static const char* algorithmName() { return "Flux"; }
    Flux() : Algorithm (algorithmName())
    {
        declareParameter ("norm", "L2");
        declareParameter ("halfRectify", false);
        declareInput<Vector> ("spectrum");
        declareOutput<Real> ("flux");
    }

    void configured() override
    {
        const auto& n = parameter ("norm").toString();
        if (n != "L1" && n != "L2")
            fail ("norm must be \"L1\" or \"L2\"");
        reset();
    }

    void reset() override { previous.clear(); }

    void compute() override
    {
        const auto& s = in<Vector> ("spectrum");
        // The first spectrum after a reset, or one of a new length, is compared with silence, so
        // its flux is the norm of the spectrum itself.
        if (previous.size() != s.size())
            previous.assign (s.size(), 0.0f);
        const bool rectify = parameter ("halfRectify").toBool(), l1 = parameter ("norm").toString() == "L1";
        double sum = 0;
        for (size_t k = 0; k < s.size(); ++k)
        {
            // From {1, 3} to {4, 1} the changes are 3 and -2: L1 gives 5 and L2 gives 3.61. With
            // halfRectify the -2 becomes 0 and both give 3.
            double d = (double) s[k] - (double) previous[k];
            if (rectify && d < 0)
                d = 0;
            sum += l1 ? std::abs (d) : d * d;
        }
        out<Real> ("flux") = (Real) (l1 ? sum : std::sqrt (sum));
        // Stored last, because the loop still needs the spectrum before it.
        previous = s;
    }

private:
    Vector previous;
};

/** The sum of the squares. */
class Energy : public Algorithm
{
public:
    static const char* algorithmName() { return "Energy"; }
    Energy() : Algorithm (algorithmName())
    {
        declareInput<Vector> ("array");
        declareOutput<Real> ("energy");
    }
    void compute() override
    {
        // Summed in double so that small squares are not lost against a large running total; an
        // empty array gives 0.
        double sum = 0;
        for (auto v : in<Vector> ("array"))
            sum += (double) v * (double) v;
        out<Real> ("energy") = (Real) sum;
    }
};

/** Stevens' power law over the signal's energy: energy^0.67. It grows with the
    signal's length, so it compares signals of equal length only. */
class Loudness : public Algorithm
{
public:
    static const char* algorithmName() { return "Loudness"; }
    Loudness() : Algorithm (algorithmName())
    {
        declareInput<Vector> ("signal");
        declareOutput<Real> ("loudness");
    }
    void compute() override
    {
        double sum = 0;
        for (auto v : in<Vector> ("signal"))
            sum += (double) v * (double) v;
        // An energy of 100 gives about 21.9. A steady signal of twice the length has twice the
        // energy and comes out about 1.59 times as loud.
        out<Real> ("loudness") = (Real) std::pow (sum, 0.67);
    }
};

//==============================================================================
/** Mel-frequency cepstral coefficients: the power spectrum through
    triangular mel bands (HTK mel scale, each triangle summing to one), in dB,
    then the orthonormal DCT-II. */
class MFCC : public Algorithm
{
public:
    static const char* algorithmName() { return "MFCC"; }
    MFCC() : Algorithm (algorithmName())
    {
        declareParameter ("inputSize", 1025);
        declareParameter ("sampleRate", 44100.0);
        declareParameter ("numberBands", 40);
        declareParameter ("numberCoefficients", 13);
        declareParameter ("lowFrequencyBound", 0.0);
        declareParameter ("highFrequencyBound", 11000.0);
        declareInput<Vector> ("spectrum");
        declareOutput<Vector> ("bands");
        declareOutput<Vector> ("mfcc");
    }

    void configured() override
    {
        bands = parameter ("numberBands").toInt();
        coefficients = parameter ("numberCoefficients").toInt();
        // The DCT over the bands has as many independent rows as there are bands, so more
        // coefficients than that cannot be asked for.
        if (bands < 2 || coefficients < 1 || coefficients > bands)
            fail ("numberBands must be at least 2 and numberCoefficients between 1 and numberBands");
        const double low = parameter ("lowFrequencyBound").toDouble(), high = parameter ("highFrequencyBound").toDouble();
        // Written as a negation so that a bound that is not a number is refused too.
        if (! (high > low) || low < 0)
            fail ("the frequency bounds are not in order");
        makeFilters (parameter ("inputSize").toInt());
        // One row per coefficient, stored one after the other: with 40 bands, coefficient 2 at
        // band 5 is entry 85. Row 0 is constant and has the smaller factor sqrt(1/bands), which
        // gives it the same unit length as the others.
        dct.assign ((size_t) coefficients * (size_t) bands, 0.0f);
        for (int k = 0; k < coefficients; ++k)
            for (int b = 0; b < bands; ++b)
                dct[(size_t) k * (size_t) bands + (size_t) b] =
                    (Real) (std::sqrt ((k == 0 ? 1.0 : 2.0) / bands) * std::cos (pi * k * (b + 0.5) / bands));
    }

    void compute() override
    {
        const auto& s = in<Vector> ("spectrum");
        // inputSize merely prepares the filters ahead of time; a spectrum of another length has
        // them rebuilt to fit.
        if ((int) s.size() != inputSize)
            makeFilters ((int) s.size());
        auto& bandValues = out<Vector> ("bands");
        bandValues.assign ((size_t) bands, 0.0f);
        for (int b = 0; b < bands; ++b)
        {
            double sum = 0;
            for (const auto& [bin, w] : filters[(size_t) b])
                sum += (double) s[(size_t) bin] * (double) s[(size_t) bin] * w;
            bandValues[(size_t) b] = (Real) sum;
        }
        // The coefficients only when asked for (a caller after the bands alone skips them).
        if (! output ("mfcc").isBound())
            return;
        auto& mfcc = out<Vector> ("mfcc");
        // The floor of 1e-10 keeps the logarithm finite: a silent band, or one whose triangle
        // holds no bin, counts as -200. The bands output itself keeps the values without floor or
        // logarithm.
        std::vector<double> logs ((size_t) bands);
        for (int b = 0; b < bands; ++b)
            logs[(size_t) b] = 20.0 * std::log10 (std::max ((double) bandValues[(size_t) b], 1.0e-10));
        mfcc.assign ((size_t) coefficients, 0.0f);
        for (int k = 0; k < coefficients; ++k)
        {
            double sum = 0;
            for (int b = 0; b < bands; ++b)
                sum += dct[(size_t) k * (size_t) bands + (size_t) b] * logs[(size_t) b];
            mfcc[(size_t) k] = (Real) sum;
        }
    }

private:
    // inputSize is the spectrum length the filters were last built for, which compute() checks
    // against.
    int bands = 40, coefficients = 13, inputSize = 0;
    // For each band the bins inside its triangle with their weights, so that compute() skips the
    // bins that add nothing.
    std::vector<std::vector<std::pair<int, double>>> filters;
    Vector dct;

    static double toMel (double f) { return 2595.0 * std::log10 (1.0 + f / 700.0); }
    static double fromMel (double m) { return 700.0 * (std::pow (10.0, m / 2595.0) - 1.0); }

    void makeFilters (int size)
    {
        if (size < 2)
            fail ("inputSize must be at least 2");
        inputSize = size;
        const double rate = parameter ("sampleRate").toDouble();
        const double low = toMel (parameter ("lowFrequencyBound").toDouble()), high = toMel (parameter ("highFrequencyBound").toDouble());
        // The same spacing as in SpectralPeaks: the last bin stands for half the sample rate.
        const double binHz = rate / 2.0 / (size - 1);
        filters.assign ((size_t) bands, {});
        for (int b = 0; b < bands; ++b)
        {
            // The bounds and the points between them are evenly spaced in mel, bands + 2 in all,
            // and band b takes points b to b + 2. Its peak f1 is therefore where the next band
            // begins, and neighbouring triangles overlap.
            const double f0 = fromMel (low + (high - low) * b / (bands + 1));
            const double f1 = fromMel (low + (high - low) * (b + 1) / (bands + 1));
            const double f2 = fromMel (low + (high - low) * (b + 2) / (bands + 1));
            double total = 0;
            // Bins end at half the sample rate, so the part of a triangle above it is cut off when
            // highFrequencyBound lies higher.
            for (int k = (int) std::ceil (f0 / binHz); k < size && k * binHz <= f2; ++k)
            {
                const double f = k * binHz;
                // Rises from 0 at f0 to 1 at f1 and falls back to 0 at f2; bins exactly on the
                // outer edges get no weight and are left out.
                const double w = f <= f1 ? (f - f0) / (f1 - f0) : (f2 - f) / (f2 - f1);
                if (w > 0)
                {
                    filters[(size_t) b].push_back ({ k, w });
                    total += w;
                }
            }
            // Dividing by the weights actually collected makes wide and narrow bands comparable: a
            // flat spectrum of magnitude 2 gives 4 in every band that holds a bin. Low bands can
            // be narrower than the bin spacing and hold none; their list stays empty.
            if (total > 0)
                for (auto& [k, w] : filters[(size_t) b])
                    w /= total;
        }
    }
};
} // namespace

// KeyExtractor obtains Windowing, Spectrum and SpectralPeaks from the factory by name and connects
// them by the names of their inputs and outputs, so renaming any of these here has to be matched
// there.
void detail::registerSpectral (AlgorithmFactory& f)
{
    add<FrameCutter> (f);
    add<Windowing> (f);
    add<Spectrum> (f);
    add<SpectralPeaks> (f);
    add<Flux> (f);
    add<Energy> (f);
    add<Loudness> (f);
    add<MFCC> (f);
}
} // namespace mir
