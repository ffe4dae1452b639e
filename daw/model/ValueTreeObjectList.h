#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace daw
{

/** Keeps a list of reference-counted model objects in step with the children
    of one ValueTree node: a suitable child added (also by undo) makes an
    object, a child removed (also by undo) drops its object after telling the
    owner, and a reorder re-sorts the list. Listens to the parent only. */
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
        for (const auto& child : parent)
            if (isSuitableType (child))
                if (auto o = createNewObject (child))
                {
                    objects.add (o);
                    objectCreated (*o);
                }
    }

    /** Drops every object (the list is going away with its owner). */
    void freeObjects()
    {
        while (! objects.isEmpty())
        {
            Ptr o = objects.getLast();
            objects.removeLast();
            objectFreed (*o);
        }
    }

    const juce::ReferenceCountedArray<ObjectType>& getObjects() const noexcept { return objects; }
    int size() const noexcept { return objects.size(); }

    ObjectType* getObjectForState (const juce::ValueTree& v) const
    {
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
    juce::ReferenceCountedArray<ObjectType> objects;

private:
    int indexOfState (const juce::ValueTree& v) const
    {
        for (int i = 0; i < objects.size(); ++i)
            if (objects.getUnchecked (i)->state == v)
                return i;
        return -1;
    }

    void valueTreeChildAdded (juce::ValueTree& p, juce::ValueTree& child) override
    {
        if (p != parent || ! isSuitableType (child) || indexOfState (child) >= 0)
            return;

        auto o = createNewObject (child);
        if (o == nullptr)
            return;

        // Keep the list in the order of the parent's children: every suitable
        // child before this one already has its object.
        int insertAt = 0;
        for (const auto& sibling : parent)
        {
            if (sibling == child)
                break;
            if (isSuitableType (sibling))
                ++insertAt;
        }
        insertAt = juce::jmin (insertAt, objects.size());

        objects.insert (insertAt, o);
        objectCreated (*o);
        newObjectAdded (*o);
    }

    void valueTreeChildRemoved (juce::ValueTree& p, juce::ValueTree& child, int) override
    {
        if (p != parent)
            return;

        const int i = indexOfState (child);
        if (i < 0)
            return;

        Ptr o = objects.getUnchecked (i);
        objects.remove (i);
        objectRemoved (*o);
    }

    void valueTreeChildOrderChanged (juce::ValueTree& p, int, int) override
    {
        if (p != parent)
            return;

        std::stable_sort (objects.begin(), objects.end(), [this] (ObjectType* a, ObjectType* b) { return parent.indexOf (a->state) < parent.indexOf (b->state); });
        objectOrderChanged();
    }

    void valueTreeRedirected (juce::ValueTree&) override { jassertfalse; }
};

} // namespace daw
