// The structure-analysis models' interfaces over their deterministic
// backend: the names and shapes they promise, a clear error for a missing
// manifest, and section logits that find the boundaries of a song in A-B-A-B
// form again.
#include "Services/StructureAnalysisModels.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace korimbale;
using namespace korimbale::structuremodels;

namespace
{
// Found from the source directory given at compile time, so the tests load the same manifests
// whatever folder they are run from.
const juce::File manifests = juce::File (KORIMBALE_APP_SOURCE_DIR).getSiblingFile ("resources").getChildFile ("models");

/** Frames of two timbres: A in the low bins, B in the high ones, each frame
    with a little deterministic variation and a pulse every 4 frames. */
MultiArray abab (int sectionFrames, int bins = 32)
{
    // The form has four sections, so the frame count is four times the argument: abab (20) gives
    // the 80 frames the shape checks below expect.
    const int frames = 4 * sectionFrames;
    MultiArray s ({ frames, bins });
    for (int t = 0; t < frames; ++t)
    {
        // Integer division numbers the sections and even ones are A: with 20 frames a section,
        // frame 45 is in section 2, an A again.
        const bool a = (t / sectionFrames) % 2 == 0;
        for (int b = 0; b < bins; ++b)
        {
            const bool lit = a ? b < bins / 2 : b >= bins / 2;
            // A function of frame and bin instead of random noise, so two calls with the same
            // length give equal input and their predictions can be compared exactly.
            const float wobble = 0.05f * (float) std::sin (0.7 * t + 1.3 * b);
            // The pulse is added to all bins alike, so it marks a beat without changing which half
            // of the bins is the louder one.
            s.at ({ t, b }) = (lit ? 1.0f : 0.05f) + wobble + (t % 4 == 0 ? 0.3f : 0.0f);
        }
    }
    return s;
}

/** Local maxima above one deviation, at least `distance` apart. */
std::vector<int> peaksOf (const std::vector<float>& v, int distance)
{
    std::vector<int> out;
    // The first and last frames are left out, so a list of fewer than three values has no peaks.
    for (int t = 1; t + 1 < (int) v.size(); ++t)
    {
        bool top = v[(std::size_t) t] > 1.0f;
        // The comparison is strict: two equal maxima within the distance cancel each other out and
        // neither is reported. The window is cut off at both ends of the list.
        for (int u = std::max (0, t - distance); u <= std::min ((int) v.size() - 1, t + distance) && top; ++u)
            top = u == t || v[(std::size_t) u] < v[(std::size_t) t];
        if (top)
            out.push_back (t);
    }
    return out;
}
} // namespace

TEST (StructureAnalysisModels, EveryFoldHasTheNamesAndShapesItPromises)
{
    // The argument only carries the type. The static members and the nested Input and Output types
    // are reached through Fold, so one body serves several folds.
    const auto check = [] (auto fold, const char* name) {
        using Fold = decltype (fold);
        EXPECT_EQ (Fold::modelName(), name);
        EXPECT_EQ (Fold::urlOfModelInThisBundle().getFileName(), juce::String (name) + ".json");
        auto loaded = Fold::load (manifests.getChildFile (juce::String (name) + ".json"));
        // A failed ASSERT returns from the lambda alone, so the folds checked after this one still
        // run. The error's message is read only on failure, when the variant does hold a
        // ModelError.
        ASSERT_TRUE (std::holds_alternative<Fold> (loaded)) << std::get<ModelError> (loaded).message;
        const auto model = std::get<Fold> (std::move (loaded));
        EXPECT_EQ (model.model->name(), name);

        typename Fold::Input input (abab (20));
        EXPECT_EQ (input.featureNames(), (std::set<std::string> { "spectrogram" }));
        // The name of an output is no feature of the input, and asking for it gives an empty
        // optional.
        EXPECT_FALSE (input.featureValue ("logits_beat").has_value());
        auto predicted = model.prediction (input);
        ASSERT_TRUE ((std::holds_alternative<typename Fold::Output> (predicted)));
        const auto& out = std::get<typename Fold::Output> (predicted);
        EXPECT_EQ (out.featureNames(), (std::set<std::string> { "logits_beat", "logits_downbeat", "logits_section", "logits_function" }));
        EXPECT_EQ (out.logits_beat().shape(), (std::vector<int> { 80 }));
        EXPECT_EQ (out.logits_downbeat().shape(), (std::vector<int> { 80 }));
        EXPECT_EQ (out.logits_section().shape(), (std::vector<int> { 80 }));
        // The function logits have a second dimension, five values a frame, where the other three
        // outputs have one value a frame.
        EXPECT_EQ (out.logits_function().shape(), (std::vector<int> { 80, 5 }));
        // Row-major order: the value of frame t and function k is at 5 * t + k, so the five values
        // of a frame lie side by side.
        EXPECT_EQ (out.logits_function().strides(), (std::vector<int> { 5, 1 }));
        EXPECT_EQ (out.logits_sectionShapedArray().scalars, out.logits_section().scalars());
        EXPECT_EQ (out.logits_functionShapedArray().shape, (std::vector<int> { 80, 5 }));

        // The other forms answer the same; a batch keeps its order.
        const auto again = model.prediction (abab (20));
        EXPECT_EQ (std::get<typename Fold::Output> (again).logits_beat().scalars(), out.logits_beat().scalars());
        // The two inputs differ in length, so results in the wrong order would show: 10 frames a
        // section give 40 logits, 20 give 80.
        const auto batch = model.predictions ({ typename Fold::Input (abab (10)), typename Fold::Input (abab (20)) });
        ASSERT_TRUE ((std::holds_alternative<std::vector<typename Fold::Output>> (batch)));
        const auto& outputs = std::get<std::vector<typename Fold::Output>> (batch);
        ASSERT_EQ (outputs.size(), 2u);
        EXPECT_EQ (outputs[0].logits_beat().shape(), (std::vector<int> { 40 }));
        EXPECT_EQ (outputs[1].logits_section().scalars(), out.logits_section().scalars());
        auto future = Fold::loadAsync (manifests.getChildFile (juce::String (name) + ".json"));
        EXPECT_TRUE (std::holds_alternative<Fold> (future.get()));

        // Spectrograms of another rank are refused, with the reason.
        const auto flat = model.prediction (MultiArray ({ 80 }));
        ASSERT_TRUE (std::holds_alternative<ModelError> (flat));
        EXPECT_NE (std::get<ModelError> (flat).message.find ("[frames, bins]"), std::string::npos);
        // One input of the wrong rank makes the whole batch an error, even though the first input
        // is good.
        const auto batched = model.predictions ({ typename Fold::Input (abab (10)), typename Fold::Input (MultiArray ({ 2, 3, 4 })) });
        EXPECT_TRUE (std::holds_alternative<ModelError> (batched));
    };
    check (allinone_fold0 (nullptr), "allinone_fold0");
    check (allinone_fold3 (nullptr), "allinone_fold3");
    check (allinone_fold7 (nullptr), "allinone_fold7");
}

