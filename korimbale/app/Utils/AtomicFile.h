#pragma once

#include <juce_core/juce_core.h>

#include <string_view>

namespace korimbale
{

/** Writes the bytes to a new file beside the target and then renames it over
    the target, so the target is either the old file or the whole new one,
    never a half-written one. The error names what failed. */
juce::Result writeFileAtomically (const juce::File& target, std::string_view bytes);

} // namespace korimbale
