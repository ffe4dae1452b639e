#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace korimbale::theme
{

enum class Weight
{
    regular,
    medium,
    semibold,
    bold
};

/** Inter at a size in points (the height of an em, as type sizes go), or
    the default sans-serif face when Inter is not installed. */
juce::Font font (float points, Weight weight = Weight::regular);

/** The symbols the views name, drawn from the Material Design icon font
    (the table in Theme.cpp maps each name to its glyph); an unknown name
    draws nothing. */
void drawSymbol (juce::Graphics& g, const juce::String& symbol, juce::Rectangle<float> area, float points, juce::Colour colour,
                 juce::Justification justification = juce::Justification::centred);

/** A symbol as one character of the icon font, to set inside a line of
    text: the font is `symbolFont` at the size the line's text has. An
    unknown name gives an empty text. */
juce::String symbolCharacter (const juce::String& symbol);
juce::Font symbolFont (float points);

/** A symbol as a drawable (for menu items), `points` high. */
std::unique_ptr<juce::Drawable> symbolDrawable (const juce::String& symbol, float points, juce::Colour colour);

/** The application's icon (a Debian icon theme's audio icon). */
juce::Image applicationIcon();

/** The dark scheme's system colours. */
namespace colours
{
inline const juce::Colour underPageBackground { 0xff282828 };
inline const juce::Colour windowBackground { 0xff323232 };
inline const juce::Colour secondaryLabel { juce::Colours::white.withAlpha (0.55f) };
/** The session window's background: grey 42/255. */
inline const juce::Colour sessionBackground { 0xff2a2a2a };
/** The library browser's panel: grey 55/255. */
inline const juce::Colour panelBackground { 0xff373737 };
inline const juce::Colour separator { juce::Colours::white.withAlpha (0.12f) };
inline const juce::Colour accent { 0xff0a84ff };
inline const juce::Colour controlBackground { 0xff1e1e1e };
} // namespace colours

/** sRGB components in 0...1. */
inline juce::Colour srgb (float red, float green, float blue, float alpha = 1.0f)
{
    return juce::Colour::fromFloatRGBA (red, green, blue, alpha);
}

} // namespace korimbale::theme
