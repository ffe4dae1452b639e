// The assistant's two-call loop on a hosted plug-in (Debian's x42 equaliser,
// LV2) through the real bridge and engine on the null device: the parameters
// read by name, then one set by its id, and the value the plug-in then holds.
#include "EngineBindings.h"
#include "ViewModels/ActionExecutor.h"
#include "ViewModels/MixerViewModel.h"
#include "support/EngineFixture.h"
#include "support/MessageLoop.h"
#include "support/RealBridgeViewModelFixture.h"
#include "tests/unit/EngineTestSupport.h"

#include <gtest/gtest.h>

using namespace korimbale;

namespace
{
struct HostedPluginActions : test::RealBridgeViewModelFixture
{
    std::unique_ptr<MixerViewModel> mixer;
    std::unique_ptr<ActionExecutor> executor;
    std::shared_ptr<ZorviEngineBindings> engine;

    HostedPluginActions() { teardownMessagesMs = 500; }

    ZorviEngine::Options engineOptions() override
    {
        const auto engineFolder = folder.child ("engine"), vst3 = folder.child ("vst3");
        engineFolder.createDirectory();
        vst3.createDirectory();
        auto options = zorvi::test::nullDeviceOptions (engineFolder);
        options.scanPlugins = true;
        options.pluginScanner = juce::File (KORIMBALE_PLUGIN_SCANNER);
        options.pluginScanTimeoutMs = 20000;
        options.pluginSearchPaths["VST3"] = juce::FileSearchPath (vst3.getFullPathName());
        options.pluginSearchPaths["LV2"] = juce::FileSearchPath ("/usr/lib/lv2");
        return options;
    }

    void SetUp() override
    {
        RealBridgeViewModelFixture::SetUp();
        ASSERT_TRUE (manager->isInitialized.get());
        ASSERT_TRUE (manager->newSession());
        engine = manager->getEngineInstance();
        vm->setEngineManager (*manager);
        MixerViewModel::Services s { Scheduler::shared(), centre, analytics, Clock::shared() };
        s.meterTimer = nullptr;
        mixer = std::make_unique<MixerViewModel> (nullptr, s);
        mixer->setEngineManager (*manager);
        mixer->setEditViewModel (*vm);
        executor = std::make_unique<ActionExecutor> (manager.get(), mixer.get(), vm.get(), ActionExecutor::Services { Scheduler::shared(), analytics });
        ASSERT_TRUE (manager->newAudioTrack());
        ASSERT_TRUE (test::pumpMessagesUntil ([this] { return vm->tracks->size() == 1; }, 5000));
    }

    void TearDown() override
    {
        executor.reset();
        mixer.reset();
        engine.reset();
        RealBridgeViewModelFixture::TearDown();
    }

    std::string trackId() const { return std::to_string (vm->tracks.get()[0].engineTrackId); }

    ActionResult one (json::Json parameters)
    {
        std::optional<std::vector<ActionResult>> out;
        executor->executeActions ({ AIAction { AIAction::ActionType::pluginOperation, std::move (parameters), 1.0 } }, std::nullopt)
            .start ([&out] (std::vector<ActionResult> r) { out = std::move (r); }, [&out] (std::exception_ptr) { out = std::vector<ActionResult>(); });
        EXPECT_TRUE (test::pumpMessagesUntil ([&out] { return out.has_value(); }, 60000));
        EXPECT_EQ (out.value_or (std::vector<ActionResult>()).size(), 1u);
        return out && ! out->empty() ? out->front() : ActionResult();
    }
};
} // namespace

TEST_F (HostedPluginActions, ParametersReadByNameAreSetByIdAndHeldByThePlugIn)
{
    auto read = one ({ { "operation", "get_plugin_parameters" }, { "trackIdentifier", "1" }, { "pluginName", "x42 parametric equalizer stereo" } });
    ASSERT_TRUE (read.success) << read.message;
    const auto name = read.details["pluginName"].get<std::string>();
    EXPECT_EQ (name.rfind ("x42-eq", 0), 0u) << name;
    const auto id = read.details["pluginId"].get<std::string>();
    const auto& defs = read.details["pluginParameters"];
    ASSERT_GT (defs.size(), 5u);

    // A parameter with a range, set to a point inside it by its id.
    std::string paramId;
    double low = 0.0, high = 0.0;
    for (const auto& d : defs)
        if (paramId.empty() && d["minValue"].is_number() && d["maxValue"].is_number() && d["minValue"].get<double>() < d["maxValue"].get<double>())
        {
            paramId = d["paramId"].get<std::string>();
            low = d["minValue"].get<double>();
            high = d["maxValue"].get<double>();
        }
    ASSERT_FALSE (paramId.empty());
    const auto wanted = low + (high - low) * 0.25;
    auto set = one ({ { "operation", "add_plugin_with_settings" },
                      { "trackIdentifier", "1" },
                      { "pluginName", name },
                      { "pluginSettings", { { paramId, wanted }, { "no such knob", 1 } } } });
    ASSERT_TRUE (set.success) << set.message;
    EXPECT_EQ (set.details["pluginId"], id) << "the instance that was read";
    const auto held = json::parse (engine->getPluginParametersForTrack (trackId(), id).value_or ("{}"));
    ASSERT_TRUE (held && held->contains (paramId)) << held->dump();
    EXPECT_NEAR ((*held)[paramId].get<double>(), wanted, 1e-4 * std::max (1.0, high - low));
    EXPECT_NEAR (set.details["appliedParameters"][paramId].get<double>(), (*held)[paramId].get<double>(), 1e-9) << "the answer is what the plug-in holds";
    EXPECT_NE (set.message.find ("no such knob"), std::string::npos) << set.message;
    EXPECT_EQ (json::parse (engine->pluginsForTrack (trackId()).value_or ("[]"))->size(), 1u);
}
