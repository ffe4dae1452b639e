/*
 * Gives JUCE's own widgets the dark theme: a base colour scheme goes to LookAndFeel_V4, the
 * constructor then overrides single colour ids, and the drawing overrides look these ids up when
 * they paint. Menu rows are still drawn by JUCE, at most with one colour exchanged for the call,
 * while file rows and alert boxes are painted here completely. The alert's text position and its
 * icon box are worked out separately, so the space kept for the icon and the icon's size have to
 * fit each other.
 */
#include "AppLookAndFeel.h"

#include "InstantHelp.h"
#include "Theme.h"

namespace korimbale
{

namespace
{
juce::LookAndFeel_V4::ColourScheme scheme()
{
    using namespace theme::colours;
    // The scheme takes its colours by position, so the order of this list must stay as it is: a
    // swapped pair would still compile and colour the wrong parts.
    return { windowBackground,          // window background
             controlBackground,         // widget background
             juce::Colour (0xff2c2c2e), // menu background
             juce::Colour (0xff4a4a4a), // outline
             juce::Colours::white,      // default text
             juce::Colour (0xff4a4a4a), // default fill
             juce::Colours::white,      // highlighted text
             accent,                    // highlighted fill
             juce::Colours::white };    // menu text
}
} // namespace

AppLookAndFeel::AppLookAndFeel() : juce::LookAndFeel_V4 (scheme())
{
    using namespace theme::colours;
    // These come after the base constructor has filled in every id from the scheme, so they win
    // over what it derived. A colour changed in scheme() alone does not reach the ids listed here.
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff2c2c2e));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, accent);
    setColour (juce::AlertWindow::backgroundColourId, windowBackground);
    setColour (juce::AlertWindow::outlineColourId, juce::Colour (0xff4a4a4a));
    setColour (juce::TextButton::buttonColourId, juce::Colour (0xff4a4a4a));
    setColour (juce::TextEditor::backgroundColourId, controlBackground);
    setColour (juce::TextEditor::focusedOutlineColourId, accent);
    setColour (juce::ListBox::backgroundColourId, controlBackground);
    setColour (juce::DirectoryContentsDisplayComponent::highlightColourId, accent);
    setColour (juce::DirectoryContentsDisplayComponent::textColourId, juce::Colours::white);
    setColour (juce::FileBrowserComponent::currentPathBoxBackgroundColourId, controlBackground);
    setColour (juce::FileBrowserComponent::filenameBoxBackgroundColourId, controlBackground);
    setColour (juce::ComboBox::backgroundColourId, controlBackground);
    setColour (juce::ScrollBar::thumbColourId, juce::Colours::white.withAlpha (0.3f));
    setColour (juce::CaretComponent::caretColourId, juce::Colours::white);
}

juce::Font AppLookAndFeel::getPopupMenuFont() { return theme::font (14.0f); }

void AppLookAndFeel::preparePopupMenuWindow (juce::Component& window)
{
    // Hidden before the base class prepares the window, so the tooltip is already gone when the
    // menu appears.
    InstantTooltipPanelController::shared().hide();
    juce::LookAndFeel_V4::preparePopupMenuWindow (window);
}

void AppLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                                        bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                                        const juce::String& shortcutKeyText, const juce::Drawable* icon, const juce::Colour* textColour)
{
    // Only a highlighted, active row with its own colour needs the exchange below; plain rows,
    // disabled rows and separators go straight to JUCE.
    if (! (isHighlighted && isActive && textColour != nullptr) || isSeparator)
        return juce::LookAndFeel_V4::drawPopupMenuItem (g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu, text,
                                                        shortcutKeyText, icon, textColour);
    // JUCE's drawing reads the highlight from this look, not from an argument, so the row's colour
    // is put in its place for one call. It must be restored before returning, or the rows drawn
    // next would be highlighted in it too.
    const auto highlight = findColour (juce::PopupMenu::highlightedBackgroundColourId);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, *textColour);
    juce::LookAndFeel_V4::drawPopupMenuItem (g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu, text, shortcutKeyText,
                                             icon, textColour);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, highlight);
}

