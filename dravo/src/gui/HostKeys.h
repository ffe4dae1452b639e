#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

// Dravo plays nothing from the computer keyboard: every key pressed while
// its window has the keyboard is the host's (save, quit, play). A click in
// the editor gives the plug-in's own window the keyboard, though, so those
// keys reach the plug-in, not the host; they are handed on to the host's
// window above the editor's.
namespace HostKeys
{
// What the host's window is sent for one key: the key's symbol and its
// modifiers (the display's modifier bits); symbol 0 for a key that cannot
// be named so.
struct KeyEvent
{
    unsigned long symbol = 0;
    unsigned int modifiers = 0;
};
KeyEvent eventFor (const juce::KeyPress&);

// Keeps every component of `editor` from taking the keyboard (a focused
// button would take Space and Return), and hands the keys that reach the
// top of its window to the host. The editor calls it once its children are
// in place and whenever it is put on another window.
class Forwarder : private juce::KeyListener
{
public:
    explicit Forwarder (juce::Component& editor);
    ~Forwarder() override;

    void attach();

private:
    bool keyPressed (const juce::KeyPress&, juce::Component*) override;
    void detach();

    juce::Component& editor;
    juce::Component::SafePointer<juce::Component> listenedTo;
};

// Sends the key to the nearest window above the component's that listens
// for keys (the host's); false where there is none or no display.
bool passToHost (juce::Component&, const juce::KeyPress&);
} // namespace HostKeys
