#pragma once

#include "../Utils/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace korimbale::editor
{

/** The fixed colours of the arrangement's rows and lanes. */
namespace colours
{
inline const juce::Colour rulerBackground = juce::Colour::greyLevel (52.0f / 255.0f);
inline const juce::Colour timeRow = juce::Colour::greyLevel (71.0f / 255.0f);
inline const juce::Colour sectionRow = juce::Colour::greyLevel (85.0f / 255.0f);
inline const juce::Colour controlBox = juce::Colour::greyLevel (55.0f / 255.0f);
inline const juce::Colour transportBackground = juce::Colour::greyLevel (42.0f / 255.0f);
inline const juce::Colour accent { 0xff0a84ff };
inline const juce::Colour laneSelection = theme::srgb (0.282f, 0.282f, 0.282f);
inline const juce::Colour controlBackground { 0xff3a3a3c };
inline const juce::Colour meterGreen = theme::srgb (0.2f, 0.8f, 0.2f);
inline const juce::Colour primaryText = juce::Colours::white.withAlpha (0.9f);
/** A menu entry that removes something. */
inline const juce::Colour destructive { 0xffff453a };
} // namespace colours

/** A component's accessibility value, as the UI-test probe reports it. */
inline void setAccessibilityValue (juce::Component& c, const juce::String& value)
{
    c.getProperties().set ("accessibilityValue", value);
}

/** Whether the program was started for UI tests ("--uitesting"). */
inline bool isUITesting()
{
    return juce::JUCEApplicationBase::getCommandLineParameterArray().contains ("--uitesting");
}

} // namespace korimbale::editor
