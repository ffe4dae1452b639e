#pragma once

#include "../../Utils/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace korimbale::clipsheet
{

/** The control background of the sheets' header, footer and sections. */
inline const juce::Colour controlBackground { 0xff2c2c2e };

/** A symbol alone as a borderless button (the sheets' close button). */
class SymbolButton final : public juce::Button
{
public:
    SymbolButton (const juce::String& title, juce::String s, juce::Colour c = theme::colours::secondaryLabel)
        : juce::Button (title),
          symbol (std::move (s)),
          colour (c)
    {
    }
    void paintButton (juce::Graphics& g, bool over, bool down) override
    {
        theme::drawSymbol (g, symbol, getLocalBounds().toFloat(), 16.0f, colour.withMultipliedAlpha (down ? 0.6f : (over ? 1.2f : 1.0f)));
    }

private:
    juce::String symbol;
    juce::Colour colour;
};

/** A bordered button of a symbol and a title, the title filling the width
    (its text is the button's text, so the probe reads it). */
class SymbolTextButton final : public juce::Button
{
public:
    SymbolTextButton (const juce::String& id, bool prominentStyle) : juce::Button ({}),
                                                                     prominent (prominentStyle) { setComponentID (id); }

    void setContent (const juce::String& newSymbol, const juce::String& title)
    {
        symbol = newSymbol;
        setButtonText (title);
        repaint();
    }

    void paintButton (juce::Graphics& g, bool over, bool down) override
    {
        auto area = getLocalBounds().toFloat().reduced (0.5f);
        const auto fill = prominent ? theme::colours::accent : juce::Colours::white.withAlpha (0.12f);
        g.setColour (isEnabled() ? fill.withMultipliedBrightness (down ? 0.8f : (over ? 1.1f : 1.0f)) : fill.withMultipliedAlpha (0.4f));
        g.fillRoundedRectangle (area, 6.0f);
        const auto text = juce::Colours::white.withAlpha (isEnabled() ? 1.0f : 0.5f);
        const auto font = theme::font (13.0f, theme::Weight::medium);
        const auto textWidth = font.getStringWidthFloat (getButtonText());
        const float symbolWidth = symbol.isEmpty() ? 0.0f : 20.0f;
        auto line = area.withSizeKeepingCentre (std::min (area.getWidth(), textWidth + symbolWidth + 4.0f), area.getHeight());
        if (symbol.isNotEmpty())
            theme::drawSymbol (g, symbol, line.removeFromLeft (symbolWidth), 15.0f, text);
        g.setColour (text);
        g.setFont (font);
        g.drawText (getButtonText(), line, juce::Justification::centred, true);
    }

private:
    juce::String symbol;
    bool prominent;
};

/** A section box: a rounded control-background panel with its title in the
    secondary colour (the content is laid over it by its owner). */
inline void paintSection (juce::Graphics& g, juce::Rectangle<int> box, const juce::String& title)
{
    g.setColour (controlBackground);
    g.fillRoundedRectangle (box.toFloat(), 8.0f);
    g.setColour (theme::colours::secondaryLabel);
    g.setFont (theme::font (12.0f, theme::Weight::semibold));
    g.drawText (title, box.reduced (12).removeFromTop (16), juce::Justification::centredLeft, false);
}

/** The header bar of a sheet: its title, the bar in the control background
    and the divider under it. */
inline void paintHeader (juce::Graphics& g, juce::Rectangle<int> bar, const juce::String& title)
{
    g.setColour (controlBackground);
    g.fillRect (bar);
    g.setColour (juce::Colours::white);
    g.setFont (theme::font (14.0f, theme::Weight::semibold));
    g.drawText (title, bar.reduced (16, 0), juce::Justification::centredLeft, false);
    g.setColour (theme::colours::separator);
    g.fillRect (bar.getX(), bar.getBottom(), bar.getWidth(), 1);
}

} // namespace korimbale::clipsheet
