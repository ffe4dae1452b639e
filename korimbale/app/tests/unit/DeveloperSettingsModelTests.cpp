#include "Utils/Reactive/ManualScheduler.h"
#include "ViewModels/DeveloperSettingsModel.h"

#include <gtest/gtest.h>

using namespace korimbale;

namespace
{
using Answer = std::variant<std::vector<AgentModelChoice>, std::string>;

struct Developer : ::testing::Test
{
    ManualScheduler queue;
    InMemorySettingsStore store;
    EnvUserDefaults settings { store, "api.example.org" };
    Answer answer = std::vector<AgentModelChoice> {};
    int requests = 0;

    std::unique_ptr<DeveloperSettingsModel> make()
    {
        return std::make_unique<DeveloperSettingsModel> (
            settings, [this] { return ++requests, answer; }, queue, [] (Task t) { t(); });
    }
};
} // namespace

TEST_F (Developer, TheModelListLoadsOnAWorkerAndAChoiceIsStored)
{
    auto developer = make();
    EXPECT_EQ (developer->selectedModelId.get(), "gpt-5.1") << "with nothing stored";
    EXPECT_EQ (developer->pickerItems(), (std::vector<AgentModelChoice> { { "gpt-5.1", "gpt-5.1" } })) << "the chosen id alone until a list comes";
    EXPECT_FALSE (settings.string ("agent_model_id").has_value()) << "the first value is not written back";

    answer = std::vector<AgentModelChoice> { { "openai/gpt-5.1", "Gpt 5.1" }, { "googleai/gemini-2.0-flash", "Gemini 2.0 Flash" } };
    developer->loadModels();
    EXPECT_TRUE (developer->isLoadingModels.get()) << "until the main queue hears";
    queue.runPending();
    EXPECT_FALSE (developer->isLoadingModels.get());
    EXPECT_EQ (developer->pickerItems().size(), 2u);
    EXPECT_EQ (developer->selectedModelId.get(), "gpt-5.1") << "a stored id the list lacks stays as it is";
    developer->selectModel ("googleai/gemini-2.0-flash");
    EXPECT_EQ (settings.string ("agent_model_id"), "googleai/gemini-2.0-flash");
    EXPECT_EQ (make()->selectedModelId.get(), "googleai/gemini-2.0-flash") << "read again by the next tab";

    // A failure keeps the list shown and says why.
    answer = std::string ("Sign in required. Please sign in to your Zorvi account in Settings to use this feature.");
    developer->loadModels();
    queue.runPending();
    EXPECT_EQ (developer->modelLoadError.get(),
               std::optional<std::string> ("Failed to load models: Sign in required. Please sign in to your Zorvi account in Settings to use this feature."));
    EXPECT_EQ (developer->availableModels->size(), 2u);
    developer->loadModels();
    EXPECT_FALSE (developer->modelLoadError.get().has_value()) << "cleared as the next load starts";
    queue.runPending();

    // A model that is gone by the time the list comes hears nothing.
    developer->loadModels();
    developer.reset();
    queue.runPending();
    EXPECT_EQ (requests, 4);
}

TEST_F (Developer, TheOnboardingSwitchAndResetWriteTheFlagsTheStartReads)
{
    settings.set ("has_completed_onboarding", true);
    auto developer = make();
    EXPECT_FALSE (developer->alwaysShowOnboarding.get());
    developer->setAlwaysShowOnboarding (true);
    EXPECT_EQ (settings.flag ("always_show_onboarding"), true);
    EXPECT_EQ (settings.flag ("has_completed_onboarding"), false);
    settings.set ("has_completed_onboarding", true);
    developer->setAlwaysShowOnboarding (false);
    EXPECT_EQ (settings.flag ("always_show_onboarding"), false);
    EXPECT_EQ (settings.flag ("has_completed_onboarding"), true) << "off leaves the completed flag";
    developer->resetOnboardingNow();
    EXPECT_EQ (settings.flag ("has_completed_onboarding"), false);
    developer->resetDemoInstallFlag();
    EXPECT_EQ (developer->demoStatus.get(), "Flag reset \xe2\x80\x94 demos will reinstall on next launch");
    EXPECT_EQ (settings.flag ("has_installed_demo_sessions"), false);
    EXPECT_FALSE (make()->alwaysShowOnboarding.get());
}
