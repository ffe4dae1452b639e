#include "SettingsWindow.h"

#include "../../Utils/Reactive/NotificationCenter.h"
#include "../Utils/Theme.h"

namespace korimbale
{

class SettingsWindow::Content final : public juce::Component
{
public:
    Content()
    {
        for (const auto s : allSettingsSections)
        {
            const auto raw = rawValue (s);
            auto button = std::make_unique<juce::TextButton> (juce::String (raw.data(), raw.size()));
            button->setComponentID ("settings.section." + juce::String (raw.data(), raw.size()));
            button->setClickingTogglesState (false);
            button->onClick = [this, s] { show (s); };
            addAndMakeVisible (*button);
            buttons.push_back (std::move (button));
        }
        title.setComponentID ("settings.title");
        title.setFont (theme::font (20.0f, theme::Weight::bold));
        addAndMakeVisible (title);
        selected = NotificationCenter::shared().addObserver (notifications::selectSettingsSection, [this] (const Notification& n) {
            show (settingsSectionFor (n.userInfo));
        });
        show (SettingsSection::account);
    }

    void show (SettingsSection s)
    {
        current = s;
        const auto raw = rawValue (s);
        title.setText (juce::String (raw.data(), raw.size()), juce::dontSendNotification);
        for (std::size_t i = 0; i < buttons.size(); ++i)
            buttons[i]->setToggleState (allSettingsSections[i] == s, juce::dontSendNotification);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (theme::colours::windowBackground);
        g.setColour (theme::colours::underPageBackground);
        g.fillRect (getLocalBounds().removeFromLeft (200));
    }

    void resized() override
    {
        auto area = getLocalBounds();
        auto side = area.removeFromLeft (200).reduced (12);
        for (auto& b : buttons)
        {
            b->setBounds (side.removeFromTop (32));
            side.removeFromTop (6);
        }
        title.setBounds (area.reduced (24).removeFromTop (32));
    }

    SettingsSection current = SettingsSection::account;

private:
    std::vector<std::unique_ptr<juce::TextButton>> buttons;
    juce::Label title;
    Connection selected;
};

SettingsWindow::SettingsWindow (std::function<void()> closed)
    : juce::DocumentWindow ("Settings", theme::colours::windowBackground, juce::DocumentWindow::allButtons),
      onClose (std::move (closed))
{
    setUsingNativeTitleBar (true);
    content = new Content();
    setContentOwned (content, false);
    setResizable (true, false);
    centreWithSize (800, 500);
    setVisible (true);
    toFront (true);
}

SettingsWindow::~SettingsWindow() = default;

void SettingsWindow::closeButtonPressed()
{
    if (onClose)
        onClose();
}

SettingsSection SettingsWindow::section() const noexcept
{
    return content->current;
}

} // namespace korimbale
