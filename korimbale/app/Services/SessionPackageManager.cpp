/*
 * Packs a session into one zip package and turns such a package back into a new session beside the
 * ones already there. Export follows the "source" values of the session XML: it resolves each to a
 * file, gives that file a free path below "Audio/", and rewrites the XML to match before the zip
 * is written. Import checks the package's documents before it makes anything, builds the session
 * in a locked hidden staging folder inside the destination, then moves the finished pieces into
 * place with the session file last. Staging folders that an ended process left behind are cleared
 * at the start of the next import into that folder. Demo installation is a loop over the same
 * import.
 */
#include "SessionPackageManager.h"

#include "../Utils/AtomicFile.h"
#include "../Utils/Log.h"
#include "../Utils/RegularFile.h"
#include "../Utils/Utf8.h"
#include "../Utils/Uuid.h"
#include "../Utils/XmlText.h"
#include "SessionDirectoryManager.h"
#include "SessionFiles.h"
#include "SessionMetadataSidecar.h"
#include "SessionXMLRewriter.h"
#include "StartScreenText.h"

#include <fcntl.h>
#include <limits>
#include <algorithm>
#include <map>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korimbale::SessionPackageManager
{
namespace
{
constexpr TypeLog log ("SessionPackageManager: ");
// These entry names are the package format: exportSession writes them and importSession looks them
// up, so changing one makes packages written before the change unreadable.
constexpr const char* manifestName = "manifest.json";
constexpr const char* sessionName = "session.dravoedit";
constexpr const char* metadataName = "metadata.json";
constexpr const char* audioFolderName = "Audio";
// The leading dot keeps a staging folder hidden, and SessionFiles passes hidden items over, so a
// half-built session is not listed. isImportStagingName relies on the same prefix to recognise
// leftovers.
constexpr const char* importStagingPrefix = ".dravopack_import_";

juce::String text (const std::string& s)
{
    return utf8 (s);
}

// The clock gives milliseconds, so 1500 becomes 1.5 seconds; dividing by a double keeps the
// fraction.
Date now()
{
    return Date::fromUnixSeconds ((double) juce::Time::currentTimeMillis() / 1000.0);
}

// "kick.wav", "kick 2.wav", "kick 3.wav" ... for the n-th file of one name.
std::string numbered (const std::string& path, int n)
{
    // The first file of a name keeps it unchanged; numbering starts at 2.
    if (n < 2)
        return path;
    const auto slash = path.find_last_of ('/');
    const auto dot = path.find_last_of ('.');
    // A dot counts as the start of an extension only inside the last component and not as its
    // first character. "loops/kick.wav" has its slash at 5 and its dot at 10, so n = 2 gives
    // "loops/kick 2.wav". In "loops.old/kick" the dot belongs to the folder, which gives
    // "loops.old/kick 2", and ".wav" becomes ".wav 2".
    const bool hasExtension = dot != std::string::npos && dot > (slash == std::string::npos ? 0 : slash + 1);
    const auto stem = hasExtension ? path.substr (0, dot) : path;
    const auto extension = hasExtension ? path.substr (dot) : std::string();
    return stem + " " + std::to_string (n) + extension;
}

// Two paths that reach one file through links give the same text here, which makes the result
// usable as the file's identity in sets and maps. A path that cannot be resolved, such as one that
// does not exist, comes back unresolved.
std::string realPathOf (const juce::File& file)
{
    char resolved[PATH_MAX];
    if (::realpath (file.getFullPathName().toRawUTF8(), resolved) != nullptr)
        return resolved;
    return file.getFullPathName().toStdString();
}

// The file a source names: absolute as it is; relative in each search folder in turn.
std::optional<juce::File> findAudio (const std::string& decoded, const std::vector<juce::File>& searchFolders)
{
    // An empty source would name the search folder itself, so it is answered before any lookup.
    if (decoded.empty())
        return std::nullopt;
    if (decoded.front() == '/')
    {
        const juce::File file (text (decoded));
        return file.existsAsFile() ? std::optional<juce::File> (file) : std::nullopt;
    }
    // The first folder that holds the file wins, so the order given by searchFoldersFor matters: a
    // file beside the session hides one of the same relative path in the sessions directory.
    for (const auto& folder : searchFolders)
    {
        const auto candidate = folder.getChildFile (text (decoded));
        if (candidate.existsAsFile())
            return candidate;
    }
    return std::nullopt;
}

// Whether the file lies inside the session's own folder, links resolved on both sides.
bool isInsideSessionFolder (const juce::File& file, const juce::File& sessionFile)
{
    const auto folder = realPathOf (SessionDirectoryManager::sessionFolder (sessionFile));
    const auto real = realPathOf (file);
    // The separator test keeps a neighbour with a longer name out: with the folder "/s/Song", the
    // file "/s/Song 2/a.wav" shares the first 7 characters, but the next one is a space and not
    // "/". The size test asks for at least one character after the separator, so the folder itself
    // is not inside itself.
    return real.size() > folder.size() + 1 && real.compare (0, folder.size(), folder) == 0 && real[folder.size()] == '/';
}

// filesOutsideSession and exportSession both take their folders from here. They have to agree, or
// the files shown to the person before an export would differ from those the export finds.
std::vector<juce::File> searchFoldersFor (const juce::File& sessionFile, const PlatformPaths& paths)
{
    return { sessionFile.getParentDirectory(), SessionDirectoryManager::sessionsDirectory (paths) };
}

// Removes a folder of our own making with everything in it, never following a link.
void removeTree (const juce::File& folder)
{
    // A link to a folder also answers true to isDirectory, so the link test sends it to the other
    // branch, where only the link itself is deleted. Results are dropped; a caller that needs to
    // know looks whether the folder is still there.
    if (folder.isDirectory() && ! folder.isSymbolicLink())
        (void) folder.deleteRecursively (false);
    else if (folder.exists() || folder.isSymbolicLink())
        (void) folder.deleteFile();
}

juce::Result makeFolder (const juce::File& folder)
{
    // mkdir fails when the name already exists, so success means that this call made the folder.
    // It makes one level only, so parents must come first, and mode 0700 keeps the contents to the
    // current user.
    if (::mkdir (folder.getFullPathName().toRawUTF8(), 0700) != 0)
        return juce::Result::fail (folder.getFullPathName() + ": " + juce::String (std::strerror (errno)));
    return juce::Result::ok();
}

bool sameFile (const struct stat& a, const struct stat& b)
{
    // Inode numbers are unique only within one device, so both must match.
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// An import's staging folder, locked for as long as the import runs: the
// lock tells a running import's folder from one a crash left behind.
class StagingLock
{
public:
    // The folder must exist already. O_NOFOLLOW refuses a link put in its place, and O_CLOEXEC
    // keeps the descriptor out of started programs, which would otherwise hold the lock on after
    // the import.
    explicit StagingLock (const juce::File& folder)
    {
        fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // The call waits for the lock, and a signal can interrupt that wait, so EINTR starts it
        // again.
        if (fd >= 0)
            while (::flock (fd, LOCK_EX) != 0 && errno == EINTR)
            {
            }
    }
    // Closing the descriptor releases the lock. The system does the same when the process dies,
    // which is how a crashed import's folder becomes recognisable.
    ~StagingLock()
    {
        if (fd >= 0)
            ::close (fd);
    }
    // A copy would close the same descriptor a second time, by when the number could belong to
    // another file.
    StagingLock (const StagingLock&) = delete;
    StagingLock& operator= (const StagingLock&) = delete;

private:
    int fd = -1;
};

bool isImportStagingName (const juce::String& name)
{
    // The rest of the name has to be a UUID as well, so a folder that merely begins with the
    // prefix is not taken for a leftover and deleted.
    return name.startsWith (importStagingPrefix)
           && canonicalUuidText (name.substring ((int) std::strlen (importStagingPrefix)).toStdString()).has_value();
}

// The base name of the new session: the last "/"-component, made a plain file name.
std::string plainName (const std::string& name)
{
    // "demos/Song" gives "Song". A name that ends in "/" leaves nothing, which sanitizeName turns
    // into "Untitled".
    const auto slash = name.find_last_of ('/');
    return SessionFiles::sanitizeName (slash == std::string::npos ? name : name.substr (slash + 1));
}

juce::File chooseSessionFile (const juce::File& folder, const std::string& wanted, const std::string& manifestName)
{
    // The wanted name is tried as it is; the numbered names after it are built from the manifest's
    // name, beginning at 2. With "Take" wanted and "Beat" in the manifest, the order is "Take",
    // "Beat 2", "Beat 3". A name is passed over when its file, its folder or its sidecar exists,
    // because moveIntoPlace needs all three places free.
    auto candidate = folder.getChildFile (text (plainName (wanted)) + SessionFiles::extension);
    const auto base = plainName (manifestName);
    for (int n = 2; SessionFiles::isTaken (candidate); ++n)
        candidate = folder.getChildFile (text (base) + " " + juce::String (n) + SessionFiles::extension);
    return candidate;
}
} // namespace

namespace Error
{
juce::String stagingFailed (const juce::String& t) { return "Staging failed: " + t; }
juce::String zipFailed (const juce::String& t) { return "Zip failed: " + t; }
juce::String unzipFailed (const juce::String& t) { return "Unzip failed: " + t; }
juce::String invalidPackage (const juce::String& t) { return "Invalid package: " + t; }
juce::String cancelled() { return "The import was cancelled."; }
} // namespace Error

json::OrderedJson Manifest::toJson() const
{
    // The ordered form keeps the keys as they are inserted here, so the written manifest has a
    // fixed layout.
    json::OrderedJson out = json::OrderedJson::object();
    out["version"] = version;
    out["appVersion"] = appVersion;
    out["sessionName"] = sessionName;
    out["createdAt"] = toIso8601 (createdAt);
    out["audioFiles"] = audioFiles;
    return out;
}

json::Decoded<Manifest> Manifest::fromJson (const json::Json& value)
{
    // Errors inside the lambda leave it at once, and decodeWith hands them to the caller as a
    // Decoded without a value. The code below counts on this: the date is dereferenced right after
    // the check that fails.
    return json::decodeWith<Manifest> ([&] {
        const json::ObjectReader reader (value, "manifest");
        Manifest m;
        (void) reader.integer ("version");
        m.version = 1;
        m.appVersion = reader.string ("appVersion");
        m.sessionName = reader.string ("sessionName");
        const auto created = reader.string ("createdAt");
        const auto date = fromIso8601 (created);
        if (! date)
            json::fail (json::DecodeError::Kind::dataCorrupted, "createdAt", "Expected date string to be ISO8601-formatted.");
        m.createdAt = *date;
        const auto& files = reader.required ("audioFiles");
        if (! files.is_array())
            json::fail (json::DecodeError::Kind::typeMismatch, "audioFiles", "Expected to decode Array but found another value.");
        for (const auto& f : files)
            m.audioFiles.push_back (json::ObjectReader::asString (f, "audioFiles"));
        return m;
    });
}

std::vector<std::string> filesOutsideSession (const juce::File& sessionFile, const std::string& sessionXml, const PlatformPaths& paths)
{
    // Holds the paths as they were found, in the order of the XML, while `seen` holds the resolved
    // ones. A file reached by two paths is therefore listed once, under the first.
    std::vector<std::string> outside;
    std::set<std::string> seen;
    const auto searchFolders = searchFoldersFor (sessionFile, paths);
    for (const auto& value : SessionXMLRewriter::sourceValues (sessionXml))
    {
        // The same two tests as in exportSession: a source that passes neither is not packed
        // there, so it is not reported here.
        if (! SessionXMLRewriter::safeAudioSubpath (value) && ! SessionXMLRewriter::safeFileName (value))
            continue;
        if (const auto found = findAudio (SessionXMLRewriter::decodeXMLEntities (value), searchFolders))
            if (! isInsideSessionFolder (*found, sessionFile) && seen.insert (realPathOf (*found)).second)
                outside.push_back (found->getFullPathName().toStdString());
    }
    return outside;
}

ExportResult exportSession (const juce::File& sessionFile, const std::string& sessionXml, const juce::File& destination, const PlatformPaths& paths,
                            const ExportOptions& options)
{
    ExportResult report;
    const auto searchFolders = searchFoldersFor (sessionFile, paths);
    const auto sessionAudio = SessionDirectoryManager::sessionFolder (sessionFile).getChildFile (audioFolderName);

    PackageArchive::Writer zip;
    zip.addFolder (std::string (audioFolderName) + "/");

    // Paths below "Audio/" in the package, and which file each one holds.
    std::map<std::string, std::string> packagedFile;
    // Keyed by resolved path, so a file that several sources name is stored once and all of them
    // point to that one copy.
    std::map<std::string, std::string> packagedPathOfFile;
    // Gives `owner` a path that no other owner has. With "kick.wav" held by one file, another file
    // of that name gets "kick 2.wav"; asking again for the same owner and name returns the path it
    // already has. Owners are absolute real paths, or a source value with "outside:" or "missing:"
    // before it. Real paths begin with "/", so the kinds cannot be confused.
    const auto reserve = [&] (const std::string& wanted, const std::string& owner) {
        for (int n = 1;; ++n)
        {
            const auto candidate = numbered (wanted, n);
            const auto taken = packagedFile.find (candidate);
            if (taken == packagedFile.end())
            {
                packagedFile[candidate] = owner;
                return candidate;
            }
            if (taken->second == owner)
                return candidate;
        }
    };

    // The keys are source values exactly as they stand in the XML, entities included; the new
    // values are escaped because they are put back into attributes.
    SessionXMLRewriter::Mapping mapping;
    std::vector<std::string> audioFiles;
    std::set<std::string> folders;
    for (const auto& value : SessionXMLRewriter::sourceValues (sessionXml))
    {
        const auto decoded = SessionXMLRewriter::decodeXMLEntities (value);
        const auto below = SessionXMLRewriter::safeAudioSubpath (value);
        const auto name = SessionXMLRewriter::safeFileName (value);
        // Such a value gets no entry in the mapping.
        if (! below && ! name)
        {
            log ("Audio source is no file name, left as it is: " + text (decoded));
            continue;
        }
        auto found = findAudio (decoded, searchFolders);
        auto wanted = below ? *below : *name;
        // Nothing from outside the session's folder goes in unless the person chose it, and it is named either way.
        if (found && ! isInsideSessionFolder (*found, sessionFile))
        {
            // Listed even when the person chose to include the file, so the report names every
            // outside file the session uses. Unlike filesOutsideSession, this list is kept free of
            // repeats by the path as found, not by the resolved one.
            const auto path = found->getFullPathName().toStdString();
            if (std::find (report.outsideSession.begin(), report.outsideSession.end(), path) == report.outsideSession.end())
                report.outsideSession.push_back (path);
            // The source still gets a reserved path in the package, though no entry is written for
            // it. Without the reservation a later file of the same name could take the path, and
            // this source would play the wrong audio.
            if (! options.includeFilesOutsideSession)
            {
                log ("Left out of the package, outside the session's folder: " + text (path));
                mapping[value] = std::string (SessionXMLRewriter::audioFolderPrefix) + escapeXmlAttribute (reserve (wanted, "outside:" + value));
                continue;
            }
        }
        // A file in a sub-folder of the session's own audio keeps its place there.
        if (found && found->isAChildOf (sessionAudio))
            if (const auto inside = found->getRelativePathFrom (sessionAudio).toStdString(); isPrintableUtf8 (inside))
                wanted = inside;
        if (! found)
        {
            log ("Audio file not found, skipping: " + text (decoded));
            report.missingAudio.push_back (decoded);
            // Still pointed into the package, under a name no other file holds.
            mapping[value] = std::string (SessionXMLRewriter::audioFolderPrefix) + escapeXmlAttribute (reserve (wanted, "missing:" + value));
            continue;
        }
        // From here on the file is known to exist and to be allowed in. The first source that
        // names it decides its path in the package; later ones only look that path up.
        const auto real = realPathOf (*found);
        auto known = packagedPathOfFile.find (real);
        if (known == packagedPathOfFile.end())
        {
            const auto packaged = reserve (wanted, real);
            known = packagedPathOfFile.emplace (real, packaged).first;
            // Folders above a file in a sub-folder, each once.
            for (auto slash = packaged.find ('/'); slash != std::string::npos; slash = packaged.find ('/', slash + 1))
                if (folders.insert (packaged.substr (0, slash)).second)
                    zip.addFolder (std::string (audioFolderName) + "/" + packaged.substr (0, slash) + "/");
            zip.addFile (std::string (audioFolderName) + "/" + packaged, *found);
            audioFiles.push_back (packaged);
        }
        mapping[value] = std::string (SessionXMLRewriter::audioFolderPrefix) + escapeXmlAttribute (known->second);
    }

    // Written after the loop because the mapping has to be complete before the XML can be
    // rewritten.
    zip.addText (sessionName, SessionXMLRewriter::rewritePaths (sessionXml, mapping));

    // The sidecar is optional, and import accepts a package without one.
    const auto sidecar = SessionMetadataSidecar::fileFor (sessionFile);
    if (sidecar.existsAsFile())
        zip.addFile (metadataName, sidecar);

    Manifest manifest;
    manifest.appVersion = applicationShortVersion().empty() ? "unknown" : applicationShortVersion();
    manifest.sessionName = sessionFile.getFileNameWithoutExtension().toStdString();
    manifest.createdAt = now();
    // Paths relative to "Audio/", one for each file stored, so missing and left-out files do not
    // appear.
    manifest.audioFiles = audioFiles;
    json::WriteOptions pretty;
    pretty.indent = 2;
    zip.addText (manifestName, json::write (manifest.toJson(), pretty));

    // Beside the destination first: an old package there stays until the new one is whole.
    const auto partial = destination.getSiblingFile ("." + destination.getFileName() + "." + juce::String (newUuidText()) + ".partial");
    // The add calls above return nothing that is checked here; a failure in building the package
    // shows up in this result.
    if (auto written = zip.writeTo (partial); written.failed())
    {
        report.result = juce::Result::fail (Error::zipFailed (written.getErrorMessage()));
        return report;
    }
    // Both names lie in one folder, so the finished package only has to be renamed and no
    // half-written one appears under the destination's name.
    if (! partial.moveFileTo (destination))
    {
        (void) partial.deleteFile();
        report.result = juce::Result::fail (Error::zipFailed ("could not replace " + destination.getFullPathName()));
        return report;
    }
    // Counts stored files, not sources: three sources that name one file count as 1.
    report.audioFileCount = (int) audioFiles.size();
    log ("Exported to " + destination.getFullPathName() + " (" + juce::String (report.audioFileCount) + " audio files)");
    return report;
}

namespace
{
// Everything of one import that happens before the new session is moved into place.
juce::Result stageImport (PackageArchive::Reader& archive, const Manifest& manifest, const std::string& sessionXml, const juce::File& staging,
                          const juce::File& sessionFile, const juce::File& legacyAudio, const std::function<bool (double)>& progress)
{
    // The share done counts an entry's bytes, and each entry (a folder too) as one byte more.
    double total = 1.0, done = 0.0;
    // Starting at 1 rules out a division by zero and keeps the share below 1 until the closing
    // call. A folder and a 99-byte file make the total 1 + 1 + 100 = 102: the folder reports 1/102
    // and the file 101/102.
    for (const auto& entry : archive.entries())
        total += (double) entry.declaredBytes + 1.0;
    // False means that the person cancelled; without a callback the import carries on. It is
    // called before an entry is extracted, so the share runs one entry ahead of the disk. Entries
    // outside "Audio/" count in the total but are never added to `done`.
    const auto advance = [&] (const PackageArchive::Entry& entry) {
        done += (double) entry.declaredBytes + 1.0;
        return ! progress || progress (std::min (1.0, done / total));
    };

    // Named as the final session folder will be, so a single move of this folder puts all of its
    // audio in place.
    const auto stagedFolder = staging.getChildFile (SessionDirectoryManager::sessionFolder (sessionFile).getFileName());
    const auto stagedAudio = stagedFolder.getChildFile (audioFolderName);
    // Parent before children, since makeFolder creates one level only. "Recordings" starts empty.
    for (const auto& folder : { stagedFolder, stagedAudio, stagedFolder.getChildFile ("Recordings") })
        if (auto made = makeFolder (folder); made.failed())
            return made;

    // Everything inside "Audio/", folders first so each file finds its own.
    const std::string prefix = std::string (audioFolderName) + "/";
    // The list is walked in the order written: the first pass makes folders, the second extracts
    // files.
    for (const bool folders : { true, false })
        for (const auto& entry : archive.entries())
        {
            // rfind with position 0 tests only the beginning of the name, so this asks whether the
            // entry lies under "Audio/".
            if (entry.isFolder != folders || entry.name.rfind (prefix, 0) != 0)
                continue;
            // The entry "Audio/" itself leaves an empty rest and so names stagedAudio, which
            // exists already and is passed over below.
            const auto target = stagedAudio.getChildFile (text (entry.name.substr (prefix.size())));
            if (! advance (entry))
                return juce::Result::fail (Error::cancelled());
            if (folders)
            {
                // A folder may be there already, because createDirectory also makes missing
                // parents: "a/b/" listed before "a/" has created both.
                if (! target.isDirectory())
                    if (auto made = target.createDirectory(); made.failed())
                        return made;
                continue;
            }
            // A package need not carry entries for its folders, so a file's parent may still have
            // to be made.
            if (! target.getParentDirectory().isDirectory())
                if (auto made = target.getParentDirectory().createDirectory(); made.failed())
                    return made;
            if (auto extracted = archive.extract (entry, target); extracted.failed())
                return juce::Result::fail (Error::unzipFailed (extracted.getErrorMessage()));
        }

    // Audio that earlier versions kept in one shared folder.
    for (const auto& value : SessionXMLRewriter::sourceValues (sessionXml))
    {
        const auto name = SessionXMLRewriter::safeFileName (value);
        if (! name)
            continue;
        // Audio from the package wins, and the shared folder only fills gaps. A link there is not
        // followed, and a copy that fails does not end the import.
        const auto staged = stagedAudio.getChildFile (text (*name));
        const auto legacy = legacyAudio.getChildFile (text (*name));
        if (! staged.exists() && legacy.existsAsFile() && ! legacy.isSymbolicLink() && legacy.copyFileTo (staged))
            log ("Copied " + text (*name) + " from legacy ImportedAudio");
    }

    // The final folder, not the staged one: the XML has to name the place where the audio will be
    // once moveIntoPlace has run.
    const auto audioFolder = SessionDirectoryManager::sessionFolder (sessionFile).getChildFile (audioFolderName);
    if (auto written = writeFileAtomically (staging.getChildFile (sessionFile.getFileName()), SessionXMLRewriter::confineToAudioFolder (sessionXml, audioFolder));
        written.failed())
        return written;

    // Extracted under the sidecar name of the staged session file, which is where moveIntoPlace
    // looks for it. Its declared size was checked in importSession.
    if (const auto* metadata = archive.find (metadataName); metadata != nullptr && ! metadata->isFolder)
        if (auto extracted = archive.extract (*metadata, SessionMetadataSidecar::fileFor (staging.getChildFile (sessionFile.getFileName())));
            extracted.failed())
            return juce::Result::fail (Error::unzipFailed (extracted.getErrorMessage()));
    juce::ignoreUnused (manifest);
    // The last point at which the import can be cancelled; the moves that follow ask nobody.
    if (progress && ! progress (1.0))
        return juce::Result::fail (Error::cancelled());
    return juce::Result::ok();
}

// Moves the staged folder, sidecar and session file into place, the session
// file last; puts back whatever moved when a later move fails.
juce::Result moveIntoPlace (const juce::File& staging, const juce::File& sessionFile)
{
    const auto folder = SessionDirectoryManager::sessionFolder (sessionFile);
    const auto sidecar = SessionMetadataSidecar::fileFor (sessionFile);
    // The order matters: a session is listed by its file, so the file must not appear before the
    // folder and sidecar it depends on.
    std::vector<std::pair<juce::File, juce::File>> moves { { staging.getChildFile (folder.getFileName()), folder } };
    if (SessionMetadataSidecar::fileFor (staging.getChildFile (sessionFile.getFileName())).existsAsFile())
        moves.push_back ({ SessionMetadataSidecar::fileFor (staging.getChildFile (sessionFile.getFileName())), sidecar });
    moves.push_back ({ staging.getChildFile (sessionFile.getFileName()), sessionFile });

    // What has moved so far, undone in reverse order. If the sidecar cannot move, the session
    // folder goes back into staging, and importSession then removes it with the rest.
    std::vector<std::pair<juce::File, juce::File>> done;
    for (const auto& [from, to] : moves)
    {
        // rename() would replace a file that appeared meanwhile: refuse instead.
        if (to.exists() || ! from.moveFileTo (to))
        {
            for (auto it = done.rbegin(); it != done.rend(); ++it)
                (void) it->second.moveFileTo (it->first);
            return juce::Result::fail ("Could not move the new session into " + to.getFullPathName());
        }
        done.push_back ({ from, to });
    }
    return juce::Result::ok();
}
} // namespace

ImportResult importSession (const juce::File& package, const juce::File& destinationFolder, const ImportOptions& options, const PlatformPaths& paths)
{
    ImportResult outcome;
    // Stores the reason and returns a copy of the outcome, so each failing step can end the import
    // in one statement. No session file is set by then.
    const auto failWith = [&outcome] (const juce::String& why) {
        outcome.result = juce::Result::fail (why);
        return outcome;
    };

    // A device or a named pipe would never end or block the reader: only a regular file is a package.
    if (auto regular = RegularFile::check (package, std::numeric_limits<std::uint64_t>::max()); regular.failed())
        return failWith (Error::unzipFailed (regular.getErrorMessage()));
    std::unique_ptr<PackageArchive::Reader> archive;
    if (auto opened = PackageArchive::Reader::open (package, options.limits, archive); opened.failed())
        return failWith (Error::unzipFailed (opened.getErrorMessage()));

    // The manifest is read first because it gives the session's name; a folder entry of that name
    // does not count.
    const auto* manifestEntry = archive->find (manifestName);
    if (manifestEntry == nullptr || manifestEntry->isFolder)
        return failWith (Error::invalidPackage ("Missing manifest.json"));
    std::string manifestText;
    // The limit bounds how much of an entry is taken into memory, whatever the package holds; the
    // session document below is read under the same one.
    if (auto read = archive->read (*manifestEntry, options.maximumDocumentBytes, manifestText); read.failed())
        return failWith (Error::unzipFailed (read.getErrorMessage()));
    const auto parsed = json::parseDocument (manifestText);
    if (! parsed)
        return failWith ("The manifest could not be read: " + text (parsed.error().message()));
    const auto manifest = Manifest::fromJson (parsed.value());
    if (! manifest)
        return failWith ("The manifest could not be read: " + text (manifest.error().message()));
    // A name cut at a NUL byte would be another name than the package gave.
    if (manifest->sessionName.find ('\0') != std::string::npos)
        return failWith (Error::invalidPackage ("the manifest's session name has a NUL byte in it, which no file name can hold"));
    // The list is checked here and counted in the final log line, but it does not decide what is
    // extracted: stageImport goes by the archive's own entries.
    for (const auto& file : manifest->audioFiles)
        if (file.find ('\0') != std::string::npos)
            return failWith (Error::invalidPackage ("the manifest names an audio file with a NUL byte in its name, which no file name can hold"));

    // Checked before anything is made, so a package without it leaves nothing behind.
    const auto* sessionEntry = archive->find (sessionName);
    if (sessionEntry == nullptr || sessionEntry->isFolder)
        return failWith (Error::invalidPackage ("Missing session.dravoedit"));
    std::string sessionXml;
    if (auto read = archive->read (*sessionEntry, options.maximumDocumentBytes, sessionXml); read.failed())
        return failWith (Error::unzipFailed (read.getErrorMessage()));
    // Checked on the raw bytes, before the text reaches the XML rewriting in stageImport.
    if (! isWellFormedUtf8 (sessionXml) || sessionXml.find ('\0') != std::string::npos)
        return failWith (Error::invalidPackage ("session.dravoedit is not UTF-8 text"));
    // The sidecar is read whenever the session opens: no larger than a sidecar may be.
    if (const auto* metadata = archive->find (metadataName); metadata != nullptr && ! metadata->isFolder
                                                             && (std::uint64_t) metadata->declaredBytes > SessionMetadataSidecar::maximumBytes)
        return failWith (Error::invalidPackage ("metadata.json holds " + RegularFile::sizeText ((std::uint64_t) metadata->declaredBytes) + ", more than the "
                                                + RegularFile::sizeText (SessionMetadataSidecar::maximumBytes) + " a session's metadata may have"));

    if (! destinationFolder.isDirectory())
        if (auto made = destinationFolder.createDirectory(); made.failed())
            return failWith (Error::stagingFailed (made.getErrorMessage()));
    // Runs before this import's own staging folder exists.
    removeLeftoverImports (destinationFolder);
    // Inside the destination, so the final moves stay within one file system, and under a fresh
    // UUID, so imports running at once do not share a folder.
    const auto staging = destinationFolder.getChildFile (importStagingPrefix + text (newUuidText()));
    if (auto made = makeFolder (staging); made.failed())
        return failWith (Error::stagingFailed (made.getErrorMessage()));
    // Held until the function returns, thus through the staging, the moves and the removal below.
    // Released earlier, another import's removeLeftoverImports could take the folder for abandoned
    // and delete it in use.
    const StagingLock running (staging);

    // Chosen before staging because the staged folder, file and sidecar already carry the final
    // names. moveIntoPlace checks again that the places are still free.
    const auto sessionFile = chooseSessionFile (destinationFolder, options.nameOverride.value_or (manifest->sessionName), manifest->sessionName);
    auto staged = stageImport (*archive, manifest.value(), sessionXml, staging,
                               sessionFile, SessionDirectoryManager::legacyDocumentsRoot (paths).getChildFile ("ImportedAudio"), options.progress);
    if (staged.wasOk())
        staged = moveIntoPlace (staging, sessionFile);
    // Needed on both paths: after a success the moved pieces are gone and the emptied folder
    // remains, after a failure everything staged is still in it.
    removeTree (staging);
    if (staged.failed())
        return failWith (staged.getErrorMessage());

    outcome.sessionFile = sessionFile;
    log ("Imported '" + sessionFile.getFileNameWithoutExtension() + "' with " + juce::String ((int) manifest->audioFiles.size()) + " audio files");
    return outcome;
}

int removeLeftoverImports (const juce::File& folder)
{
    if (! folder.isDirectory())
        return 0;
    // Collected first and deleted afterwards, so the folder is not changed while the iterator
    // walks it.
    std::vector<juce::File> candidates;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, juce::String (importStagingPrefix) + "*",
                                                            juce::File::findDirectories))
        if (isImportStagingName (entry.getFile().getFileName()))
            candidates.push_back (entry.getFile());
    int removed = 0;
    for (const auto& candidate : candidates)
    {
        const auto path = candidate.getFullPathName();
        // Never a link (its target is not ours), and never the folder of an
        // import that still runs, in this process or another.
        const int fd = ::open (path.toRawUTF8(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat opened, atPath;
        // All of it must hold: the folder belongs to this user, nobody has it locked, and its path
        // still leads to the folder that was opened. The last is asked after the lock is taken,
        // since the name could have been given to something else in between. LOCK_NB makes a
        // running import's folder fail the test at once instead of waiting. flock ties a lock to
        // one opening of the folder, so this works against an import in the same process too.
        const bool abandoned = ::fstat (fd, &opened) == 0 && opened.st_uid == ::geteuid() && ::flock (fd, LOCK_EX | LOCK_NB) == 0
                               && ::lstat (path.toRawUTF8(), &atPath) == 0 && S_ISDIR (atPath.st_mode) && sameFile (opened, atPath);
        if (abandoned)
        {
            // Deleted while the lock is still held; the descriptor is closed only afterwards.
            removeTree (candidate);
            // removeTree reports nothing, so only a folder that is really gone is counted.
            if (! candidate.exists())
            {
                ++removed;
                log ("Removed the leftovers of an interrupted import: " + candidate.getFileName());
            }
        }
        ::close (fd);
    }
    return removed;
}

std::vector<juce::File> installBundledDemoSessions (const juce::File& resourceFolder, const juce::File& destinationFolder, const PlatformPaths& paths)
{
    std::vector<juce::File> installed;
    // No resource folder is an ordinary case and gives an empty list.
    if (! resourceFolder.isDirectory())
        return installed;
    std::vector<juce::File> packages;
    for (const auto& entry : juce::RangedDirectoryIterator (resourceFolder, false, "*", juce::File::findFiles))
        if (entry.getFile().getFileName().endsWith (packageExtension))
            packages.push_back (entry.getFile());
    if (packages.empty())
    {
        log ("No .dravopack files found in bundle Resources");
        return installed;
    }
    for (const auto& package : packages)
    {
        ImportOptions options;
        // The demo is named after its package file, not after the session name in its manifest.
        // Nothing here looks for an earlier installation: if the name is taken, the import picks a
        // numbered one.
        options.nameOverride = package.getFileNameWithoutExtension().toStdString();
        const auto imported = importSession (package, destinationFolder, options, paths);
        if (imported.result.failed())
        {
            log ("Failed to install demo " + package.getFileName() + ": " + imported.result.getErrorMessage());
            // One package that fails does not keep the others from being installed, and the
            // returned list holds only those that succeeded.
            continue;
        }
        installed.push_back (imported.sessionFile);
        log ("Installed demo session: " + imported.sessionFile.getFileName());
    }
    return installed;
}

juce::File bundledResourceFolder()
{
    const auto program = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    // Goes from the program's folder to the "share" folder beside it: "/usr/bin/program" gives
    // "/usr/share/korimbale". Whether the folder exists is left to installBundledDemoSessions.
    return program.getParentDirectory().getSiblingFile ("share").getChildFile ("korimbale");
}

} // namespace korimbale::SessionPackageManager
