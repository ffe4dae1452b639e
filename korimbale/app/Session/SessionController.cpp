/*
 * Runs the life of the open session: opening, creating, saving, renaming, closing, importing audio
 * and exporting. Opening goes through one load step that changes the selected session only once
 * the engine has loaded the file, while creating shows the new session first and goes back to the
 * browser if the engine cannot make it. Save, Save As and the package export share one helper that
 * keeps the generation records in step with the session file. Answers to questions and the results
 * of background copies come later, so those callbacks reach the controller through weak
 * references.
 */
#include "SessionController.h"

#include "../Engine/ZorviEngineManager.h"
#include "../Models/TimelineParser.h"
#include "../Services/AudioImport.h"
#include "../Services/MainMenu.h"
#include "../Services/SessionDirectoryManager.h"
#include "../Services/SessionFiles.h"
#include "../Services/SessionLeftovers.h"
#include "../Services/SessionMetadataSidecar.h"
#include "../Utils/AtomicFile.h"
#include "../Services/SessionPackageManager.h"
#include "../Utils/Log.h"
#include "../Utils/RegularFile.h"
#include "SessionRename.h"

#include <limits>
#include <thread>

namespace korimbale
{
namespace
{
constexpr TypeLog log ("castilvernApp: ");

constexpr const char* packageExtension = ".dravopack";

// The extension is lowercased before it is compared, so its case on disk does not matter here.
bool isSessionFile (const juce::File& file)
{
    const auto extension = file.getFileExtension().toLowerCase();
    return extension == SessionFiles::extension || extension == SessionFiles::legacyExtension;
}

/** Asks the session window's edit view model to read or write the session's
    generation records beside the session file. */
void postSessionPath (NotificationCenter& centre, const char* name, const std::string& path)
{
    // The object is reference counted: the var made from it below holds its own reference, so the
    // posted value does not depend on this local pointer.
    juce::DynamicObject::Ptr info (new juce::DynamicObject());
    info->setProperty ("sessionPath", utf8 (path));
    centre.post (name, juce::var (info.get()));
}

/** The session's records as they are before a save, to be put back if the
    session itself then cannot be saved. */
struct RecordsBefore
{
    juce::File file;
    // Together with the bytes this tells three states apart: no file was there, a file was there
    // and was read, or something was there that could not be read or was too large. Only the first
    // two can be undone.
    bool existed = false;
    std::optional<juce::MemoryBlock> bytes;

    static RecordsBefore of (const std::string& sessionPath)
    {
        RecordsBefore before;
        before.file = SessionMetadataSidecar::fileFor (juce::File (utf8 (sessionPath)));
        before.existed = before.file.exists();
        juce::MemoryBlock block;
        // The size is checked before the read, so a file over the limit is not pulled into memory.
        // It leaves the bytes empty while the existence flag stays true.
        if (before.file.existsAsFile() && (std::uint64_t) before.file.getSize() <= SessionMetadataSidecar::maximumBytes && before.file.loadFileAsData (block))
            before.bytes = std::move (block);
        return before;
    }

