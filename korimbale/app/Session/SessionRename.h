#pragma once

#include "../Engine/ZorviEngineManager.h"
#include "../Models/SessionInfo.h"

namespace korimbale
{

/** Renaming the open session from its window's title. */
namespace SessionRename
{
/** Moves the session's file, folder and sidecar to the sanitised name
    (the first free one, keeping the extension "dravoedit") and tells the
    engine, which holds the session, where it now lives. `renamed` is the
    session as it is afterwards: unchanged when the name already was the
    session's. A failed move changes nothing and answers its error. */
juce::Result renameSessionFile (const SessionInfo& session, const std::string& typedName, ZorviEngineManager* engine, SessionInfo& renamed);
} // namespace SessionRename

} // namespace korimbale
