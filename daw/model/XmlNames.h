#pragma once
// Names that outside text may give to the state: a property or element name
// is written into Edit XML as it is, so one that is no XML name makes the
// saved session unreadable.
#include <juce_data_structures/juce_data_structures.h>

namespace daw
{
/** A name every XML reader takes back, whatever its locale or namespace
    handling: an ASCII letter or "_", then letters, digits, "_", "-" or ".". */
bool isXmlName (const juce::String& name);

/** True when the tree's type, every property name and every descendant's
    type and property names are such names. */
bool hasOnlyXmlNames (const juce::ValueTree& tree);
} // namespace daw
