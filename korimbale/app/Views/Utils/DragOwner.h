#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace korimbale
{

/** A control whose presses start a drag of its own (a level, a plug-in's
    place in its chain): a gesture of a component around it that drags too
    (a header row's reorder) stands aside for a press that lands on it. */
class DragOwner
{
public:
    virtual ~DragOwner() = default;
    /** Whether a press at this point (in the control's own coordinates)
        starts the control's own drag. */
    virtual bool takesDragAt (juce::Point<int> local) const = 0;

    /** Whether a press of `e` starts the drag of a control between the
        component it reached and `outer` (both included). */
    static bool startsOwnDrag (const juce::MouseEvent& e, const juce::Component& outer)
    {
        for (auto* c = e.eventComponent; c != nullptr; c = c->getParentComponent())
        {
            if (const auto* owner = dynamic_cast<const DragOwner*> (c))
                if (owner->takesDragAt (e.getEventRelativeTo (c).getPosition()))
                    return true;
            if (c == &outer)
                break;
        }
        return false;
    }
};

} // namespace korimbale
