#include "../Services/SessionDirectoryManager.h"
#include "../Services/SessionFiles.h"
#include "../Utils/AtomicFile.h"
#include "../Utils/Log.h"
#include "../Utils/RegularFile.h"
#include "AudioSourcePaths.h"
#include "ZorviEngineManager.h"

namespace korimbale
{
namespace
{
constexpr TypeLog log ("ZorviEngineManager: ");

// The whole file as UTF-8 text, or the reason it cannot be read as such.
juce::Result readUtf8File (const juce::File& file, std::string& text)
{
    if (! file.existsAsFile())
        return juce::Result::fail ("The file " + file.getFullPathName() + " does not exist");
    // A device or a pipe would never end or never answer: only a bounded regular file is read.
    if (auto read = RegularFile::read (file, SessionFiles::maximumDocumentBytes, text); read.failed())
        return read;
    if (! juce::CharPointer_UTF8::isValidString (text.data(), (int) text.size()) || text.find ('\0') != std::string::npos)
        return juce::Result::fail ("The file " + file.getFullPathName() + " is not UTF-8 text");
    return juce::Result::ok();
}
} // namespace

std::string ZorviEngineManager::resolveAudioSourcePaths (std::string_view xml, const juce::File& sessionFile, const PlatformPaths& paths)
{
    return korimbale::resolveAudioSourcePaths (xml, sessionFile, SessionDirectoryManager::temporaryDirectory (paths));
}

bool ZorviEngineManager::newSession()
{
    auto bridge = readyEngine();
    if (bridge == nullptr)
    {
        log ("Cannot create new session - engine not initialized");
        return false;
    }
    log ("Creating new empty session");
    setupRecordingDirectories();
    bridge->destroySession();
    (void) bridge->newSession();
    sessionReplaced.emit();
    bumpSessionGeneration ("newSession");
    postTimeline ({});
    log ("New empty session created successfully");
    return true;
}

bool ZorviEngineManager::saveSessionToUserLocation (const std::string& path)
{
    auto bridge = readyEngine();
    if (bridge == nullptr)
    {
        log ("Cannot save session to user location - engine not initialized");
        return false;
    }
    log ("Saving session to user location: " + utf8 (path));

    // The new file is written first and only then made the session's own:
    // the engine binds a path only to a file that exists, and a save before
    // that would go to the file the session came from.
    const auto xml = bridge->getSession();
    if (! xml.has_value() || xml->empty())
    {
        log ("Failed to get session XML data");
        return false;
    }
    const juce::File target (utf8 (path));
    if (! juce::File::isAbsolutePath (utf8 (path)) || path.front() != '/')
    {
        log ("Failed to write session to user location: the path is not absolute");
        return false;
    }
    if (auto written = writeFileAtomically (target, *xml); written.failed())
    {
        log ("Failed to write session to user location: " + written.getErrorMessage());
        return false;
    }
    // Now the session's own file; the engine's save there also resets its
    // record of unsaved changes.
    bridge->setEditFilePath (path);
    bridge->saveSession();
    log ("Session saved to user location successfully: " + utf8 (path));
    // Session files get their icon from their type's desktop entry; Linux has
    // no per-file icon to set.
    return true;
}

bool ZorviEngineManager::hasUnsavedChanges()
{
    auto bridge = readyEngine();
    return bridge != nullptr && bridge->hasSessionChanged();
}

void ZorviEngineManager::clearSession()
{
    auto bridge = readyEngine();
    if (bridge == nullptr)
    {
        log ("Cannot clear session - engine not initialized");
        return;
    }
    log ("Clearing current session");
    // Its plug-in windows go with the session: none stays on screen over the
    // start screen, showing an editor of a plug-in that is no longer in use.
    bridge->closeAllPluginWindows();
    postTimeline ({});
    bridge->stop();
    sessionReplaced.emit();
    bumpSessionGeneration ("clearSession");
    log ("Session cleared successfully");
}

bool ZorviEngineManager::loadSessionFromURL (const juce::File& sessionFile)
{
    auto bridge = readyEngine();
    if (bridge == nullptr)
    {
        log ("Cannot load session from URL - engine not initialized");
        return false;
    }
    log ("Loading session from URL: " + sessionFile.getFullPathName());

    std::string text;
    if (auto read = readUtf8File (sessionFile, text); read.failed())
    {
        log ("Error reading session file: " + read.getErrorMessage());
        return false;
    }
    log ("Successfully read session file, content length: " + juce::String (utf8 (text).length()));

    const auto xml = resolveAudioSourcePaths (text, sessionFile, services.paths);

    // The path is bound only to an Edit that loaded: a failed load leaves the
    // previous session bound to its own file, so a later save cannot write it
    // over the file that failed.
    if (! bridge->loadEdit (xml))
    {
        log ("Failed to load session from session file");
        return false;
    }
    bridge->setEditFilePath (sessionFile.getFullPathName().toStdString());
    log ("Session loaded successfully from session file");
    sessionReplaced.emit();
    bumpSessionGeneration ("loadSessionFromURL");
    auto timelineText = bridge->getTimeline().value_or (std::string());
    log ("Timeline retrieved: " + utf8 (sanitizeTimelineForLogging (timelineText)));
    postTimeline (std::move (timelineText));
    return true;
}

std::vector<std::string> ZorviEngineManager::sessionLoadNotices()
{
    // The engine's own texts, still bounded as any answer is before it is shown.
    constexpr size_t mostNotices = 8, longestNotice = 2000;
    std::vector<std::string> notices;
    auto bridge = readyEngine();
    if (bridge == nullptr)
        return notices;
    const auto doc = json::parse (bridge->getSessionLoadNotices().value_or (std::string()));
    if (! doc || ! doc->is_array())
        return notices;
    for (const auto& notice : *doc)
        if (notice.is_string() && ! notice.get<std::string>().empty() && notices.size() < mostNotices)
            notices.push_back (utf8 (notice.get<std::string>()).substring (0, (int) longestNotice).toStdString());
    return notices;
}

bool ZorviEngineManager::sessionFileMoved (const juce::File& from, const juce::File& to)
{
    auto bridge = readyEngine();
    if (bridge == nullptr)
    {
        log ("Cannot follow the moved session - engine not initialized");
        return false;
    }
    const auto folderOf = [] (const juce::File& file) { return file.getParentDirectory().getChildFile (file.getFileNameWithoutExtension()); };
    // The engine holds its audio sources as absolute paths: those inside the
    // old session folder would point at nothing once the folder has moved.
    if (const auto xml = bridge->getSession(); xml.has_value() && ! xml->empty())
    {
        const auto repointed = SessionFiles::repointAudioSources (*xml, folderOf (from), folderOf (to));
        if (repointed != *xml)
        {
            if (! bridge->loadEdit (repointed))
                log ("Failed to re-point the moved session's audio sources");
            else
                postTimeline (bridge->getTimeline().value_or (std::string()));
        }
    }
    bridge->setEditFilePath (to.getFullPathName().toStdString());
    log ("Session file moved to " + to.getFullPathName());
    return true;
}

} // namespace korimbale
