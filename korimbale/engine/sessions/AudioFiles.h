#pragma once
// Audio file facts the stem loaders need beyond the engine's own methods.
#include <juce_core/juce_core.h>

namespace zorvi
{
/** The file's own sample rate, 0 when it can't be read. */
double audioFileSampleRate (const juce::File&);
} // namespace zorvi
