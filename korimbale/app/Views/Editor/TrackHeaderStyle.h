/*
 * Makes a text button flat: its background and outline turn transparent, and its text keeps the
 * editor's primary colour whether the button is on or off.
 */
#pragma once
// The flat look the header's menu buttons share.

#include "EditorStyle.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace korimbale
{

inline void styleFlatButton (juce::TextButton& b, float fontSize = 10.0f)
{
    b.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    b.setColour (juce::TextButton::buttonOnColourId, juce::Colours::transparentBlack);
    b.setColour (juce::TextButton::textColourOffId, editor::colours::primaryText);
    b.setColour (juce::TextButton::textColourOnId, editor::colours::primaryText);
    // JUCE's stock look takes a text button's outline from this combo box colour.
    b.setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
    juce::ignoreUnused (fontSize);
}

} // namespace korimbale
