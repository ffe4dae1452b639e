#pragma once
// Files a session takes in (a sampler's sounds) kept with the session itself.
#include <juce_core/juce_core.h>

namespace daw
{
class Edit;
}

namespace zorvi
{
/** Where `source` is kept for the session of `edit`: the file itself when it
    lies in the session's folder (the folder of the session file's name
    beside it) already; otherwise a copy in that folder's "Audio" folder
    (made when missing), under the file's own name, or where another file
    has that name, the first free "name (2).ext", "name (3).ext" ... (a file
    there of that name and the same bytes is the copy, and is taken as it
    is). A session with no file of its own yet keeps the file where it is.
    When the copy cannot be made the file is kept where it is and `problem`
    says why; empty otherwise. */
juce::File keepWithSession (const daw::Edit& edit, const juce::File& source, juce::String& problem);
} // namespace zorvi