    // Earlier bytes are written back, and a file that was not there before is deleted. Where
    // something existed but was not read, it is left as it is, since deleting it would lose
    // records nobody has a copy of.
    void putBack() const
    {
        if (bytes)
            (void) writeFileAtomically (file, std::string_view ((const char*) bytes->getData(), bytes->getSize()));
        else if (! existed)
            (void) file.deleteFile();
    }
};

/** The records first, then the session, then the records again: a save
    that a kill ends leaves records for every clip of whichever session file
    opens next. The first write keeps, beside the new session's records,
    those the sidecar holds for the session still on disk (it opens if the
    kill comes before the new one is renamed over it); once the new session
    is in, the records of clips it no longer has go. A session that fails to
    save gets its earlier records back. */
bool saveWithRecords (ZorviEngineManager& engine, NotificationCenter& centre, const std::string& path)
{
    // The copy has to be taken before the post below, which asks for the sidecar to be written.
    const auto before = RecordsBefore::of (path);
    postSessionPath (centre, notifications::saveGenerationMetadata, path);
    if (engine.saveSessionToUserLocation (path))
    {
        postSessionPath (centre, notifications::pruneGenerationMetadata, path);
        return true;
    }
    // Reached only when the engine did not save, so the session still on disk gets back the
    // records that belong to it.
    before.putBack();
    return false;
}
} // namespace

SessionController::SessionController (Services s) : services (std::move (s)) {}

void SessionController::track (const std::string& event, json::OrderedJson properties)
{
    services.analytics.track (event, properties);
}

// Shows a message and ignores the answer, so it suits only notices on which nothing further
// depends. A step that has to wait for a choice uses the dialogs' choose call instead.
void SessionController::alert (Dialogs::Style style, std::string title, std::string text)
{
    Dialogs::Alert a;
    a.style = style;
    a.message = std::move (title);
    a.informativeText = std::move (text);
    services.dialogs.show (a, [] (bool) {});
}

//==============================================================================
void SessionController::showSession (const SessionInfo& session)
{
    // Both fields are set before the signal, so whoever answers it already finds the new session.
    // The start time is what closing measures the session's length from, and it begins anew here
    // after a Save As too.
    selectedSession = session;
    sessionOpenedAt = services.now();
    sessionShown.emit();
}

void SessionController::showSessionBrowser()
{
    // A metadata load still waiting for its half second would otherwise be posted for a session
    // that is no longer shown.
    metadataLoad.cancel();
    selectedSession = std::nullopt;
    browserShown.emit();
}

// Shared by opening, the demo and package import. It does not ask about unsaved changes, so that
// has to be settled before it is called. False means the person has already been told, and callers
// need no alert of their own.
bool SessionController::loadAndShow (const SessionInfo& session)
{
    // What saves that a kill ended left of it goes before it is read.
    if (const int removed = SessionLeftovers::removeTemporaries (session.url); removed > 0)
        log ("Removed " + juce::String (removed) + " unfinished save file(s) of " + session.url.getFileName());
    // Load before switching: a session that does not load must not show
    // under its name what the engine held before.
    if (! services.engine.loadSessionFromURL (session.url))
    {
        log ("Failed to load session: " + session.url.getFileName());
        alert (Dialogs::Style::warning, "Could Not Open Session", "\"" + session.name + "\" could not be loaded.");
        return false;
    }
    // From here on the load has succeeded. A failed one leaves the new-session flag, the selected
    // session and the recent files as they were.
    newSession = false;
    showSession (session);
    noteRecentFile (session.url);
    // What the engine had to change of the file to hold it is said at once:
    // the routing the person sees is not all the file says.
    if (const auto notices = services.engine.sessionLoadNotices(); ! notices.empty())
    {
        // All notices go into one alert, parted by blank lines, instead of one dialog each.
        std::string text;
        for (const auto& notice : notices)
            text += (text.empty() ? "" : "\n\n") + notice;
        alert (Dialogs::Style::warning, "The Session Was Changed as It Opened", text);
    }
    return true;
}

// The method text is only passed on to the analytics event and does not change how the session
// opens.
bool SessionController::openSession (const SessionInfo& session, const char* method)
{
    if (! loadAndShow (session))
        return false;
    // The cast drops the fraction: a file changed 36 hours ago is 1.5 days old and is reported as
    // 1. A date less than a day in the future gives 0.
    const auto ageDays = (std::int64_t) ((Date::fromUnixSeconds (services.now()).secondsSinceReferenceDate - session.modifiedDate.secondsSinceReferenceDate) / 86400.0);
    track ("session_opened", { { "session_name", session.name }, { "session_age_days", ageDays }, { "method", method } });

    // The generation metadata is read once the session window has bound to the session.
    metadataLoad.cancel();
    // The task holds the notification centre and a copy of the path, not the controller. Keeping
    // the handle is what lets a second open, or a return to the browser, cancel a load that has
    // not run yet.
    metadataLoad = services.scheduler.postAfter (0.5, [centre = &services.notifications, path = session.path] {
        postSessionPath (*centre, notifications::loadGenerationMetadata, path);
    });
    return true;
}

// Takes the file as already checked and the open session as already dealt with, which openFiles
// sees to before calling it.
void SessionController::openFile (const juce::File& file)
{
    if (file.getFileExtension() == packageExtension)
        return importSessionFromPackage (file);
    if (! isSessionFile (file))
    {
        log ("Not a session file: " + file.getFullPathName());
        return;
    }
    // The result can be dropped because a failed load has shown its own alert.
    openSession (SessionInfo::forFile (file), "finder");
}

// Takes a whole selection but opens one file at most: the first that can be opened is kept, and
// each of the others is listed in a single alert with its reason.
void SessionController::openFiles (const juce::Array<juce::File>& files)
{
    if (files.isEmpty())
        return;
    juce::StringArray refused;
    std::optional<juce::File> chosen;
    for (const auto& file : files)
    {
        const bool isPackage = file.getFileExtension() == packageExtension;
        // A package counts as a fitting name too, but has no size limit below, while a session
        // file is held to the largest document size.
        const bool named = isSessionFile (file) || isPackage;
        // Judged without opening it: a device or a named pipe of that name would never end or never answer.
        const auto regular = RegularFile::check (file, isPackage ? std::numeric_limits<std::uint64_t>::max() : SessionFiles::maximumDocumentBytes);
        const bool openable = named && regular.wasOk();
        // A later file that could have been opened is listed without a reason, as the alert's
        // first sentence explains it. A wrong name is given as the reason before the file check's
        // own message, which is cut after the quoted file name so that the name does not appear
        // twice.
        if (openable && ! chosen)
            chosen = file;
        else
            refused.add ("\"" + file.getFileName() + "\""
                         + (openable  ? juce::String()
                            : ! named ? juce::String (" (not a session file)")
                                      : " (" + regular.getErrorMessage().fromFirstOccurrenceOf ("\" ", false, false) + ")"));
    }
    // The sentence about one session at a time is left out when a single file was given and
    // refused, because there it would explain nothing.
    if (! refused.isEmpty())
        alert (Dialogs::Style::warning, "Some Files Were Not Opened",
               ((chosen || files.size() > 1 ? "Only one session can be open at a time. " : "") + juce::String ("Not opened: ")
                + refused.joinIntoString (", ") + ".")
                   .toStdString());
    // The file is copied into the callback, since the question about unsaved changes may be
    // answered after this method has returned and its list is gone.
    if (chosen)
        whenChangesAreDealtWith (weakSelf.bind ([file = *chosen] (SessionController& self) { self.openFile (file); }));
}

void SessionController::openDemoBeatSession()
{
    whenChangesAreDealtWith (weakSelf.bind ([] (SessionController& self) {
        // The demo is looked up only after unsaved changes are settled, so a cancelled question
        // leaves everything untouched.
        const auto demo = SessionFiles::findDemoBeatSession (self.services.paths);
        if (! demo)
        {
            log ("No demo beat session installed; creating a new session");
            if (self.services.chooseNewSessionFile)
                self.services.chooseNewSessionFile();
            return;
        }
        // A demo that does not load keeps the start screen, with the alert
        // that says so, rather than an empty session under the demo's name.
        self.loadAndShow (SessionInfo::forFile (*demo));
    }));
}

void SessionController::importSessionFromPackage (const juce::File& package)
{
    const auto sessions = SessionDirectoryManager::sessionsDirectory (services.paths);
    (void) sessions.createDirectory();
    // One callback serves both ways of importing. It carries its own copy of the package and
    // checks that the controller still exists, because an importer may answer after this method
    // has returned.
    std::function<void (SessionPackageManager::ImportResult)> done = [weak = weakSelf.weak(), package] (SessionPackageManager::ImportResult imported) {
        if (auto alive = weak.lock())
            (*alive)->packageImported (package, imported);
    };
    // An importer handed in with the services takes over the whole work. Without one the import
    // runs right here, and the callback is called before this method returns.
    if (services.importPackage)
        return services.importPackage (package, sessions, std::move (done));
    done (SessionPackageManager::importSession (package, sessions));
}

void SessionController::packageImported (const juce::File& package, const SessionPackageManager::ImportResult& imported)
{
    if (imported.result.failed())
    {
        log ("Import of " + package.getFileName() + " failed: " + imported.result.getErrorMessage());
        // A cancelled import is known by its error text and ends quietly, as the person who
        // cancelled needs no alert about it. Any change to how that text is passed on would turn a
        // cancel into a failure message.
        if (imported.result.getErrorMessage() == SessionPackageManager::Error::cancelled())
            return;
        alert (Dialogs::Style::critical, "Import Failed", imported.result.getErrorMessage().toStdString());
        return;
    }
    const auto session = SessionInfo::forFile (imported.sessionFile, Date::fromUnixSeconds (services.now()));
    // The event is recorded only if the unpacked session also loads. If it does not, the load has
    // already said so, and the unpacked file stays where the import put it.
    if (loadAndShow (session))
        track ("session_imported", { { "session_name", session.name }, { "method", "dravopack" } });
}

// Makes a session in steps that build on each other: settle the name, refuse one that is taken,
// show the session, have the engine create it, add the starting tracks, save, and load it back
// from its file.
void SessionController::createSessionAt (const juce::File& chosen)
{
    // An empty juce::File stands for a dialog closed without a choice.
    if (chosen == juce::File())
    {
        log ("User cancelled new session creation");
        return;
    }
    auto name = chosen.getFileName().trim();
    if (name.isEmpty())
    {
        log ("User cancelled or provided empty session name");
        return;
    }
    // A typed "Song" gets the session extension added, while a name that already ends in it stays
    // as it is.
    if (! name.endsWith (SessionFiles::extension))
        name += SessionFiles::extension;
    const auto folder = chosen.getParentDirectory() != juce::File() ? chosen.getParentDirectory()
                                                                    : SessionDirectoryManager::sessionsDirectory (services.paths);
    const auto target = folder.getChildFile (name);

    // Checked before the engine or the selected session is touched, so a taken name costs the open
    // session nothing. Once the alert is dismissed the person is asked for a name again.
    if (SessionFiles::isTaken (target))
    {
        Dialogs::Alert a;
        a.style = Dialogs::Style::warning;
        a.message = "Session Already Exists";
        a.informativeText = "A session with this name already exists. Please choose a different name.";
        services.dialogs.show (a, [weak = weakSelf.weak()] (bool) {
            if (auto alive = weak.lock(); alive != nullptr && (*alive)->services.chooseNewSessionFile)
                (*alive)->services.chooseNewSessionFile();
        });
        return;
    }

    const auto session = SessionInfo::forFile (target, Date::fromUnixSeconds (services.now()));
    juce::File audio;
    (void) SessionDirectoryManager::ensureDirectoryExists (target, audio);

    auto& engine = services.engine;
    newSession = true;
    // Shown before the engine has made the session, which is why a failure just below has to bring
    // the browser back.
    showSession (session);
    engine.setupRecordingDirectories();
    if (! engine.newSession())
    {
        log ("zorviEngineManager.newSession() failed; returning to session browser");
        showSessionBrowser();
        return;
    }
    // The count in the event below is written out by hand and has to change along with these three
    // calls.
    engine.newAudioTrack();
    engine.newAudioTrack();
    engine.newMidiTrack();
    track ("tracks_created_bulk", { { "track_type", "mixed" }, { "count", 3 }, { "method", "new_session" } });

    // The recent files and the created event come after this save, so a session without a file on
    // disk is entered in neither.
    if (! engine.saveSessionToUserLocation (target.getFullPathName().toStdString()))
    {
        log ("Failed to save new session '" + utf8 (session.name) + "'");
        return;
    }
    log ("New session '" + utf8 (session.name) + "' created and saved successfully");
    noteRecentFile (target);
    track ("session_created", { { "session_name", session.name }, { "is_from_template", false }, { "method", "new" } });
    // A reload that fails is only logged: the session is already saved and stays shown.
    if (engine.loadSessionFromURL (target))
        log ("Session reloaded successfully, engine now has audio directory set");
    else
        log ("Warning - Failed to reload session after saving");
}

//==============================================================================
bool SessionController::saveSession()
{
    // False covers no session, an untitled one and a failed save alike, and the person is told
    // nothing here. A caller that needs them to know has to show its own alert, as
    // whenChangesAreDealtWith does.
    const auto session = selectedSession.get();
    if (! session)
    {
        logLine ("No session loaded - cannot save");
        return false;
    }
    // The comparison is exact, so "Untitled 2" can be saved in place.
    if (session->name == "Untitled")
    {
        logLine ("Untitled session cannot be saved. Use Save As to name the session.");
        return false;
    }
    // The generated clips' records are saved with the session: a record left
    // unsaved is lost for a clip the session keeps.
    if (! saveWithRecords (services.engine, services.notifications, session->path))
    {
        log ("Failed to save session '" + utf8 (session->name) + "'");
        return false;
    }
    track ("session_saved", { { "session_name", session->name } });
    return true;
}

bool SessionController::saveSessionAs (juce::File chosen)
{
    if (chosen == juce::File())
        return false;
    // The file was taken by value so that the extension can be added here; the recent files and
    // the shown session then use the same completed name.
    if (! chosen.getFileName().endsWith (SessionFiles::extension))
        chosen = chosen.getSiblingFile (chosen.getFileName() + SessionFiles::extension);
    // A failed save returns before the selected session changes, so later saves still go to the
    // old file.
    if (! saveWithRecords (services.engine, services.notifications, chosen.getFullPathName().toStdString()))
    {
        log ("Failed to save session as " + chosen.getFullPathName());
        return false;
    }
    track ("session_saved_as");
    noteRecentFile (chosen);
    // The session now lives in the new file: that is the one shown and saved.
    showSession (SessionInfo::forFile (chosen));
    return true;
}

// The proposal is the current file's name without its extension. With no session, or one still
// called "Untitled", it is "Untitled Session", a name that saveSession does not refuse.
juce::String SessionController::saveAsProposal() const
{
    const auto session = selectedSession.get();
    const auto current = session ? session->url.getFileNameWithoutExtension() : juce::String();
    return current.isEmpty() || current == "Untitled" ? juce::String ("Untitled Session") : current;
}

// Runs the given step at once when nothing would be lost, and otherwise only after the person
// saves or declines to. On Cancel, or when the save fails, the step is dropped altogether, so it
// must hold everything that depends on going ahead.
void SessionController::whenChangesAreDealtWith (std::function<void()> then)
{
    const auto session = selectedSession.get();
    // The engine keeps the record of what changed since the load or the last
    // save: every edit counts, from whichever view or the assistant.
    if (! session || ! hasUnsavedChanges())
        return then();
    Dialogs::Alert question;
    question.style = Dialogs::Style::warning;
    question.message = "Do you want to save the changes made to \"" + session->name + "\"?";
    question.informativeText = "Your changes will be lost if you don't save them.";
    question.firstButton = "Save";
    question.secondButton = "Don't Save";
    question.thirdButton = "Cancel";
    // The step is copied into the callback and the controller is held weakly, since the answer may
    // come after either is gone from here.
    services.dialogs.choose (question, [weak = weakSelf.weak(), then] (int button) {
        auto alive = weak.lock();
        // The buttons are numbered from 0 in the order set above: 0 saves, 1 goes on without
        // saving, 2 cancels.
        if (alive == nullptr || button == 2)
            return;
        auto& self = **alive;
        // Only the Save button gets as far as saving. A failure keeps the session open instead of
        // going on, because the step that follows may replace what the engine holds.
        if (button == 0 && ! self.saveSession())
        {
            self.alert (Dialogs::Style::warning, "Save Failed",
                        "The session could not be saved; it stays open. Use Save As to keep it under another name.");
            return;
        }
        then();
    });
}

void SessionController::closeSession()
{
    const auto seconds = (std::int64_t) (services.now() - sessionOpenedAt);
    // Recorded before the engine is cleared, as the unsaved state is read from the engine. Closing
    // asks nothing itself, so whatever is still unsaved goes with the session.
    track ("session_closed", { { "session_duration_seconds", seconds }, { "has_unsaved_changes", hasUnsavedChanges() } });
    services.engine.clearSession();
    showSessionBrowser();
    log ("Session closed, returning to session browser");
}

juce::Result SessionController::renameSession (const std::string& typedName)
{
    const auto session = selectedSession.get();
    if (! session)
        return juce::Result::fail ("No session is open");
    SessionInfo renamed;
    if (auto result = SessionRename::renameSessionFile (*session, typedName, &services.engine, renamed); result.failed())
    {
        log ("Failed to rename session: " + result.getErrorMessage());
        return result;
    }
    // A rename that leaves the file where it was counts as success but changes nothing here.
    // Otherwise the selected session is set directly and not through showSession, so the time the
    // session was opened is kept and no shown signal is sent.
    if (renamed.url != session->url)
    {
        selectedSession = renamed;
        noteRecentFile (renamed.url);
    }
    return juce::Result::ok();
}

//==============================================================================
bool SessionController::importAudio (const juce::Array<juce::File>& files)
{
    // True means only that the copying was handed over, not that any track was added. What goes
    // wrong later reaches the person through an alert or is written to the log.
    if (files.isEmpty())
        return false;
    juce::File folder;
    // With a session open the copies go to the audio folder that belongs to its file, and without
    // one to the common recordings folder. The folder is made here, before the background work
    // starts, so that a failure can still be returned to the caller.
    if (const auto session = selectedSession.get())
    {
        if (auto made = SessionDirectoryManager::ensureDirectoryExists (session->url, folder); made.failed())
        {
            logLine ("Error creating session audio directory: " + made.getErrorMessage());
            return false;
        }
    }
    else
    {
        folder = SessionDirectoryManager::recordingsDirectory (services.paths);
        if (auto made = folder.createDirectory(); made.failed())
        {
            logLine ("Error creating audio directory: " + made.getErrorMessage());
            return false;
        }
    }

    // Without a runner from the services, each import gets a detached thread that nothing waits
    // for.
    auto runInBackground = services.runInBackground;
    if (! runInBackground)
        runInBackground = [] (std::function<void()> task) { std::thread (std::move (task)).detach(); };
    // The task is given the scheduler's address and not the controller's, so it can post its
    // result without touching the controller from another thread. The scheduler therefore has to
    // outlive the copying.
    auto* queue = &services.scheduler;
    runInBackground ([weak = weakSelf.ref(), queue, files, folder] {
        auto copied = AudioImport::copyIntoFolder (files, folder);
        queue->post ([weak, copied = std::move (copied), folder] {
            // The controller is looked at only here, back on the scheduler. If it is gone, the
            // copied files stay in the folder and no track is added.
            auto* self = weak.get();
            if (self == nullptr)
                return;
            // Files that could not be copied are reported together, one per line, and do not hold
            // back the ones that could.
            if (! copied.notCopied.empty())
            {
                std::string text;
                for (const auto& [file, why] : copied.notCopied)
                    text += (text.empty() ? "" : "\n") + file.getFileName().toStdString() + ": " + why.toStdString();
                self->alert (Dialogs::Style::warning, "Some files were not imported", text);
            }
            if (copied.names.empty())
                return;
            // All copied files go to the engine in one call, so the events below are recorded for
            // the whole batch or, when the call fails, not at all.
            if (! self->services.engine.addTracks (copied.names, folder.getFullPathName().toStdString(), 0.0f, 0.0f))
            {
                logLine ("Failed to add tracks to engine");
                return;
            }
            self->noteAudioImported (copied.sources);
        });
    });
    return true;
}

void SessionController::noteAudioImported (const juce::Array<juce::File>& files)
{
    // One pair of events for each file that went in, none for one that did not.
    for (const auto& source : files)
    {
        // "Take.WAV" is reported as "wav", so the same type is not counted under several
        // spellings.
        const auto type = source.getFileExtension().trimCharactersAtStart (".").toLowerCase().toStdString();
        // A size of 5242880 bytes gives 5.0, and the lower bound keeps a negative size out of the
        // event. The duration, sample rate and bit depth are sent as 0 because the files are not
        // opened here to measure them.
        const double megabytes = (double) juce::jmax ((juce::int64) 0, source.getSize()) / 1048576.0;
        track ("audio_imported", { { "file_type", type }, { "file_size_mb", megabytes }, { "duration_seconds", 0 }, { "sample_rate", 0 }, { "bit_depth", 0 } });
        track ("clip_imported", { { "file_type", type }, { "file_size_mb", megabytes }, { "duration_seconds", 0 }, { "track_index", -1 } });
    }
}

bool SessionController::addTrack (TrackType type)
{
    auto& engine = services.engine;
    // Anything that is neither MIDI nor aux becomes an audio track, so a newly added track type
    // would do so too until it gets its own case.
    return type == TrackType::midi ? engine.newMidiTrack() : type == TrackType::aux ? engine.newAuxBus()
                                                                                    : engine.newAudioTrack();
}

bool SessionController::hasUnsavedChanges() const
{
    return services.engine.hasUnsavedChanges();
}

int SessionController::sessionTrackCount() const
{
    // The master is left out of the count, so a timeline with three tracks and a master gives 3.
    // The timeline is parsed anew on each call.
    int count = 0;
    for (const auto& t : TimelineParser::parseTracks (services.engine.timeline.get()))
        if (t.type != TrackType::master)
            ++count;
    return count;
}

// Saves the open session and returns the text of its file. None means the export must stop, and
// only the failed save among the reasons is shown to the person; the others are logged.
std::optional<std::string> SessionController::sessionTextForPackage()
{
    const auto session = selectedSession.get();
    if (! session)
    {
        logLine ("No session loaded - cannot export");
        return std::nullopt;
    }
    if (! services.engine.isInitialized.get())
    {
        logLine ("Engine not ready - cannot export");
        return std::nullopt;
    }
    // The package is made from the files: what is open goes into them first.
    if (! saveWithRecords (services.engine, services.notifications, session->path))
    {
        alert (Dialogs::Style::critical, "Export Failed", "The session could not be saved, so it was not packed.");
        return std::nullopt;
    }
    const auto xml = session->url.loadFileAsString().toStdString();
    // A file that cannot be read and one that is empty both give an empty text, and neither can be
    // packed.
    if (xml.empty())
    {
        logLine ("Could not read session XML from disk for export");
        return std::nullopt;
    }
    return xml;
}

// Settles the file name and what may go into the package, then leaves the writing to writePackage,
// either at once or after an answer.
void SessionController::exportSessionPackage (const SessionInfo& session, const std::string& xml, juce::File destination)
{
    if (! destination.getFileName().endsWith (SessionPackageManager::packageExtension))
        destination = destination.getSiblingFile (destination.getFileName() + SessionPackageManager::packageExtension);
    // A package leaves the machine: nothing from outside the session's folder goes in unless the person says so.
    const auto outside = SessionPackageManager::filesOutsideSession (session.url, xml);
    // With nothing outside the folder there is nothing to ask, and the default options are enough.
    if (outside.empty())
        return writePackage (session, xml, destination, {});
    Dialogs::Alert question;
    question.style = Dialogs::Style::warning;
    question.message = "Pack Files From Outside the Session?";
    question.informativeText = "These files are used by the session but lie outside its folder:";
    for (const auto& path : outside)
        question.informativeText += "\n" + path;
    question.informativeText += "\n\nLeft out, their clips show as missing audio where the package is opened.";
    question.firstButton = "Include Them";
    question.secondButton = "Leave Them Out";
    question.thirdButton = "Cancel";
    // The session, its text and the destination are copied into the callback, so the answer
    // applies to the session as it was when the question was put.
    services.dialogs.choose (question, [weak = weakSelf.weak(), session, xml, destination] (int button) {
        auto alive = weak.lock();
        if (alive == nullptr || button == 2)
            return;
        SessionPackageManager::ExportOptions options;
        // Button 0 takes the outside files in and button 1 leaves them out; 2 has already returned
        // above.
        options.includeFilesOutsideSession = button == 0;
        (*alive)->writePackage (session, xml, destination, options);
    });
}

void SessionController::writePackage (const SessionInfo& session, const std::string& xml, const juce::File& destination,
                                      const SessionPackageManager::ExportOptions& options)
{
    const auto exported = SessionPackageManager::exportSession (session.url, xml, destination, services.paths, options);
    // A failure ends before the event and before the closing dialog that offers to reveal the
    // file.
    if (exported.result.failed())
    {
        alert (Dialogs::Style::critical, "Export Failed", exported.result.getErrorMessage().toStdString());
        return;
    }
    track ("session_exported", { { "export_format", "dravopack" }, { "duration_seconds", 0 }, { "track_count", sessionTrackCount() } });
    auto text = "Session exported to:\n" + destination.getFullPathName().toStdString();
    if (! exported.missingAudio.empty())
    {
        text += "\n\nNot in the package, because no file was found for them:";
        for (const auto& missing : exported.missingAudio)
            text += "\n" + missing;
    }
    // The same list is worded in two ways, depending on whether its files went in, so the person
    // learns in either case which ones were meant.
    if (! exported.outsideSession.empty())
    {
        text += options.includeFilesOutsideSession ? "\n\nIn the package from outside the session's folder:" : "\n\nLeft out, as they lie outside the session's folder:";
        for (const auto& path : exported.outsideSession)
            text += "\n" + path;
    }
    // Outside files count against completeness only when they were left out. Two such files that
    // were included, with no audio missing, give a plain notice; the same two left out give a
    // warning.
    const bool complete = exported.missingAudio.empty() && (exported.outsideSession.empty() || options.includeFilesOutsideSession);
    Dialogs::Alert done;
    done.style = complete ? Dialogs::Style::informational : Dialogs::Style::warning;
    done.message = "Export Complete";
    done.informativeText = text;
    // The package is revealed once the dialog is answered, whichever way, so the file view does
    // not cover the list of what is missing.
    services.dialogs.show (done, [reveal = services.reveal, destination] (bool) {
        if (reveal)
            reveal (destination);
    });
}

// Reports the outcome of a mix export. Files cut short do not make it a failure: the mix exists
// and is counted as exported, but the notice becomes a warning that names them.
void SessionController::mixRendered (bool rendered, const juce::File& chosen, const std::string& extension, const std::vector<juce::File>& cutShort)
{
    if (! rendered)
    {
        alert (Dialogs::Style::critical, "Export Failed", "There was an error exporting your audio. Please try again.");
        return;
    }
    // Dots are trimmed from both ends, so ".wav" is reported as "wav".
    const auto format = juce::String (extension).trimCharactersAtStart (".").trimCharactersAtEnd (".").toStdString();
    // Counted once for both events, which spares a second parse of the timeline and keeps their
    // numbers equal.
    const auto trackCount = sessionTrackCount();
    track ("session_exported", { { "export_format", format }, { "duration_seconds", 0 }, { "track_count", trackCount } });
    track ("audio_exported", { { "format", format }, { "quality", "default" }, { "duration_seconds", 0 }, { "track_count", trackCount }, { "file_size_mb", 0 } });
    // Unlike the package export, the file is revealed before the alert is shown.
    if (services.reveal)
        services.reveal (chosen);
    auto text = "Your audio has been successfully exported to:\n" + chosen.getFullPathName().toStdString();
    if (cutShort.empty())
        return alert (Dialogs::Style::informational, "Export Complete", text);
    text += "\n\nThese sound files were cut short by another program while they were exported, so the mix is silent from where each was cut:";
    for (const auto& f : cutShort)
        text += "\n" + f.getFullPathName().toStdString();
    alert (Dialogs::Style::warning, "Export Complete", text);
}

//==============================================================================
std::vector<std::string> SessionController::recentFiles() const
{
    std::vector<std::string> files;
    const auto stored = services.settings.string ("recent_documents").value_or ("[]");
    // Parsing with exceptions turned off gives a discarded value for broken text. That value is
    // not an array, so damaged settings read as an empty list.
    const auto list = json::Json::parse (stored, nullptr, false);
    if (list.is_array())
        for (const auto& entry : list)
            if (entry.is_string())
                files.push_back (entry.get<std::string>());
    return files;
}

void SessionController::setRecentFiles (const std::vector<std::string>& files)
{
    // The whole list is replaced, and it is stored before the signal so that whoever reads it in
    // answer gets the new one.
    services.settings.set ("recent_documents", json::Json (files).dump());
    recentFilesChanged.emit();
}

void SessionController::clearRecentFiles()
{
    setRecentFiles ({});
}

void SessionController::noteRecentFile (const juce::File& file)
{
    // Reads the stored list, lets the menu code work the file in, and stores the result, so the
    // rules of the list stay in one place.
    setRecentFiles (MainMenu::withRecentFile (recentFiles(), file.getFullPathName().toStdString()));
}

} // namespace korimbale
