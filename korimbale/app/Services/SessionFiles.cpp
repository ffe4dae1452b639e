/*
 * Finds, names, moves and deletes sessions on disk. A session is up to three things side by side:
 * its file, a folder of the same name and a metadata sidecar, and the functions here treat them as
 * one unit. A new name passes through sanitizeName and uniqueSessionFile before moveSession
 * renames the parts and rewrites the audio paths stored in the XML. Listing walks the session
 * folders recursively and keeps one entry for each name.
 */
#include "SessionFiles.h"

#include "../Utils/AtomicFile.h"
#include "../Utils/Log.h"
#include "../Utils/XmlText.h"
#include "SessionDirectoryManager.h"
#include "SessionMetadataSidecar.h"

#include <algorithm>
#include <set>

namespace korimbale::SessionFiles
{
namespace
{
constexpr TypeLog log ("SessionFiles: ");

// True for code points that belong to the character before them: combining marks, variation
// selectors, emoji skin tones and the zero width joiner (U+200D).
bool combinesWithPrevious (juce::juce_wchar c)
{
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF)
           || (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xFE20 && c <= 0xFE2F)
           || (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0100 && c <= 0xE01EF) || c == 0x200D;
}

// Cuts by visible characters, so an accent or a joined emoji is not split: "e" + U+0301 + "a" with
// a count of 1 gives the "e" with its accent.
juce::String firstCharacters (const juce::String& text, int count)
{
    juce::String result;
    int seen = 0;
    bool joinNext = false;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        const bool extends = combinesWithPrevious (c) || joinNext;
        // The counter grows only for a code point that starts a new character; extending ones are
        // still appended after the last one allowed.
        if (! extends && ++seen > count)
            break;
        joinNext = (c == 0x200D);
        result += juce::String::charToString (c);
    }
    return result;
}

juce::File withExtension (const juce::File& folder, const juce::String& name)
{
    // Appended, not exchanged: in "Take 1.2" the ".2" is part of the name and must stay.
    return folder.getChildFile (name + extension);
}

void collect (const juce::File& folder, std::vector<juce::File>& taken, int depth)
{
    if (depth > 64)
        return;
    juce::Array<juce::File> children;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles))
        children.add (entry.getFile());
    // Sorting makes the result independent of the order in which the file system lists entries;
    // that order later decides between equal dates.
    children.sort();
    for (const auto& child : children)
    {
        if (child.getFileName().startsWithChar ('.'))
            continue;
        if (child.isDirectory())
        {
            // A link to a folder may lead back up the tree.
            if (! child.isSymbolicLink())
                collect (child, taken, depth + 1);
            continue;
        }
        const auto ext = child.getFileExtension().toLowerCase();
        if (ext == extension)
            taken.push_back (child);
        else if (ext == legacyExtension)
        {
            // An old-format file with a current-format twin stands for the twin. The twin is then
            // listed twice, and findSessionFiles drops the repeat.
            const auto counterpart = child.withFileExtension (extension);
            taken.push_back (counterpart.existsAsFile() ? counterpart : child);
        }
    }
}
} // namespace

std::string sanitizeName (std::string_view typed)
{
    auto text = utf8 (typed).trim();
    juce::String replaced;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        const bool unsafe = juce::String ("/\\?%*|\"<>:").containsChar (c) || c < 0x20 || c == 0x7F || c == 0x2028 || c == 0x2029 || c == 0x85;
        replaced += unsafe ? juce::String (" ") : juce::String::charToString (c);
    }
    replaced = replaced.trim();
    // A leading dot would hide the file, and collect skips such names. Trimming inside the loop
    // also handles ". .a", which becomes "a".
    while (replaced.startsWithChar ('.'))
        replaced = replaced.substring (1).trimStart();
    // Repeated because one pass only halves a run: four spaces become two, then one. "a/:b" ends
    // as "a b".
    while (replaced.contains ("  "))
        replaced = replaced.replace ("  ", " ");
    if (replaced.isEmpty())
        replaced = "Untitled";
    // The cut may fall just after a space, hence the last trim.
    return firstCharacters (replaced, maximumNameLength).trimEnd().toStdString();
}

