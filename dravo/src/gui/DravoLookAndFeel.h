#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's dark palette and its own drawing of knobs, buttons and combo
// boxes. Every editor component reads the palette through the static
// accessors; the editor installs one instance on itself for the drawing.
//
// Text is set in Inter, embedded in the plug-in so the editor looks the same
// in every host; while an editor is open an instance also serves as JUCE's
// default look and feel, which is where JUCE resolves the typeface of every
// default font (labels, menus, toggle buttons).
class DravoLookAndFeel : public juce::LookAndFeel_V4
{
public:
    DravoLookAndFeel();
    ~DravoLookAndFeel() override;

    static juce::Colour getBackgroundColour() { return juce::Colour (0xff1a1a1a); }
    static juce::Colour getPanelColour() { return juce::Colour (0xff2d2d2d); }
    static juce::Colour getKnobTrackColour() { return juce::Colour (0xff333333); }
    static juce::Colour getSurfaceColour() { return juce::Colour (0xff383838); }
    static juce::Colour getKnobColour() { return juce::Colour (0xff3d3d3d); }
    static juce::Colour getDimTextColour() { return juce::Colour (0xff808080); }
    static juce::Colour getTextColour() { return juce::Colour (0xffc8c8c8); }
    static juce::Colour getAccentColour() { return juce::Colour (0xff3399ff); }

    // Inter at the given height, regular or bold.
    static juce::Font font (float height, bool bold = false);
    // The icon font's glyph for a button text that stands for a symbol ("<",
    // ">", "..."), or an empty string.
    static juce::String iconFor (const juce::String& buttonText);

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    // Makes an instance JUCE's default look and feel while at least one editor
    // is open (counted), and hands it back when the last one closes.
    struct DefaultScope
    {
        DefaultScope();
        ~DefaultScope();
        JUCE_DECLARE_NON_COPYABLE (DefaultScope)
    };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DravoLookAndFeel)
};
