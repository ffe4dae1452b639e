/*
 * Shows two level bars, one above the other, and lets the user set a value by dragging across
 * them. The slider covers the whole component but its own parts are transparent, so paint draws
 * the marker from the slider's current value. Levels arrive through setLevels, which keeps a
 * decaying value per bar and asks for a repaint.
 */
#include "gui/components/LevelMeter.h"

#include "gui/DravoLookAndFeel.h"

LevelMeter::LevelMeter()
{
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setColour (juce::Slider::trackColourId, juce::Colours::transparentBlack);
    slider.setColour (juce::Slider::backgroundColourId, juce::Colours::transparentBlack);
    slider.setColour (juce::Slider::thumbColourId, juce::Colours::transparentBlack);
    slider.setOpaque (false);
    // The marker belongs to this component's paint, so a slider change must repaint here or the
    // marker would stay put.
    slider.onValueChange = [this] { repaint(); };
    addAndMakeVisible (slider);
}

void LevelMeter::setLevels (float left, float right)
{
    // The fall is per call, so its speed follows how often the owner calls: from 1.0, two calls
    // with 0 show 0.92, then 0.846.
    leftLevel = left > leftLevel ? left : leftLevel * 0.92f;
    rightLevel = right > rightLevel ? right : rightLevel * 0.92f;
    repaint();
}

juce::Colour LevelMeter::colourForLevel (float level)
{
    if (level < 0.7f)
        return juce::Colour (0xff5a9a5a).withAlpha (0.85f);
    if (level < 0.9f)
        return juce::Colour (0xffb89a40).withAlpha (0.85f);
    return DravoLookAndFeel::getAccentColour().withAlpha (0.9f);
}

void LevelMeter::resized()
{
    slider.setBounds (getLocalBounds());
}

void LevelMeter::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const float x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
    const float bottom = y + h;
    // Two bars share the height left by a 3 pixel gap: a height of 19 gives bars of 8, at 0 and
    // 11.
    const float b = (h - 3.0f) * 0.5f;

    auto bar = [&] (float top, float level) {
        const juce::Rectangle<float> track (x, top, w, b);
        g.setColour (DravoLookAndFeel::getKnobTrackColour());
        g.fillRoundedRectangle (track, 2.0f);
        if (level > 0.001f)
        {
            g.setColour (colourForLevel (level));
            g.fillRoundedRectangle (track.withWidth (level * w), 2.0f);
        }
    };
    bar (y, leftLevel);
    bar (y + b + 3.0f, rightLevel);

    // An empty slider range has no proportion to compute, so the marker then rests at the left
    // edge.
    const double proportion = slider.getMaximum() > slider.getMinimum() ? slider.valueToProportionOfLength (slider.getValue()) : 0.0;
    const float mx = x + static_cast<float> (proportion) * w;
    g.setColour (juce::Colours::white.withAlpha (0.9f));
    g.fillRoundedRectangle (juce::Rectangle<float> (mx - 1.5f, y - 1.0f, 3.0f, h + 2.0f), 1.0f);
    g.setColour (juce::Colours::white.withAlpha (0.7f));
    juce::Path tips;
    tips.addTriangle (mx - 3.0f, y - 2.0f, mx + 3.0f, y - 2.0f, mx, y + 1.0f);
    tips.addTriangle (mx - 3.0f, bottom + 2.0f, mx + 3.0f, bottom + 2.0f, mx, bottom - 1.0f);
    g.fillPath (tips);
}
