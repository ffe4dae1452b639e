// The assistant's two-call loop on a hosted plug-in (Debian's x42 equaliser,
// LV2) through the real bridge and engine on the null device: the parameters
// read by name, then one set by its id, and the value the plug-in then holds.
#include "EngineBindings.h"
#include "support/EngineFixture.h"
#include "support/MessageLoop.h"
#include "support/RealBridgeSessionFixture.h"
#include "tests/unit/EngineTestSupport.h"

#include <gtest/gtest.h>

using namespace korimbale;

namespace
{
// Fixture with a single empty audio track, on which each test hosts its plug-in through the
// assistant's actions.
struct HostedPluginActions : test::RealBridgeSessionFixture
{
    HostedPluginActions()
    {
        teardownMessagesMs = 500;
        sendsSessionContext = false;
    }

    ZorviEngine::Options engineOptions() override
    {
        // The vst3 folder is created here and left empty, so the VST3 search finds nothing in it
        // and the plug-in under test comes from the system's LV2 folder.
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
        RealBridgeSessionFixture::SetUp();
        ASSERT_TRUE (manager->newAudioTrack());
        // trackId() reads the first track without checking that there is one, so the set-up waits
        // until it has arrived.
        ASSERT_TRUE (test::pumpMessagesUntil ([this] { return vm->tracks->size() == 1; }));
    }

    std::string trackId() const { return std::to_string (vm->tracks.get()[0].engineTrackId); }

    ActionResult one (json::Json parameters) { return runOne (AIAction::ActionType::pluginOperation, std::move (parameters)); }
};
} // namespace

TEST_F (HostedPluginActions, ParametersReadByNameAreSetByIdAndHeldByThePlugIn)
{
    // Nothing has put the equaliser on the track yet, so this read has to host it before it can
    // list its parameters. The id it returns is the instance the rest of the test follows.
    auto read = one ({ { "operation", "get_plugin_parameters" }, { "trackIdentifier", "1" }, { "pluginName", "x42 parametric equalizer stereo" } });
    ASSERT_TRUE (read.success) << read.message;
    const auto name = read.details["pluginName"].get<std::string>();
    // rfind from position 0 can match only at the start, so this is a prefix test. The descriptive
    // name asked for was resolved to the plug-in's own name.
    EXPECT_EQ (name.rfind ("x42-eq", 0), 0u) << name;
    const auto id = read.details["pluginId"].get<std::string>();
    const auto& defs = read.details["pluginParameters"];
    ASSERT_GT (defs.size(), 5u);

    // A parameter with a range, set to a point inside it by its id.
    std::string paramId;
    double low = 0.0, high = 0.0;
    // Takes the first parameter whose minimum lies below its maximum; with equal ends there would
    // be no inner point to set.
    for (const auto& d : defs)
        if (paramId.empty() && d["minValue"].is_number() && d["maxValue"].is_number() && d["minValue"].get<double>() < d["maxValue"].get<double>())
        {
            paramId = d["paramId"].get<std::string>();
            low = d["minValue"].get<double>();
            high = d["maxValue"].get<double>();
        }
    ASSERT_FALSE (paramId.empty());
    // A quarter of the way up, away from both ends and the middle: a range of -18 to 18 gives -9.
    const auto wanted = low + (high - low) * 0.25;
    // Despite the operation's name, the instance already on the track is reused, as the id and the
    // final count confirm. The unknown setting must not fail the action, only be named in its
    // message.
    auto set = one ({ { "operation", "add_plugin_with_settings" },
                      { "trackIdentifier", "1" },
                      { "pluginName", name },
                      { "pluginSettings", { { paramId, wanted }, { "no such knob", 1 } } } });
    ASSERT_TRUE (set.success) << set.message;
    EXPECT_EQ (set.details["pluginId"], id) << "the instance that was read";
    const auto held = json::parse (engine->getPluginParametersForTrack (trackId(), id).value_or ("{}"));
    ASSERT_TRUE (held && held->contains (paramId)) << held->dump();
    // The tolerance grows with the range but never drops below 1e-4: a range of 20000 allows 2, a
    // range of 0.5 allows 0.0001.
    EXPECT_NEAR ((*held)[paramId].get<double>(), wanted, 1e-4 * std::max (1.0, high - low));
    // Much tighter than the check above, since both sides should be the plug-in's value. An answer
    // that merely echoed the requested number would fail here if the plug-in had rounded it.
    EXPECT_NEAR (set.details["appliedParameters"][paramId].get<double>(), (*held)[paramId].get<double>(), 1e-9) << "the answer is what the plug-in holds";
    EXPECT_NE (set.message.find ("no such knob"), std::string::npos) << set.message;
    EXPECT_EQ (json::parse (engine->pluginsForTrack (trackId()).value_or ("[]"))->size(), 1u);
}
