/*
 * Declares the conversions between parameter values and text, with two simple parsers defined
 * inline.
 */
#pragma once
// How the blocks' parameters read as text, and back.
#include <juce_core/juce_core.h>

namespace daw::dsp
{
juce::String chorusModeToString (float);
float chorusModeFromString (const juce::String&);
juce::String msToString (float);
juce::String hzToString (float);
juce::String mixToString (float);
juce::String percentToString (float);
juce::String onOffToString (float);
float onOffFromString (const juce::String&);
juce::String faderToString (float);
float faderFromString (const juce::String&);
juce::String dbToString (float);
// Reads the leading number and ignores a unit after it; text without a number gives 0.
inline float floatFromString (const juce::String& s) { return s.getFloatValue(); }
// Undoes the scaling in mixToString: "35%" becomes 0.35.
inline float mixFromString (const juce::String& s) { return s.getFloatValue() / 100.0f; }
} // namespace daw::dsp
