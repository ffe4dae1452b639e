#pragma once

// The typed interfaces of the eight structure-analysis models, allinone_fold0
// to allinone_fold7. No trained weights exist here: each model stands on one
// deterministic backend computed from the spectrogram it is given (beats from
// spectral flux, downbeats from a bar phase, sections from checkerboard
// novelty over a band of the self-similarity matrix, functions over the
// engine's five section labels), loaded from a manifest among the program's
// resources. Nothing in the program calls them.

#include <juce_core/juce_core.h>

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <thread>
#include <string>
#include <variant>
#include <vector>

namespace korimbale::structuremodels
{

/** A float32 array of any rank: its shape, its strides (in elements, the
    last dimension contiguous) and its values. */
class MultiArray
{
public:
    MultiArray() = default;
    explicit MultiArray (std::vector<int> shape, float fill = 0.0f);
    MultiArray (std::vector<int> shape, std::vector<float> values);

    const std::vector<int>& shape() const noexcept { return dims; }
    const std::vector<int>& strides() const noexcept { return steps; }
    std::size_t count() const noexcept { return values.size(); }
    float* data() noexcept { return values.data(); }
    const float* data() const noexcept { return values.data(); }
    const std::vector<float>& scalars() const noexcept { return values; }

    /** The value at one index per dimension (bounds are the caller's). */
    float& at (std::initializer_list<int> index);
    float at (std::initializer_list<int> index) const;

private:
    std::size_t offsetOf (std::initializer_list<int> index) const;
    std::vector<int> dims, steps;
    std::vector<float> values;
};

/** The same values as a typed, shaped array of 32-bit floats. */
struct ShapedArray
{
    std::vector<int> shape;
    std::vector<float> scalars;
};

/** One named input or output value: a multi-array. */
struct FeatureValue
{
    std::shared_ptr<const MultiArray> multiArray;
};

class FeatureProvider
{
public:
    virtual ~FeatureProvider() = default;
    virtual std::set<std::string> featureNames() const = 0;
    virtual std::optional<FeatureValue> featureValue (const std::string& name) const = 0;
};

/** Features by name. */
class DictionaryFeatureProvider final : public FeatureProvider
{
public:
    void set (const std::string& name, MultiArray value);
    std::set<std::string> featureNames() const override;
    std::optional<FeatureValue> featureValue (const std::string& name) const override;

private:
    std::vector<std::pair<std::string, FeatureValue>> features;
};

struct ModelConfiguration
{
};
struct PredictionOptions
{
};

/** Why a model did not load or predict. */
struct ModelError
{
    std::string message;
};

template <typename T>
using ModelResult = std::variant<T, ModelError>;

/** A loaded model: the manifest's description and the backend it names. */
class StructureModel
{
public:
    /** Reads the manifest; a missing or unreadable one, or one that names
        another model kind, is an error that says which. */
    static ModelResult<std::shared_ptr<StructureModel>> load (const juce::File& manifest, const ModelConfiguration& configuration);

    const std::string& name() const noexcept { return modelName; }
    const std::vector<std::string>& functionLabels() const noexcept { return labels; }

    /** From a provider with "spectrogram" ([frames, bins], or [1, frames,
        bins]) to one with the four logits: "logits_beat" and
        "logits_downbeat" [frames], "logits_section" [frames] and
        "logits_function" [frames, labels]. */
    ModelResult<std::shared_ptr<FeatureProvider>> prediction (const FeatureProvider& input, const PredictionOptions& options) const;

private:
    std::string modelName;
    std::vector<std::string> labels;
    int beatsPerBar = 4, kernelFrames = 8;
};

/** The folder of the manifests among the program's resources. */
juce::File bundledModelFolder();

//==============================================================================
/** The input of a fold: the spectrogram. */
template <int N>
class AllInOneFoldInput final : public FeatureProvider
{
public:
    explicit AllInOneFoldInput (MultiArray s) : spectrogram (std::move (s)) {}
    MultiArray spectrogram;
    std::set<std::string> featureNames() const override { return { "spectrogram" }; }
    std::optional<FeatureValue> featureValue (const std::string& name) const override
    {
        if (name != "spectrogram")
            return std::nullopt;
        return FeatureValue { std::make_shared<const MultiArray> (spectrogram) };
    }
};

/** The output of a fold: the four logits, as multi-arrays and as shaped arrays. */
template <int N>
class AllInOneFoldOutput final : public FeatureProvider
{
public:
    explicit AllInOneFoldOutput (std::shared_ptr<const FeatureProvider> features) : provider (std::move (features)) {}
    AllInOneFoldOutput (MultiArray beat, MultiArray downbeat, MultiArray section, MultiArray function);

    MultiArray logits_beat() const { return value ("logits_beat"); }
    MultiArray logits_downbeat() const { return value ("logits_downbeat"); }
    MultiArray logits_section() const { return value ("logits_section"); }
    MultiArray logits_function() const { return value ("logits_function"); }
    ShapedArray logits_beatShapedArray() const { return shaped ("logits_beat"); }
    ShapedArray logits_downbeatShapedArray() const { return shaped ("logits_downbeat"); }
    ShapedArray logits_sectionShapedArray() const { return shaped ("logits_section"); }
    ShapedArray logits_functionShapedArray() const { return shaped ("logits_function"); }

