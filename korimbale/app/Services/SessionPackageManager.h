#pragma once

#include "../Models/Date.h"
#include "../Utils/Json.h"
#include "PackageArchive.h"
#include "../Platform/PlatformPaths.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace korimbale
{

/** A whole session in one zip file (".dravopack"): "manifest.json",
    "session.dravoedit" (its audio sources rewritten to "Audio/..."), the
    "Audio/" folder and, when the session has one, "metadata.json" (its
    metadata sidecar). A package comes from elsewhere: importing one is
    checking untrusted input first (see PackageArchive) and then making the
    new session appear all at once or not at all. */
namespace SessionPackageManager
{
inline constexpr const char* packageExtension = ".dravopack";

struct Manifest
{
    int version = 1;
    std::string appVersion;
    std::string sessionName;
    Date createdAt;
    /** The audio files in the package, as paths below "Audio/". */
    std::vector<std::string> audioFiles;

    json::OrderedJson toJson() const;
    /** All five keys required; "createdAt" in whole seconds. */
    static json::Decoded<Manifest> fromJson (const json::Json& value);
};

/** The description of each failure of this namespace begins with its kind. */
namespace Error
{
juce::String stagingFailed (const juce::String& text);
juce::String zipFailed (const juce::String& text);
juce::String unzipFailed (const juce::String& text);
juce::String invalidPackage (const juce::String& text);
/** "The import was cancelled." */
juce::String cancelled();
} // namespace Error

struct ExportOptions
{
    /** Whether files that lie outside the session's own folder go into the
        package: only when the person said so, having seen them named. */
    bool includeFilesOutsideSession = false;
};

struct ExportResult
{
    juce::Result result = juce::Result::ok();
    /** The files in the package's "Audio/" folder. */
    int audioFileCount = 0;
    /** Sources that named no file: the package was made without them. */
    std::vector<std::string> missingAudio;
    /** Files found outside the session's own folder (the folder beside the
        session file): left out of the package unless the options include
        them, and named either way. Their sources point into the package's
        "Audio/" all the same, so the clips show as missing audio. */
    std::vector<std::string> outsideSession;
};

/** The files the session's sources find outside its own folder, as the
    export would find them: what to name to the person before it packs them. */
std::vector<std::string> filesOutsideSession (const juce::File& sessionFile, const std::string& sessionXml,
                                              const PlatformPaths& paths = PlatformPaths::shared());

/** Writes the package of the session file, whose current text is
    `sessionXml`, to `destination`. Relative sources are looked for beside
    the session file, then in root/Sessions. Two different files of one name
    each keep their own audio (the second as "name 2.wav"), files in
    sub-folders of the session's own "Audio" folder keep them, and a file that cannot be
    read fails the export. Files outside the session's own folder go in only
    as the options say. The package is written beside the destination
    and renamed over it, so an old package there stays until the new one is
    whole. */
ExportResult exportSession (const juce::File& sessionFile, const std::string& sessionXml, const juce::File& destination,
                            const PlatformPaths& paths = PlatformPaths::shared(), const ExportOptions& options = {});

struct ImportOptions
{
    std::optional<std::string> nameOverride;
    PackageArchive::Limits limits;
    /** The largest session, manifest or metadata document read into memory. */
    std::size_t maximumDocumentBytes = std::size_t (512) << 20;
    /** Told the share of the unpacking done (0 to 1) after each entry, on
        the importing thread; answering false stops the import, which then
        leaves nothing and fails as cancelled. */
    std::function<bool (double)> progress;
};

struct ImportResult
{
    juce::Result result = juce::Result::ok();
    juce::File sessionFile;
};

/** Imports the package as a new session in `destinationFolder`: named after
    the name override, else the manifest's session name (made a plain file
    name like a typed one), numbered ("Song 2") while anything of a session
    of that name (file, folder or sidecar) exists. Everything is built in a
    hidden folder inside the destination and moved into place at the end,
    the session file last; on any failure nothing of it is left. */
ImportResult importSession (const juce::File& package, const juce::File& destinationFolder, const ImportOptions& options = {},
                            const PlatformPaths& paths = PlatformPaths::shared());

/** Removes from `folder` the hidden folders in which imports that a crash
    or a kill interrupted were building their session; the folder of an
    import still running (in any process) is kept, and links are never
    followed. Each import does this in its destination first; the program
    does it for its session folders at start-up. Answers how many went. */
int removeLeftoverImports (const juce::File& folder);

/** Imports every "*.dravopack" of the resource folder into the destination,
    each named after its package; a failure is logged and the next one tried.
    Answers the sessions installed. */
std::vector<juce::File> installBundledDemoSessions (const juce::File& resourceFolder, const juce::File& destinationFolder,
                                                    const PlatformPaths& paths = PlatformPaths::shared());

/** The application's resource folder: share/korimbale beside the program. */
juce::File bundledResourceFolder();
} // namespace SessionPackageManager

} // namespace korimbale
