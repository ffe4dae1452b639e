#pragma once

// A hosted plug-in's saved settings come from the session file, that is from
// outside, and are parsed by code that is not ours: JUCE's host side reads
// its wrapper XML recursively, and so may the plug-in itself (JUCE-made
// plug-ins do). Before settings are handed over, every XML that can be seen
// in them (the wrapper, and the plug-in's own chunks inside it) is read with
// the session's own reader, within the session's own limits.

#include "daw/model/XmlReader.h"

#include <juce_core/juce_core.h>

namespace daw
{

/** Why these saved settings are not handed to a plug-in (empty when they
    may be): XML in JUCE's binary form in them, or in a base64 chunk of one
    of its elements, that nests deeper, is larger or is otherwise beyond
    what `limits` allow, or is malformed. Settings in any other form are the
    plug-in's own business and pass. */
juce::String refusalOfPluginState (const juce::MemoryBlock& state, const XmlReadLimits& limits = {});

} // namespace daw
