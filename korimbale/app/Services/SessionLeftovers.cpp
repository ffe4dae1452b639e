#include "SessionLeftovers.h"

#include "../Utils/AtomicFile.h"
#include "SessionDirectoryManager.h"
#include "SessionMetadataSidecar.h"

namespace korimbale::SessionLeftovers
{

int removeTemporaries (const juce::File& sessionFile)
{
    if (sessionFile == juce::File())
        return 0;
    // Beside the session, other sessions' files and their leftovers too:
    // only this session's own go.
    const auto records = SessionMetadataSidecar::fileFor (sessionFile);
    int removed = removeLeftoverTemporaries (sessionFile.getParentDirectory(), [&] (const juce::File& f) {
        return isTemporaryOf (f, sessionFile) || isTemporaryOf (f, records);
    });
    // The session's own folder of copies: every copy's hidden file is the session's.
    const auto audio = SessionDirectoryManager::sessionFolder (sessionFile).getChildFile ("Audio");
    removed += removeLeftoverTemporaries (audio, [] (const juce::File& f) { return isReplacementTemporaryName (f.getFileName()); });
    return removed;
}

} // namespace korimbale::SessionLeftovers