TEST (StructureAnalysisModels, AMissingOrForeignManifestIsAClearError)
{
    const auto missing = allinone_fold1::load (juce::File ("/nonexistent/allinone_fold1.json"));
    ASSERT_TRUE (std::holds_alternative<ModelError> (missing));
    EXPECT_NE (std::get<ModelError> (missing).message.find ("manifest is missing"), std::string::npos);

    const auto file = juce::File::createTempFile (".json");
    // This is valid JSON, so the file gets past parsing and is refused for its content, with
    // another message than a missing file gets.
    file.replaceWithText (R"({"format":"something else","functionLabels":["a"]})");
    const auto foreign = allinone_fold1::load (file);
    ASSERT_TRUE (std::holds_alternative<ModelError> (foreign));
    EXPECT_NE (std::get<ModelError> (foreign).message.find ("no structure-analysis model"), std::string::npos);
    file.replaceWithText ("not json");
    EXPECT_TRUE (std::holds_alternative<ModelError> (allinone_fold1::load (file)));

    // The completion form answers the same error.
    std::promise<std::string> answer;
    // The callback writes to a local promise by reference. The wait on its future below must stay
    // in this scope, or a late callback would write to a destroyed object.
    allinone_fold1::load (juce::File ("/nonexistent/x.json"), {}, [&answer] (ModelResult<allinone_fold1> r) {
        // A value is set for success as well, so an unexpected load fails the comparison below
        // instead of leaving the test waiting.
        answer.set_value (std::holds_alternative<ModelError> (r) ? std::get<ModelError> (r).message : std::string ("loaded"));
    });
    EXPECT_NE (answer.get_future().get().find ("manifest is missing"), std::string::npos);
    file.deleteFile();
}

TEST (StructureAnalysisModels, SectionLogitsOfAnAbabSongPeakAtItsBoundaries)
{
    // If loading fails, std::get throws and the test fails here.
    const auto model = std::get<allinone_fold0> (allinone_fold0::load (manifests.getChildFile ("allinone_fold0.json")));
    // Two lengths show that the peaks move with the song and do not sit at fixed frames.
    for (const int length : { 30, 50 })
    {
        const auto out = std::get<allinone_fold0Output> (model.prediction (abab (length)));
        // A distance of 8 is well under the shorter section of 30 frames, so neighbouring
        // boundaries cannot suppress each other.
        const auto found = peaksOf (out.logits_section().scalars(), 8);
        // This has to be an ASSERT, because the loop below reads three entries of the list.
        ASSERT_EQ (found.size(), 3u) << length;
        // Four sections have three inner boundaries: for 50 frames they are 50, 100 and 150, and a
        // peak may be one frame off.
        for (int i = 0; i < 3; ++i)
            EXPECT_LE (std::abs (found[(std::size_t) i] - (i + 1) * length), 1) << length << " boundary " << i;

        // A and B come back as two functions, the same for each repeat.
        const auto function = out.logits_function();
        // The function with the largest logit at a frame; on a tie the lower index stays.
        const auto labelAt = [&] (int t) {
            int best = 0;
            for (int k = 1; k < 5; ++k)
                if (function.at ({ t, k }) > function.at ({ t, best }))
                    best = k;
            return best;
        };
        // Labels are read in the middle of the sections, away from the boundaries where the two
        // timbres meet.
        const int mid = length / 2;
        EXPECT_EQ (labelAt (mid), labelAt (2 * length + mid));
        EXPECT_EQ (labelAt (length + mid), labelAt (3 * length + mid));
        EXPECT_NE (labelAt (mid), labelAt (length + mid));

        // The pulse every 4 frames is where the beats are.
        const auto beat = out.logits_beat().scalars();
        // Frame 12 carries a pulse and frame 14 lies halfway to the next one.
        EXPECT_GT (beat[(std::size_t) (4 * 3)], beat[(std::size_t) (4 * 3 + 2)]);
    }
}
