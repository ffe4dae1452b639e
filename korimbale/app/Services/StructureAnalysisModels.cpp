/*
 * Turns a spectrogram into beat, downbeat, section and function logits by fixed signal arithmetic,
 * with a JSON manifest supplying the label names and two sizes. Loading validates the manifest and
 * limits those sizes; prediction depends on these limits and on there being at least one label.
 * From the spectrogram, one path takes rises in energy to beat scores and then to downbeats. The
 * other scales the frames to unit length, scores novelty along the self-similarity diagonal, cuts
 * sections at its peaks and labels each frame. Arrays travel between callers and the model as
 * shared, read-only values looked up by name.
 */
#include "StructureAnalysisModels.h"

#include "../Utils/Json.h"
#include "SessionPackageManager.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

namespace korimbale::structuremodels
{

// Strides are built from the last dimension backwards: shape {2, 3, 4} gives steps {12, 4, 1} and
// 24 values. A negative dimension counts as zero and so leaves no values, as does an empty shape.
MultiArray::MultiArray (std::vector<int> shape, float fill) : dims (std::move (shape))
{
    steps.assign (dims.size(), 1);
    std::size_t total = 1;
    for (std::size_t i = dims.size(); i-- > 0;)
    {
        steps[i] = (int) total;
        total *= (std::size_t) std::max (0, dims[i]);
    }
    values.assign (dims.empty() ? 0 : total, fill);
}

// The delegated constructor has already filled the array with zeros, so a value list whose length
// does not match the shape is dropped without an error and the zeros stay.
MultiArray::MultiArray (std::vector<int> shape, std::vector<float> v) : MultiArray (std::move (shape))
{
    if (v.size() == values.size())
        values = std::move (v);
}

std::size_t MultiArray::offsetOf (std::initializer_list<int> index) const
{
    // With steps {12, 4, 1}, index {1, 2, 3} lands on 12 + 8 + 3 = 23. Nothing is checked here:
    // more indices than dimensions would read past the end of the strides.
    std::size_t offset = 0, d = 0;
    for (const int i : index)
        offset += (std::size_t) i * (std::size_t) steps[d++];
    return offset;
}

float& MultiArray::at (std::initializer_list<int> index) { return values[offsetOf (index)]; }
float MultiArray::at (std::initializer_list<int> index) const { return values[offsetOf (index)]; }

void DictionaryFeatureProvider::set (const std::string& name, MultiArray value)
{
    auto shared = std::make_shared<const MultiArray> (std::move (value));
    for (auto& [n, v] : features)
        if (n == name)
        {
            // Only the pointer is swapped, so a FeatureValue handed out earlier keeps the old
            // array alive and unchanged.
            v.multiArray = std::move (shared);
            return;
        }
    features.emplace_back (name, FeatureValue { std::move (shared) });
}

std::set<std::string> DictionaryFeatureProvider::featureNames() const
{
    std::set<std::string> names;
    for (const auto& f : features)
        names.insert (f.first);
    return names;
}

std::optional<FeatureValue> DictionaryFeatureProvider::featureValue (const std::string& name) const
{
    for (const auto& f : features)
        if (f.first == name)
            return f.second;
    return std::nullopt;
}

juce::File bundledModelFolder() { return SessionPackageManager::bundledResourceFolder().getChildFile ("models"); }

//==============================================================================
namespace
{
constexpr const char* modelKind = "korimbale-structure-model";

/** A frames x bins view of the spectrogram. */
struct Frames
{
    int count = 0, bins = 0;
    // Borrowed, not owned: the array behind it must outlive the view. Rows are frames, stored one
    // after another.
    const float* values = nullptr;
    float at (int t, int b) const { return values[(std::size_t) t * (std::size_t) bins + (std::size_t) b]; }
};

// Divides by the population deviation: {0, 0, 4, 0} has mean 1 and deviation about 1.73, so the 4
// becomes about 1.73 and each zero about -0.58. Flat input gives all zeros instead of a division
// by almost nothing, and empty input gives an empty result.
std::vector<float> zScores (std::vector<double> v)
{
    const double n = (double) std::max<std::size_t> (1, v.size());
    const double mean = std::accumulate (v.begin(), v.end(), 0.0) / n;
    double variance = 0;
    for (const auto x : v)
        variance += (x - mean) * (x - mean);
    const double deviation = std::sqrt (variance / n);
    std::vector<float> z (v.size(), 0.0f);
    if (deviation > 1.0e-12)
        for (std::size_t i = 0; i < v.size(); ++i)
            z[i] = (float) ((v[i] - mean) / deviation);
    return z;
}

std::vector<double> spectralFlux (const Frames& s)
{
    std::vector<double> flux ((std::size_t) s.count, 0.0);
    // Frame 0 has no predecessor and keeps a flux of 0. Falls in a bin count as 0, so a fading
    // note cannot cancel a new one starting in the same frame.
    for (int t = 1; t < s.count; ++t)
        for (int b = 0; b < s.bins; ++b)
            flux[(std::size_t) t] += std::max (0.0f, s.at (t, b) - s.at (t - 1, b));
    return flux;
}

/** Each frame scaled to unit length, for the self-similarity. */
std::vector<std::vector<float>> unitFrames (const Frames& s)
{
    std::vector<std::vector<float>> f ((std::size_t) s.count, std::vector<float> ((std::size_t) s.bins));
    for (int t = 0; t < s.count; ++t)
    {
        double norm = 0;
        for (int b = 0; b < s.bins; ++b)
            norm += (double) s.at (t, b) * s.at (t, b);
        // An all-zero frame stays zero, which makes its similarity to every frame 0 and avoids
        // dividing by zero.
        const auto scale = norm > 0 ? (float) (1.0 / std::sqrt (norm)) : 0.0f;
        for (int b = 0; b < s.bins; ++b)
            f[(std::size_t) t][(std::size_t) b] = s.at (t, b) * scale;
    }
    return f;
}

float dot (const std::vector<float>& a, const std::vector<float>& b) { return std::inner_product (a.begin(), a.end(), b.begin(), 0.0f); }

/** Checkerboard novelty: the kernel of half-width k slides along the
    diagonal, so only a band of 2k diagonals of the similarity is read. */
std::vector<double> novelty (const std::vector<std::vector<float>>& f, int k)
{
    const int n = (int) f.size();
    std::vector<double> out ((std::size_t) n, 0.0);
    for (int t = 0; t < n; ++t)
        for (int i = -k; i < k; ++i)
            for (int j = -k; j < k; ++j)
            {
                const int a = t + i, b = t + j;
                // Cells outside the matrix are skipped, so frames near either end are scored with
                // part of the kernel.
                if (a < 0 || b < 0 || a >= n || b >= n)
                    continue;
                // Pairs on the same side of t add, pairs across it subtract. With k = 1 the score
                // is s(t-1, t-1) + s(t, t) - 2 s(t-1, t): 0 for two identical unit frames, 2 for
                // two orthogonal ones.
                const double sign = ((i < 0) == (j < 0)) ? 1.0 : -1.0;
                out[(std::size_t) t] += sign * dot (f[(std::size_t) a], f[(std::size_t) b]);
            }
    return out;
}

/** Frames where the logits peak above one standard deviation, at least k apart. */
std::vector<int> peaks (const std::vector<float>& logits, int k)
{
    std::vector<int> found;
    const int n = (int) logits.size();
    // Frame 0 is not a candidate because sectionLabels adds it as an edge itself. The peaks come
    // out in ascending order within 1 to n - 1, which keeps every section there non-empty.
    for (int t = 1; t < n; ++t)
    {
        if (logits[(std::size_t) t] <= 1.0f)
            continue;
        bool highest = true;
        // A tie goes to the earliest frame: in 0, 2, 2, 0 the first 2 passes, while the second
        // fails because an equal value stands before it.
        for (int u = std::max (0, t - k); u <= std::min (n - 1, t + k) && highest; ++u)
            highest = logits[(std::size_t) u] < logits[(std::size_t) t] || (logits[(std::size_t) u] == logits[(std::size_t) t] && u >= t);
        if (highest && (found.empty() || t - found.back() >= k))
            found.push_back (t);
    }
    return found;
}

std::vector<float> downbeatLogits (const Frames& s, const std::vector<double>& flux, const std::vector<float>& beat, int beatsPerBar)
{
    const int n = s.count;
    std::vector<float> out (beat);
    // Too short to estimate a period from, so every frame is marked down as a non-downbeat.
    if (n < 8)
    {
        for (auto& v : out)
            v -= 2.0f;
        return out;
    }
    // The beat period from the flux's autocorrelation, its phase from the
    // strongest comb, the bar's phase from the low band's energy on the beats.
    const double mean = std::accumulate (flux.begin(), flux.end(), 0.0) / n;
    int period = 2;
    double best = -1.0e300;
    // The strict comparison below keeps the shortest lag on a tie, so constant flux ends with
    // period 2. Pulses at frames 1, 5, 9 and 13 of 16 correlate best at lag 4, and the comb search
    // then finds phase 1.
    for (int lag = 2; lag <= std::min (n / 2, 64); ++lag)
    {
        double r = 0;
        for (int t = lag; t < n; ++t)
            r += (flux[(std::size_t) t] - mean) * (flux[(std::size_t) (t - lag)] - mean);
        if (r > best)
            best = r, period = lag;
    }
    int phase = 0;
    best = -1.0e300;
    for (int o = 0; o < period; ++o)
    {
        double sum = 0;
        for (int t = o; t < n; t += period)
            sum += flux[(std::size_t) t];
        if (sum > best)
            best = sum, phase = o;
    }
    std::vector<double> low ((std::size_t) n, 0.0);
    // Sums the first quarter of the bins, or the single first bin when there are fewer than four.
    for (int t = 0; t < n; ++t)
        for (int b = 0; b < std::max (1, s.bins / 4); ++b)
            low[(std::size_t) t] += s.at (t, b);
    int barPhase = 0;
    best = -1.0e300;
    // Each candidate is one beat of the bar, tried as its start. With period 4, phase 1 and four
    // beats per bar over 16 frames, the candidates are frames 1, 5, 9 and 13; the one with the
    // most low energy becomes the downbeat.
    for (int p = 0; p < beatsPerBar; ++p)
    {
        double sum = 0;
        for (int t = phase + p * period; t < n; t += beatsPerBar * period)
            sum += low[(std::size_t) t];
        if (sum > best)
            best = sum, barPhase = p;
    }
    std::vector<bool> downbeat ((std::size_t) n, false);
    for (int t = phase + barPhase * period; t < n; t += beatsPerBar * period)
        downbeat[(std::size_t) t] = true;
    for (int t = 0; t < n; ++t)
        out[(std::size_t) t] += downbeat[(std::size_t) t] ? 2.0f : -2.0f;
    return out;
}

/** Sections between the boundaries, alike ones grouped, each group named:
    the one heard longest "chorus", the next "verse", the others "bridge";
    a first or last section heard only once and short "intro" or "outro". */
std::vector<int> sectionLabels (const std::vector<std::vector<float>>& f, const std::vector<int>& boundaries, const std::vector<std::string>& labels)
{
    const int n = (int) f.size();
    // A name the manifest does not list falls back to label 0, which keeps the index valid because
    // load refuses an empty label list.
    const auto index = [&] (const char* name) {
        const auto found = std::find (labels.begin(), labels.end(), name);
        return found == labels.end() ? 0 : (int) std::distance (labels.begin(), found);
    };
    // With 100 frames and boundaries {20, 60} the edges are 0, 20, 60, 100, giving three half-open
    // sections.
    std::vector<int> edges { 0 };
    edges.insert (edges.end(), boundaries.begin(), boundaries.end());
    edges.push_back (n);
    const int segments = (int) edges.size() - 1;
    std::vector<std::vector<float>> means;
    std::vector<int> groupOf;
    std::vector<std::vector<float>> groupMeans;
    std::vector<int> groupFrames, groupCount;
    for (int s = 0; s < segments; ++s)
    {
        std::vector<float> m (f.empty() ? 0 : f[0].size(), 0.0f);
        for (int t = edges[(std::size_t) s]; t < edges[(std::size_t) s + 1]; ++t)
            for (std::size_t b = 0; b < m.size(); ++b)
                m[b] += f[(std::size_t) t][b];
        // Scaling the summed frames to unit length removes the section's duration, so the dot
        // product below is a cosine similarity.
        const double norm = std::sqrt ((double) dot (m, m));
        for (auto& v : m)
            v = norm > 0 ? (float) (v / norm) : 0.0f;
        int group = -1;
        // The first group similar enough wins, not the closest one. A group keeps the mean of its
        // first section as reference, so the grouping depends on the order of the sections.
        for (std::size_t g = 0; g < groupMeans.size() && group < 0; ++g)
            if (dot (groupMeans[g], m) > 0.8f)
                group = (int) g;
        if (group < 0)
        {
            group = (int) groupMeans.size();
            groupMeans.push_back (m);
            groupFrames.push_back (0);
            groupCount.push_back (0);
        }
        groupOf.push_back (group);
        groupFrames[(std::size_t) group] += edges[(std::size_t) s + 1] - edges[(std::size_t) s];
        groupCount[(std::size_t) group] += 1;
    }
    std::vector<int> order (groupMeans.size());
    std::iota (order.begin(), order.end(), 0);
    // Ranks groups by total frames over all their sections; the stable sort lets the group heard
    // first win a tie.
    std::stable_sort (order.begin(), order.end(), [&] (int a, int b) { return groupFrames[(std::size_t) a] > groupFrames[(std::size_t) b]; });
    std::map<int, int> name;
    for (std::size_t r = 0; r < order.size(); ++r)
        name[order[r]] = index (r == 0 ? "chorus" : r == 1 ? "verse"
                                                           : "bridge");
    std::vector<int> perFrame ((std::size_t) n, index ("verse"));
    for (int s = 0; s < segments; ++s)
    {
        const int g = groupOf[(std::size_t) s];
        int label = name[g];
        // Short means under 15 percent of the song, in whole-number arithmetic: of 200 frames, 29
        // qualify (2900 < 3000) and 30 do not.
        const bool shortAndAlone = groupCount[(std::size_t) g] == 1 && (edges[(std::size_t) s + 1] - edges[(std::size_t) s]) * 100 < n * 15;
        if (segments > 1 && s == 0 && shortAndAlone)
            label = index ("intro");
        else if (segments > 1 && s == segments - 1 && shortAndAlone)
            label = index ("outro");
        for (int t = edges[(std::size_t) s]; t < edges[(std::size_t) s + 1]; ++t)
            perFrame[(std::size_t) t] = label;
    }
    return perFrame;
}
} // namespace

ModelResult<std::shared_ptr<StructureModel>> StructureModel::load (const juce::File& manifest, const ModelConfiguration&)
{
    if (! manifest.existsAsFile())
        return ModelError { "The model's manifest is missing: " + manifest.getFullPathName().toStdString() };
    // Checked before the file is read, so an oversized one is never loaded into memory.
    if (manifest.getSize() > 64 * 1024)
        return ModelError { "The model's manifest is too large: " + manifest.getFileName().toStdString() };
    const auto document = json::parse (manifest.loadFileAsString().toStdString(), 8);
    if (! document || ! document->is_object())
        return ModelError { "The model's manifest is no JSON object: " + manifest.getFileName().toStdString() };
    const auto& d = *document;
    if (d.value ("format", std::string()) != modelKind)
        return ModelError { "The manifest describes no structure-analysis model: " + manifest.getFileName().toStdString() };
    auto model = std::make_shared<StructureModel>();
    model->modelName = d.value ("name", manifest.getFileNameWithoutExtension().toStdString());
    // Entries that are not text are skipped. The order of the rest fixes the columns of
    // "logits_function".
    if (const auto found = d.find ("functionLabels"); found != d.end() && found->is_array())
        for (const auto& l : *found)
            if (l.is_string())
                model->labels.push_back (l.get<std::string>());
    if (model->labels.empty())
        return ModelError { "The model's manifest names no section functions: " + manifest.getFileName().toStdString() };
    // The lower limit matters: a bar of 0 beats would give the downbeat loop a step of 0 and it
    // would never end. The kernel's upper limit bounds the novelty cost, which grows with its
    // square.
    model->beatsPerBar = std::clamp (d.value ("beatsPerBar", 4), 1, 16);
    model->kernelFrames = std::clamp (d.value ("noveltyKernelFrames", 8), 1, 64);
    return model;
}

ModelResult<std::shared_ptr<FeatureProvider>> StructureModel::prediction (const FeatureProvider& input, const PredictionOptions&) const
{
    const auto value = input.featureValue ("spectrogram");
    if (! value || value->multiArray == nullptr)
        return ModelError { "The input has no feature \"spectrogram\"" };
    const auto& array = *value->multiArray;
    const auto& shape = array.shape();
    // A leading dimension of 1 does not change the layout of the values, so both shapes can be
    // read through the same view.
    const bool rank2 = shape.size() == 2, rank3 = shape.size() == 3 && shape[0] == 1;
    if (! (rank2 || rank3))
        return ModelError { "\"spectrogram\" must be [frames, bins] or [1, frames, bins]" };
    Frames s;
    s.count = shape[shape.size() - 2];
    s.bins = shape.back();
    // The view points into the input's array, which `value` keeps alive until the function
    // returns.
    s.values = array.data();
    if (s.count < 1 || s.bins < 1)
        return ModelError { "\"spectrogram\" holds no frames" };

    const auto flux = spectralFlux (s);
    const auto beat = zScores (flux);
    const auto downbeat = downbeatLogits (s, flux, beat, beatsPerBar);
    const auto frames = unitFrames (s);
    // The same kernel width sets the novelty scale and the neighbourhood a peak must dominate, so
    // a larger one gives fewer, coarser sections.
    const auto section = zScores (novelty (frames, kernelFrames));
    const auto labelsPerFrame = sectionLabels (frames, peaks (section, kernelFrames), labels);

    const int n = s.count, k = (int) labels.size();
    // Each row holds 4 in the chosen label's column and -4 in the others; with five labels and
    // label 2 chosen, a row reads -4, -4, 4, -4, -4.
    MultiArray function ({ n, k }, -4.0f);
    for (int t = 0; t < n; ++t)
        function.at ({ t, labelsPerFrame[(std::size_t) t] }) = 4.0f;
    auto out = std::make_shared<DictionaryFeatureProvider>();
    out->set ("logits_beat", MultiArray ({ n }, beat));
    out->set ("logits_downbeat", MultiArray ({ n }, downbeat));
    out->set ("logits_section", MultiArray ({ n }, section));
    out->set ("logits_function", std::move (function));
    return std::shared_ptr<FeatureProvider> (std::move (out));
}

} // namespace korimbale::structuremodels
