/*
 * Draws the editor's knobs, buttons and combo boxes, and supplies the embedded typefaces for its
 * text. The typefaces are looked up once among the binary resources and shared by the font helper,
 * the icon drawing and JUCE's default font lookup. If one is missing, text falls back to JUCE's
 * own fonts and symbol buttons to their plain text. DefaultScope counts the open editors so that
 * the shared default instance is installed by the first and removed by the last; the count has no
 * lock, so scopes belong on the message thread.
 */
#include "gui/DravoLookAndFeel.h"

#include "DravoFonts.h"

namespace
{
// Searches by original file name, because the resource names in the generated data are altered to
// be valid C++ identifiers. Returns null when the file is not embedded or has no data, and callers
// must check for that.
juce::Typeface::Ptr embeddedTypeface (const char* originalFileName)
{
    for (int i = 0; i < DravoFonts::namedResourceListSize; ++i)
    {
        const char* name = DravoFonts::namedResourceList[i];
        if (juce::String (DravoFonts::getNamedResourceOriginalFilename (name)) != originalFileName)
            continue;
        int size = 0;
        if (const char* data = DravoFonts::getNamedResource (name, size); data != nullptr && size > 0)
            return juce::Typeface::createSystemTypefaceFor (data, static_cast<size_t> (size));
    }
    return nullptr;
}

struct Typefaces
{
    juce::Typeface::Ptr regular = embeddedTypeface ("Inter-Regular.otf");
    juce::Typeface::Ptr bold = embeddedTypeface ("Inter-Bold.otf");
    juce::Typeface::Ptr icons = embeddedTypeface ("MaterialIcons-Regular.ttf");
};

// Built on first use on the message thread, kept for the life of the plug-in.
Typefaces& typefaces()
{
    // Being static, the three lookups run on the first call only, and a face that was not found
    // then stays null.
    static Typefaces t;
    return t;
}

// Number of live DefaultScope objects; defaultInstance exists while it is above zero.
int defaultScopes = 0;
std::unique_ptr<DravoLookAndFeel> defaultInstance;
} // namespace

// These colours serve code that asks through findColour, such as JUCE's labels and menus. The
// drawing methods below mostly read the palette directly, so changing the slider or button
// background ids here does not alter them; the combo box arrow and the icon colour do follow their
// ids.
DravoLookAndFeel::DravoLookAndFeel()
{
    setColour (juce::Slider::thumbColourId, getAccentColour());
    setColour (juce::Slider::rotarySliderFillColourId, getAccentColour());
    setColour (juce::Slider::rotarySliderOutlineColourId, getKnobTrackColour());
    setColour (juce::Label::textColourId, getTextColour());
    setColour (juce::TextButton::buttonColourId, getKnobColour());
    setColour (juce::TextButton::textColourOnId, getTextColour());
    setColour (juce::TextButton::textColourOffId, getTextColour());
    setColour (juce::ComboBox::backgroundColourId, getKnobColour());
    setColour (juce::ComboBox::textColourId, getTextColour());
    setColour (juce::ComboBox::outlineColourId, getKnobTrackColour());
    setColour (juce::ComboBox::arrowColourId, getTextColour());
    setColour (juce::PopupMenu::backgroundColourId, getPanelColour());
    setColour (juce::PopupMenu::textColourId, getTextColour());
    setColour (juce::PopupMenu::highlightedBackgroundColourId, getSurfaceColour());
    setColour (juce::PopupMenu::highlightedTextColourId, getAccentColour());
}

DravoLookAndFeel::~DravoLookAndFeel() = default;

juce::Font DravoLookAndFeel::font (float height, bool bold)
{
    auto& t = typefaces();
    auto face = bold ? t.bold : t.regular;
    // Without the embedded face, the requested height and weight still apply to JUCE's default
    // font.
    if (face == nullptr)
        return juce::Font (height, bold ? juce::Font::bold : juce::Font::plain);
    return juce::Font (face).withHeight (height);
}

juce::String DravoLookAndFeel::iconFor (const juce::String& buttonText)
{
    // Glyphs of the icon font: chevron_left, chevron_right, more_horiz.
    if (buttonText == "<")
        return juce::String::charToString (static_cast<juce::juce_wchar> (0xe5cb));
    if (buttonText == ">")
        return juce::String::charToString (static_cast<juce::juce_wchar> (0xe5cc));
    if (buttonText == "...")
        return juce::String::charToString (static_cast<juce::juce_wchar> (0xe5d3));
    return {};
}

juce::Typeface::Ptr DravoLookAndFeel::getTypefaceForFont (const juce::Font& f)
{
    // Only fonts that carry JUCE's default sans-serif placeholder name are redirected. A font that
    // names its own typeface, or a missing embedded face, goes to the base class.
    if (f.getTypefaceName() == juce::Font::getDefaultSansSerifFontName())
    {
        auto& t = typefaces();
        if (auto face = f.isBold() ? t.bold : t.regular)
            return face;
    }
    return juce::LookAndFeel_V4::getTypefaceForFont (f);
}

void DravoLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                         float position, float startAngle, float endAngle, juce::Slider& slider)
{
    const auto area = juce::Rectangle<int> (x, y, width, height).toFloat().reduced (4.0f);
    // The shorter side sets the size and the knob is centred in the area: 60 by 80 becomes 52 by
    // 72 after the margin, so the radius is 26.
    const float radius = juce::jmin (area.getWidth(), area.getHeight()) / 2.0f;
    const float cx = area.getCentreX();
    const float cy = area.getCentreY();
    const juce::Rectangle<float> knob (cx - radius, cy - radius, 2.0f * radius, 2.0f * radius);
    // Position runs from 0 to 1 between the two end angles: with 4 and 8 radians, 0.25 gives 5.
    // The value arc ends at this angle and the dot sits there too.
    const float angle = startAngle + position * (endAngle - startAngle);
    const auto arcBox = knob.reduced (2.0f);

    juce::Path track;
    track.addCentredArc (arcBox.getCentreX(), arcBox.getCentreY(), arcBox.getWidth() / 2.0f, arcBox.getHeight() / 2.0f,
                         0.0f, startAngle, endAngle, true);
    g.setColour (getKnobTrackColour());
    g.strokePath (track, juce::PathStrokeType (2.0f));

    juce::Path value;
    value.addCentredArc (arcBox.getCentreX(), arcBox.getCentreY(), arcBox.getWidth() / 2.0f, arcBox.getHeight() / 2.0f,
                         0.0f, startAngle, angle, true);
    g.setColour (getAccentColour());
    g.strokePath (value, juce::PathStrokeType (2.5f));

    // Equals the radius of the arcs, so the dot rides on their line: a knob 52 wide has arcs 48
    // wide, and d is (52 - 4) / 2 = 24.
    const float d = (knob.getWidth() - 4.0f) / 2.0f;
    // JUCE measures arc angles clockwise from twelve o'clock, while cosine and sine start at three
    // o'clock, hence the quarter turn taken off. For angle 0 this gives (cx, cy - 24) with d at
    // 24, the top of the knob.
    const float px = cx + d * std::cos (angle - 1.5707964f);
    const float py = cy + d * std::sin (angle - 1.5707964f);
    g.setColour (getTextColour());
    g.fillEllipse (px - 2.0f, py - 2.0f, 4.0f, 4.0f);

    const auto caption = slider.getName();
    // The component's name doubles as the caption, set in the lowest 14 pixels of the area; a
    // slider without a name gets none.
    if (caption.isNotEmpty())
    {
        g.setColour (getDimTextColour());
        g.setFont (font (9.0f));
        g.drawText (caption, area.withTop (area.getBottom() - 14.0f), juce::Justification::centred, true);
    }
}

void DravoLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                             bool highlighted, bool down)
{
    // The inset of one pixel leaves room for the outline, which is stroked centred on the edge and
    // would otherwise be clipped by the button's bounds.
    const auto face = button.getLocalBounds().toFloat().reduced (1.0f);
    juce::Colour fill = getKnobColour();
    // Pressed or toggled wins over hovering, so a switched-on button keeps its accent colour under
    // the mouse.
    if (button.getToggleState() || down)
        fill = getAccentColour();
    else if (highlighted)
        fill = getKnobColour().brighter (0.08f);

    g.setColour (fill);
    g.fillRoundedRectangle (face, 1.5f);
    g.setColour (juce::Colour (0xff4a4a4a));
    g.drawRoundedRectangle (face, 1.5f, 1.0f);
}

void DravoLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down)
{
    const auto icon = iconFor (button.getButtonText());
    auto& t = typefaces();
    // Ordinary captions take the base class's path, and so do the symbol texts when the icon font
    // is missing; the button then shows its plain characters instead of an empty face.
    if (icon.isEmpty() || t.icons == nullptr)
    {
        juce::LookAndFeel_V4::drawButtonText (g, button, highlighted, down);
        return;
    }
    const auto colourId = button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId;
    g.setColour (button.findColour (colourId).withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));
    // Three quarters of the button height, up to 18: a height of 20 gives 15, and from 24 upwards
    // the size stays at 18.
    const float size = juce::jmin (18.0f, static_cast<float> (button.getHeight()) * 0.75f);
    g.setFont (juce::Font (t.icons).withHeight (size));
    g.drawText (icon, button.getLocalBounds(), juce::Justification::centred, false);
}

void DravoLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                     juce::ComboBox& box)
{
    const juce::Rectangle<float> face (0.0f, 0.0f, static_cast<float> (width), static_cast<float> (height));
    g.setColour (getKnobColour());
    g.fillRoundedRectangle (face, 1.5f);
    g.setColour (juce::Colour (0xff4a4a4a));
    g.drawRoundedRectangle (face, 1.5f, 1.0f);

    const float ax = static_cast<float> (width) - 14.0f;
    const float ay = static_cast<float> (height) * 0.5f;
    juce::Path arrow;
    // A downward triangle 5 pixels wide and high, ending 9 pixels from the right edge: for a box
    // of 100 by 20 it spans 86 to 91 across and 7.5 to 12.5 down.
    arrow.addTriangle (ax, ay - 2.5f, ax + 5.0f, ay - 2.5f, ax + 2.5f, ay + 2.5f);
    g.setColour (box.findColour (juce::ComboBox::arrowColourId));
    g.fillPath (arrow);
}

DravoLookAndFeel::DefaultScope::DefaultScope()
{
    // Only the step from 0 to 1 installs the instance. With two editors the count runs 1, 2, 1, 0,
    // so closing either one first leaves the other's fonts in place.
    if (defaultScopes++ == 0)
    {
        defaultInstance = std::make_unique<DravoLookAndFeel>();
        juce::LookAndFeel::setDefaultLookAndFeel (defaultInstance.get());
        // Typefaces of default fonts are cached by name; drop the ones found
        // before Inter was the default.
        juce::Typeface::clearTypefaceCache();
    }
}

DravoLookAndFeel::DefaultScope::~DefaultScope()
{
    if (--defaultScopes == 0)
    {
        // JUCE has to let go of the instance before it is deleted. The cache is cleared last, so
        // default fonts are resolved afresh and no longer give the embedded faces found through
        // this instance.
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        defaultInstance.reset();
        juce::Typeface::clearTypefaceCache();
    }
}
