/*
 * Lays out sixteen pads in a grid and turns mouse presses into a selection and a strike with a
 * velocity. Drawing, hit testing and velocity all go through getPadBounds, so a change there moves
 * them together. The owner hears of presses through two callbacks and feeds state back through the
 * setters, which do not call those callbacks.
 */
#include "gui/components/PadGrid.h"

#include "gui/DravoLookAndFeel.h"

const juce::String PadGrid::padLabels[16] = { "KICK", "SNARE", "CLAP", "RIM", "CH", "OH", "CRASH", "RIDE",
                                              "TOM1", "TOM2", "TOM3", "TOM4", "PERC1", "PERC2", "FX1", "FX2" };

PadGrid::PadGrid (std::function<void (int)> onSelected, std::function<void (int, float)> onTriggered)
    : padSelectedCallback (std::move (onSelected)),
      padTriggeredCallback (std::move (onTriggered)) {}

void PadGrid::setSelectedPad (int pad)
{
    selectedPad = pad;
    repaint();
}

// Bit n stands for pad n, so a mask of 5 lights pads 0 and 2. An unchanged mask returns early, so
// frequent calls cost no repaint.
void PadGrid::setTriggeredPads (unsigned short mask)
{
    if (mask == triggeredPads)
        return;
    triggeredPads = mask;
    repaint();
}

juce::Rectangle<float> PadGrid::getPadBounds (int pad) const
{
    const float cw = static_cast<float> (getWidth()) / 4.0f;
    const float ch = static_cast<float> (getHeight()) / 4.0f;
    const int col = pad % 4;
    const int row = pad / 4;
    // Each cell is inset by 3 on every side: in a 400 by 200 grid, pad 6 is column 2, row 1, at
    // (203, 53), sized 94 by 44.
    return { static_cast<float> (col) * cw + 3.0f, static_cast<float> (row) * ch + 3.0f, cw - 6.0f, ch - 6.0f };
}

// Returns -1 in the gaps between pads, which mouseDown takes as no press.
int PadGrid::getPadAtPoint (juce::Point<int> point) const
{
    const auto p = point.toFloat();
    for (int pad = 0; pad < 16; ++pad)
    {
        const auto r = getPadBounds (pad);
        if (p.x >= r.getX() && p.x < r.getRight() && p.y >= r.getY() && p.y < r.getBottom())
            return pad;
    }
    return -1;
}

float PadGrid::velocityAt (int pad, float y) const
{
    const auto r = getPadBounds (pad);
    const float rel = r.getHeight() > 0.0f ? juce::jlimit (0.0f, 1.0f, (y - r.getY()) / r.getHeight()) : 0.0f;
    // The top edge gives 1.0 and the bottom 0.1, so no press is silent; a quarter of the way down
    // gives 0.75.
    return juce::jmax (0.1f, 1.0f - rel);
}

void PadGrid::mouseDown (const juce::MouseEvent& e)
{
    const int pad = getPadAtPoint (e.getPosition());
    if (pad < 0)
        return;
    pressedPad = pad;
    selectedPad = pad;
    const float velocity = velocityAt (pad, e.position.y);
    // Both members are already updated here, and selection is reported before the strike.
    if (padSelectedCallback)
        padSelectedCallback (pad);
    if (padTriggeredCallback)
        padTriggeredCallback (pad, velocity);
    repaint();
}

void PadGrid::mouseUp (const juce::MouseEvent&)
{
    pressedPad = -1;
    repaint();
}

void PadGrid::paint (juce::Graphics& g)
{
    for (int p = 0; p < 16; ++p)
    {
        const auto r = getPadBounds (p);
        juce::Colour face = DravoLookAndFeel::getKnobColour();
        // A pressed pad's colour wins over a triggered one; the selection outline below is
        // independent of both.
        if (p == pressedPad)
            face = DravoLookAndFeel::getAccentColour();
        else if (isPadTriggered (p))
            face = DravoLookAndFeel::getSurfaceColour().brighter (0.15f);
        g.setColour (face);
        g.fillRoundedRectangle (r, 2.0f);

        if (p == selectedPad)
        {
            g.setColour (juce::Colours::white);
            g.drawRoundedRectangle (r.reduced (0.5f), 2.0f, 2.0f);
        }
        else
        {
            g.setColour (juce::Colour (0xff4a4a4a));
            g.drawRoundedRectangle (r, 2.0f, 1.0f);
        }

        g.setColour (DravoLookAndFeel::getTextColour());
        g.setFont (DravoLookAndFeel::font (9.0f));
        g.drawText (padLabels[p], r, juce::Justification::centred, true);
    }
}
