/*
 * Turns item and project ids into the text kept in state properties and back. Item ids are read
 * through fromVar and written through toString; what can't be read as an id gives the invalid one,
 * not an error.
 */
#include "daw/model/EditItemID.h"
#include "daw/model/Edit.h"
#include "daw/model/Identifiers.h"

namespace daw
{

EditItemID EditItemID::fromString (const juce::String& text) noexcept
{
    return fromRawID ((uint64_t) text.getLargeIntValue());
}

EditItemID EditItemID::fromVar (const juce::var& v) noexcept
{
    if (v.isString())
        return fromString (v.toString());
    // Ids set as integers count too. A missing property arrives as a void var and falls through to
    // the invalid id.
    if (v.isInt() || v.isInt64())
        return fromRawID ((uint64_t) (juce::int64) v);
    return {};
}

EditItemID EditItemID::fromID (const juce::ValueTree& state) noexcept
{
    return fromProperty (state, IDs::id);
}

EditItemID EditItemID::fromProperty (const juce::ValueTree& state, const juce::Identifier& property) noexcept
{
    return fromVar (state.getProperty (property));
}

void EditItemID::writeID (juce::ValueTree& state, juce::UndoManager* um) const
{
    state.setProperty (IDs::id, toString(), um);
}

juce::String EditItemID::toString() const
{
    return juce::String ((juce::uint64) rawID);
}

void EditItemID::remapIDs (juce::ValueTree& tree, juce::UndoManager* um, Edit& edit)
{
    // An item without an id gets one now too: loading the saved Edit would
    // give it one, so what is saved would not load as itself.
    if (tree.hasProperty (IDs::id) || isItemElement (tree))
        edit.createNewItemID().writeID (tree, um);

    // A ValueTree is a handle to shared data, so writing through the copy in child changes the
    // tree itself.
    for (auto child : tree)
        remapIDs (child, um, edit);
}

ProjectItemID ProjectItemID::fromString (const juce::String& text)
{
    const auto slash = text.indexOfChar ('/');
    if (slash <= 0)
        return {};

    const auto p = text.substring (0, slash).trim();
    const auto i = text.substring (slash + 1).trim();
    // containsOnly is true for empty text, hence the isEmpty tests. "12 / 3" gives 12 and 3 after
    // trimming; "1/2/3" is refused because its second part is "2/3".
    if (! p.containsOnly ("0123456789") || ! i.containsOnly ("0123456789") || p.isEmpty() || i.isEmpty())
        return {};

    return { p.getIntValue(), i.getIntValue() };
}

ProjectItemID ProjectItemID::fromProperty (const juce::ValueTree& state, const juce::Identifier& property)
{
    return fromString (state.getProperty (property).toString());
}

ProjectItemID ProjectItemID::createNewID()
{
    // nextInt gives 0 to 0x7ffffffd, so the project number is 1 to 0x7ffffffe: never 0, which
    // isValid refuses, and without overflow.
    return { 1 + juce::Random::getSystemRandom().nextInt (0x7ffffffe), 1 };
}

juce::String ProjectItemID::toString() const
{
    if (! isValid())
        return {};
    return juce::String (project) + "/" + juce::String (item);
}

} // namespace daw
