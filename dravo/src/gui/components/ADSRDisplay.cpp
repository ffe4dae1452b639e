#include "gui/components/ADSRDisplay.h"

#include "gui/DravoLookAndFeel.h"

ADSRDisplay::ADSRDisplay (juce::AudioProcessorValueTreeState& tree, const juce::String& a, const juce::String& d,
                          const juce::String& s, const juce::String& r)
    : parameters (tree),
      attackId (a),
      decayId (d),
      sustainId (s),
      releaseId (r)
{
    startTimerHz (15);
}

float ADSRDisplay::read (const juce::String& id) const
{
    if (auto* raw = parameters.getRawParameterValue (id))
        return raw->load (std::memory_order_relaxed);
    return 0.0f;
}

std::array<float, 4> ADSRDisplay::segmentWidths (float w, float attack, float decay, float release)
{
    const float a = juce::jmin (attack / 5.0f, 1.0f);
    const float d = juce::jmin (decay / 5.0f, 1.0f);
    const float r = juce::jmin (release / 5.0f, 1.0f);
    std::array<float, 4> widths { 0.25f * w * a + 0.05f * w, 0.25f * w * d + 0.05f * w, 0.25f * w,
                                  0.25f * w * r + 0.05f * w };
    const float sum = widths[0] + widths[1] + widths[2] + widths[3];
    if (sum <= 0.0f)
        return { 0.0f, 0.0f, 0.0f, 0.0f };
    for (auto& v : widths)
        v *= w / sum;
    return widths;
}

void ADSRDisplay::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat().reduced (2.0f);
    g.setColour (juce::Colour (0xff252525));
    g.fillRoundedRectangle (area, 2.0f);
    // Too small to draw an envelope in.
    if (area.getWidth() <= 0.0f || area.getHeight() <= 0.0f)
        return;

    const float x = area.getX(), y = area.getY(), bottom = area.getBottom(), h = area.getHeight();
    const float sustain = juce::jlimit (0.0f, 1.0f, read (sustainId));
    const auto widths = segmentWidths (area.getWidth(), read (attackId), read (decayId), read (releaseId));

    juce::Path outline;
    outline.startNewSubPath (x, bottom);
    outline.lineTo (x + widths[0], y);
    outline.lineTo (x + widths[0] + widths[1], bottom - sustain * h);
    outline.lineTo (x + widths[0] + widths[1] + widths[2], bottom - sustain * h);
    outline.lineTo (x + widths[0] + widths[1] + widths[2] + widths[3], bottom);

    juce::Path fill (outline);
    fill.lineTo (x, bottom);
    fill.closeSubPath();
    g.setColour (DravoLookAndFeel::getAccentColour().withAlpha (0.3f));
    g.fillPath (fill);
    g.setColour (DravoLookAndFeel::getAccentColour());
    g.strokePath (outline, juce::PathStrokeType (2.0f));
}
