/*
 * Turns the live JUCE components into JSON for UI tests and lets a test act on them by id or by
 * screen position. componentTree() describes one component through the small helpers above it and
 * calls itself for the children, and allWindows() does this for each window on the desktop.
 * press() looks a button up through findById(), while dropFiles() goes by the point alone. Nothing
 * is cached: each call walks the components as they are at that moment.
 */
#include "ComponentTree.h"

namespace korimbale::uitesting
{
namespace
{
// The first match wins, so a new kind for a class derived from one of these must be tested before
// its base.
const char* kindOf (juce::Component& c)
{
    if (dynamic_cast<juce::Label*> (&c) != nullptr)
        return "label";
    if (dynamic_cast<juce::TextEditor*> (&c) != nullptr)
        return "textField";
    if (dynamic_cast<juce::Button*> (&c) != nullptr)
        return "button";
    if (dynamic_cast<juce::Viewport*> (&c) != nullptr)
        return "scrollView";
    if (dynamic_cast<juce::ListBox*> (&c) != nullptr)
        return "list";
    if (dynamic_cast<juce::TopLevelWindow*> (&c) != nullptr)
        return "window";
    return "view";
}

juce::String textOf (juce::Component& c)
{
    if (auto* label = dynamic_cast<juce::Label*> (&c))
        return label->getText();
    if (auto* editor = dynamic_cast<juce::TextEditor*> (&c))
    {
        // A field for a secret is read as the person sees it: masked.
        if (const auto mask = editor->getPasswordCharacter(); mask != 0)
            return juce::String::repeatedString (juce::String::charToString (mask), editor->getTotalNumChars());
        return editor->getText();
    }
    if (auto* button = dynamic_cast<juce::Button*> (&c))
        return button->getButtonText();
    if (auto* window = dynamic_cast<juce::TopLevelWindow*> (&c))
        return window->getName();
    // A popup menu's rows have no title of their own: their text is what
    // the menu tells an accessibility client.
    if (auto* parent = c.getParentComponent(); c.getTitle().isEmpty() && parent != nullptr && parent->isOnDesktop() && parent->getName() == "menu")
        if (auto* handler = c.getAccessibilityHandler())
            return handler->getTitle();
    return c.getTitle();
}

// getPeer() also finds the window of a nested component, so anything inside an open window gets
// screen coordinates. Without a window, the position is relative to the outermost parent.
json::OrderedJson boundsOf (juce::Component& c)
{
    const auto area = c.isOnDesktop() || c.getPeer() != nullptr ? c.getScreenBounds()
                                                                : c.getTopLevelComponent()->getLocalArea (&c, c.getLocalBounds());
    return { { "x", area.getX() }, { "y", area.getY() }, { "width", area.getWidth() }, { "height", area.getHeight() } };
}
} // namespace

// The keys "focused", "toggled" and "value" are written only where they apply, so a reader must
// expect them to be absent.
json::OrderedJson componentTree (juce::Component& c)
{
    json::OrderedJson node;
    node["id"] = c.getComponentID().toStdString();
    node["kind"] = kindOf (c);
    node["text"] = textOf (c).toStdString();
    node["bounds"] = boundsOf (c);
    node["visible"] = c.isVisible();
    node["showing"] = c.isShowing();
    node["enabled"] = c.isEnabled();
    // Only on the one that has the keyboard: what the keys typed reach.
    if (c.hasKeyboardFocus (false))
        node["focused"] = true;
    if (auto* button = dynamic_cast<juce::Button*> (&c))
        node["toggled"] = button->getToggleState();
    // What an accessibility value would say ("muted", "playing", a readout).
    if (const auto* value = c.getProperties().getVarPointer ("accessibilityValue"))
        node["value"] = value->toString().toStdString();
    node["alpha"] = c.getAlpha();
    auto children = json::OrderedJson::array();
    for (auto* child : c.getChildren())
        children.push_back (componentTree (*child));
    node["children"] = std::move (children);
    return node;
}

json::OrderedJson allWindows()
{
    auto windows = json::OrderedJson::array();
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i))
            windows.push_back (componentTree (*c));
    return { { "windows", std::move (windows) } };
}

// Searches depth first, the parent before its children. A hidden component with the id does not
// end the search, so a showing one elsewhere with the same id is still found.
juce::Component* findById (juce::Component& root, const juce::String& id)
{
    if (root.getComponentID() == id && root.isShowing())
        return &root;
    for (auto* child : root.getChildren())
        if (auto* found = findById (*child, id))
            return found;
    return nullptr;
}

bool press (const juce::String& id)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i))
            if (auto* button = dynamic_cast<juce::Button*> (findById (*c, id)))
                if (button->isEnabled())
                {
                    // triggerClick() posts the click as a message, so true means it was sent, not
                    // that onClick has already run.
                    button->triggerClick();
                    return true;
                }
    return false;
}

bool dropFiles (juce::Point<int> screenPosition, const juce::StringArray& files)
{
    auto& desktop = juce::Desktop::getInstance();
    // Counts down because the desktop lists its front windows last. The frontmost window under the
    // point gets the drop, and its answer is final: windows behind it are not tried.
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* c = desktop.getComponent (i); c != nullptr && c->isShowing() && c->getScreenBounds().contains (screenPosition))
            if (auto* peer = c->getPeer())
            {
                juce::ComponentPeer::DragInfo info;
                info.files = files;
                info.position = peer->globalToLocal (screenPosition.toFloat()).roundToInt();
                // The move comes first, as in a real drag, so the target sees the files hover
                // before they land.
                peer->handleDragMove (info);
                return peer->handleDragDrop (info);
            }
    return false;
}

} // namespace korimbale::uitesting
