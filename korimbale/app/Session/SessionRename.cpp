/*
 * Sanitises the typed name and ends early with success when nothing changes; otherwise moves the
 * files to a free name and rebuilds the session description from the new path.
 */
#include "SessionRename.h"

#include "../Services/SessionFiles.h"

namespace korimbale::SessionRename
{

juce::Result renameSessionFile (const SessionInfo& session, const std::string& typedName, ZorviEngineManager* engine, SessionInfo& renamed)
{
    renamed = session;
    const auto name = SessionFiles::sanitizeName (typedName);
    if (name == session.name)
        return juce::Result::ok();
    const auto target = SessionFiles::uniqueSessionFile (session.url.getParentDirectory(), name);
    if (target == session.url)
        return juce::Result::ok();
    if (auto moved = SessionFiles::moveSession (session.url, target); moved.failed())
        return moved;
    // The engine hears of the new path only after the move succeeded, so a failed move leaves it
    // at the old one.
    if (engine != nullptr)
        (void) engine->sessionFileMoved (session.url, target);
    renamed = SessionInfo::forFile (target);
    return juce::Result::ok();
}

} // namespace korimbale::SessionRename
