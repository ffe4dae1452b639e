#pragma once

#include <juce_events/juce_events.h>

namespace daw
{

class Selectable;

/** Told when a selectable object changes or is about to go away. Editors,
    windows and attachments rely on the deletion notice to let go in time. */
struct SelectableListener
{
    virtual ~SelectableListener() = default;
    virtual void selectableObjectChanged (Selectable*) = 0;
    virtual void selectableObjectAboutToBeDeleted (Selectable*) = 0;
};

/** Something the user can select and watch. Message thread only. */
class Selectable
{
public:
    Selectable() = default;
    virtual ~Selectable();

    virtual juce::String getSelectableDescription() = 0;

    void addSelectableListener (SelectableListener*);
    void removeSelectableListener (SelectableListener*);
    int getNumSelectableListeners() const noexcept { return listeners.size(); }

    /** Tells the listeners that this object changed. */
    void selectableObjectChanged();

protected:
    /** Derived classes call this first in their destructor, so listeners hear
        of the deletion while the object is still whole. Safe to call twice. */
    void notifyListenersOfDeletion();

private:
    juce::Array<SelectableListener*> listeners;
    bool deletionNotified = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Selectable)
    JUCE_DECLARE_NON_COPYABLE (Selectable)
};

} // namespace daw
