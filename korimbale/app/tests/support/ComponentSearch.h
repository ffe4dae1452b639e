#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace korimbale::test
{
/** The first component below root (root included, depth first) whose
    component id is id, or nullptr: how the view tests reach what the probe
    names. Unlike the probe it does not ask whether the component is showing. */
inline juce::Component* findComponentById (juce::Component& root, const juce::String& id)
{
    if (root.getComponentID() == id)
        return &root;
    for (auto* child : root.getChildren())
        if (auto* found = findComponentById (*child, id))
            return found;
    return nullptr;
}
} // namespace korimbale::test