    std::set<std::string> featureNames() const override { return provider->featureNames(); }
    std::optional<FeatureValue> featureValue (const std::string& name) const override { return provider->featureValue (name); }

private:
    MultiArray value (const std::string& name) const
    {
        const auto v = provider->featureValue (name);
        return v && v->multiArray != nullptr ? *v->multiArray : MultiArray();
    }
    ShapedArray shaped (const std::string& name) const
    {
        const auto v = value (name);
        return { v.shape(), v.scalars() };
    }
    std::shared_ptr<const FeatureProvider> provider;
};

/** One of the eight models. */
template <int N>
class AllInOneFold
{
public:
    using Input = AllInOneFoldInput<N>;
    using Output = AllInOneFoldOutput<N>;

    explicit AllInOneFold (std::shared_ptr<StructureModel> m) : model (std::move (m)) {}
    std::shared_ptr<StructureModel> model;

    static std::string modelName() { return "allinone_fold" + std::to_string (N); }
    /** The manifest among the program's resources. */
    static juce::File urlOfModelInThisBundle() { return bundledModelFolder().getChildFile (modelName() + ".json"); }

    static ModelResult<AllInOneFold> load (const juce::File& contentsOf, const ModelConfiguration& configuration = {})
    {
        auto loaded = StructureModel::load (contentsOf, configuration);
        if (auto* e = std::get_if<ModelError> (&loaded))
            return *e;
        return AllInOneFold (std::get<std::shared_ptr<StructureModel>> (std::move (loaded)));
    }
    static ModelResult<AllInOneFold> load (const ModelConfiguration& configuration = {}) { return load (urlOfModelInThisBundle(), configuration); }
    /** Loads on a thread of its own and answers there. */
    static void load (const juce::File& contentsOf, const ModelConfiguration& configuration, std::function<void (ModelResult<AllInOneFold>)> completion)
    {
        std::thread ([contentsOf, configuration, completion = std::move (completion)] { completion (load (contentsOf, configuration)); }).detach();
    }
    static void load (const ModelConfiguration& configuration, std::function<void (ModelResult<AllInOneFold>)> completion)
    {
        load (urlOfModelInThisBundle(), configuration, std::move (completion));
    }
    static std::future<ModelResult<AllInOneFold>> loadAsync (const juce::File& contentsOf, const ModelConfiguration& configuration = {})
    {
        return std::async (std::launch::async, [contentsOf, configuration] { return load (contentsOf, configuration); });
    }

    ModelResult<Output> prediction (const Input& input, const PredictionOptions& options = {}) const
    {
        auto answer = model->prediction (input, options);
        if (auto* e = std::get_if<ModelError> (&answer))
            return *e;
        return Output (std::get<std::shared_ptr<FeatureProvider>> (std::move (answer)));
    }
    std::future<ModelResult<Output>> predictionAsync (Input input, PredictionOptions options = {}) const
    {
        return std::async (std::launch::async, [self = *this, input = std::move (input), options] { return self.prediction (input, options); });
    }
    ModelResult<Output> prediction (MultiArray spectrogram) const { return prediction (Input (std::move (spectrogram))); }
    ModelResult<Output> prediction (const ShapedArray& spectrogram) const { return prediction (MultiArray (spectrogram.shape, spectrogram.scalars)); }
    /** One output per input, in input order; the first failure is the answer. */
    ModelResult<std::vector<Output>> predictions (const std::vector<Input>& inputs, const PredictionOptions& options = {}) const
    {
        std::vector<Output> outputs;
        for (const auto& input : inputs)
        {
            auto one = prediction (input, options);
            if (auto* e = std::get_if<ModelError> (&one))
                return *e;
            outputs.push_back (std::get<Output> (std::move (one)));
        }
        return outputs;
    }
};

template <int N>
AllInOneFoldOutput<N>::AllInOneFoldOutput (MultiArray beat, MultiArray downbeat, MultiArray section, MultiArray function)
{
    auto features = std::make_shared<DictionaryFeatureProvider>();
    features->set ("logits_beat", std::move (beat));
    features->set ("logits_downbeat", std::move (downbeat));
    features->set ("logits_section", std::move (section));
    features->set ("logits_function", std::move (function));
    provider = std::move (features);
}

} // namespace korimbale::structuremodels

namespace korimbale
{
// The names the eight models go by.
#define KORIMBALE_ALLINONE_FOLD(N)                                         \
    using allinone_fold##N = structuremodels::AllInOneFold<N>;             \
    using allinone_fold##N##Input = structuremodels::AllInOneFoldInput<N>; \
    using allinone_fold##N##Output = structuremodels::AllInOneFoldOutput<N>;
KORIMBALE_ALLINONE_FOLD (0)
KORIMBALE_ALLINONE_FOLD (1)
KORIMBALE_ALLINONE_FOLD (2)
KORIMBALE_ALLINONE_FOLD (3)
KORIMBALE_ALLINONE_FOLD (4)
KORIMBALE_ALLINONE_FOLD (5)
KORIMBALE_ALLINONE_FOLD (6)
KORIMBALE_ALLINONE_FOLD (7)
#undef KORIMBALE_ALLINONE_FOLD
} // namespace korimbale
