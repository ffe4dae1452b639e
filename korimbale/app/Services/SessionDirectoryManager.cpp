/*
 * Derives the application's folders from the user's standard ones by joining fixed names, and
 * creates some of them on request. The path functions touch nothing on disk; ensureRootExists and
 * ensureDirectoryExists do.
 */
#include "SessionDirectoryManager.h"

namespace korimbale::SessionDirectoryManager
{

juce::File korimbaleRoot (const PlatformPaths& paths)
{
    return paths.musicDirectory().getChildFile (rootName);
}

juce::File sessionsDirectory (const PlatformPaths& paths)
{
    return korimbaleRoot (paths).getChildFile ("Sessions");
}

juce::File demoSessionsDirectory (const PlatformPaths& paths)
{
    return korimbaleRoot (paths).getChildFile ("Demo Sessions");
}

juce::File recordingsDirectory (const PlatformPaths& paths)
{
    return korimbaleRoot (paths).getChildFile ("Recordings");
}

juce::File midiDirectory (const PlatformPaths& paths)
{
    return korimbaleRoot (paths).getChildFile ("MIDI");
}

void ensureRootExists (const PlatformPaths& paths)
{
    // The MIDI folder is not among them, so code that writes there has to create it.
    for (const auto& folder : { sessionsDirectory (paths), demoSessionsDirectory (paths), recordingsDirectory (paths) })
        (void) folder.createDirectory();
}

juce::File sessionFolder (const juce::File& sessionFile)
{
    // Only the last extension goes: "Take 1.2.dravoedit" has the folder "Take 1.2".
    return sessionFile.getParentDirectory().getChildFile (sessionFile.getFileNameWithoutExtension());
}

juce::Result ensureDirectoryExists (const juce::File& sessionFile, juce::File& audioFolder)
{
    const auto folder = sessionFolder (sessionFile);
    // Set before anything is created, so the caller has the path even when an error comes back.
    audioFolder = folder.getChildFile ("Audio");
    if (auto made = audioFolder.createDirectory(); made.failed())
        return made;
    return folder.getChildFile ("Recordings").createDirectory();
}

juce::File temporaryDirectory (const PlatformPaths& paths)
{
    return paths.applicationCacheDirectory().getChildFile ("Temporary");
}

juce::File legacyDocumentsRoot (const PlatformPaths& paths)
{
    return paths.documentsDirectory();
}

} // namespace korimbale::SessionDirectoryManager
