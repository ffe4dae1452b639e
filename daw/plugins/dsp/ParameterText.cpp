/*
 * Formats parameter values as display text and reads some of them back. Words pass through TRANS
 * in both directions, so a word is recognised only under the translation it was written with.
 */
#include "daw/plugins/dsp/ParameterText.h"
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_graphics/juce_graphics.h>
#include "daw/plugins/DefaultPlugins.h"

namespace daw::dsp
{
juce::String chorusModeToString (float v)
{
    // The cast truncates, so 1.9 still reads "Wide".
    switch ((int) v)
    {
        case 0:
            return TRANS ("Normal");
        case 1:
            return TRANS ("Wide");
        case 2:
            return TRANS ("Wider");
        default:
            return {};
    }
}

float chorusModeFromString (const juce::String& s)
{
    if (s == TRANS ("Normal"))
        return 0.0f;
    if (s == TRANS ("Wide"))
        return 1.0f;
    if (s == TRANS ("Wider"))
        return 2.0f;
    // Unknown text selects the first mode.
    return 0.0f;
}

juce::String msToString (float v) { return juce::String (v, 1) + " ms"; }
juce::String hzToString (float v) { return juce::String (v, 2) + " hz"; }
// Takes a fraction of 1, so 0.256 reads "26%", whereas percentToString expects a value already in
// percent.
juce::String mixToString (float v) { return juce::String (juce::roundToInt (v * 100.0f)) + "%"; }
juce::String percentToString (float v) { return juce::String (v, 1) + "%"; }
juce::String onOffToString (float v) { return v > 0.5f ? TRANS ("On") : TRANS ("Off"); }
float onOffFromString (const juce::String& s) { return s == TRANS ("On") ? 1.0f : 0.0f; }
// The value is a fader position, not a gain, and is converted to decibels for display.
juce::String faderToString (float v) { return juce::String (daw::volumeFaderPositionToDB (v), 1) + " dB"; }
float faderFromString (const juce::String& s) { return daw::decibelsToVolumeFaderPosition (s.getFloatValue()); }
juce::String dbToString (float v) { return juce::String (v, 1) + " dB"; }
} // namespace daw::dsp
