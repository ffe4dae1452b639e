#pragma once

#include "../Models/SessionInfo.h"
#include "../Utils/Reactive/Published.h"
#include "../Utils/Reactive/Scheduler.h"
#include "../Utils/Reactive/WeakSelf.h"
#include "../Platform/Analytics.h"
#include "Dialogs.h"
#include "../Platform/PlatformPaths.h"

#include <functional>
#include <vector>

namespace korimbale
{

/** The model of the start screen: the sessions on disk, newest first, and
    renaming and deleting them. A new one is made each time the screen is
    shown; nothing is read until loadSessions(). Message thread only. */
class SessionBrowserViewModel
{
public:
    struct Services
    {
        const PlatformPaths& paths = PlatformPaths::shared();
        Dialogs& dialogs;
        Analytics& analytics = Analytics::shared();
        Scheduler& scheduler = Scheduler::shared();
        /** Asks the application to end ("Quit" in the file-access alert). */
        std::function<void()> quitApplication;
    };

    explicit SessionBrowserViewModel (Services services);

    Signal<> changed;
    Published<std::vector<SessionInfo>> sessions { {}, changed };

    /** Lists the sessions when the home folder can be read; otherwise asks
        for access (at most one alert at a time) and keeps the list. */
    void loadSessions();

    /** Asks for a new name and moves the session (file, folder and
        sidecar) to it; answers true when it moved. */
    void renameSession (const SessionInfo& session, std::function<void (bool)> done = {});

    /** Asks for confirmation and removes the session (file, folder and
        sidecar); answers true when the file went. */
    void deleteSession (const SessionInfo& session, std::function<void (bool)> done = {});

    bool isShowingFileAccessAlert() const noexcept { return showingFileAccessAlert; }

private:
    bool homeFolderCanBeListed() const;
    void presentFileAccessDeniedAlert();

    Services services;
    bool showingFileAccessAlert = false;
    WeakSelf<SessionBrowserViewModel> weakSelf { *this };
};

} // namespace korimbale
