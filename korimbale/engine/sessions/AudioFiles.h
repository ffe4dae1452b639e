#pragma once
// Audio file facts the stem loaders need beyond the engine's own methods.
#include <juce_core/juce_core.h>

namespace daw
{
class Edit;
}

namespace zorvi
{
/** The file's own sample rate, 0 when it can't be read. */
double audioFileSampleRate (const juce::File&);

/** The Edit's temporary folder for trimmed copies, made when missing; an
    empty File (and a log line) when it can't be made. */
juce::File stemTempFolder (daw::Edit&);
} // namespace zorvi
