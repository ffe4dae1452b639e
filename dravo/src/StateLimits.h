#pragma once

#include <juce_core/juce_core.h>

// What Dravo takes in as a saved state before any of it is parsed. A state
// comes from a host's session file, that is from outside; JUCE's XML reader
// recurses once per nesting level and expands what a document type declares,
// so a crafted state could end the host. Dravo's own states nest two levels
// and hold at most two custom wavetables, so the bounds below leave every
// real state far inside them.
class StateLimits
{
public:
    // Larger than any state two full custom wavetables make.
    static constexpr int maxStateBytes = 64 * 1024 * 1024;
    static constexpr int maxNesting = 8;

    // Why the state is not read (empty when it may be): larger than the
    // bound, not in the binary form states are saved in, a document type or
    // an unterminated markup in its text, or elements nested deeper than the
    // bound. One pass over the text, no allocation.
    static juce::String refusalOf (const void* data, int sizeInBytes);
};
