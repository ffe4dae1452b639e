#pragma once

#include "../Models/SessionInfo.h"
#include "../Models/TrackType.h"
#include "../Platform/Analytics.h"
#include "../Platform/PlatformPaths.h"
#include "../Platform/SettingsStore.h"
#include "../Services/Dialogs.h"
#include "../Services/SessionPackageManager.h"
#include "../Utils/Reactive/NotificationCenter.h"
#include "../Utils/Reactive/Published.h"
#include "../Utils/Reactive/Scheduler.h"
#include "../Utils/Reactive/WeakSelf.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace korimbale
{

class ZorviEngineManager;

/** The session flows of the program's window, apart from the window: open
    (a file, several files, the demo beat, an imported package), new, save,
    save as, rename, close, audio import, the package and mix exports' steps
    after their files are chosen, and the question about unsaved changes
    before a session gives way. The window asks for files (its file
    choosers) and shows the state: the start screen while `selectedSession`
    is none, the session window for it otherwise, made anew each time
    `sessionShown` is told. */
class SessionController
{
public:
    struct Services
    {
        ZorviEngineManager& engine;
        Dialogs& dialogs;
        Analytics& analytics;
        EnvUserDefaults& settings;
        const PlatformPaths& paths;
        Scheduler& scheduler;
        NotificationCenter& notifications;
        /** Seconds since 1970. */
        std::function<double()> now;
        /** Asks for the file of a new session (the window's file chooser);
            the answer goes to createSessionAt. */
        std::function<void()> chooseNewSessionFile;
        /** Shows a file in the desktop's file manager. */
        std::function<void (const juce::File&)> reveal;
        /** Unpacks a package into the folder (the window: off the message
            thread, with its progress shown) and gives the result back on the
            message thread; unset, the import runs there and then. */
        std::function<void (const juce::File& package, const juce::File& folder,
                            std::function<void (SessionPackageManager::ImportResult)> done)>
            importPackage;
        /** Where audio is copied for an import (a copy may take long): a
            thread of its own unless given; the answer comes back through
            the scheduler. */
        std::function<void (std::function<void()>)> runInBackground;
    };

    explicit SessionController (Services services);

    /** The open session; none while the start screen shows. */
    Published<std::optional<SessionInfo>> selectedSession { std::nullopt };
    /** The session window is to be made (again) for `selectedSession`. */
    Signal<> sessionShown;
    /** The start screen is to be shown (again). */
    Signal<> browserShown;
    /** The recent files' list changed (the menu is built from it). */
    Signal<> recentFilesChanged;

    /** Whether the shown session was made new rather than opened. */
    bool isNewSession() const noexcept { return newSession; }

    //==============================================================================
    /** Loads the session and shows it; a session that does not load keeps
        what showed before and says so. `method` names where the request
        came from, for the opened event. */
    bool openSession (const SessionInfo& session, const char* method = "browser");
    /** A session file or a package given on the command line or by the desktop. */
    void openFile (const juce::File& file);
    /** Several files at once: the first session is opened (after asking
        about unsaved changes); the rest are named in one message as not
        opened. */
    void openFiles (const juce::Array<juce::File>& files);
    /** The onboarding's demo: the installed demo beat, else a new session. */
    void openDemoBeatSession();
    /** Unpacks the package into the sessions folder (through the
        importPackage service when set), then opens it. */
    void importSessionFromPackage (const juce::File& package);

    /** The answer of chooseNewSessionFile: a new session with two audio
        tracks and a MIDI track, saved at once. A taken name asks again. */
    void createSessionAt (const juce::File& chosen);

    /** Saves into the session's own file ("Untitled" has none). */
    bool saveSession();
    /** Saves into `chosen` (".dravoedit" added when missing), which is the
        session's file from then on. */
    bool saveSessionAs (juce::File chosen);
    /** The name the save-as chooser proposes: the session's own, to keep or
        to change, or "Untitled Session" for one that has none yet. */
    juce::String saveAsProposal() const;
    /** Runs `then` once the unsaved changes are saved or given up; not at
        all when the user cancels or a save fails. */
    void whenChangesAreDealtWith (std::function<void()> then);
    /** Clears the engine's session and returns to the start screen. */
    void closeSession();
    /** Renames the open session from its window's title: its file, folder
        and sidecar, and the engine's idea of where it lives. */
    juce::Result renameSession (const std::string& typedName);

    /** Copies the chosen audio into the session's folder off the message
        thread, then adds a track for each file that went in; the files that
        did not are named with the reason in an alert. True when the import
        was started. */
    bool importAudio (const juce::Array<juce::File>& files);
    /** The events of an import of these chosen files that went in. */
    void noteAudioImported (const juce::Array<juce::File>& files);
    /** A new track from the menu. */
    bool addTrack (TrackType type);
    /** Edits since the session was opened or last saved, as the engine
        records them (every edit counts, from whichever view or the assistant). */
    bool hasUnsavedChanges() const;

    /** The open session saved and read back for a package, or none (no
        session, no engine, a failed save: the alert says so). */
    std::optional<std::string> sessionTextForPackage();
    /** Packs the session into the chosen file (".dravopack" added when
        missing) and says what happened; files from outside the session's
        folder go in only when the person says so. */
    void exportSessionPackage (const SessionInfo& session, const std::string& xml, juce::File destination);
    /** The end of a mix export to `chosen` with the given extension. */
    /** `cutShort`: the sound files another program cut short while they were
        rendered; the person is told that the mix is silent from each cut. */
    void mixRendered (bool rendered, const juce::File& chosen, const std::string& extension, const std::vector<juce::File>& cutShort = {});

    std::vector<std::string> recentFiles() const;
    void clearRecentFiles();
    /** Tracks of the open session, the master aside. */
    int sessionTrackCount() const;

private:
    void packageImported (const juce::File& package, const SessionPackageManager::ImportResult& imported);
    void writePackage (const SessionInfo& session, const std::string& xml, const juce::File& destination,
                       const SessionPackageManager::ExportOptions& options);
    bool loadAndShow (const SessionInfo& session);
    void showSession (const SessionInfo& session);
    void showSessionBrowser();
    void noteRecentFile (const juce::File& file);
    void setRecentFiles (const std::vector<std::string>& files);
    void track (const std::string& event, json::OrderedJson properties = json::OrderedJson::object());
    void alert (Dialogs::Style style, std::string title, std::string text);

    Services services;
    bool newSession = false;
    double sessionOpenedAt = 0.0;
    ScheduledTask metadataLoad;
    WeakSelf<SessionController> weakSelf { *this };
};

} // namespace korimbale
