/*
 * Checks names against a plain ASCII subset of XML names, first for one string and then for a
 * whole tree, where the first bad type or property name ends the walk.
 */
#include "daw/model/XmlNames.h"
#include "daw/model/PackedEvents.h"

namespace daw
{
namespace
{
bool isAsciiLetter (juce::juce_wchar c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
} // namespace

bool isXmlName (const juce::String& name)
{
    auto p = name.getCharPointer();
    // The first character has the stricter rule: "a-1" passes, while "1a", "-a" and the empty name
    // do not.
    if (p.isEmpty() || ! (isAsciiLetter (*p) || *p == '_'))
        return false;
    for (; ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (! (isAsciiLetter (c) || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.'))
            return false;
    }
    return true;
}

bool hasOnlyXmlNames (const juce::ValueTree& tree)
{
    if (! tree.isValid())
        return false;
    // Without recursion: the tree may come from outside and be deep.
    juce::Array<juce::ValueTree> pending { tree };
    while (! pending.isEmpty())
    {
        // Taken from the end, so nothing shifts; the visiting order does not matter to a yes or no
        // answer.
        const auto v = pending.removeAndReturn (pending.size() - 1);
        if (! isXmlName (v.getType().toString()))
            return false;
        for (int i = 0; i < v.getNumProperties(); ++i)
            if (const auto name = v.getPropertyName (i); name != packedEventsProperty() && ! isXmlName (name.toString()))
                return false; // (packed notes are written as the elements they hold)
        for (const auto& child : v)
            pending.add (child);
    }
    return true;
}
} // namespace daw
