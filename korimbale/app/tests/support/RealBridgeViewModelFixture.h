// The edit view model over the real bridge and engine on the engine's null
// device, with the engine's data in a private folder. A test that needs other
// engine options (plug-in scanning, search paths) overrides engineOptions().
#pragma once

#include "EngineBindings.h"
#include "ViewModels/EditViewModel.h"
#include "support/EngineFixture.h"
#include "support/MessageLoop.h"
#include "tests/unit/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace korimbale::test
{
struct RealBridgeViewModelFixture : ::testing::Test
{
    TemporaryFolder folder;
    NotificationCenter centre;
    InMemorySettingsStore store;
    EnvUserDefaults settings { store, "tests.example" };
    RecordingAnalytics analytics;
    RootedPlatformPaths paths { folder.child ("user") };
    std::unique_ptr<ZorviEngineManager> manager;
    std::unique_ptr<MidiDataManager> midi;
    std::unique_ptr<EditViewModel> vm;
    std::optional<std::string> previousDataHome;
    // How long the engine's last messages are delivered for after it is gone.
    int teardownMessagesMs = 20;

    virtual ZorviEngine::Options engineOptions()
    {
        const auto engineFolder = folder.child ("engine");
        engineFolder.createDirectory();
        return zorvi::test::nullDeviceOptions (engineFolder);
    }

    void SetUp() override
    {
        if (const char* old = std::getenv ("XDG_DATA_HOME"))
            previousDataHome = old;
        // The engine keeps its own data under the data folder: a private one.
        ::setenv ("XDG_DATA_HOME", folder.child ("engine-data").getFullPathName().toRawUTF8(), 1);
        auto entry = EngineEntryPoints::withBindings ([options = engineOptions()] { return zorvi::bridge::makeEngineBindings (options); });
        manager = std::make_unique<ZorviEngineManager> (
            entry, ZorviEngineManager::Services { Scheduler::shared(), Clock::shared(), centre, settings, analytics, paths, {} });
        midi = std::make_unique<MidiDataManager> (Scheduler::shared());
        midi->setEngineManager (*manager);
        vm = std::make_unique<EditViewModel> (
            EditViewModel::Services { Scheduler::shared(), Clock::shared(), centre, settings, analytics, *midi, {}, [] { return 7u; } });
    }

    /** Waits until what was posted to the message thread so far has run.
        The facade publishes what an operation changed (a load's session, an
        edit's timeline) on a later turn, in the order posted: once this
        returns, every publication of the operations made before has reached
        the view model. */
    bool postedWorkHasRun()
    {
        auto ran = std::make_shared<bool> (false);
        Scheduler::shared().post ([ran] { *ran = true; });
        return pumpMessagesUntil ([ran] { return *ran; });
    }

    /** Loads the session file and waits until the view model shows it. */
    bool opened (const juce::File& sessionFile) { return manager->loadSessionFromURL (sessionFile) && postedWorkHasRun(); }

    void TearDown() override
    {
        vm.reset();
        midi.reset();
        manager.reset();
        pumpMessagesFor (teardownMessagesMs);
        if (previousDataHome)
            ::setenv ("XDG_DATA_HOME", previousDataHome->c_str(), 1);
        else
            ::unsetenv ("XDG_DATA_HOME");
    }
};
} // namespace korimbale::test
