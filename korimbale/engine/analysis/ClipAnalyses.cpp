/*
 * Runs mir algorithms over a clip's signal and turns what they give into JSON text, plain vectors
 * or small structs. The spectral analyses share one pull loop: a SpectrumChain overwrites its
 * spectrum buffer on each next(), and algorithms bound once to that buffer are computed right
 * after it. Chords go from pitch-class frames to labels, then to runs of one chord, and the runs
 * vote for a key. Loudness alone reads the file itself, and the key of notes needs no audio at
 * all. Times are frame counts multiplied by a hop at 44100 Hz, so the two must agree.
 */
#include "analysis/ClipAnalyses.h"

#include "core/EngineJson.h"
#include "mir/Algorithm.h"
#include "mir/Audio.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace zorvi::analysis
{
namespace
{
using Vector = std::vector<float>;

/** A frame chain over a signal: cutter, window, spectrum. */
struct SpectrumChain
{
    // The ports stay bound to the signal and to this object's own vectors. The signal has to
    // outlive the chain, and the chain must stay where it was built: after a move the algorithms
    // would still point at the old vectors.
    SpectrumChain (const Vector& signal, int frameSize, int hop, const char* window)
        : cutter (mir::create ("FrameCutter", { { "frameSize", frameSize }, { "hopSize", hop } })),
          windowing (mir::create ("Windowing", { { "type", window } })),
          spectrum (mir::create ("Spectrum"))
    {
        // set() wants a mutable reference; the cast only binds the signal as an input.
        cutter->input ("signal").set (const_cast<Vector&> (signal));
        cutter->output ("frame").set (frame);
        windowing->input ("frame").set (frame);
        windowing->output ("frame").set (windowed);
        spectrum->input ("frame").set (windowed);
        spectrum->output ("spectrum").set (spec);
    }

    /** The next frame's spectrum; false after the last frame. */
    bool next()
    {
        cutter->compute();
        // An empty frame is the cutter's end mark, so it is tested before the window and the
        // spectrum would be given nothing to work on.
        if (frame.empty())
            return false;
        windowing->compute();
        spectrum->compute();
        return true;
    }

    std::unique_ptr<mir::Algorithm> cutter, windowing, spectrum;
    Vector frame, windowed, spec;
};

ordered_json numbers (const Vector& v)
{
    auto a = ordered_json::array();
    for (auto x : v)
        a.push_back ((double) x);
    return a;
}
} // namespace

std::string loudnessResult (const ClipMaterial& m)
{
    // Any trim, loop, offset or speed change means that playedPart has to cut the samples first,
    // so only an untouched clip can take the file route.
    const bool whole = m.length < 0 && m.loopLength <= 0 && m.offset <= 0 && m.speed == 1.0;
    // A whole file is measured as it decodes: nothing of it is held.
    float integrated = whole ? mir::integratedLoudnessOfFile (m.path) : 0.0f;
    if (! whole)
    {
        auto decoded = mir::decodeAudioFile (m.path, false);
        std::vector<Vector> channels ((size_t) decoded.channels);
        const auto frames = decoded.numFrames();
        for (size_t c = 0; c < channels.size(); ++c)
        {
            Vector channel (frames);
            // Samples are interleaved: in a stereo file, frame 3 of the second channel sits at 3 *
            // 2 + 1 = 7.
            for (size_t i = 0; i < frames; ++i)
                channel[i] = decoded.samples[i * channels.size() + c];
            channels[c] = playedPart (channel, decoded.sampleRate, m);
        }
        // The interleaved copy is no longer needed, and clear() alone keeps its capacity. Giving
        // it back here keeps it from adding to the memory in use while the meter runs.
        decoded.samples.clear();
        decoded.samples.shrink_to_fit();
        auto meter = mir::create ("LoudnessEBUR128", { { "sampleRate", decoded.sampleRate } });
        meter->input ("signal").set (channels);
        meter->output ("integratedLoudness").set (integrated);
        meter->compute();
    }
    ordered_json result;
    result["loudness"] = (double) integrated;
    return writeJson (result);
}

// Frames without a peak are left out of the list but still counted, so a reader must place entries
// by frameIndex and not by position. Three frames with a silent one in the middle give indices 0
// and 2 and numFrames 3.
std::string spectralPeaksResult (const Vector& signal)
{
    SpectrumChain chain (signal, 2048, 1024, "hann");
    auto peaks = mir::create ("SpectralPeaks", { { "orderBy", "magnitude" }, { "magnitudeThreshold", 0.00001f }, { "minFrequency", 20.0 }, { "maxFrequency", 3500.0 }, { "maxPeaks", 60 } });
    Vector freqs, mags;
    peaks->input ("spectrum").set (chain.spec);
    peaks->output ("frequencies").set (freqs);
    peaks->output ("magnitudes").set (mags);
    auto frames = ordered_json::array();
    int index = 0;
    while (chain.next())
    {
        peaks->compute();
        if (! freqs.empty())
        {
            ordered_json f;
            f["frameIndex"] = index;
            f["frequencies"] = numbers (freqs);
            f["magnitudes"] = numbers (mags);
            frames.push_back (std::move (f));
        }
        // The index is raised first, so it ends as the number of frames read, at most 10001: about
        // 232 s at 44100 Hz.
        if (++index == 10001)
            break;
    }
    ordered_json result;
    result["numFrames"] = index;
    result["peaks"] = std::move (frames);
    return writeJson (result);
}

// Works in two passes: the first stores flux, direction and energy for each frame, the second
// picks peaks. It can't be done in one, since the threshold looks 43 frames ahead and needs the
// loudest flux of the whole signal.
std::vector<double> onsetTimes (const Vector& signal)
{
    SpectrumChain chain (signal, 2048, 512, "hann");
    // Two fluxes of the same spectrum: the half-rectified one counts only bins that grew, the
    // plain one counts falling bins as well.
    auto flux = mir::create ("Flux", { { "halfRectify", true } });
    auto change = mir::create ("Flux");
    float value = 0, total = 0;
    flux->input ("spectrum").set (chain.spec);
    flux->output ("flux").set (value);
    change->input ("spectrum").set (chain.spec);
    change->output ("flux").set (total);
    std::vector<float> fluxes;
    // Whether the spectrum mostly grew: a sound that stops smears a little
    // energy upwards too, but far more of it falls away.
    std::vector<bool> rising;
    std::vector<double> energy;
    while (chain.next())
    {
        flux->compute();
        change->compute();
        fluxes.push_back (value);
        double e = 0;
        for (auto x : chain.spec)
            e += (double) x * x;
        energy.push_back (e);
        // The rise has to make up more than half of the squared change. With value 3 and total 4,
        // 18 > 16 passes; with value 2, 8 > 16 does not.
        rising.push_back (2.0 * (double) value * value > (double) total * total);
        // Caps the work at 50001 frames, about 580 s; later onsets are not reported.
        if (fluxes.size() == 50001)
            break;
    }
    std::vector<double> onsets;
    const auto n = fluxes.size();
    // A peak needs a neighbour on both sides. This also keeps max_element below from being
    // dereferenced on an empty list.
    if (n < 3)
        return onsets;
    // The threshold of each frame follows the music around it: the median of
    // the flux over +-43 frames (about a second in all) plus its median
    // deviation, so neither the quiet passages nor a few loud hits nearby
    // set it; 1 % of the loudest flux keeps noise in silence out.
    const float top = *std::max_element (fluxes.begin(), fluxes.end());
    const size_t reach = 43;
    const double hop = 512.0 / 44100.0;
    std::vector<float> window, deviations;
    for (size_t m = 1; m + 1 < n; ++m)
    {
        // The range is half open: 43 + 1 + 43 = 87 frames in the middle of the signal, fewer near
        // its ends. Frame 1 gets frames 0 to 44, which are 45.
        const size_t a = m >= reach ? m - reach : 0, b = std::min (n, m + reach + 1);
        window.assign (fluxes.begin() + (ptrdiff_t) a, fluxes.begin() + (ptrdiff_t) b);
        auto middle = window.begin() + (ptrdiff_t) (window.size() / 2);
        // nth_element reorders the window, so it works on a copy and the median is read only
        // afterwards. The deviations don't depend on the order. An even-sized window yields the
        // upper of its two middle values.
        std::nth_element (window.begin(), middle, window.end());
        const float median = *middle;
        deviations.resize (window.size());
        for (size_t i = 0; i < window.size(); ++i)
            deviations[i] = std::abs (window[i] - median);
        auto mid = deviations.begin() + (ptrdiff_t) (deviations.size() / 2);
        std::nth_element (deviations.begin(), mid, deviations.end());
        // With median 2, deviation 0.5 and a loudest flux of 100, the threshold is max (2.5, 1) =
        // 2.5; in near silence the second term takes over.
        const auto threshold = std::max (median + *mid, 0.01f * top);
        const float v = fluxes[m];
        // A sound begins where the spectrum grows more than it falls and
        // leaves more energy after than there was before.
        const bool louder = energy[std::min (n - 1, m + 2)] > energy[m >= 2 ? m - 2 : 0];
        if (! (v > threshold && v > fluxes[m - 1] && v > fluxes[m + 1] && rising[m] && louder))
            continue;
        // The highest within 3 frames (35 ms) on either side: one hit's
        // ripples are not hits of their own.
        bool highest = true;
        // Equal neighbours are let through, so two peaks of the same height 2 frames apart both
        // pass; the 0.05 s gap below then keeps the earlier one.
        for (size_t k = m >= 3 ? m - 3 : 0; k <= std::min (n - 1, m + 3) && highest; ++k)
            highest = fluxes[k] <= v;
        if (! highest)
            continue;
        const double t = (double) m * hop;
        // 0.05 s is about 4.3 hops: a peak 4 frames after the last onset is dropped, one 5 frames
        // after is kept.
        if (onsets.empty() || t - onsets.back() > 0.05)
            onsets.push_back (t);
    }
    return onsets;
}

// The hopSize and sampleRate keys appear only for a signal that has samples, even if no onset was
// found in it. Readers must not count on them for an empty one.
std::string onsetResult (const Vector& signal)
{
    ordered_json result;
    if (signal.empty())
    {
        result["numOnsets"] = 0;
        result["onsets"] = ordered_json::array();
        return writeJson (result);
    }
    const auto onsets = onsetTimes (signal);
    result["hopSize"] = 512.0;
    result["numOnsets"] = onsets.size();
    result["onsets"] = onsets;
    result["sampleRate"] = 44100.0;
    return writeJson (result);
}

// All five outputs get a buffer, but only bpm outlives the call.
float tempoOf (const Vector& signal)
{
    auto rhythm = mir::create ("RhythmExtractor2013");
    float bpm = 0, confidence = 0;
    Vector ticks, estimates, intervals;
    rhythm->input ("signal").set (const_cast<Vector&> (signal));
    rhythm->output ("bpm").set (bpm);
    rhythm->output ("confidence").set (confidence);
    rhythm->output ("ticks").set (ticks);
    rhythm->output ("estimates").set (estimates);
    rhythm->output ("bpmIntervals").set (intervals);
    rhythm->compute();
    return bpm;
}

std::vector<std::vector<float>> hpcpFrames (const Vector& signal, size_t limit)
{
    SpectrumChain chain (signal, 4096, 2048, "blackmanharris62");
    auto peaks = mir::create ("SpectralPeaks", { { "orderBy", "magnitude" }, { "magnitudeThreshold", 0.00001 }, { "minFrequency", 20.0 }, { "maxFrequency", 5000.0 }, { "maxPeaks", 60 } });
    // 36 bins make three to a semitone, and the 440 Hz reference puts bin 0 on A. chromaOf relies
    // on both.
    auto hpcp = mir::create ("HPCP", { { "size", 36 }, { "referenceFrequency", 440.0 }, { "bandPreset", false }, { "minFrequency", 20.0 }, { "maxFrequency", 5000.0 }, { "weightType", "cosine" }, { "nonLinear", false }, { "normalized", true } });
    Vector freqs, mags, profile;
    peaks->input ("spectrum").set (chain.spec);
    peaks->output ("frequencies").set (freqs);
    peaks->output ("magnitudes").set (mags);
    hpcp->input ("frequencies").set (freqs);
    hpcp->input ("magnitudes").set (mags);
    hpcp->output ("hpcp").set (profile);
    std::vector<Vector> frames;
    // The limit is tested first, so no spectrum is computed beyond it and a limit of 0 reads
    // nothing.
    while (frames.size() < limit && chain.next())
    {
        peaks->compute();
        hpcp->compute();
        if (! profile.empty())
            frames.push_back (profile);
    }
    return frames;
}

std::vector<ChordEntry> foldChords (const std::vector<std::string>& labels, const std::vector<float>& strength)
{
    std::vector<ChordEntry> entries;
    for (size_t j = 0; j < labels.size(); ++j)
    {
        const auto& label = labels[j];
        const float s = j < strength.size() ? strength[j] : 0.0f;
        if (label.empty() || label == "N")
            continue;
        // The root is one letter plus an optional accidental: "Bbm" splits into "Bb" and "m",
        // while "Am" splits into "A" and "m".
        const size_t rootLength = label.size() > 1 && (label[1] == 'b' || label[1] == '#') ? 2 : 1;
        const int root = pitchClassOfName (label.substr (0, rootLength));
        if (root < 0)
            continue;
        const auto quality = label.substr (rootLength);
        const bool minor = ! quality.empty() && quality[0] == 'm';
        // Skipped labels never reach this test, so A, N, A is a single entry that starts at the
        // first A.
        if (! entries.empty() && entries.back().root == root && entries.back().minor == minor)
        {
            entries.back().confidence = std::max (entries.back().confidence, s);
            continue;
        }
        ChordEntry e;
        e.root = root;
        e.minor = minor;
        // j counts every label, the skipped ones too, so gaps don't shift later times. Label 43
        // lies at 43 * 2048 / 44100, about 2.0 s.
        e.time = (double) j * 2048.0 / 44100.0;
        e.confidence = s;
        e.name = std::string (noteNames[root]) + (minor ? "m" : "");
        entries.push_back (e);
    }
    return entries;
}

// Roots outside 0 to 11 get no vote, yet still count towards the half that minors must exceed.
// With four entries, two minors give major and three give minor; empty lists give root 0, major.
KeyGuess voteKey (const std::vector<int>& roots, const std::vector<bool>& minors)
{
    int counts[12] = {};
    for (int r : roots)
        if (r >= 0 && r < 12)
            ++counts[r];
    KeyGuess k;
    for (int r = 1; r < 12; ++r)
        if (counts[r] > counts[k.root])
            k.root = r;
    const auto minorCount = (int) std::count (minors.begin(), minors.end(), true);
    k.minor = minorCount > (int) roots.size() / 2;
    return k;
}

std::string chordsResult (const Vector& signal, const std::string& clipId)
{
    auto frames = hpcpFrames (signal, std::numeric_limits<size_t>::max());
    if (frames.empty())
        return errorObject ("No audio data extracted");
    std::vector<std::string> labels;
    Vector strength;
    // The hop must equal the one hpcpFrames cuts with and the one foldChords turns into seconds;
    // changing one alone shifts the chord times.
    auto chords = mir::create ("ChordsDetection", { { "hopSize", 2048 }, { "sampleRate", 44100.0 }, { "windowSize", 2.0 } });
    chords->input ("pcp").set (frames);
    chords->output ("chords").set (labels);
    chords->output ("strength").set (strength);
    chords->compute();
    if (labels.empty())
        return errorObject ("No chords detected");
    const auto entries = foldChords (labels, strength);
    if (entries.empty())
        return errorObject ("No chords detected");
    // Each run has one vote however long it lasts: A, A, A, E gives one for A and one for E, and
    // the tie goes to E (4 against 9).
    std::vector<int> roots;
    std::vector<bool> minors;
    for (const auto& e : entries)
    {
        roots.push_back (e.root);
        minors.push_back (e.minor);
    }
    const auto key = voteKey (roots, minors);
    ordered_json result;
    result["success"] = true;
    result["keyRoot"] = key.root;
    result["keyIsMinor"] = key.minor;
    result["numChords"] = entries.size();
    auto list = ordered_json::array();
    for (const auto& e : entries)
    {
        ordered_json c;
        c["rootNote"] = e.root;
        c["isMinor"] = e.minor;
        c["time"] = e.time;
        c["confidence"] = (double) e.confidence;
        c["name"] = e.name;
        list.push_back (std::move (c));
    }
    result["chords"] = std::move (list);
    result["clipId"] = clipId;
    return writeJson (result);
}

std::vector<KeyCandidate> determineKeyOfNotes (const std::vector<NoteInfo>& notes)
{
    std::vector<KeyCandidate> result;
    if (notes.empty())
        return result;
    // Krumhansl and Kessler's probe-tone profiles.
    static const double major[12] = { 6.35, 2.23, 3.48, 2.33, 4.38, 4.09, 2.52, 5.19, 2.39, 3.66, 2.29, 2.88 };
    static const double minor[12] = { 6.33, 2.68, 3.52, 5.38, 2.60, 3.53, 2.54, 4.75, 3.98, 2.69, 3.34, 3.17 };
    double histogram[12] = {};
    // The double modulo keeps negative note numbers in range: -1 becomes 11. A negative length
    // counts as 0.
    for (const auto& n : notes)
        histogram[((n.noteNumber % 12) + 12) % 12] += std::max (0.0, n.lengthBeats);
    // Pearson correlation with the histogram rotated so that profile entry 0 meets the root: for
    // root 7, entry 0 is compared with class 7 and entry 5 with class 0.
    auto correlate = [&] (const double* profile, int root) {
        double mx = 0, my = 0;
        for (int i = 0; i < 12; ++i)
        {
            mx += histogram[(i + root) % 12];
            my += profile[i];
        }
        mx /= 12;
        my /= 12;
        double sxy = 0, sxx = 0, syy = 0;
        for (int i = 0; i < 12; ++i)
        {
            const double a = histogram[(i + root) % 12] - mx, b = profile[i] - my;
            sxy += a * b;
            sxx += a * a;
            syy += b * b;
        }
        // A flat histogram correlates with nothing: NaN, which callers read as no confidence.
        return sxx > 0 && syy > 0 ? sxy / std::sqrt (sxx * syy) : std::numeric_limits<double>::quiet_NaN();
    };
    for (int root = 0; root < 12; ++root)
    {
        result.push_back ({ correlate (major, root), root, 0 });
        result.push_back ({ correlate (minor, root), root, 1 });
    }
    // NaN breaks the ordering that sorting requires, so it is read as -2, below any real
    // correlation, and goes first. Equal values keep their order of insertion, so the last of a
    // tie is the higher root, or minor over major on the same root.
    std::stable_sort (result.begin(), result.end(), [] (const KeyCandidate& a, const KeyCandidate& b) {
        const double x = std::isnan (a.correlation) ? -2 : a.correlation, y = std::isnan (b.correlation) ? -2 : b.correlation;
        return x < y;
    });
    return result;
}
} // namespace zorvi::analysis
