#include "TextFieldFocus.h"

#include "../../Utils/Log.h"

namespace korimbale
{
namespace
{
constexpr TypeLog log ("TextFieldFocus: ");
}

TextFieldFocus::TextFieldFocus()
{
    auto& desktop = juce::Desktop::getInstance();
    desktop.addGlobalMouseListener (this);
    desktop.addFocusChangeListener (this);
}

TextFieldFocus::~TextFieldFocus()
{
    forget();
    auto& desktop = juce::Desktop::getInstance();
    desktop.removeFocusChangeListener (this);
    desktop.removeGlobalMouseListener (this);
}

juce::TextEditor* TextFieldFocus::fieldAt (juce::Component* clicked)
{
    // A click lands on the field's inner parts (its viewport, its text).
    for (auto* c = clicked; c != nullptr; c = c->getParentComponent())
        if (auto* field = dynamic_cast<juce::TextEditor*> (c))
            return ! field->isReadOnly() && field->isEnabled() && field->getWantsKeyboardFocus() ? field : nullptr;
    return nullptr;
}

void TextFieldFocus::mouseDown (const juce::MouseEvent& e)
{
    // Heard after the clicked component's own handling: a field the click
    // did not focus (a sheet above it, say) is none of this watcher's.
    forget();
    auto* field = fieldAt (e.originalComponent);
    if (field == nullptr || ! field->hasKeyboardFocus (true))
        return;
    clicked = field;
    clickedAt = juce::Time::getMillisecondCounter();
    field->addKeyListener (this);
}

void TextFieldFocus::globalFocusChanged (juce::Component* focused)
{
    auto* field = clicked.getComponent();
    if (field == nullptr)
        return;
    if (focused == field || (focused != nullptr && field->isParentOf (focused)))
        return;
    const bool recent = juce::Time::getMillisecondCounter() - clickedAt <= keepingMs;
    forget();
    if (! recent || ! field->isShowing() || ! field->isEnabled())
        return;
    log ("The keyboard left the field just clicked (" + field->getComponentID() + ") before anything was typed there; it goes back to it");
    field->grabKeyboardFocus();
}

bool TextFieldFocus::keyPressed (const juce::KeyPress&, juce::Component*)
{
    // The field has the keyboard and is typed into: where the keys go from
    // now on (a tab, a return that closes it) is the person's doing.
    forget();
    return false;
}

void TextFieldFocus::forget()
{
    if (auto* field = clicked.getComponent())
        field->removeKeyListener (this);
    clicked = nullptr;
}

} // namespace korimbale
