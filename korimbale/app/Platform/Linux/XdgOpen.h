#pragma once

#include <juce_core/juce_core.h>

namespace korimbale::platform
{

/** Opens a folder or file with the desktop's default program (xdg-open),
    started directly with the path as its one argument (no shell) and
    reaped in the background. False when it could not be started. */
bool xdgOpen (const juce::File& target);

/** Opens an "https://" address in the desktop's browser the same way; any
    other text (another scheme, spaces, control or non-ASCII characters) is
    refused and answers false. */
bool xdgOpenLink (const std::string& address);

} // namespace korimbale::platform
