#pragma once

#include "../../Utils/Json.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace korimbale::uitesting
{

/** A component and everything inside it as the UI tests read it: its id,
    kind, text, bounds on the screen (or in its top-level component when it
    is not on the screen), visibility, state and children. */
json::OrderedJson componentTree (juce::Component& component);

/** Every window of the program. */
json::OrderedJson allWindows();

/** The first showing component with this id inside `root`, or null. */
juce::Component* findById (juce::Component& root, const juce::String& id);

/** Clicks the button with this id in any window; false when there is none
    or it is not a button that can be clicked. */
bool press (const juce::String& id);

/** Drops the files at the point on the screen as the platform's file drag
    would (the window there finds the drop target under the point); answers
    whether a target took them. X11's file drags cannot be driven from a
    test, so the tests drop files through this. */
bool dropFiles (juce::Point<int> screenPosition, const juce::StringArray& files);

} // namespace korimbale::uitesting
