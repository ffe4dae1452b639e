#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace daw
{

/** Keeps a list of reference-counted model objects in step with the children
    of one ValueTree node: a suitable child added (also by undo) makes an
    object, a child removed (also by undo) drops its object after telling the
    owner, and a reorder re-sorts the list. Listens to the parent only.

    The list remembers where in the parent each object's child sits, so a
    child added at the end (the way notes, clips and tracks are added and
    loaded) costs O(1) plus what the owner does with it, and a removal,
    a move or a lookup O(log N) to find the object. An insertion elsewhere
    also moves the later entries on, as juce::ValueTree moves its own
    children. */
template <typename ObjectType>
class ValueTreeObjectList : private juce::ValueTree::Listener
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ObjectType>;

    explicit ValueTreeObjectList (const juce::ValueTree& parentTree) : parent (parentTree)
    {
        parent.addListener (this);
    }

    ~ValueTreeObjectList() override
    {
        // Derived classes call freeObjects() in their destructor, while their
        // overrides are still callable.
        jassert (objects.isEmpty());
        parent.removeListener (this);
    }

    /** Builds the objects of the current children; call once from the derived constructor. */
    void rebuildObjects()
    {
        jassert (objects.isEmpty());
        for (int i = 0; i < parent.getNumChildren(); ++i)
        {
            const auto child = parent.getChild (i);
            if (isSuitableType (child))
                if (auto o = createNewObject (child))
                {
                    objects.add (o);
                    positions.push_back (i);
                    objectCreated (*o);
                }
        }
    }

    /** Drops every object (the list is going away with its owner). */
    void freeObjects()
    {
        while (! objects.isEmpty())
        {
            Ptr o = objects.getLast();
            objects.removeLast();
            positions.pop_back();
            objectFreed (*o);
        }
    }

    const juce::ReferenceCountedArray<ObjectType>& getObjects() const noexcept { return objects; }
    int size() const noexcept { return objects.size(); }

    ObjectType* getObjectForState (const juce::ValueTree& v) const
    {
        // The newest child first: the one just added is asked for most.
        if (! objects.isEmpty() && objects.getLast()->state == v)
            return objects.getLast().get();

        if (v.getParent() == parent)
        {
            const int i = objectIndexAtPosition (parent.indexOf (v));
            if (i >= 0 && objects.getUnchecked (i)->state == v)
                return objects.getUnchecked (i).get();
        }

        // While another listener hears of a change before this list has
        // caught up with it, the positions may be out of date.
        for (auto* o : objects)
            if (o->state == v)
                return o;
        return nullptr;
    }

    const juce::ValueTree& getParentState() const noexcept { return parent; }

protected:
    virtual bool isSuitableType (const juce::ValueTree&) const = 0;
    virtual Ptr createNewObject (const juce::ValueTree&) = 0;
    /** An object joined the list (when built, or when its child was added). */
    virtual void objectCreated (ObjectType&) {}
    /** Its child was added to the parent after the list was built. */
    virtual void newObjectAdded (ObjectType&) {}
    /** Its child was removed from the parent. */
    virtual void objectRemoved (ObjectType&) {}
    /** The list let go of it because the list itself is going away. */
    virtual void objectFreed (ObjectType&) {}
    virtual void objectOrderChanged() {}

    juce::ValueTree parent;
    // Kept by this class only, in step with positions.
    juce::ReferenceCountedArray<ObjectType> objects;

private:
    // positions[i]: the index in the parent of objects[i]'s child; rising.
    std::vector<int> positions;

    /** The object whose child sits at that index in the parent, or -1. */
    int objectIndexAtPosition (int childIndex) const
    {
        const auto it = std::lower_bound (positions.begin(), positions.end(), childIndex);
        return it != positions.end() && *it == childIndex ? (int) (it - positions.begin()) : -1;
    }

    int firstObjectAtOrAfter (int childIndex) const
    {
        return (int) (std::lower_bound (positions.begin(), positions.end(), childIndex) - positions.begin());
    }

    bool isAt (int objectIndex, int childIndex) const
    {
        return objects.getUnchecked (objectIndex)->state == parent.getChild (childIndex);
    }

    void shiftFrom (int objectIndex, int by)
    {
        for (auto i = (size_t) objectIndex; i < positions.size(); ++i)
            positions[i] += by;
    }

    /** Finds every position again, in one pass over the parent when the
        objects are still in its order (they always should be). */
    void resynchronise()
    {
        for (int i = 0; i < objects.size(); ++i)
            positions[(size_t) i] = parent.indexOf (objects.getUnchecked (i)->state);

        if (std::is_sorted (positions.begin(), positions.end()))
            return;

        std::vector<std::pair<int, Ptr>> byPosition;
        for (int i = 0; i < objects.size(); ++i)
            byPosition.emplace_back (positions[(size_t) i], objects.getUnchecked (i));
        std::stable_sort (byPosition.begin(), byPosition.end(), [] (auto& a, auto& b) { return a.first < b.first; });
        for (int i = 0; i < objects.size(); ++i)
        {
            positions[(size_t) i] = byPosition[(size_t) i].first;
            objects.set (i, byPosition[(size_t) i].second);
        }
    }

    /** The index the child now has in the parent. */
    int indexOfAddedChild (const juce::ValueTree& child) const
    {
        const int last = parent.getNumChildren() - 1;
        return parent.getChild (last) == child ? last : parent.indexOf (child);
    }

    void valueTreeChildAdded (juce::ValueTree& p, juce::ValueTree& child) override
    {
        if (p != parent)
            return;

        const int at = indexOfAddedChild (child);
        int insertAt = firstObjectAtOrAfter (at);

        // Objects before the new child keep their index, those after it
        // moved one on; anything else means the positions fell behind.
        const bool consistent = (insertAt == 0 || isAt (insertAt - 1, positions[(size_t) insertAt - 1]))
                                && (insertAt == objects.size() || isAt (insertAt, positions[(size_t) insertAt] + 1));
        if (consistent)
        {
            shiftFrom (insertAt, 1);
        }
        else
        {
            if (insertAt < objects.size() && objects.getUnchecked (insertAt)->state == child)
                return; // already has its object

            resynchronise();
            insertAt = firstObjectAtOrAfter (at);
            if (insertAt < objects.size() && objects.getUnchecked (insertAt)->state == child)
                return;
        }

        if (! isSuitableType (child))
            return;

        auto o = createNewObject (child);
        if (o == nullptr)
            return;

        objects.insert (insertAt, o);
        positions.insert (positions.begin() + insertAt, at);
        objectCreated (*o);
        newObjectAdded (*o);
    }

    void valueTreeChildRemoved (juce::ValueTree& p, juce::ValueTree& child, int removedIndex) override
    {
        if (p != parent)
            return;

        const int i = objectIndexAtPosition (removedIndex);
        if (i >= 0 && objects.getUnchecked (i)->state == child)
        {
            Ptr o = objects.getUnchecked (i);
            objects.remove (i);
            positions.erase (positions.begin() + i);
            shiftFrom (i, -1);
            if (! isConsistent())
                resynchronise();
            objectRemoved (*o);
            return;
        }

        if (isSuitableType (child))
        {
            // Its object, if it has one, is not where it should be.
            for (int j = 0; j < objects.size(); ++j)
                if (objects.getUnchecked (j)->state == child)
                {
                    Ptr o = objects.getUnchecked (j);
                    objects.remove (j);
                    positions.erase (positions.begin() + j);
                    resynchronise();
                    objectRemoved (*o);
                    return;
                }
        }

        shiftFrom (firstObjectAtOrAfter (removedIndex + 1), -1);
        if (! isConsistent())
            resynchronise();
    }

    /** A quick check of the first and last positions. */
    bool isConsistent() const
    {
        return objects.isEmpty() || (isAt (0, positions.front()) && isAt (objects.size() - 1, positions.back()));
    }

    void valueTreeChildOrderChanged (juce::ValueTree& p, int oldIndex, int newIndex) override
    {
        if (p != parent)
            return;

        // One child moved from oldIndex to newIndex (a sort reports 0 and 0:
        // anything may have moved).
        const int moved = oldIndex != newIndex ? objectIndexAtPosition (oldIndex) : -1;
        if (oldIndex != newIndex)
        {
            for (auto& pos : positions)
            {
                if (pos == oldIndex)
                    pos = newIndex;
                else if (oldIndex < newIndex && pos > oldIndex && pos <= newIndex)
                    --pos;
                else if (newIndex < oldIndex && pos >= newIndex && pos < oldIndex)
                    ++pos;
            }
        }

        if (moved >= 0)
        {
            Ptr o = objects.getUnchecked (moved);
            objects.remove (moved);
            positions.erase (positions.begin() + moved);
            const int to = firstObjectAtOrAfter (newIndex);
            objects.insert (to, o);
            positions.insert (positions.begin() + to, newIndex);
        }

        if (oldIndex == newIndex || ! isConsistent() || (moved >= 0 && ! isAt (firstObjectAtOrAfter (newIndex), newIndex)))
            resynchronise();

        objectOrderChanged();
    }

    void valueTreeRedirected (juce::ValueTree&) override { jassertfalse; }
};

} // namespace daw
