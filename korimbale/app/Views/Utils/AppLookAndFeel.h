#pragma once
// The program's look for what JUCE draws itself: pop-up menus, file
// choosers, alerts, scroll bars, text fields and buttons take the dark
// scheme of the windows (Theme) instead of JUCE's default slate blue.
#include <juce_gui_basics/juce_gui_basics.h>

namespace korimbale
{

class AppLookAndFeel final : public juce::LookAndFeel_V4
{
public:
    AppLookAndFeel();

    /** The alert's icon inside its box, at the top left beside the text. */
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea, juce::TextLayout&) override;

    juce::Font getPopupMenuFont() override;

    /** A menu that opens takes the tooltip away: the tooltip window stays on
        top of the others and would lie over the menu's rows. */
    void preparePopupMenuWindow (juce::Component&) override;

    /** A row with a colour of its own (a destructive "Delete", in red)
        keeps it under the pointer too: highlighted in that colour, the text
        white on it. A menu that opens at the pointer has its first row
        highlighted at once, and such a row would lose its colour. */
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive, bool isHighlighted,
                            bool isTicked, bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;

    /** A row of a file chooser's list: the name in the list's text colour,
        the size and date of a file in the secondary one, both readable on
        the dark list and on the highlight. */
    void drawFileBrowserRow (juce::Graphics&, int width, int height, const juce::File&, const juce::String& filename, juce::Image* icon,
                             const juce::String& fileSizeDescription, const juce::String& fileTimeDescription, bool isDirectory,
                             bool isItemSelected, int itemIndex, juce::DirectoryContentsDisplayComponent&) override;

    /** The room an alert window keeps beside its text for the icon. */
    static constexpr int iconSpace = 80;

    /** The box an alert's icon is drawn in, inside an alert `bounds` large. */
    static juce::Rectangle<float> alertIconArea (juce::Rectangle<int> bounds);
};

} // namespace korimbale
