/*
 * Gives UI tests labels that hold values from a supplied function and buttons that run actions,
 * each found by its component id.
 */
#include "ProbePanel.h"

namespace korimbale::uitesting
{

ProbePanel::ProbePanel (std::function<std::vector<uitest::ProbeValue>()> valuesToShow) : values (std::move (valuesToShow))
{
    // Neither the panel nor its children take the mouse, so it does not block what lies beneath.
    // Its buttons still answer triggerClick().
    setInterceptsMouseClicks (false, false);
    setAlpha (0.15f);
    update();
}

ProbePanel::~ProbePanel()
{
    cancelPendingUpdate();
}

void ProbePanel::addButton (const juce::String& id, std::function<void()> action)
{
    auto button = std::make_unique<juce::TextButton> (id);
    button->setComponentID (id);
    button->setTitle (id);
    button->setColour (juce::TextButton::buttonColourId, juce::Colours::black.withAlpha (0.001f));
    button->setColour (juce::TextButton::textColourOffId, juce::Colours::transparentBlack);
    button->onClick = std::move (action);
    addAndMakeVisible (*button);
    buttons.push_back (std::move (button));
}

void ProbePanel::refresh()
{
    // Several calls before the message loop runs end in a single update().
    triggerAsyncUpdate();
}

void ProbePanel::handleAsyncUpdate()
{
    update();
}

void ProbePanel::update()
{
    const auto now = values();
    for (std::size_t i = 0; i < now.size(); ++i)
    {
        // Labels are added as the list grows and keep the id they began with, so the values must
        // come in the same order each time.
        if (i == labels.size())
        {
            auto label = std::make_unique<juce::Label>();
            label->setComponentID (now[i].id);
            label->setTitle (now[i].id);
            label->setInterceptsMouseClicks (false, false);
            addAndMakeVisible (*label);
            labels.push_back (std::move (label));
        }
        auto& label = *labels[i];
        const auto text = juce::String::fromUTF8 (now[i].text.data(), (int) now[i].text.size());
        label.setText (text, juce::dontSendNotification);
        label.getProperties().set ("accessibilityValue", text);
    }
}

} // namespace korimbale::uitesting
