// The settings view model over the real bridge and engine on JACK's dummy
// backend (scripts/test starts the server: 48 kHz, 256 frames a period).
#include "EngineBindings.h"
#include "ViewModels/SettingsViewModel.h"
#include "support/EngineFixture.h"
#include "tests/unit/EngineTestSupport.h"

#include <gtest/gtest.h>

using namespace korimbale;

namespace
{
struct SettingsOnJack : ::testing::Test
{
    zorvi::test::TempFolder engineFolder;
    test::TemporaryFolder folder;
    RootedPlatformPaths paths { folder.path() };
    NotificationCenter centre;
    InMemorySettingsStore store;
    EnvUserDefaults settings { store, "tests.example" };
    test::RecordingAnalytics analytics;
    MapEnvironment environment;
    InMemorySecretStore keychain;
    APIKeys keys { environment, keychain, settings };
    std::unique_ptr<ZorviEngineManager> manager;

    void SetUp() override
    {
        auto options = zorvi::test::nullDeviceOptions (engineFolder.dir);
        options.devices.useHardwareDeviceTypes = true;
        options.devices.useNullDevice = false;
        options.audioDeviceType = "JACK";
        auto entry = EngineEntryPoints::withBindings ([options] { return zorvi::bridge::makeEngineBindings (options); });
        manager = std::make_unique<ZorviEngineManager> (
            entry, ZorviEngineManager::Services { Scheduler::shared(), Clock::shared(), centre, settings, analytics, paths, {} });
        ASSERT_TRUE (manager->isInitialized.get());
        ASSERT_GT (manager->getEngineInstance()->getSampleRate(), 0) << "no JACK server to run on (run through scripts/test)";
    }

    void TearDown() override
    {
        manager->shutdown();
        manager.reset();
        zorvi::test::pumpMessagesFor (20);
    }

    std::unique_ptr<SettingsViewModel> make()
    {
        auto vm = std::make_unique<SettingsViewModel> (nullptr, SettingsViewModel::Services { Scheduler::shared(), centre, settings, analytics, keys, environment });
        vm->setEngineManager (manager.get());
        return vm;
    }
};
} // namespace

TEST_F (SettingsOnJack, ListsTheDeviceAndAppliesOnlyWhatTheDeviceRunsAt)
{
    const auto vm = make();
    const auto engine = manager->getEngineInstance();
    EXPECT_FALSE (vm->availableAudioOutputDevices->empty());
    EXPECT_NE (vm->audioOutputDevice.get(), "No Device");
    EXPECT_EQ (vm->sampleRate.get(), 48000);
    EXPECT_EQ (vm->availableSampleRates.get(), (std::vector<std::int64_t> { 48000 }));
    EXPECT_EQ (vm->bufferSize.get(), engine->getBufferSize());
    EXPECT_EQ (vm->availableBufferSizes.get(), (std::vector<std::int64_t> { engine->getBufferSize() }));
    EXPECT_FALSE (vm->availableAudioOutputChannels->empty()) << "the device's channels, as the engine lists them";

    // The size and rate the device runs at are taken, and read back.
    const auto size = vm->bufferSize.get();
    vm->setBufferSize (size);
    EXPECT_EQ (engine->getBufferSize(), size);
    EXPECT_EQ (settings.integer (SettingsViewModel::lastBufferSizeSetting), size);
    vm->setSampleRate (48000);
    EXPECT_EQ (engine->getSampleRate(), 48000);

    // The server alone decides its rate and period: another is refused, and
    // the device and what shows stay as they were.
    vm->setSampleRate (44100);
    EXPECT_EQ (vm->sampleRate.get(), 48000);
    EXPECT_EQ (engine->getSampleRate(), 48000);
    vm->setBufferSize (size * 2);
    EXPECT_EQ (vm->bufferSize.get(), size);
    EXPECT_EQ (engine->getBufferSize(), size);
    EXPECT_EQ (settings.integer (SettingsViewModel::lastBufferSizeSetting), size) << "a refused size is not remembered";
    EXPECT_NE (engine->getAudioOutputDevice().value_or (""), "");

    // Opening the window again restarts nothing: the remembered size is the device's.
    analytics.events.clear();
    const auto again = make();
    EXPECT_EQ (again->bufferSize.get(), size);
}
