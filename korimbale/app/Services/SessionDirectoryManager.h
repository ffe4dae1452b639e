#pragma once

#include "../Platform/PlatformPaths.h"

namespace korimbale
{

/** The folders of the application's files. No state: every call builds its
    folder afresh from the user's standard folders, so folders deleted behind
    the application's back need no refresh. */
namespace SessionDirectoryManager
{
inline constexpr const char* rootName = "Korimbale";

/** The user's Music folder + "Korimbale"; never created here. */
juce::File korimbaleRoot (const PlatformPaths& paths = PlatformPaths::shared());
juce::File sessionsDirectory (const PlatformPaths& paths = PlatformPaths::shared());
juce::File demoSessionsDirectory (const PlatformPaths& paths = PlatformPaths::shared());
juce::File recordingsDirectory (const PlatformPaths& paths = PlatformPaths::shared());
juce::File midiDirectory (const PlatformPaths& paths = PlatformPaths::shared());

/** Creates root/Sessions, root/Demo Sessions and root/Recordings, in this
    order, with their parents; a folder that cannot be made is passed over. */
void ensureRootExists (const PlatformPaths& paths = PlatformPaths::shared());

/** The folder beside a session file named after it without its last
    extension (My Song.dravoedit -> My Song). */
juce::File sessionFolder (const juce::File& sessionFile);

/** Creates the session folder's "Audio" and then its "Recordings" folder and
    answers the "Audio" folder; the first failure is answered as its error
    text (and "Recordings" is not tried after "Audio" failed). */
juce::Result ensureDirectoryExists (const juce::File& sessionFile, juce::File& audioFolder);

/** The cache folder + "Korimbale" + "Temporary"; never created here. */
juce::File temporaryDirectory (const PlatformPaths& paths = PlatformPaths::shared());

/** The user's Documents folder itself, where earlier versions kept sessions. */
juce::File legacyDocumentsRoot (const PlatformPaths& paths = PlatformPaths::shared());
} // namespace SessionDirectoryManager

} // namespace korimbale
