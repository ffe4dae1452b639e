// Every saved state kept in fuzz/regression/dravo-state goes into Dravo the
// way a host hands it over: each is refused or taken, quickly, with what must
// hold afterwards holding (a refused one leaves the plug-in as it was).
#include "FuzzTargets.h"
#include "KeptInputs.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <map>

namespace korimbale::fuzz
{
namespace
{
struct ReleaseProcessor : ::testing::Environment
{
    void TearDown() override { releaseTargetEngines(); }
};
const auto* const releaseProcessor = ::testing::AddGlobalTestEnvironment (new ReleaseProcessor());
} // namespace

TEST (DravoStateInputs, EachIsRefusedOrTakenQuicklyAsItShouldBe)
{
    // Which kept states Dravo takes: its own, and nothing that nests too
    // deep, declares entities, claims more table data than it holds or
    // tables the parameters cannot reach.
    const std::map<std::string, bool> taken {
        { "valid-minimal.bin", true },
        { "valid-with-custom-table.bin", true },
        { "nested-40000.bin.gz", false },
        { "nested-9-unclosed.bin", false },
        { "doctype-entities.bin", false },
        { "text-ends-in-a-tag.bin", false },
        { "plain-xml-text.xml", false },
        { "wavetable-claims-512mb-in-36-bytes.bin", false },
        { "wavetable-claims-8mb-holds-64-bytes.bin", false },
        { "wavetable-index-64.bin", false },
        { "wavetable-index-of-a-built-in-table.bin", false },
        { "wavetable-count-1000000.bin", false },
        { "wrong-root.bin", false },
        { "empty.bin", false },
    };
    const auto* target = findTarget ("dravo_state");
    ASSERT_NE (target, nullptr);
    const auto folder = juce::File (KORIMBALE_FUZZ_REGRESSION_DIR).getChildFile (target->regressionFolder);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), (int) taken.size()) << "every kept state is in the table";
    for (const auto& [name, expected] : taken)
    {
        const auto file = folder.getChildFile (name);
        ASSERT_TRUE (file.existsAsFile()) << name;
        const auto data = contentOf (file);
        const auto started = juce::Time::getMillisecondCounterHiRes();
        const auto result = target->run (static_cast<const std::uint8_t*> (data.getData()), data.getSize());
        EXPECT_TRUE (result.violation.empty()) << name << ": " << result.violation;
        EXPECT_EQ (result.accepted, expected) << name;
        // Far above what any of them takes; a state that nests 40,000 deep
        // once ended the host.
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 10000.0) << name;
    }
}

} // namespace korimbale::fuzz
