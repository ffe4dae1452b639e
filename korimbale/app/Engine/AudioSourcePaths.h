#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <string_view>

namespace korimbale
{

/** Makes the relative audio sources of a session's XML absolute before the
    engine loads it, so a session whose audio sits beside it opens wherever
    the file was moved. Only the values of attributes named exactly "source"
    change; every other byte stays as it was. A relative value is looked up
    in the folder that holds the session file, then in the temporary folder,
    and is taken only when it names something that exists inside that folder
    (a value that climbs out with "..", or names the home folder, is left as
    it was). Absolute values are never looked up. One linear scan, so the size
    of the document does not matter. */
std::string resolveAudioSourcePaths (std::string_view xml, const juce::File& sessionFile, const juce::File& temporaryFolder);

} // namespace korimbale
