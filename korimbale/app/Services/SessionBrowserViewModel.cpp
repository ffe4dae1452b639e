/*
 * Drives the session list of the start screen and the dialogs for renaming, deleting and missing
 * file access. Each dialog answers later through a callback, which holds a weak reference to the
 * model and copies of what it needs, because the screen may be gone by then. The file work is left
 * to SessionFiles; after a change the list is read again from disk rather than edited in place.
 * The optional done callback gets the result once the last dialog of the operation is closed.
 */
#include "SessionBrowserViewModel.h"

#include "../Utils/Log.h"
#include "SessionFiles.h"

#include <dirent.h>

namespace korimbale
{

SessionBrowserViewModel::SessionBrowserViewModel (Services s) : services (std::move (s)) {}

bool SessionBrowserViewModel::homeFolderCanBeListed() const
{
    const auto home = services.paths.homeDirectory().getFullPathName();
    // Opening the folder is the test itself: it asks the system for a real answer instead of
    // judging permission bits.
    auto* folder = opendir (home.toRawUTF8());
    if (folder == nullptr)
        return false;
    closedir (folder);
    return true;
}

void SessionBrowserViewModel::loadSessions()
{
    // Leaving before the assignment keeps the sessions already shown; a folder that cannot be read
    // does not look like an empty one.
    if (! homeFolderCanBeListed())
    {
        presentFileAccessDeniedAlert();
        return;
    }
    sessions = SessionFiles::findSessionFiles (services.paths);
}

void SessionBrowserViewModel::presentFileAccessDeniedAlert()
{
    if (showingFileAccessAlert)
        return;
    // Set before the alert is posted, so further calls that arrive while it still waits in the
    // scheduler add no second one.
    showingFileAccessAlert = true;

    // These are taken out of the model now, since the posted work may run after it is destroyed.
    // The dialogs are held by reference and must outlive that work.
    auto& dialogs = services.dialogs;
    auto quit = services.quitApplication;
    auto weak = weakSelf.ref();
    services.scheduler.post ([&dialogs, quit, weak] {
        Dialogs::Alert alert;
        alert.style = Dialogs::Style::critical;
        alert.message = "Full file access required";
        alert.informativeText = "Korimbale needs permission to access files across your Mac to load and save sessions. Grant access to continue or quit the app.";
        alert.firstButton = "Grant Access";
        alert.secondButton = "Quit";
        dialogs.show (alert, [quit, weak] (bool grant) {
            if (! grant)
            {
                // The copied callback works without the model, so "Quit" still ends the
                // application when the screen has gone.
                if (quit)
                    quit();
                return;
            }
            if (auto* self = weak.get())
            {
                // Tested directly and not through loadSessions: the flag is still set, and a
                // folder that stays closed should not bring the alert straight back. The next
                // loadSessions may ask again.
                if (self->homeFolderCanBeListed())
                    self->sessions = SessionFiles::findSessionFiles (self->services.paths);
                self->showingFileAccessAlert = false;
            }
        });
    });
}

void SessionBrowserViewModel::renameSession (const SessionInfo& session, std::function<void (bool)> done)
{
    auto finish = [done] (bool result) {
        if (done)
            done (result);
    };

    Dialogs::Alert alert;
    alert.style = Dialogs::Style::informational;
    alert.message = "Rename Session";
    alert.informativeText = "Enter a new name for the session:";
    alert.firstButton = "Rename";
    alert.secondButton = "Cancel";
    auto weak = weakSelf.ref();
    services.dialogs.askForText (alert, { session.name, "Session name" }, [weak, session, finish] (std::optional<std::string> typed) {
        auto* self = weak.get();
        // A closed screen, a cancelled dialog and a blank name all answer false without touching
        // the disk.
        if (self == nullptr || ! typed.has_value() || utf8 (*typed).trim().isEmpty())
            return finish (false);

        const auto name = SessionFiles::sanitizeName (*typed);
        // Compared after cleaning, so typing " My Song " for "My Song" counts as no change.
        if (name == session.name)
            return finish (false);

        // A name in use gets a number instead of an error: "Take" becomes "Take 1" when "Take" is
        // taken.
        const auto target = SessionFiles::uniqueSessionFile (session.url.getParentDirectory(), name);
        if (target == session.url)
            return finish (false);

        if (auto moved = SessionFiles::moveSession (session.url, target); moved.failed())
        {
            Dialogs::Alert failed;
            failed.style = Dialogs::Style::warning;
            failed.message = "Rename Failed";
            failed.informativeText = "Could not rename the session: " + moved.getErrorMessage().toStdString();
            // The answer waits until the user has closed the failure alert.
            self->services.dialogs.show (failed, [finish] (bool) { finish (false); });
            return;
        }

        // The list is refreshed before finish, so the caller's callback already sees the session
        // under its new name.
        self->loadSessions();
        json::OrderedJson properties;
        properties["old_name"] = session.name;
        properties["new_name"] = name;
        self->services.analytics.track ("session_renamed", properties);
        finish (true);
    });
}

void SessionBrowserViewModel::deleteSession (const SessionInfo& session, std::function<void (bool)> done)
{
    auto finish = [done] (bool result) {
        if (done)
            done (result);
    };

    Dialogs::Alert alert;
    alert.style = Dialogs::Style::warning;
    alert.message = "Delete Session";
    alert.informativeText = "Are you sure you want to delete '" + session.name + "'? This action cannot be undone.";
    alert.firstButton = "Delete";
    alert.secondButton = "Cancel";
    alert.firstIsDestructive = true;
    auto weak = weakSelf.ref();
    services.dialogs.show (alert, [weak, session, finish] (bool confirmed) {
        auto* self = weak.get();
        if (self == nullptr || ! confirmed)
            return finish (false);

        const auto removed = SessionFiles::deleteSession (session.url);
        // Asked separately, because the removal also reports failure when just the folder or
        // sidecar stayed behind. The session is gone then, so the list is refreshed and the caller
        // gets true after the alert.
        const bool fileGone = ! session.url.exists();
        if (fileGone)
            self->loadSessions();
        if (removed.failed())
        {
            Dialogs::Alert failed;
            failed.style = Dialogs::Style::warning;
            failed.message = "Delete Failed";
            failed.informativeText = "Could not delete the session: " + removed.getErrorMessage().toStdString();
            self->services.dialogs.show (failed, [finish, fileGone] (bool) { finish (fileGone); });
            return;
        }
        finish (true);
    });
}

} // namespace korimbale
