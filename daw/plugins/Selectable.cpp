/*
 * Keeps raw, unowned listener pointers without duplicates, calls them on a change, and calls them
 * one last time before the object goes.
 */
#include "Selectable.h"

namespace daw
{

Selectable::~Selectable()
{
    notifyListenersOfDeletion();
}

void Selectable::addSelectableListener (SelectableListener* l)
{
    if (l != nullptr)
        listeners.addIfNotAlreadyThere (l);
}

void Selectable::removeSelectableListener (SelectableListener* l)
{
    listeners.removeFirstMatchingValue (l);
}

void Selectable::selectableObjectChanged()
{
    // A callback may remove listeners, so the index is checked again before each unchecked read.
    for (int i = listeners.size(); --i >= 0;)
        if (i < listeners.size())
            listeners.getUnchecked (i)->selectableObjectChanged (this);
}

void Selectable::notifyListenersOfDeletion()
{
    if (deletionNotified)
        return;
    deletionNotified = true;

    // A listener usually removes itself while it is told; walk a copy.
    auto copy = listeners;
    // Listeners removed by an earlier callback are skipped, as they may already be destroyed.
    for (auto* l : copy)
        if (listeners.contains (l))
            l->selectableObjectAboutToBeDeleted (this);
    listeners.clear();
}

} // namespace daw
