#pragma once

#include "../../ViewModels/DeveloperSettingsModel.h"
#include "SettingsParts.h"

namespace korimbale
{

/** The Developer tab: the agent's model, the onboarding flags and the demo
    sessions. Each showing builds a new model, which reads what is stored. */
class DeveloperSettingsView final : public SettingsTab
{
public:
    DeveloperSettingsView (EnvUserDefaults& settings, DeveloperSettingsModel::ModelLoader loader);

    int heightForWidth (int width) override;
    void tabShown() override;
    void resized() override;

    DeveloperSettingsModel& model() noexcept { return developer; }

private:
    void update();

    DeveloperSettingsModel developer;
    juce::Label title, subtitle, modelTitle, modelError, modelCaption, onboardingTitle, onboardingCaption, demoTitle, status, location;
    settingsui::ChoiceMenu modelMenu { "settings.developer.model" };
    settingsui::Spinner spinner;
    juce::TextButton refreshModels { "Refresh" }, resetOnboarding { "Reset Onboarding Now" }, reinstall { "Reinstall Demo Sessions" },
        resetFlag { "Reset Demo Install Flag" };
    juce::ToggleButton alwaysShow { "Show onboarding on every launch" };
    settingsui::Divider divider1, divider2, divider3;
    Connection changes;
};

} // namespace korimbale
