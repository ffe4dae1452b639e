/*
 * Holds the Developer tab's values as published state and keeps the settings store in step with
 * them. The constructor reads the stored values, and the setters for the model and the onboarding
 * switch write to both places. The model list takes a longer way: a worker calls the loader, and
 * its answer is posted to the main queue, where the published values change.
 */
#include "DeveloperSettingsModel.h"

#include "../Assistant/BackgroundWork.h"
#include "../Services/SettingsPages.h"

namespace korimbale
{

DeveloperSettingsModel::DeveloperSettingsModel (EnvUserDefaults& s, ModelLoader l, Scheduler& queue, BackgroundRunner runner)
    : settings (s),
      loader (std::move (l)),
      mainQueue (queue),
      runInBackground (std::move (runner))
{
    // Calling an empty std::function throws, so a missing runner is replaced before loadModels can
    // use it.
    if (! runInBackground)
        runInBackground = assistant::runOnWorkers;
    alwaysShowOnboarding = DeveloperSettings::alwaysShowOnboarding (settings);
    selectedModelId = settings.string (agentModelSetting).value_or (defaultAgentModel);
}

std::vector<AgentModelChoice> DeveloperSettingsModel::pickerItems() const
{
    if (! availableModels->empty())
        return availableModels.get();
    // The id serves as its own display name, so the picker can show the choice before a list
    // arrives or after a failed load.
    return { { selectedModelId.get(), selectedModelId.get() } };
}

void DeveloperSettingsModel::loadModels()
{
    isLoadingModels = true;
    modelLoadError = std::nullopt;
    if (! loader)
    {
        isLoadingModels = false;
        modelLoadError = std::string ("Failed to load models: the agent's model list is not available in this build.");
        return;
    }
    // Each request runs on its own; whichever ends last sets the list.
    runInBackground ([load = loader, weak = weakSelf.weak(), &queue = mainQueue] {
        // This runs off the message thread, so it uses captured copies and no member. The queue is
        // held by reference and must outlive the call.
        auto answer = load();
        queue.post ([weak, answer = std::move (answer)] {
            // The model may be destroyed while the request runs; the answer is then dropped.
            const auto alive = weak.lock();
            if (alive == nullptr)
                return;
            auto& self = **alive;
            if (const auto* models = std::get_if<std::vector<AgentModelChoice>> (&answer))
                self.availableModels = *models;
            else
                self.modelLoadError = "Failed to load models: " + std::get<std::string> (answer);
            self.isLoadingModels = false;
        });
    });
}

void DeveloperSettingsModel::selectModel (const std::string& id)
{
    selectedModelId = id;
    settings.set (agentModelSetting, SettingValue (id));
}

void DeveloperSettingsModel::setAlwaysShowOnboarding (bool on)
{
    alwaysShowOnboarding = on;
    DeveloperSettings::setAlwaysShowOnboarding (settings, on);
}

void DeveloperSettingsModel::resetOnboardingNow()
{
    DeveloperSettings::resetOnboarding (settings);
}

void DeveloperSettingsModel::reinstallDemoSessions (const juce::File& resourceFolder, const juce::File& demoFolder)
{
    demoStatus = DeveloperSettings::reinstallDemoSessions (settings, resourceFolder, demoFolder);
}

void DeveloperSettingsModel::resetDemoInstallFlag()
{
    demoStatus = DeveloperSettings::resetDemoInstallFlag (settings);
}

} // namespace korimbale
