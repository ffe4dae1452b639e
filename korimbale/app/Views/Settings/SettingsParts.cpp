/*
 * Holds the drawing, measuring and menu behaviour that the settings tabs share. Labels are styled
 * without borders or squeezing so that `wrappedHeight` can predict the room they need, and
 * `SettingRow` sizes itself by that. `ChoiceMenu` keeps a list of values beside its items and
 * tells a user's choice from a change made by code.
 */
#include "SettingsParts.h"

namespace korimbale::settingsui
{

// Sets the justification as well, so a caller that wants another one must set it after this call,
// as `SettingRow` does.
void styleLabel (juce::Label& label, float points, theme::Weight weight, juce::Colour colour)
{
    label.setFont (theme::font (points, weight));
    label.setColour (juce::Label::textColourId, colour);
    // With no border the text has the label's full width, the same width `wrappedHeight` is given.
    label.setBorderSize ({});
    label.setJustificationType (juce::Justification::topLeft);
    label.setMinimumHorizontalScale (1.0f);
    label.setInterceptsMouseClicks (false, false);
}

// A width of zero or less is measured as 1, and the result is rounded up so that a part of a point
// does not cut the last line.
int wrappedHeight (const juce::String& text, const juce::Font& font, int width)
{
    juce::AttributedString attributed;
    attributed.append (text, font);
    attributed.setWordWrap (juce::AttributedString::byWord);
    juce::TextLayout layout;
    layout.createLayout (attributed, (float) juce::jmax (1, width));
    return (int) std::ceil (layout.getHeight());
}

//==============================================================================
EdgeBorderOverlay::EdgeBorderOverlay (juce::Colour c, float w, std::vector<EdgeBorder::Edge> e) : colour (c),
                                                                                                  width (w),
                                                                                                  edges (std::move (e))
{
    setInterceptsMouseClicks (false, false);
}

void EdgeBorderOverlay::paint (juce::Graphics& g)
{
    g.setColour (colour);
    const auto area = getLocalBounds().toFloat();
    for (const auto& r : EdgeBorder::path ({ area.getX(), area.getY(), area.getWidth(), area.getHeight() }, width, edges))
        g.fillRect (juce::Rectangle<float> (r.x, r.y, r.width, r.height));
}

//==============================================================================
SettingRow::SettingRow (const juce::String& text, juce::Component& c, int width) : control (c),
                                                                                   controlWidth (width)
{
    // The row only refers to the control and does not own it, so the control must stay alive as
    // long as the row lays it out.
    label.setText (text, juce::dontSendNotification);
    styleLabel (label, 13.0f);
    label.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (label);
    addAndMakeVisible (control);
}

// Measures at the 200 that `resized` gives the label. One line gives 24 + 8 = 32; a label 40 high
// gives 48.
int SettingRow::heightNeeded() const
{
    const auto labelHeight = wrappedHeight (label.getText(), label.getFont(), 200);
    return juce::jmax (labelHeight, 24) + 8;
}

void SettingRow::resized()
{
    auto area = getLocalBounds().reduced (0, 4);
    label.setBounds (area.removeFromLeft (200));
    area.removeFromLeft (16);
    control.setBounds (area.removeFromLeft (controlWidth).withSizeKeepingCentre (controlWidth, 24));
}

//==============================================================================
ChoiceMenu::ChoiceMenu (const juce::String& componentId)
{
    setComponentID (componentId);
    // `updating` is set while code refills the menu or shows a value, so `onChoose` hears of
    // neither. The index is -1 when the text shown is not an item.
    onChange = [this] {
        if (updating)
            return;
        const auto index = getSelectedItemIndex();
        if (index >= 0 && index < (int) values.size() && onChoose)
            onChoose (values[(std::size_t) index]);
    };
}

// Item i and `values[i]` must stay in step, since a choice is looked up by its index.
void ChoiceMenu::setItems (const std::vector<std::pair<juce::String, juce::String>>& itemsAndValues)
{
    const juce::ScopedValueSetter<bool> quiet (updating, true);
    clear (juce::dontSendNotification);
    values.clear();
    // Ids start at 1 because a JUCE combo box keeps 0 for nothing selected.
    int id = 1;
    for (const auto& [item, value] : itemsAndValues)
    {
        addItem (item, id++);
        values.push_back (value);
    }
}

// If a value occurs twice, the first item with it is selected.
void ChoiceMenu::showSelection (const juce::String& value, const juce::String& textWhenAbsent)
{
    const juce::ScopedValueSetter<bool> quiet (updating, true);
    const auto found = std::find (values.begin(), values.end(), value);
    if (found != values.end())
        setSelectedItemIndex ((int) (found - values.begin()), juce::dontSendNotification);
    else
        setText (textWhenAbsent, juce::dontSendNotification);
    // Read after the selection is set, so the property holds the new text.
    getProperties().set ("accessibilityValue", getText());
}

//==============================================================================
Spinner::Spinner()
{
    setInterceptsMouseClicks (false, false);
}

// The timer only asks for repaints, so it is stopped while nothing is shown.
void Spinner::visibilityChanged()
{
    if (isVisible())
        startTimerHz (30);
    else
        stopTimer();
}

void Spinner::paint (juce::Graphics& g)
{
    getLookAndFeel().drawSpinningWaitAnimation (g, juce::Colours::white.withAlpha (0.7f), 0, 0, getWidth(), getHeight());
}

} // namespace korimbale::settingsui
