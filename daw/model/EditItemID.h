#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <functional>

namespace daw
{

class Edit;

/** The identity of a track, clip, plug-in or other item of an Edit: a 64-bit
    number written as decimal text in the item's "id" attribute. Ids are handed
    out by the Edit and survive saving and loading; 0 is never a valid id. */
class EditItemID
{
public:
    constexpr EditItemID() noexcept = default;

    static constexpr EditItemID fromRawID (uint64_t raw) noexcept
    {
        EditItemID i;
        i.rawID = raw;
        return i;
    }

    /** Reads decimal text the way juce::String::getLargeIntValue does: leading
        white space is skipped, one sign is read, then digits up to the first
        other character; text without digits gives the invalid id. "-1" becomes
        the id with all bits set, which no item has. */
    static EditItemID fromString (const juce::String& text) noexcept;
    static EditItemID fromVar (const juce::var& v) noexcept;

    /** The "id" attribute of an item's state. */
    static EditItemID fromID (const juce::ValueTree& state) noexcept;
    static EditItemID fromProperty (const juce::ValueTree& state, const juce::Identifier& property) noexcept;

    void writeID (juce::ValueTree& state, juce::UndoManager* um) const;

    juce::String toString() const;
    juce::var toVar() const { return toString(); }

    constexpr uint64_t getRawID() const noexcept { return rawID; }
    constexpr bool isValid() const noexcept { return rawID != 0; }
    constexpr bool isInvalid() const noexcept { return rawID == 0; }

    constexpr bool operator== (const EditItemID&) const noexcept = default;
    constexpr auto operator<=> (const EditItemID&) const noexcept = default;

    /** Gives every item in a copied subtree (the tree itself and all its
        descendants carrying an "id", and every track, clip or plug-in without
        one) a fresh id from the Edit, so a pasted or duplicated copy never
        shares an id with its original. */
    static void remapIDs (juce::ValueTree& tree, juce::UndoManager* um, Edit& edit);

private:
    uint64_t rawID = 0;
};

/** The id of an Edit within its project, stored in the Edit's "projectID"
    attribute as "<project>/<item>" (two decimal numbers). */
class ProjectItemID
{
public:
    ProjectItemID() = default;
    ProjectItemID (int projectID, int itemID) noexcept : project (projectID),
                                                         item (itemID) {}

    /** Text of the form "p/i"; anything else gives the invalid id. */
    static ProjectItemID fromString (const juce::String& text);
    static ProjectItemID fromProperty (const juce::ValueTree& state, const juce::Identifier& property);

    /** A new id with a random project number, for a new Edit. */
    static ProjectItemID createNewID();

    juce::String toString() const;
    bool isValid() const noexcept { return project > 0 && item > 0; }
    int getProjectID() const noexcept { return project; }
    int getItemID() const noexcept { return item; }

    bool operator== (const ProjectItemID&) const noexcept = default;

private:
    int project = 0, item = 0;
};

} // namespace daw

template <>
struct std::hash<daw::EditItemID>
{
    size_t operator() (const daw::EditItemID& id) const noexcept { return std::hash<uint64_t>() (id.getRawID()); }
};

namespace juce
{
template <>
struct VariantConverter<daw::EditItemID>
{
    static daw::EditItemID fromVar (const var& v) { return daw::EditItemID::fromVar (v); }
    static var toVar (const daw::EditItemID& id) { return id.toVar(); }
};
} // namespace juce
