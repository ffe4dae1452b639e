#pragma once

// Reading XML that comes from outside (session files, rack data, the text a
// caller hands over) into a juce::ValueTree. JUCE's own XmlDocument reads
// elements recursively, has no limits, and never returns from some
// malformed documents; this reader drives expat (iterative, fuzzed where it
// is made) and builds the tree from its events, within limits that no
// session comes near.
//
// What it reads is what juce::ValueTree::createXml writes, with the same
// meaning as ValueTree::fromXml gives it: elements become trees, attributes
// properties (a "base64:" name holds binary data), text and comments are
// left out. Refused: malformed XML, a document type (and so any entity
// definition), processing instructions other than the XML declaration, and
// anything beyond the limits.

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

namespace daw
{

struct XmlReadLimits
{
    /** Longest text read at all, in bytes of UTF-8. */
    size_t maxTextBytes = 512u * 1024u * 1024u;
    /** Deepest nesting of elements (the root is at depth 1). */
    int maxDepth = 256;
    /** Elements in the whole document. */
    size_t maxElements = 8u * 1024u * 1024u;
    /** Attributes of one element. */
    int maxAttributesPerElement = 1024;
    /** Distinct element and attribute names in the document: every one
        becomes a juce::Identifier, which lives in a process-wide pool. */
    int maxDistinctNames = 8192;
    /** Longest element or attribute name, in bytes. */
    size_t maxNameBytes = 1024;
    /** Longest attribute value, in bytes of UTF-8. */
    size_t maxAttributeBytes = 64u * 1024u * 1024u;
};

/** How the content of a MIDI clip's SEQUENCE element is read: as elements,
    or (for Edit XML that the model reads) kept packed where it is plain notes
    and controller events (see PackedEvents.h). */
enum class NoteLists
{
    asElements,
    keptPacked
};

/** Reads XML text into a tree. On failure answers an invalid tree and puts a
    reason (with the line and column where it applies) into error; error is
    empty on success. */
juce::ValueTree readXmlAsValueTree (const juce::String& xmlText, juce::String& error, const XmlReadLimits& = {},
                                    NoteLists = NoteLists::asElements);

/** The same for UTF-8 bytes that are not yet a juce::String (a large text
    need not be copied into one first); bytes that are not well-formed UTF-8
    are refused. */
juce::ValueTree readUtf8XmlAsValueTree (std::string_view utf8, juce::String& error, const XmlReadLimits& = {},
                                        NoteLists = NoteLists::asElements);

/** The same, as an XmlElement (made from the tree, so text and comments are
    left out), or null with the reason in error. */
std::unique_ptr<juce::XmlElement> readXmlAsElement (const juce::String& xmlText, juce::String& error,
                                                    const XmlReadLimits& = {});

/** The text of a file from outside, or nothing (the reason in error) when
    it is longer than maxBytes (checked before it is read), holds a NUL byte,
    or is not well-formed UTF-8 after an optional byte-order mark. Checked
    before any of it becomes a juce::String. */
std::optional<juce::String> readTextFile (const juce::File&, size_t maxBytes, juce::String& error);

/** Reads a file from outside the same way as readXmlAsValueTree, its text
    read by readTextFile within limits.maxTextBytes. */
juce::ValueTree readXmlFileAsValueTree (const juce::File&, juce::String& error, const XmlReadLimits& = {});

/** The same, as an XmlElement, or null with the reason in error. */
std::unique_ptr<juce::XmlElement> readXmlFileAsElement (const juce::File&, juce::String& error,
                                                        const XmlReadLimits& = {});

} // namespace daw
