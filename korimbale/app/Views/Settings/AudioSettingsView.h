#pragma once

#include "../../ViewModels/SettingsViewModel.h"
#include "SettingsParts.h"

namespace korimbale
{

/** The Audio tab: the input and output devices, their channels with the
    stereo pairs, the sample rate and the buffer size, each as the view model
    publishes it after the engine answered. */
class AudioSettingsView final : public SettingsTab
{
public:
    explicit AudioSettingsView (SettingsViewModel& viewModel);
    ~AudioSettingsView() override;

    int heightForWidth (int width) override;
    void tabShown() override;
    void tabHidden() override;
    void resized() override;

private:
    class ChannelTable;
    void refresh();

    SettingsViewModel& vm;
    juce::Label devicesTitle, channelsTitle, formatTitle, noChannels;
    juce::TextButton refreshButton { "Refresh" };
    settingsui::ChoiceMenu inputMenu { "settings.audio.inputDevice" }, outputMenu { "settings.audio.outputDevice" },
        rateMenu { "settings.audio.sampleRate" }, bufferMenu { "settings.audio.bufferSize" };
    settingsui::SettingRow inputRow { "Input Device", inputMenu, 300 }, outputRow { "Audio Output Device", outputMenu, 300 },
        rateRow { "Sample Rate", rateMenu, 150 }, bufferRow { "Buffer Size", bufferMenu, 150 };
    settingsui::Divider divider;
    std::unique_ptr<ChannelTable> table;
    Connection changes;
    bool shown = false, pending = false;
};

} // namespace korimbale
