// Every input kept in fuzz/regression goes through the entry point of its
// fuzz target, as the fuzzers drive it: each is refused or taken, quickly,
// with everything that must hold afterwards holding (a refused one leaves the
// session as it was). Gzipped inputs are unpacked first.

#include "FuzzTargets.h"
#include "KeptInputs.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <map>

namespace korimbale::fuzz
{
namespace
{

// Far above what any kept input takes; what JUCE's reader did with some of
// them (never return, minutes) stays far above it. A sanitized build runs the
// same work 10 to 30 times slower (the 100,000 notes: 1.5 s, 32 s under
// AddressSanitizer on a loaded machine).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr double boundSeconds = 100.0;
#else
constexpr double boundSeconds = 10.0;
#endif

struct KeptInput
{
    std::string target;
    juce::File file;
};

juce::File regressionFolder() { return juce::File (KORIMBALE_FUZZ_REGRESSION_DIR); }

std::vector<KeptInput> keptInputs()
{
    std::vector<KeptInput> inputs;
    for (const auto& t : allTargets())
    {
        auto files = regressionFolder().getChildFile (t.regressionFolder).findChildFiles (juce::File::findFiles, false);
        files.sort();
        for (const auto& f : files)
            if (! f.getFileName().startsWithChar ('.'))
                inputs.push_back ({ t.name, f });
    }
    return inputs;
}

std::string nameOf (const ::testing::TestParamInfo<KeptInput>& info)
{
    auto name = info.param.target + "_" + info.param.file.getFileName().toStdString();
    for (auto& ch : name)
        if (! std::isalnum ((unsigned char) ch))
            ch = '_';
    return name;
}

class RegressionReplay : public ::testing::TestWithParam<KeptInput>
{
};

TEST_P (RegressionReplay, IsRefusedOrTakenQuicklyAndEverythingStillHolds)
{
    const auto& input = GetParam();
    const auto* target = findTarget (input.target);
    ASSERT_NE (target, nullptr);
    const auto data = contentOf (input.file);

    const auto started = juce::Time::getMillisecondCounterHiRes();
    const auto result = target->run (static_cast<const std::uint8_t*> (data.getData()), data.getSize());
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;

    EXPECT_TRUE (result.violation.empty()) << result.violation;
    EXPECT_LT (seconds, boundSeconds);
    std::cout << input.file.getFileName() << ": " << (result.accepted ? "taken" : "refused") << " in " << seconds << " s\n";
}

// The engines go before JUCE shuts down at the end of main.
struct ReleaseEngines : ::testing::Environment
{
    void TearDown() override { releaseTargetEngines(); }
};
const auto* const releaseEngines = ::testing::AddGlobalTestEnvironment (new ReleaseEngines());

INSTANTIATE_TEST_SUITE_P (Kept, RegressionReplay, ::testing::ValuesIn (keptInputs()), nameOf);

TEST (RegressionInputs, NotesDocumentsAreTakenOnlyWhenTheyAreNotes)
{
    // What the kept notes documents are: refused when they are no notes
    // document or hold a note that is no note; the ones of absurd sizes are
    // left to the session limits (taken or refused, within the bound above).
    const std::map<std::string, bool> taken {
        { "json-null.json", false },
        { "json-number.json", false },
        { "json-true.json", false },
        { "json-string.json", false },
        { "json-empty-object.json", false },
        { "json-notes-is-object.json", false },
        { "json-notes-is-string.json", false },
        { "json-pitch-128.json", false },
        { "json-pitch-minus-1.json", false },
        { "json-pitch-2147483648.json", false },
        { "json-pitch-int64-max.json", false },
        { "json-pitch-uint64-max.json", false },
        { "json-pitch-1e20-digits.json", false },
        { "json-pitch-float.json", false },
        { "json-pitch-string.json", false },
        { "json-pitch-bool.json", false },
        { "json-pitch-array.json", false },
        { "json-velocity-1000.json", false },
        { "json-velocity-minus-5.json", false },
        { "json-velocity-2147483648.json", false },
        { "json-velocity-string.json", false },
        { "json-start-string.json", false },
        { "json-nan-string.json", false },
        { "json-start-1e400.json", false },
        { "json-nan-literal.json", false },
        { "json-infinity-literal.json", false },
        { "json-trailing-garbage.json", false },
        { "json-truncated.json", false },
        { "json-invalid-utf8.json", false },
        { "json-nested-arrays-100k.json.gz", false },
        { "json-nested-arrays-100k-unclosed.json.gz", false },
        { "json-nested-objects-100k.json.gz", false },
        { "json-notes-nested-arrays-100k.json.gz", false },
        { "json-duplicate-keys.json", true },
        { "json-clipLength-negative.json", true },
        { "json-start-denormal.json", true },
    };
    const auto* target = findTarget ("notes_json");
    ASSERT_NE (target, nullptr);
    const auto folder = regressionFolder().getChildFile (target->regressionFolder);
    for (const auto& [name, expected] : taken)
    {
        const auto file = folder.getChildFile (name);
        ASSERT_TRUE (file.existsAsFile()) << name;
        const auto data = contentOf (file);
        const auto result = target->run (static_cast<const std::uint8_t*> (data.getData()), data.getSize());
        EXPECT_TRUE (result.violation.empty()) << name << ": " << result.violation;
        EXPECT_EQ (result.accepted, expected) << name;
    }
}

TEST (RegressionInputs, EveryTargetHasKeptInputs)
{
    for (const auto& t : allTargets())
    {
        const auto folder = regressionFolder().getChildFile (t.regressionFolder);
        EXPECT_GT (folder.getNumberOfChildFiles (juce::File::findFiles), 0) << t.name << ": " << folder.getFullPathName();
    }
}

} // namespace
} // namespace korimbale::fuzz