void AppLookAndFeel::drawFileBrowserRow (juce::Graphics& g, int width, int height, const juce::File&, const juce::String& filename, juce::Image* icon,
                                         const juce::String& fileSizeDescription, const juce::String& fileTimeDescription, bool isDirectory,
                                         bool isItemSelected, int, juce::DirectoryContentsDisplayComponent&)
{
    if (isItemSelected)
        g.fillAll (findColour (juce::DirectoryContentsDisplayComponent::highlightColourId));
    const auto iconArea = juce::Rectangle<int> (0, 0, height, height).reduced (2);
    // Without a valid icon the row falls back to JUCE's folder or document drawing. Either is only
    // ever shrunk to the square, never enlarged.
    if (icon != nullptr && icon->isValid())
        g.drawImageWithin (*icon, iconArea.getX(), iconArea.getY(), iconArea.getWidth(), iconArea.getHeight(), juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize);
    else if (const auto* drawable = isDirectory ? getDefaultFolderImage() : getDefaultDocumentFileImage())
        drawable->drawWithin (g, iconArea.toFloat(), juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);

    // The text starts 6 points after the square icon cell and ends 4 before the right edge; jmax
    // keeps the width from going negative in a very narrow row.
    auto text = juce::Rectangle<int> (height + 6, 0, juce::jmax (0, width - height - 10), height);
    // The size and the date share the right of a wide row, as columns.
    const bool details = ! isDirectory && width > 450;
    // For a file row 600 wide and 24 high, the text area is 566 wide: 226 go to the details and
    // 340 stay for the name. removeFromRight() shortens `text` itself, so the name cannot run into
    // the details.
    auto detailArea = details ? text.removeFromRight (text.getWidth() * 2 / 5) : juce::Rectangle<int>();
    g.setColour (findColour (isItemSelected ? juce::DirectoryContentsDisplayComponent::highlightedTextColourId : juce::DirectoryContentsDisplayComponent::textColourId));
    g.setFont (theme::font ((float) height * 0.65f));
    g.drawFittedText (filename, text, juce::Justification::centredLeft, 1);
    if (! details)
        return;
    g.setColour (isItemSelected ? juce::Colours::white.withAlpha (0.8f) : theme::colours::secondaryLabel);
    g.setFont (theme::font ((float) height * 0.55f));
    // A third for the size and the rest for the date: of 226 points, 75 and 151. Both are aligned
    // right, so they line up from row to row.
    const auto sizeArea = detailArea.removeFromLeft (detailArea.getWidth() / 3);
    g.drawFittedText (fileSizeDescription, sizeArea.reduced (4, 0), juce::Justification::centredRight, 1);
    g.drawFittedText (fileTimeDescription, detailArea.reduced (4, 0), juce::Justification::centredRight, 1);
}

juce::Rectangle<float> AppLookAndFeel::alertIconArea (juce::Rectangle<int> bounds)
{
    // 48 points, 16 in from the top and the left, and never more than the
    // box has room for: the whole icon lies inside.
    const auto side = (float) juce::jmax (0, juce::jmin (48, bounds.getWidth() - 32, bounds.getHeight() - 32));
    // A box 400 by 150 gets the full 48; one 60 by 60 gets 28, which leaves 16 on each side. At 32
    // or less either way the side is 0, and drawAlertBox() then draws no icon.
    return { (float) bounds.getX() + 16.0f, (float) bounds.getY() + 16.0f, side, side };
}

void AppLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea, juce::TextLayout& textLayout)
{
    const auto bounds = alert.getLocalBounds();
    g.fillAll (alert.findColour (juce::AlertWindow::backgroundColourId));
    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    g.drawRect (bounds, 1);

    const auto icon = alertIconArea (bounds);
    const auto type = alert.getAlertType();
    if (type != juce::MessageBoxIconType::NoIcon && ! icon.isEmpty())
    {
        juce::Path shape;
        juce::Colour colour;
        juce::String mark;
        if (type == juce::MessageBoxIconType::WarningIcon)
        {
            // The tip is at the middle of the top edge and the base runs along the bottom, so the
            // triangle fills the icon's box.
            shape.addTriangle (icon.getCentreX(), icon.getY(), icon.getRight(), icon.getBottom(), icon.getX(), icon.getBottom());
            colour = juce::Colour (0xffffb340);
            mark = "!";
        }
        else
        {
            shape.addEllipse (icon);
            colour = type == juce::MessageBoxIconType::QuestionIcon ? juce::Colour (0xff8e8e93) : theme::colours::accent;
            mark = type == juce::MessageBoxIconType::QuestionIcon ? "?" : "i";
        }
        g.setColour (colour);
        g.fillPath (shape);
        g.setColour (type == juce::MessageBoxIconType::WarningIcon ? juce::Colours::black : juce::Colours::white);
        g.setFont (theme::font (icon.getHeight() * 0.6f, theme::Weight::bold));
        // The triangle is widest at its base, so its mark is centred in the lower four fifths: at
        // 48 points the top 9.6 are left out. The round icons centre theirs in the whole box.
        g.drawText (mark, icon.withTrimmedTop (type == juce::MessageBoxIconType::WarningIcon ? icon.getHeight() * 0.2f : 0.0f),
                    juce::Justification::centred, false);
    }
    // The window keeps 80 points beside the text for an icon: the text
    // starts after them, clear of the icon.
    auto text = textArea;
    // Depends on the type alone: the text moves over even when the box was too small for an icon
    // to be drawn. jmin keeps the cut within the text's width.
    if (type != juce::MessageBoxIconType::NoIcon)
        text.removeFromLeft (juce::jmin (iconSpace, text.getWidth()));
    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    textLayout.draw (g, text.toFloat());
}

} // namespace korimbale
