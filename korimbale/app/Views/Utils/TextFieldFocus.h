#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace korimbale
{

/** One rule for every window of the program: a click on a text field gives
    it the keyboard, and keeps it there until the person types, clicks or
    tabs elsewhere.

    Without a window manager a window is given the X input focus only while
    a click on it is handled; the toolkit hears of that focus a moment after
    the click has focused the field, and then hands the keyboard back to
    whatever held it before the window lost it (the arrangement, or the
    window itself), so the text meant for the field reaches the
    arrangement's shortcuts. This watcher notes the field a click focuses
    and, when the keyboard leaves it before anything was typed there within
    a moment of the click, gives it back, once. */
class TextFieldFocus final : private juce::MouseListener, private juce::FocusChangeListener, private juce::KeyListener
{
public:
    TextFieldFocus();
    ~TextFieldFocus() override;

    /** The editable text field a click on this component lands in, if any. */
    static juce::TextEditor* fieldAt (juce::Component* clicked);

    /** How long after its click a field is given the keyboard back. */
    static constexpr juce::uint32 keepingMs = 1500;

private:
    void mouseDown (const juce::MouseEvent&) override;
    void globalFocusChanged (juce::Component* focused) override;
    bool keyPressed (const juce::KeyPress&, juce::Component*) override;
    void forget();

    juce::Component::SafePointer<juce::TextEditor> clicked;
    juce::uint32 clickedAt = 0;
};

} // namespace korimbale
