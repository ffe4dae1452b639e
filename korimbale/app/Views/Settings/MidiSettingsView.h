#pragma once

#include "../../ViewModels/SettingsViewModel.h"
#include "SettingsParts.h"

namespace korimbale
{

/** The MIDI tab: one switch per MIDI input the engine lists, on while the
    engine has it enabled, and a scan for devices. */
class MidiSettingsView final : public SettingsTab
{
public:
    explicit MidiSettingsView (SettingsViewModel& viewModel);

    int heightForWidth (int width) override;
    void resized() override;

private:
    void rebuild();

    SettingsViewModel& vm;
    juce::Label title, empty;
    juce::TextButton refreshButton { "Refresh Devices" };
    settingsui::Divider divider;
    std::vector<std::unique_ptr<juce::ToggleButton>> devices;
    Connection listChanges, enabledChanges;
};

/** The Key Commands tab: the program's keys and gestures, read only. */
class KeyboardShortcutsView final : public SettingsTab
{
public:
    KeyboardShortcutsView();

    int heightForWidth (int width) override;
    void resized() override;

private:
    struct Card
    {
        std::unique_ptr<juce::Label> title;
        std::vector<std::pair<std::unique_ptr<juce::Label>, std::unique_ptr<juce::Label>>> rows;
    };
    int layOut (int width, bool place);

    std::vector<Card> cards;
    std::vector<std::unique_ptr<settingsui::Divider>> dividers;
};

} // namespace korimbale
