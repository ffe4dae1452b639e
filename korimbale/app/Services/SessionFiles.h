#pragma once

#include <cstdint>

#include "../Models/SessionInfo.h"
#include "../Platform/PlatformPaths.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korimbale
{

/** The session files on disk and what belongs to each: the folder beside it
    named after it (its "Audio" and "Recordings") and its metadata sidecar. */
namespace SessionFiles
{
inline constexpr const char* extension = ".dravoedit";
inline constexpr const char* legacyExtension = ".tracktionedit";
/** Names are cut to this many characters. */
inline constexpr int maximumNameLength = 80;
/** The largest session document read. */
inline constexpr std::uint64_t maximumDocumentBytes = std::uint64_t (256) << 20;

/** A name typed by the user made safe as a file name: the characters
    / \ ? % * | " < > : and every line break or other control character
    become spaces, leading dots go (a hidden file would vanish from the
    list), white space is trimmed and runs of spaces become one; nothing
    left gives "Untitled"; then the first 80 characters (a base character
    and the marks that combine with it count as one). */
std::string sanitizeName (std::string_view typed);

/** `folder/name.dravoedit`, or the first of `name 1`, `name 2` ... that is
    free. A name is taken when its file, its session folder or its sidecar
    exists, so a new session never picks up what an old one left behind. */
juce::File uniqueSessionFile (const juce::File& folder, const std::string& name);

/** Whether anything of a session (file, folder, sidecar) exists under this file's name. */
bool isTaken (const juce::File& sessionFile);

/** The sessions under root/Sessions, root/Demo Sessions and the Documents
    folder, at any depth (hidden items and links to folders are passed
    over), newest first (stable), one per name (the newest). A
    ".tracktionedit" file is listed under its own name unless a ".dravoedit"
    of the same name lies beside it; listing never renames anything. */
std::vector<SessionInfo> findSessionFiles (const PlatformPaths& paths);

/** What the name of the demo beat's session file begins with, in any letter case. */
inline constexpr const char* demoBeatPrefix = "star wars";

/** The demo beat: in root/Demo Sessions, else root/Sessions, the first
    file in the order the folder lists them whose name begins with the
    demo prefix (any case) and ends with ".dravoedit" (exactly). A folder
    that cannot be read counts as empty. */
std::optional<juce::File> findDemoBeatSession (const PlatformPaths& paths);

/** Moves the session file to `target` together with its session folder
    and sidecar; audio sources inside the old folder are re-pointed into the
    new one. All or nothing: on a failure whatever moved is moved back. */
juce::Result moveSession (const juce::File& sessionFile, const juce::File& target);

/** Removes the session file, its session folder and its sidecar. The file
    goes first; a folder or sidecar that cannot be removed is reported. */
juce::Result deleteSession (const juce::File& sessionFile);

/** The session XML with every "source" that lies inside `from` re-pointed to
    the same place inside `to`; every other byte as it was. */
std::string repointAudioSources (std::string_view xml, const juce::File& from, const juce::File& to);
} // namespace SessionFiles

} // namespace korimbale