bool isTaken (const juce::File& sessionFile)
{
    // A leftover folder or sidecar counts too, as a new session of that name would otherwise take
    // it over.
    return sessionFile.exists() || SessionDirectoryManager::sessionFolder (sessionFile).exists()
           || SessionMetadataSidecar::fileFor (sessionFile).exists();
}

juce::File uniqueSessionFile (const juce::File& folder, const std::string& name)
{
    const auto base = utf8 (name);
    auto candidate = withExtension (folder, base);
    for (int n = 1; isTaken (candidate); ++n)
        candidate = withExtension (folder, base + " " + juce::String (n));
    return candidate;
}

std::optional<juce::File> findDemoBeatSession (const PlatformPaths& paths)
{
    for (const auto& folder : { SessionDirectoryManager::demoSessionsDirectory (paths), SessionDirectoryManager::sessionsDirectory (paths) })
    {
        if (! folder.isDirectory())
            continue;
        // In the order the folder gives its entries: no sorting.
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
        {
            const auto name = entry.getFile().getFileName();
            // The prefix is matched in any letter case, the extension exactly as written.
            if (name.toLowerCase().startsWith (demoBeatPrefix) && name.endsWith (extension))
                return entry.getFile();
        }
    }
    return std::nullopt;
}

std::vector<SessionInfo> findSessionFiles (const PlatformPaths& paths)
{
    std::vector<juce::File> taken;
    const juce::File roots[] = { SessionDirectoryManager::sessionsDirectory (paths), SessionDirectoryManager::demoSessionsDirectory (paths),
                                 SessionDirectoryManager::legacyDocumentsRoot (paths) };
    for (const auto& root : roots)
        if (root.isDirectory())
            collect (root, taken, 0);

    std::vector<SessionInfo> records;
    std::set<juce::File> seenFiles;
    for (const auto& file : taken)
    {
        // Drops files reached twice and those that vanished since the walk.
        if (! seenFiles.insert (file).second || ! file.existsAsFile())
            continue;
        records.push_back (SessionInfo::forFile (file));
    }
    // Newest first. Equal dates keep the order of the walk: Sessions, then Demo Sessions, then
    // Documents.
    std::stable_sort (records.begin(), records.end(), [] (const SessionInfo& a, const SessionInfo& b) { return a.modifiedDate > b.modifiedDate; });

    std::vector<SessionInfo> unique;
    std::set<std::string> names;
    // Runs after the sort, so of two sessions with the same name in different folders the more
    // recently modified one is kept.
    for (auto& record : records)
        if (names.insert (record.name).second)
            unique.push_back (std::move (record));
    return unique;
}

std::string repointAudioSources (std::string_view xml, const juce::File& from, const juce::File& to)
{
    std::string result (xml);
    auto values = findXmlAttributes (xml, "source");
    // Goes from the last match to the first: a replacement may change the length, and the offsets
    // before it must still fit the text.
    for (auto it = values.rbegin(); it != values.rend(); ++it)
    {
        const auto raw = xml.substr (it->valueBegin, it->valueEnd - it->valueBegin);
        // Paths are stored escaped ("A &amp; B"), so they are decoded before being compared as
        // files.
        const auto decoded = utf8 (decodeXmlEntities (raw));
        if (! juce::File::isAbsolutePath (decoded))
            continue;
        const juce::File source (decoded);
        // Audio outside the session's folder did not move and keeps its path.
        if (! source.isAChildOf (from))
            continue;
        // With from = /m/Old and to = /m/New, /m/Old/Audio/a.wav becomes /m/New/Audio/a.wav.
        const auto moved = to.getChildFile (source.getRelativePathFrom (from));
        result.replace (it->valueBegin, it->valueEnd - it->valueBegin, escapeXmlAttribute (moved.getFullPathName().toStdString(), it->quote));
    }
    return result;
}

