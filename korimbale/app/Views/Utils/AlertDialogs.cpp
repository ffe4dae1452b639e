/*
 * Builds JUCE alert windows from alert descriptions and opens them modally without blocking: the
 * caller goes on at once and the answer arrives through a callback. The entry points share
 * makeWindow(), whose button values (1 for the first, 2 for the middle of three, 0 for the last)
 * they translate for the caller. Each one releases the window to its modal callback, which deletes
 * it after the answer has run.
 */
#include "AlertDialogs.h"

#include "../../Utils/Log.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace korimbale
{
namespace
{
juce::MessageBoxIconType iconFor (Dialogs::Style style)
{
    switch (style)
    {
        case Dialogs::Style::informational:
            return juce::MessageBoxIconType::InfoIcon;
        case Dialogs::Style::warning:
            return juce::MessageBoxIconType::WarningIcon;
        case Dialogs::Style::critical:
            // JUCE has no icon stronger than the warning one, so both styles share it.
            return juce::MessageBoxIconType::WarningIcon;
    }
    return juce::MessageBoxIconType::NoIcon;
}

std::unique_ptr<juce::AlertWindow> makeWindow (const Dialogs::Alert& alert, bool withTextField = false)
{
    // JUCE draws the icon under a text field: a question with a field goes without.
    auto window = std::make_unique<juce::AlertWindow> (utf8 (alert.message), utf8 (alert.informativeText),
                                                       withTextField ? juce::MessageBoxIconType::NoIcon : iconFor (alert.style));
    // What the alert says beside its title, as an accessibility value would.
    window->getProperties().set ("accessibilityValue", utf8 (alert.informativeText));
    window->addButton (utf8 (alert.firstButton), 1, juce::KeyPress (juce::KeyPress::returnKey));
    // The last button takes 0 and the Escape key. With two buttons that is this one; with three it
    // is the third, and this one gets 2 and no key.
    if (alert.secondButton)
        window->addButton (utf8 (*alert.secondButton), alert.thirdButton ? 2 : 0, alert.thirdButton ? juce::KeyPress() : juce::KeyPress (juce::KeyPress::escapeKey));
    if (alert.thirdButton)
        window->addButton (utf8 (*alert.thirdButton), 0, juce::KeyPress (juce::KeyPress::escapeKey));
    return window;
}
} // namespace

void AlertDialogs::show (const Alert& alert, std::function<void (bool)> answer)
{
    // From here the callback alone owns the window. The closing false of enterModalState() keeps
    // JUCE from deleting it too, which would free it twice.
    auto* window = makeWindow (alert).release();
    window->enterModalState (true, juce::ModalCallbackFunction::create ([window, answer] (int result) {
                                 std::unique_ptr<juce::AlertWindow> owned (window);
                                 if (answer)
                                     answer (result == 1);
                             }),
                             false);
}

void AlertDialogs::choose (const Alert& alert, std::function<void (int)> answer)
{
    auto* window = makeWindow (alert).release();
    // Copied for the callback, because the alert is only a reference and may be gone by then. It
    // decides what result 0 means: index 1 with two buttons, index 2 with three.
    const bool three = alert.thirdButton.has_value();
    window->enterModalState (true, juce::ModalCallbackFunction::create ([window, answer, three] (int result) {
                                 std::unique_ptr<juce::AlertWindow> owned (window);
                                 // Return values: 1 the first button, 2 the second of three, 0 the last (or Escape).
                                 const int index = result == 1 ? 0 : result == 2 ? 1
                                                                                 : (three ? 2 : 1);
                                 if (answer)
                                     answer (index);
                             }),
                             false);
}

void AlertDialogs::askForText (const Alert& alert, const TextField& field, std::function<void (std::optional<std::string>)> answer)
{
    auto* window = makeWindow (alert, true).release();
    window->addTextEditor ("name", utf8 (field.text), {});
    if (auto* editor = window->getTextEditor ("name"))
    {
        editor->setTextToShowWhenEmpty (utf8 (field.placeholder), juce::Colours::grey);
        editor->setSize (300, 24);
        editor->selectAll();
    }
    window->enterModalState (true, juce::ModalCallbackFunction::create ([window, answer] (int result) {
                                 std::unique_ptr<juce::AlertWindow> owned (window);
                                 // Stays without a value unless the first button was pressed, so
                                 // the caller can tell a cancelled question from one confirmed
                                 // with an empty text.
                                 std::optional<std::string> typed;
                                 if (result == 1)
                                     typed = window->getTextEditorContents ("name").toStdString();
                                 if (answer)
                                     answer (typed);
                             }),
                             false);
    // Entering the modal state shows the window and gives it the keyboard focus, so the field can
    // take the focus only afterwards.
    if (auto* editor = window->getTextEditor ("name"))
        editor->grabKeyboardFocus();
}

} // namespace korimbale
