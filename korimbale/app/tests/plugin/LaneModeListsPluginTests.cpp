// The lane-mode menu's lists filled from real plug-ins on a track: two of
// Debian's LV2 plug-ins (lsp-plugins-lv2, x42-plugins), through the real
// bridge and engine on the null device.
#include "EngineBindings.h"
#include "ViewModels/EditViewModel.h"
#include "ViewModels/LaneModeLists.h"
#include "support/EngineFixture.h"
#include "support/RealBridgeViewModelFixture.h"
#include "support/MessageLoop.h"
#include "tests/unit/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace korimbale;

namespace
{
constexpr const char* gateName = "LSP Gate Stereo";
constexpr const char* eqName = "x42-eq - Parametric Equalizer Stereo";

struct LaneModeListsWithPlugins : test::RealBridgeViewModelFixture
{
    LaneModeListsWithPlugins()
    {
        // The plug-ins' own messages are delivered before the next test or the program's end.
        teardownMessagesMs = 500;
    }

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
};
} // namespace

TEST_F (LaneModeListsWithPlugins, TheListsAreFilledFromTheTracksRealPluginsAndTheirCurves)
{
    ASSERT_TRUE (manager->isInitialized.get());
    ASSERT_TRUE (manager->newSession());
    vm->setEngineManager (*manager);
    ASSERT_TRUE (manager->newAudioTrack());
    test::pumpMessagesFor (300);
    ASSERT_FALSE (vm->tracks->empty()) << vm->timeline.get();
    const auto engineTrackId = vm->tracks->back().engineTrackId;
    const auto trackId = std::to_string (engineTrackId);
    auto bridge = manager->getEngineInstance();
    ASSERT_NE (bridge, nullptr);
    ASSERT_TRUE (bridge->addPluginToTrack (trackId, eqName));
    ASSERT_TRUE (bridge->addPluginToTrack (trackId, gateName));

    LaneModeLists lists (*vm, engineTrackId);
    lists.loadPlugins();
    ASSERT_EQ (lists.plugins.size(), 2u) << "the track's volume, pan and meter are not listed";
    EXPECT_EQ (lists.plugins[0].name, eqName);
    EXPECT_EQ (lists.plugins[1].name, gateName);
    for (const auto& p : lists.plugins)
        EXPECT_TRUE (! p.id.empty() && std::all_of (p.id.begin(), p.id.end(), ::isdigit)) << "the engine's item id: " << p.id;

    // Every parameter with its name, id and range, under its plug-in's name.
    ASSERT_EQ (lists.pluginParameters.count (eqName), 1u);
    ASSERT_EQ (lists.pluginParameters.count (gateName), 1u);
    const auto& eq = lists.pluginParameters.at (eqName);
    EXPECT_GT (eq.size(), 10u);
    EXPECT_FALSE (lists.pluginParameters.at (gateName).empty());
    const auto first = eq.begin();
    ASSERT_NE (first, eq.end());
    EXPECT_FALSE (first->paramId.empty());
    EXPECT_EQ (first->id, first->paramId);
    EXPECT_LT (first->minValue, first->maxValue);
    for (const auto& list : { eq, lists.pluginParameters.at (gateName) })
        for (const auto& p : list)
            EXPECT_TRUE (! p.name.empty() && ! p.paramId.empty() && p.minValue <= p.maxValue) << p.name;

    // No curve yet; a point on the equaliser's first parameter makes it one the scan finds.
    lists.scanForParametersWithAutomation();
    EXPECT_TRUE (lists.parametersWithAutomation.empty());
    const auto middle = (float) ((first->minValue + first->maxValue) / 2.0);
    ASSERT_TRUE (bridge->addAutomatablePoint (1.0f, middle, trackId, first->name, eqName));
    lists.scanForParametersWithAutomation();
    ASSERT_EQ (lists.parametersWithAutomation.size(), 1u);
    EXPECT_EQ (lists.parametersWithAutomation[0], (AutomatedParameter { eqName, lists.plugins[0].id, first->name, first->paramId }));

    // Choosing it shows its curve in the lane.
    ASSERT_TRUE (lists.selectPluginParameter (lists.plugins[0], *first));
    const auto key = trackId + ":" + eqName + ":" + first->name;
    ASSERT_EQ (vm->trackAutomationData->count (key), 1u);
    EXPECT_NE (vm->trackAutomationData->at (key), "[]");

    // A plug-in taken off the track leaves the lists at the next load.
    ASSERT_TRUE (bridge->removePluginFromTrack (trackId, lists.plugins[1].id));
    lists.loadPlugins();
    ASSERT_EQ (lists.plugins.size(), 1u);
    EXPECT_EQ (lists.pluginParameters.count (gateName), 0u);
}