juce::Result moveSession (const juce::File& sessionFile, const juce::File& target)
{
    if (! sessionFile.existsAsFile())
        return juce::Result::fail ("The session file no longer exists.");
    if (isTaken (target))
        return juce::Result::fail ("A session named \"" + target.getFileNameWithoutExtension() + "\" already exists.");

    const auto oldFolder = SessionDirectoryManager::sessionFolder (sessionFile);
    const auto newFolder = SessionDirectoryManager::sessionFolder (target);
    const auto oldSidecar = SessionMetadataSidecar::fileFor (sessionFile);
    const auto newSidecar = SessionMetadataSidecar::fileFor (target);
    // Read under the old name, before the first move; the text is needed at the end to re-point
    // the sources.
    const auto originalXml = sessionFile.loadFileAsString().toStdString();

    if (! sessionFile.moveFileTo (target))
        return juce::Result::fail ("\"" + sessionFile.getFileName() + "\" could not be moved to \"" + target.getFileName() + "\".");

    // The file has already moved, so a failure from here on puts back what was done before
    // answering the error.
    if (oldFolder.isDirectory() && ! oldFolder.moveFileTo (newFolder))
    {
        (void) target.moveFileTo (sessionFile);
        return juce::Result::fail ("The session's folder \"" + oldFolder.getFileName() + "\" could not be renamed.");
    }
    if (oldSidecar.existsAsFile() && ! oldSidecar.moveFileTo (newSidecar))
    {
        // Undone in reverse order, and the folder goes back only if it really left its old place.
        if (newFolder.isDirectory() && ! oldFolder.exists())
            (void) newFolder.moveFileTo (oldFolder);
        (void) target.moveFileTo (sessionFile);
        return juce::Result::fail ("The session's metadata file could not be renamed.");
    }

    // isTaken found no such folder at the start, so one that exists now was brought along by this
    // move.
    if (newFolder.isDirectory())
    {
        const auto repointed = repointAudioSources (originalXml, oldFolder, newFolder);
        // The file is rewritten only when a path changed. A failed write is logged and the move
        // still counts as done.
        if (repointed != originalXml)
            if (auto written = writeFileAtomically (target, repointed); written.failed())
                log ("Audio sources of " + target.getFullPathName() + " could not be re-pointed: " + written.getErrorMessage());
    }
    return juce::Result::ok();
}

juce::Result deleteSession (const juce::File& sessionFile)
{
    if (! sessionFile.existsAsFile())
        return juce::Result::fail ("The session file no longer exists.");
    // The file goes first: if that fails, the folder and sidecar are still whole and the session
    // stays usable.
    if (! sessionFile.deleteFile())
        return juce::Result::fail ("\"" + sessionFile.getFileName() + "\" could not be removed.");

    juce::StringArray leftBehind;
    const auto folder = SessionDirectoryManager::sessionFolder (sessionFile);
    // For a linked folder the link alone is removed, so the files it leads to stay. A session
    // without a folder passes this test.
    if (folder.isSymbolicLink() ? ! folder.deleteFile() : (folder.isDirectory() && ! folder.deleteRecursively (false)))
        leftBehind.add ("the folder \"" + folder.getFileName() + "\"");
    const auto sidecar = SessionMetadataSidecar::fileFor (sessionFile);
    if (sidecar.existsAsFile() && ! sidecar.deleteFile())
        leftBehind.add ("the metadata file");
    // Both leftovers are tried before reporting, so one message can name them together. The
    // session file is already gone at this point, which callers must tell apart from a deletion
    // that never began.
    if (! leftBehind.isEmpty())
        return juce::Result::fail ("The session file was removed, but " + leftBehind.joinIntoString (" and ") + " could not be.");
    return juce::Result::ok();
}

} // namespace korimbale::SessionFiles
