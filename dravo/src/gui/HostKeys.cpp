// The X11 side of handing keys on: JUCE's own display connection and its
// dynamically loaded X functions (the plug-in links no X library itself).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "gui/HostKeys.h"

#include <X11/keysym.h>

#include <functional>
#include <utility>

namespace HostKeys
{
namespace
{
// X's event types; JUCE takes the names away (KeyPress is one of its classes).
constexpr int keyPressType = 2, keyReleaseType = 3;

// Maps JUCE's code for a non-printing key, or Space, to its X key symbol. A code missing from the
// table gives 0, which passToHost takes as a key it cannot send.
unsigned long specialSymbol (int code)
{
    using K = juce::KeyPress;
    static const std::pair<int, unsigned long> table[] = {
        { K::spaceKey, XK_space },
        { K::returnKey, XK_Return },
        { K::escapeKey, XK_Escape },
        { K::backspaceKey, XK_BackSpace },
        { K::deleteKey, XK_Delete },
        { K::insertKey, XK_Insert },
        { K::tabKey, XK_Tab },
        { K::leftKey, XK_Left },
        { K::rightKey, XK_Right },
        { K::upKey, XK_Up },
        { K::downKey, XK_Down },
        { K::homeKey, XK_Home },
        { K::endKey, XK_End },
        { K::pageUpKey, XK_Page_Up },
        { K::pageDownKey, XK_Page_Down },
        { K::F1Key, XK_F1 },
        { K::F2Key, XK_F2 },
        { K::F3Key, XK_F3 },
        { K::F4Key, XK_F4 },
        { K::F5Key, XK_F5 },
        { K::F6Key, XK_F6 },
        { K::F7Key, XK_F7 },
        { K::F8Key, XK_F8 },
        { K::F9Key, XK_F9 },
        { K::F10Key, XK_F10 },
        { K::F11Key, XK_F11 },
        { K::F12Key, XK_F12 },
    };
    for (const auto& [key, symbol] : table)
        if (key == code)
            return symbol;
    return 0;
}

// The nearest window above `window` that some client listens to for keys,
// or 0; also the root it stands on.
::Window keyListenerAbove (::Display* display, ::Window window, ::Window& root)
{
    auto& x = *juce::X11Symbols::getInstance();
    // Climbs one parent per round; the limit of 32 bounds the number of server round trips.
    for (int depth = 0; depth < 32 && window != 0; ++depth)
    {
        ::Window parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (x.xQueryTree (display, window, &root, &parent, &children, &count) == 0)
            return 0;
        // The query allocates the child list even though only the parent is wanted, so it has to
        // be freed in each round.
        if (children != nullptr)
            x.xFree (children);
        // A parent that is the root means that no window is left to try, as the root itself is no
        // candidate.
        if (parent == 0 || parent == root)
            return 0;
        // all_event_masks joins the event choices of all clients, so a window counts even when
        // another process is the one listening on it.
        XWindowAttributes attributes {};
        if (x.xGetWindowAttributes (display, parent, &attributes) != 0 && (attributes.all_event_masks & KeyPressMask) != 0)
            return parent;
        window = parent;
    }
    return 0;
}
} // namespace

KeyEvent eventFor (const juce::KeyPress& key)
{
    KeyEvent event;
    const int code = key.getKeyCode();
    // Printable ASCII characters have X symbols equal to their codes. Letters become lower case
    // and Shift travels as a modifier: Shift+S gives the symbol of 's' with ShiftMask. Space,
    // 0x20, falls outside the range and comes from the table.
    if (code > 0x20 && code < 0x7f)
        event.symbol = static_cast<unsigned long> (code >= 'A' && code <= 'Z' ? code - 'A' + 'a' : code);
    else
        event.symbol = specialSymbol (code);
    const auto mods = key.getModifiers();
    if (mods.isShiftDown())
        event.modifiers |= ShiftMask;
    if (mods.isCtrlDown())
        event.modifiers |= ControlMask;
    if (mods.isAltDown())
        event.modifiers |= Mod1Mask;
    return event;
}

bool passToHost (juce::Component& component, const juce::KeyPress& key)
{
    const auto event = eventFor (key);
    auto* peer = component.getPeer();
    auto* windowing = juce::XWindowSystem::getInstanceWithoutCreating();
    // These tests come before any X call, so a component without a window or a session without a
    // display simply returns false.
    if (event.symbol == 0 || peer == nullptr || windowing == nullptr || windowing->getDisplay() == nullptr)
        return false;
    auto* display = windowing->getDisplay();
    auto& x = *juce::X11Symbols::getInstance();
    const auto own = static_cast<::Window> (reinterpret_cast<juce::pointer_sized_uint> (peer->getNativeHandle()));

    // Held until the function returns, so that other threads using the same connection cannot
    // interleave their calls with this key's events.
    juce::XWindowSystemUtilities::ScopedXLock lock;
    ::Window root = 0;
    const ::Window host = keyListenerAbove (display, own, root);
    // X events carry a keycode, not a symbol; 0 means the current keyboard layout has no key for
    // it.
    const auto keycode = x.xKeysymToKeycode (display, event.symbol);
    if (host == 0 || keycode == 0)
        return false;

    // The modifiers go first and last as keys of their own: the host sees
    // them held for this key and released after it, whatever it believed
    // of them while the plug-in had the keyboard.
    auto send = [&] (int type, unsigned int keycodeToSend, unsigned int state) {
        // Sends to the host window alone: propagation is off, and the mask picks the clients that
        // asked for this type of event.
        XEvent e {};
        auto& k = e.xkey;
        k.type = type;
        k.send_event = True;
        k.display = display;
        k.window = host;
        k.root = root;
        k.subwindow = 0;
        k.time = CurrentTime;
        k.same_screen = True;
        k.state = state;
        k.keycode = keycodeToSend;
        x.xSendEvent (display, host, False, type == keyPressType ? KeyPressMask : KeyReleaseMask, &e);
    };
    const std::pair<unsigned int, unsigned long> modifierKeys[] = { { ControlMask, XK_Control_L },
                                                                    { ShiftMask, XK_Shift_L },
                                                                    { Mod1Mask, XK_Alt_L } };
    // X reports in `state` the modifiers as they were just before an event. Ctrl+Shift+S therefore
    // sends Control down with state 0, Shift down with Control, S down and up with both, Shift up
    // with both, and Control up with Control.
    unsigned int held = 0;
    for (const auto& [mask, symbol] : modifierKeys)
        if ((event.modifiers & mask) != 0)
            if (const auto modifierCode = x.xKeysymToKeycode (display, symbol); modifierCode != 0)
            {
                send (keyPressType, modifierCode, held);
                held |= mask;
            }
    send (keyPressType, keycode, event.modifiers);
    send (keyReleaseType, keycode, event.modifiers);
    // Releases in reverse order, and only those modifiers whose press was sent. The test precedes
    // the decrement, so the unsigned index runs 2, 1, 0.
    for (auto i = std::size (modifierKeys); i-- > 0;)
        if ((held & modifierKeys[i].first) != 0)
            if (const auto modifierCode = x.xKeysymToKeycode (display, modifierKeys[i].second); modifierCode != 0)
            {
                held &= ~modifierKeys[i].first;
                send (keyReleaseType, modifierCode, held | modifierKeys[i].first);
            }
    // Without the flush the events could wait in Xlib's output buffer until some later call.
    x.xFlush (display);
    return true;
}

Forwarder::Forwarder (juce::Component& e) : editor (e) {}

Forwarder::~Forwarder()
{
    detach();
}

// May be called repeatedly. The sweep over the children runs before the early return, so
// components added since the last call lose keyboard focus too.
void Forwarder::attach()
{
    std::function<void (juce::Component&)> leaveKeys = [&leaveKeys] (juce::Component& c) {
        c.setWantsKeyboardFocus (false);
        c.setMouseClickGrabsKeyboardFocus (false);
        for (auto* child : c.getChildren())
            leaveKeys (*child);
    };
    leaveKeys (editor);

    // A changed top-level component means the editor sits in another window, so the listener moves
    // there and leaves the old one.
    auto* top = editor.getTopLevelComponent();
    if (top == listenedTo.getComponent())
        return;
    detach();
    listenedTo = top;
    top->addKeyListener (this);
}

void Forwarder::detach()
{
    // The safe pointer is null if that window has already been destroyed, and then there is
    // nothing to unregister from.
    if (auto* c = listenedTo.getComponent())
        c->removeKeyListener (this);
    listenedTo = nullptr;
}

bool Forwarder::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // True marks the key as used; false lets JUCE go on offering it elsewhere.
    return passToHost (editor, key);
}
} // namespace HostKeys
