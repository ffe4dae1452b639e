/*
 * Draws five waveform icons side by side and turns a click into a new parameter value. The
 * parameter tree holds the real value: a click writes to it and painting reads it back, so
 * currentWaveform is just a copy taken at the last paint. Changes from elsewhere pass through the
 * changed flag to the timer, which asks for the repaint. cellAt and paint both divide the width by
 * five, so click areas and drawn cells must be changed together.
 */
#include "gui/components/WaveformSelector.h"

#include "gui/DravoLookAndFeel.h"

#include <cmath>

const char* const WaveformSelector::labels[5] = { "SIN", "TRI", "SAW", "SQR", "WT" };

WaveformSelector::WaveformSelector (juce::AudioProcessorValueTreeState& tree, const juce::String& id)
    : parameterTree (tree),
      parameterID (id)
{
    parameterTree.addParameterListener (parameterID, this);
    startTimerHz (30);
}

WaveformSelector::~WaveformSelector()
{
    // The tree holds a plain pointer to this listener, so it has to be taken out before the object
    // goes away.
    parameterTree.removeParameterListener (parameterID, this);
}

void WaveformSelector::parameterChanged (const juce::String&, float)
{
    changed.store (true);
}

void WaveformSelector::timerCallback()
{
    // exchange reads and clears the flag in one step, so a change landing right after it is kept
    // for the next tick. Several changes within one tick share a single repaint.
    if (changed.exchange (false))
        repaint();
}

int WaveformSelector::cellAt (float x) const noexcept
{
    const float cellWidth = static_cast<float> (getWidth()) / 5.0f;
    if (cellWidth <= 0.0f)
        return 0;
    // With a width of 200 a cell is 40 wide, so x = 95 gives 2; x = 200 gives 5, which the clamp
    // brings back to 4.
    return juce::jlimit (0, 4, static_cast<int> (x / cellWidth));
}

float WaveformSelector::shape (int waveform, float t) noexcept
{
    const float pi = juce::MathConstants<float>::pi;
    switch (waveform)
    {
        case 0:
            return std::sin (2.0f * pi * t);
        case 1:
            return 2.0f * std::abs (2.0f * t - 1.0f) - 1.0f;
        case 2:
            return 2.0f * t - 1.0f;
        case 3:
            return t < 0.5f ? 1.0f : -1.0f;
        default:
        {
            // b rises from 0.5 to 1 at t = 0.5 and falls back, so the ends are an even mix of both
            // sines and the middle is the faster one alone.
            const float b = 0.5f + 0.5f * std::sin (pi * t);
            return std::sin (3.0f * pi * t) * (1.0f - b) + 0.7f * std::sin (4.5f * pi * t) * b;
        }
    }
}

void WaveformSelector::mouseDown (const juce::MouseEvent& e)
{
    const int index = cellAt (e.position.x);
    if (auto* parameter = parameterTree.getParameter (parameterID))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (static_cast<float> (index)));
    repaint();
}

void WaveformSelector::paint (juce::Graphics& g)
{
    if (auto* raw = parameterTree.getRawParameterValue (parameterID))
        currentWaveform = static_cast<int> (raw->load (std::memory_order_relaxed));
    const float cellWidth = static_cast<float> (getWidth()) / 5.0f;
    for (int i = 0; i < 5; ++i)
    {
        const auto cell = juce::Rectangle<float> (static_cast<float> (i) * cellWidth, 0.0f, cellWidth,
                                                  static_cast<float> (getHeight()))
                              .reduced (2.0f);
        drawWaveform (g, cell, i, i == currentWaveform);
    }
}

void WaveformSelector::drawWaveform (juce::Graphics& g, juce::Rectangle<float> cell, int waveform, bool selected)
{
    g.setColour (selected ? DravoLookAndFeel::getSurfaceColour() : DravoLookAndFeel::getKnobColour());
    g.fillRoundedRectangle (cell, 1.5f);
    if (selected)
    {
        g.setColour (DravoLookAndFeel::getAccentColour());
        g.drawRoundedRectangle (cell, 1.5f, 1.0f);
    }

    const auto icon = cell.reduced (4.0f, 8.0f);
    const float cy = icon.getCentreY();
    const float amp = 0.4f * icon.getHeight();
    const auto colour = selected ? DravoLookAndFeel::getAccentColour() : DravoLookAndFeel::getTextColour().withAlpha (0.6f);

    juce::Path path;
    for (int k = 0; k <= 30; ++k)
    {
        const float t = static_cast<float> (k) / 30.0f;
        const float px = icon.getX() + t * icon.getWidth();
        // Screen y grows downwards, hence the minus for positive values.
        const float py = cy - amp * shape (waveform, t);
        if (k == 0)
            path.startNewSubPath (px, py);
        else
            path.lineTo (px, py);
    }
    g.setColour (colour);
    g.strokePath (path, juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    g.setFont (DravoLookAndFeel::font (8.0f));
    g.drawText (labels[waveform], cell.withTop (cell.getBottom() - 12.0f), juce::Justification::centred, true);
}
