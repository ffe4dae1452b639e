#pragma once

// The notes and controller events of a loaded MIDI clip, kept as the file
// wrote them until something asks for them as elements.
//
// A large session holds millions of NOTE elements, and most of them are only
// ever played and saved again. Reading each one into a juce::ValueTree node
// costs allocations, page faults and time that a load can't afford, so the
// reader keeps a SEQUENCE whose content is nothing but plain NOTE and CONTROL
// elements in this compact form, on the SEQUENCE node itself (a property
// under a name no XML attribute can have). The node has no children while it
// is packed.
//
// Every reader of a sequence's elements goes through here: MidiList expands
// the sequence into ordinary children before it hands out objects or makes
// a change (outside the undo history and unseen by the Edit's change
// tracking: the content is the same), playback reads the packed events
// directly, and createXmlOf writes them as the elements they stand for, so a
// saved session is the same text either way. The packed data never changes;
// copies of the node share it.

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace daw
{

class PackedEvents : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<PackedEvents>;

    /** The element types a packed sequence can hold. */
    enum Kind : std::uint8_t
    {
        note = 0,
        control = 1
    };

    /** The attribute names a packed element can have (our writer's names for
        notes and controller events); an element with any other is read as
        an ordinary element. */
    static constexpr int numNames = 7;
    static const juce::Identifier& nameOf (int index);
    /** The index of a name, or -1. */
    static int indexOf (std::string_view name) noexcept;
    static const juce::Identifier& kindName (Kind);

    /** Longest attribute value kept packed, in bytes. */
    static constexpr size_t maxValueBytes = 64;

    /** One element, its values by name index (absent ones have a null
        data()) and its attributes in the order the file gave them. */
    struct Element
    {
        Kind kind = note;
        int numAttributes = 0;
        std::array<std::uint8_t, numNames> order {};
        std::array<std::string_view, numNames> values {};

        /** A value as NUL-terminated text, or null when absent. */
        const char* text (int index) const noexcept { return values[(size_t) index].data(); }
    };

    /** Reads packed elements from text: whitespace and plain NOTE and CONTROL
        elements (empty-element tags with the names above, values of printable
        ASCII without '<' or '&', at most maxValueBytes), up to the '<' of the
        end tag "</SEQUENCE>". Answers that '<', or null (and nothing made)
        when the text holds anything else. */
    static Ptr scan (const char* begin, const char* end, const char*& bodyEnd);

    int getNumElements() const noexcept { return numElements; }
    int getNumNotes() const noexcept { return numNotes; }
    /** Which names (bit per index) and kinds (bit per Kind) occur. */
    std::uint32_t getNamesUsed() const noexcept { return namesUsed; }
    std::uint32_t getKindsUsed() const noexcept { return kindsUsed; }
    /** The most attributes any element has. */
    int getMostAttributes() const noexcept { return mostAttributes; }
    /** The longest value, in bytes. */
    size_t getLongestValue() const noexcept { return longestValue; }
    /** True when every start and length is a plain decimal too small for a
        note to lie beyond the session limits: none needs clamping. */
    bool hasTimesPlainlyWithinLimits() const noexcept { return timesPlainlyWithinLimits; }

    /** Calls fn (const Element&) for each element in order. */
    template <typename Fn>
    void forEach (Fn&& fn) const
    {
        Element e;
        const char* p = data.data();
        const char* const end = p + data.size();
        while (p < end)
        {
            e.kind = (Kind) (std::uint8_t) *p++;
            e.numAttributes = (std::uint8_t) *p++;
            e.values = {};
            for (int i = 0; i < e.numAttributes; ++i)
            {
                const auto index = (std::uint8_t) *p++;
                const auto length = (std::uint8_t) *p++;
                e.order[(size_t) i] = index;
                e.values[index] = std::string_view (p, length);
                p += length + 1; // each value ends in a NUL
            }
            fn (e);
        }
    }

    /** A hash of the content, the same for every copy. */
    std::uint64_t contentHash() const noexcept;

private:
    std::string data;
    int numElements = 0, numNotes = 0, mostAttributes = 0;
    size_t longestValue = 0;
    std::uint32_t namesUsed = 0, kindsUsed = 0;
    bool timesPlainlyWithinLimits = true;
    mutable std::atomic<std::uint64_t> hash { 0 };
};

/** The property of a SEQUENCE node that holds its packed events. */
const juce::Identifier& packedEventsProperty();

/** The packed events of a sequence node, or null when it has ordinary
    children (or none). */
PackedEvents* packedEventsOf (const juce::ValueTree& sequence);

/** Makes a packed sequence's elements ordinary children (with the values as
    texts, as the reader makes them) and drops the packed form, outside any
    undo history. Answers false when there was nothing packed. */
bool expandPackedEvents (juce::ValueTree sequence);

/** Expands every packed sequence within a tree. */
void expandAllPackedEvents (juce::ValueTree tree);

/** True while expandPackedEvents runs on this thread: what it changes is no
    edit, and listeners that track edits skip it. */
bool isExpandingPackedEvents() noexcept;

/** While one lives, what this thread changes in the tree counts as no edit,
    as an expansion's changes do: for bookkeeping the tree carries that is
    no part of the session (a note's id within its list). */
class UnseenTreeChanges
{
public:
    UnseenTreeChanges() noexcept;
    ~UnseenTreeChanges();
    UnseenTreeChanges (const UnseenTreeChanges&) = delete;
    UnseenTreeChanges& operator= (const UnseenTreeChanges&) = delete;
};

/** As juce::ValueTree::createXml, with packed sequences written as the
    elements they hold: the same XML as for the tree fully expanded. */
std::unique_ptr<juce::XmlElement> createXmlOf (const juce::ValueTree&);

} // namespace daw
