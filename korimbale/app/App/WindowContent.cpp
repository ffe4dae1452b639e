/*
 * Fills the main window with either the session browser or the session window, and turns menu
 * picks, shortcuts and notifications into actions. The session controller decides which of the two
 * is wanted: its signals lead to showSessionBrowser() or showSessionWindow(), each of which
 * destroys the other view before building its own. Menu items and key presses meet in perform(),
 * which passes the work to the controller, a file dialog, the settings window or a notification.
 * File dialogs, renders and imports answer later, so their callbacks hold a safe pointer and do
 * nothing once the content has gone. The owner builds the object first and calls appeared()
 * afterwards for the work of a launch.
 */
#include "WindowContent.h"

#include "../Assistant/ZorviAgentService.h"
#include "../Config/APIConfig.h"
#include "../Config/StaffEmailDomain.h"
#include "../Services/AuthenticationService.h"

#include "../Platform/Linux/XdgOpen.h"
#include "../Services/AudioImport.h"
#include "../Services/SessionDirectoryManager.h"
#include "../Services/SessionFiles.h"
#include "../Services/SessionPackageManager.h"
#include "../Services/StartScreenText.h"
#include "../Session/MixExport.h"
#include "../Utils/Log.h"
#include "../Utils/StartupNotices.h"
#include "../Utils/Uuid.h"

namespace korimbale
{
namespace
{
constexpr TypeLog log ("castilvernApp: ");

juce::File defaultSessionsFolder()
{
    return SessionDirectoryManager::sessionsDirectory();
}

void track (const std::string& event, json::OrderedJson properties = json::OrderedJson::object())
{
    Analytics::shared().track (event, properties);
}

// Opens the folder that holds the file, not the file itself. A failed start of xdg-open is only
// logged.
void reveal (const juce::File& file)
{
    if (! platform::xdgOpen (file.getParentDirectory()))
        logLine ("castilvernApp: could not start xdg-open for " + file.getParentDirectory().getFullPathName());
}

Dialogs::Alert alertOf (Dialogs::Style style, std::string title, std::string text)
{
    Dialogs::Alert alert;
    alert.style = style;
    alert.message = std::move (title);
    alert.informativeText = std::move (text);
    return alert;
}

// Unpacks a package on a thread of its own while a window shows how far it has come.
class PackageImportWindow final : public juce::ThreadWithProgressWindow
{
public:
    // The title reads packageFile before the member initialiser moves from it, because the base
    // class is constructed before the members.
    PackageImportWindow (juce::File packageFile, juce::File destination, std::function<void (SessionPackageManager::ImportResult)> whenDone)
        // Cancel waits for the import to stop at its next entry (-1: never killed), so nothing is left half-made.
        : juce::ThreadWithProgressWindow ("Importing \"" + packageFile.getFileNameWithoutExtension() + "\"...", true, true, -1),
          package (std::move (packageFile)),
          folder (std::move (destination)),
          done (std::move (whenDone))
    {
    }

    // Runs on the window's own thread. The progress function has two jobs: it moves the bar, and
    // its return value turns false once Cancel has asked the thread to exit, which tells the
    // import to stop.
    void run() override
    {
        SessionPackageManager::ImportOptions options;
        options.progress = [this] (double share) {
            setProgress (share);
            return ! threadShouldExit();
        };
        result = SessionPackageManager::importSession (package, folder, options);
    }

    // Called on the message thread after run() has ended, so result can be read without a lock.
    // The flag for a cancel is ignored because the import result already tells the outcome. Both
    // result and callback are taken into locals first, since the members go with the delete below.
    void threadComplete (bool) override
    {
        // A cancel that came too late to stop it leaves an imported session, which is opened.
        auto outcome = result;
        auto callback = std::move (done);
        // The window deletes itself once this returns.
        juce::MessageManager::callAsync ([callback, outcome] { callback (outcome); });
        delete this;
    }

private:
    juce::File package, folder;
    std::function<void (SessionPackageManager::ImportResult)> done;
    SessionPackageManager::ImportResult result;
};

// Unpacking a large package takes a while: off the message thread, with its progress shown.
void importWithProgress (const juce::File& package, const juce::File& folder, std::function<void (SessionPackageManager::ImportResult)> done)
{
    // No owner keeps this pointer: launchThread() returns at once and the window deletes itself in
    // threadComplete(). It must therefore be created with new and not be touched after the launch.
    auto* window = new PackageImportWindow (package, folder, std::move (done));
    window->launchThread();
}
} // namespace

// The order matters towards the end: the onboarding is made before showSessionBrowser(), so that
// the first browser is already placed beneath it. The window is not showing yet at that point, so
// the browser's appear() is left to appeared().
WindowContent::WindowContent (ZorviEngineManager& engineManager, bool isTestMode)
    : engine (engineManager),
      testMode (isTestMode),
      sessions (SessionController::Services { engineManager, dialogs, Analytics::shared(), EnvUserDefaults::shared(), PlatformPaths::shared(),
                                              Scheduler::shared(), NotificationCenter::shared(),
                                              [] { return (double) juce::Time::currentTimeMillis() / 1000.0; },
                                              [this] { createNewSessionFromTemplate(); }, reveal, importWithProgress })
{
    setOpaque (true);
    engineReady = engine.isInitialized.onChange ([this] (bool ready) {
        if (ready)
            engine.autoRefreshAudioDevicesIfNeeded ("engine_initialized");
    });
    // The controller never touches the views itself. It signals which one is due, and a change of
    // the selected session or of the recent files makes the menu bar ask for its items again.
    sessionConnections += sessions.sessionShown.connect ([this] { showSessionWindow(); });
    sessionConnections += sessions.browserShown.connect ([this] { showSessionBrowser(); });
    sessionConnections += sessions.recentFilesChanged.connect ([this] { menuItemsChanged(); });
    sessionConnections += sessions.selectedSession.onChange ([this] (const auto&) { menuItemsChanged(); });
    // Both ways out of the onboarding store has_completed_onboarding, which appeared() reads at
    // the next launch. Opening the demo beat stores it before the session opens, so the flag does
    // not depend on how the opening goes.
    OnboardingPresenter::Callbacks onboardingCallbacks;
    onboardingCallbacks.onGetStarted = [] { EnvUserDefaults::shared().set ("has_completed_onboarding", true); };
    onboardingCallbacks.onOpenDemoBeat = [this] {
        EnvUserDefaults::shared().set ("has_completed_onboarding", true);
        openDemoBeatSession();
    };
    onboardingCallbacks.autoMixCanRun = [] { return AuthenticationService::shared().hasAccountService(); };
    onboarding = std::make_unique<OnboardingPresenter> (*this, std::move (onboardingCallbacks), SessionPackageManager::bundledResourceFolder());
    showSessionBrowser();

    settingsRequests = NotificationCenter::shared().addObserver (notifications::openSettingsSection, [this] (const Notification& n) {
        openSettings (settingsSectionFor (n.userInfo));
    });
    finderRequests = NotificationCenter::shared().addObserver ("openSessionFileFromFinder", [this] (const Notification& n) {
        // The notification is ignored unless it carries an object with a text under "url".
        // getDynamicObject() gives null for any other kind of value, hence the test before the
        // property is read.
        const auto* info = n.userInfo.getDynamicObject();
        if (info == nullptr || ! info->getProperty ("url").isString())
            return;
        openFiles ({ juce::File (info->getProperty ("url").toString()) });
    });
    // Plug-in windows are top-level windows of their own, so key presses in them do not reach this
    // component. Watching the focus lets globalFocusChanged() find each one as it is first used.
    // The destructor has to take the listener off again.
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

WindowContent::~WindowContent()
{
    // The desktop and the plug-in windows keep plain pointers to this listener and can outlive it.
    // Without the removal the next focus change or key press would call a destroyed object.
    // Entries whose window has already gone read as null and are skipped.
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    for (auto& window : pluginWindowsPassingKeys)
        if (window != nullptr)
            window->removeKeyListener (this);
}

void WindowContent::globalFocusChanged (juce::Component* focused)
{
    // Focus that went nowhere, or stayed within this object's own window, needs nothing. Of the
    // other windows only those with the id prefix are taken, so typing in the settings window, for
    // example, is not passed through here.
    auto* top = focused != nullptr ? focused->getTopLevelComponent() : nullptr;
    // The engine makes the plug-in windows and knows them by their ids.
    if (top == nullptr || top == getTopLevelComponent() || ! top->getComponentID().startsWith ("plugin.window."))
        return;
    // Entries turn null when their window is destroyed. They are dropped here, so the list does
    // not grow as plug-in windows are opened and closed.
    pluginWindowsPassingKeys.erase (std::remove_if (pluginWindowsPassingKeys.begin(), pluginWindowsPassingKeys.end(),
                                                    [] (const auto& w) { return w == nullptr; }),
                                    pluginWindowsPassingKeys.end());
    // A window gains focus many times but is listed once. The listener is added only when the
    // window is not in the list yet.
    for (auto& window : pluginWindowsPassingKeys)
        if (window.getComponent() == top)
            return;
    top->addKeyListener (this);
    pluginWindowsPassingKeys.emplace_back (top);
}

// At most one settings window exists. A second request raises the open one and switches its
// section by notification; otherwise a window is built and the same notification follows in a
// later message.
void WindowContent::openSettings (SettingsSection section)
{
    if (settingsWindow != nullptr)
    {
        settingsWindow->toFront (true);
        NotificationCenter::shared().post (notifications::selectSettingsSection, userInfoFor (section));
        return;
    }
    juce::Component::SafePointer<WindowContent> self (this);
    SettingsWindow::Dependencies dependencies;
    // The window reports its closing from within its own code, and resetting the pointer destroys
    // it. The reset therefore waits for a later message, by which time the window's call has
    // returned. The content may have gone by then too, hence the safe pointer.
    dependencies.onClose = [self] {
        // Not from inside the window's own call.
        juce::MessageManager::callAsync ([self] {
            if (self != nullptr)
                self->settingsWindow.reset();
        });
    };
    dependencies.openLink = [] (const std::string& address) { return platform::xdgOpenLink (address); };
    dependencies.connectEngine = [&manager = engine] (SettingsViewModel& viewModel) { viewModel.setEngineManager (&manager); };
    dependencies.staffEmailDomain = staffEmailDomain();
    // A fresh agent service for each request, as the Developer tab lists the
    // backend agent's models for the signed-in user.
    dependencies.loadAgentModels = []() -> std::variant<std::vector<AgentModelChoice>, std::string> {
        ZorviAgentService::Setup setup;
        setup.baseURL = APIConfig::shared().baseURL();
        setup.accessToken = AuthenticationService::shared().accessTokenSource();
        setup.http = CurlHttpClient::shared();
        setup.settings = &EnvUserDefaults::shared();
        const auto answer = ZorviAgentService (std::move (setup)).fetchAvailableModels();
        if (const auto* failure = std::get_if<AIError> (&answer))
            return failure->description();
        std::vector<AgentModelChoice> choices;
        for (const auto& model : std::get<std::vector<ZorviModel>> (answer))
            choices.push_back ({ model.id, model.displayName() });
        return choices;
    };
    settingsWindow = std::make_unique<SettingsWindow> (std::move (dependencies));
    // Posted as a later message, after the constructor has returned and settingsWindow holds the
    // new window. The lambda captures only the section, so it needs no safe pointer.
    juce::MessageManager::callAsync ([section] { NotificationCenter::shared().post (notifications::selectSettingsSection, userInfoFor (section)); });
}

void WindowContent::checkForUpdates()
{
    // An empty version is not tracked, and the message then says "(version unknown)" in its place.
    const auto version = applicationShortVersion();
    if (! version.empty())
        track ("update_checked", { { "current_version", version }, { "update_available", false } });
    // No update feed is built into this program: it never fetches or runs code of its own accord.
    dialogs.show (alertOf (Dialogs::Style::informational, "Check for Updates",
                           "This is Korimbale " + (version.empty() ? std::string ("(version unknown)") : version)
                               + ". Updates come with the package Korimbale was installed from."),
                  [] (bool) {});
}

// The work of a launch, apart from the constructor because it may show dialogs and the onboarding.
// The flags are read before they are stored: has_launched_before decides both events and is set
// only afterwards, since setting it earlier would make every launch look like a repeat.
void WindowContent::appeared()
{
    // A flag that was never stored counts as false, so a fresh settings file shows the onboarding.
    // With always_show_onboarding set it appears even after it has been completed.
    auto& settings = EnvUserDefaults::shared();
    if (! settings.flag ("has_completed_onboarding").value_or (false) || settings.flag ("always_show_onboarding").value_or (false))
        onboarding->setPresented (true);
    const bool launchedBefore = settings.flag ("has_launched_before").value_or (false);
    if (! launchedBefore)
        track ("app_installed", { { "version", appVersionString().substr (2) } });
    track ("app_launched", { { "is_first_launch", ! launchedBefore } });
    settings.set ("has_launched_before", true);
    // The root folder is made first, then half-made imports are cleared from both session folders,
    // and only then are the demo sessions installed. Clearing after the installation would run
    // over folders that had just been filled.
    SessionDirectoryManager::ensureRootExists();
    for (const auto& folder : { SessionDirectoryManager::sessionsDirectory(), SessionDirectoryManager::demoSessionsDirectory() })
        SessionPackageManager::removeLeftoverImports (folder);
    // Until one launch has installed some: a launch that found none tries again next time.
    if (! settings.flag ("has_installed_demo_sessions").value_or (false)
        && ! SessionPackageManager::installBundledDemoSessions (SessionPackageManager::bundledResourceFolder(), SessionDirectoryManager::demoSessionsDirectory()).empty())
        settings.set ("has_installed_demo_sessions", true);
    // The browser built by the constructor was not showing then and so has not had its appear()
    // call. It is null here if a session was opened in the meantime.
    if (browser != nullptr)
        browser->appear();
    // What could not be read at the start (a settings or configuration
    // file set aside) is said once the window is there.
    for (const auto& notice : StartupNotices::take())
        dialogs.show (alertOf (Dialogs::Style::warning, notice.title, notice.text), {});

    juce::Component::SafePointer<WindowContent> self (this);
    // A second trigger for the device refresh beside the engine's ready signal, a quarter of a
    // second after the window appears. The timer cannot be called off, so the safe pointer covers
    // a window closed within the 250 ms.
    juce::Timer::callAfterDelay (250, [self] {
        if (self != nullptr)
            self->engine.autoRefreshAudioDevicesIfNeeded ("app_onAppear");
    });
}

void WindowContent::showSessionBrowser()
{
    // The session window goes before the browser is built, so the two views never exist together.
    // Other code relies on this: a null sessionView is how importAudio() and perform() tell that
    // no session window is open.
    sessionView.reset();
    SessionBrowserView::Host host;
    host.onSessionSelected = [this] (const SessionInfo& s) { openSession (s); };
    host.onNewSession = [this] { createNewSessionFromTemplate(); };
    host.onImportPackage = [this] (const juce::File& f) { importSessionFromPackage (f); };
    host.showInFolder = [] (const juce::File& file) {
        if (! platform::xdgOpen (file.getParentDirectory()))
            logLine ("SessionBrowserView: could not start xdg-open for " + file.getParentDirectory().getFullPathName());
    };
    SessionBrowserViewModel::Services services { PlatformPaths::shared(), dialogs, Analytics::shared(), Scheduler::shared(),
                                                 [] { juce::JUCEApplication::getInstance()->systemRequestedQuit(); } };
    browser = std::make_unique<SessionBrowserView> (services, std::move (host), testMode);
    log ("SessionBrowserView appeared with refreshId: " + utf8 (newUuidText()));
    addAndMakeVisible (*browser);
    // A new child has no size, and the window's own size has not changed, so no resize would come
    // by itself. Calling resized() gives the view its bounds.
    resized();
    if (onboarding != nullptr)
        onboarding->bringToFront();
    menuItemsChanged();
    // False while the constructor runs, when appeared() will make the call instead. On a later
    // return from a session the window is already up, and the new browser is told here.
    if (isShowing())
        browser->appear();
}

void WindowContent::showSessionWindow()
{
    browser.reset();
    // The session window reaches the selection through these functions and keeps no copy of its
    // own to fall out of step. The controller's selectedSession stays the one source.
    MainWindow::SelectedSession binding;
    binding.get = [this] { return sessions.selectedSession.get(); };
    // The controller has already taken the renamed session as its own.
    binding.set = [] (const SessionInfo&) {};
    // The controller renames first. The out parameter is written only if that worked and a session
    // is still selected, so after a failure the caller's value is as it was.
    binding.rename = [this] (const std::string& typed, SessionInfo& renamed) {
        auto result = sessions.renameSession (typed);
        if (result.wasOk() && sessions.selectedSession->has_value())
            renamed = *sessions.selectedSession.get();
        return result;
    };
    // Needed although the next line assigns a new window: make_unique would otherwise build the
    // new view models while the old ones still hung on the same engine.
    sessionView.reset();
    sessionView = std::make_unique<MainWindow> (std::make_unique<SessionViewModels> (engine), std::move (binding), sessions.isNewSession(), testMode);
    // Keys the session window hands on take the same path as those from the plug-in windows. The
    // component argument is not used, so null will do.
    sessionView->onShortcut = [this] (const juce::KeyPress& key) { return keyPressed (key, nullptr); };
    addAndMakeVisible (*sessionView);
    resized();
    if (onboarding != nullptr)
        onboarding->bringToFront();
    menuItemsChanged();
}

void WindowContent::applicationBecameActive()
{
    if (browser != nullptr)
        browser->applicationBecameActive();
}

// Both views fill the whole area, and at most one of them exists. The onboarding is raised last so
// that it stays above whichever is there.
void WindowContent::resized()
{
    if (browser != nullptr)
        browser->setBounds (getLocalBounds());
    if (sessionView != nullptr)
        sessionView->setBounds (getLocalBounds());
    if (onboarding != nullptr)
        onboarding->bringToFront();
}

void WindowContent::openFile (const juce::File& file)
{
    sessions.openFile (file);
}

void WindowContent::openFiles (const juce::Array<juce::File>& files)
{
    sessions.openFiles (files);
}

void WindowContent::openSession (const SessionInfo& session, const char* method)
{
    sessions.openSession (session, method);
}

void WindowContent::openDemoBeatSession()
{
    sessions.openDemoBeatSession();
}

void WindowContent::createNewSessionFromTemplate()
{
    log ("Creating new session - prompting for name");
    const auto folder = defaultSessionsFolder();
    (void) folder.createDirectory();
    // The chooser is a member because launchAsync() returns at once and the chooser must live
    // until the dialog is answered. The dialogs for opening, saving and packages share this
    // member, so starting one destroys the chooser of the one before.
    chooser = std::make_unique<juce::FileChooser> ("Create New Session", folder.getChildFile ("Untitled Session.dravoedit"), "*.dravoedit");
    juce::Component::SafePointer<WindowContent> self (this);
    chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles, [self] (const juce::FileChooser& fc) {
        if (self != nullptr)
            self->sessions.createSessionAt (fc.getResult());
    });
}

void WindowContent::importSessionFromPackage (const juce::File& package)
{
    sessions.importSessionFromPackage (package);
}

void WindowContent::importAudio()
{
    const auto music = PlatformPaths::shared().musicDirectory();
    // Without a music folder an empty File is passed, which leaves the starting place to the
    // chooser.
    chooser = std::make_unique<juce::FileChooser> ("Import Audio", music.isDirectory() ? music : juce::File(), AudioImport::filePatterns);
    juce::Component::SafePointer<WindowContent> self (this);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles | juce::FileBrowserComponent::canSelectMultipleItems,
                          [self] (const juce::FileChooser& fc) {
                              if (self == nullptr)
                                  return;
                              const auto chosen = fc.getResults();
                              // Tested when the dialog is answered, not when it was opened,
                              // because the view can have changed in between. Without a session
                              // window the controller takes the files.
                              if (self->sessionView == nullptr)
                              {
                                  self->sessions.importAudio (chosen);
                                  return;
                              }
                              // The session window's own import: copied and decoded off the
                              // message thread, nothing left of a file that fails.
                              std::vector<juce::File> files (chosen.begin(), chosen.end());
                              // The callback gets the files that were placed. The controller hears
                              // of them only if there is at least one, so an import in which every
                              // file failed is not noted.
                              self->sessionView->editModel().importAudioFiles (files, [self] (const std::vector<juce::File>& placed) {
                                  if (self != nullptr && ! placed.empty())
                                      self->sessions.noteAudioImported (juce::Array<juce::File> (placed.data(), (int) placed.size()));
                              });
                          });
}

void WindowContent::exportAudio()
{
    const auto session = sessions.selectedSession.get();
    // A session named "Demo" proposes "Demo-export.wav"; with no session selected the proposal is
    // "Untitled-export.wav". The documents folder stands in where there is no music folder.
    const auto name = (session ? session->name : std::string ("Untitled")) + "-export";
    auto start = PlatformPaths::shared().musicDirectory();
    if (! start.isDirectory())
        start = PlatformPaths::shared().documentsDirectory();
    // The message says what is exported: the loop range, or the whole song
    // where no loop range was chosen, as the engine will render it.
    exportDialog = std::make_unique<ExportAudioDialog> (start.getChildFile (utf8 (name) + ".wav"), MixExport::dialogMessage (engine));
    juce::Component::SafePointer<WindowContent> self (this);
    exportDialog->show (this, [self] (const juce::File& chosen) {
        if (self != nullptr)
            self->renderMixTo (chosen);
    });
}

void WindowContent::renderMixTo (const juce::File& chosen)
{
    juce::Component::SafePointer<WindowContent> self (this);
    // The outcome is handled in a later message, so the controller and the engine's list are used
    // on the message thread whichever thread the render calls back on. An empty written means the
    // render failed, and then no cut sources are asked for.
    MixExport::render (engine, chosen, [self, chosen] (std::optional<juce::File> written) {
        juce::MessageManager::callAsync ([self, chosen, written] {
            if (self == nullptr)
                return;
            // What the render found cut short, so the message says where the mix is silent.
            const auto cutShort = written ? self->engine.lastRenderCutSources() : std::vector<juce::File>();
            self->sessions.mixRendered (written.has_value(), chosen, MixExport::targetFor (chosen).extension, cutShort);
        });
    });
}

void WindowContent::exportSessionPackage()
{
    // The session's text is taken before the dialog opens and captured by value. The package
    // therefore holds the session as it was when the command was chosen, whatever changes while
    // the dialog is up. Without a text there is nothing to export and no dialog is shown.
    const auto xml = sessions.sessionTextForPackage();
    if (! xml)
        return;
    const auto session = *sessions.selectedSession.get();
    chooser = std::make_unique<juce::FileChooser> ("Export Session Package", session.url.getParentDirectory().getChildFile (utf8 (session.name) + SessionPackageManager::packageExtension),
                                                   "*.dravopack");
    juce::Component::SafePointer<WindowContent> self (this);
    chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles | juce::FileBrowserComponent::warnAboutOverwriting,
                          [self, session, xml = *xml] (const juce::FileChooser& fc) {
                              const auto destination = fc.getResult();
                              if (self == nullptr || destination == juce::File())
                                  return;
                              // Once the dialog has gone: the export holds the message thread.
                              juce::MessageManager::callAsync ([self, session, xml, destination] {
                                  if (self != nullptr)
                                      self->sessions.exportSessionPackage (session, xml, destination);
                              });
                          });
}

// Builds the state afresh from the views, the controller and the stored settings at each call.
// Nothing is cached, so a change shows in the menu as soon as menuItemsChanged() makes the bar ask
// again.
MainMenu::State WindowContent::menuState() const
{
    MainMenu::State state;
    state.showSessionBrowser = browser != nullptr;
    if (const auto session = sessions.selectedSession.get())
        state.selectedSessionName = session->name;
    state.recentFiles = sessions.recentFiles();
    // Both flags count as on until they are first stored, the same default perform() uses when it
    // flips them. The two defaults must agree, or the first toggle would seem to do nothing.
    state.showPluginSlots = EnvUserDefaults::shared().flag ("showPluginSlots").value_or (true);
    state.showTrackIO = EnvUserDefaults::shared().flag ("showTrackIO").value_or (true);
    return state;
}

juce::StringArray WindowContent::getMenuBarNames()
{
    juce::StringArray names;
    for (const auto& menu : MainMenu::build (menuState()))
        names.add (utf8 (menu.title));
    return names;
}

namespace
{
// Calls itself for submenus, so items can nest to any depth. Each level gets its own copy of
// perform.
juce::PopupMenu popupFor (const std::vector<MainMenu::Item>& items, std::function<void (const MainMenu::Item&)> perform)
{
    juce::PopupMenu menu;
    for (const auto& item : items)
    {
        if (item.separator)
        {
            menu.addSeparator();
            continue;
        }
        if (! item.submenu.empty())
        {
            menu.addSubMenu (utf8 (item.title), popupFor (item.submenu, perform), item.enabled);
            continue;
        }
        juce::PopupMenu::Item entry (utf8 (item.title));
        entry.setEnabled (item.enabled);
        entry.setTicked (item.ticked);
        entry.shortcutKeyDescription = utf8 (item.shortcut.text());
        // The item is captured by value because the menu list it comes from is a local of
        // getMenuForIndex() and is gone before the user picks anything.
        entry.setAction ([perform, item] { perform (item); });
        menu.addItem (std::move (entry));
    }
    return menu;
}
} // namespace

juce::PopupMenu WindowContent::getMenuForIndex (int index, const juce::String&)
{
    const auto menus = MainMenu::build (menuState());
    // The list is built anew here, separately from the one behind getMenuBarNames(). An index that
    // no longer fits gives an empty menu.
    if (index < 0 || index >= (int) menus.size())
        return {};
    juce::Component::SafePointer<WindowContent> self (this);
    return popupFor (menus[(std::size_t) index].items, [self] (const MainMenu::Item& item) {
        if (self != nullptr)
            self->perform (item);
    });
}

// Looks the key up among the shortcuts of the current menus and performs the item found. A return
// of false leaves the key to other handlers, so every key that is not a shortcut must end that way
// or typing would be swallowed.
bool WindowContent::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    const auto mods = key.getModifiers();
    if (! mods.isCommandDown())
        return false;
    auto code = key.getKeyCode();
    // Letters may arrive as capitals whatever the Shift state, while the shortcut is looked up in
    // lower case: 'S' is 83, and 83 - 65 + 97 gives 115, 's'. Shift is carried separately in the
    // shortcut.
    if (code >= 'A' && code <= 'Z')
        code = code - 'A' + 'a';
    // Keys beyond ASCII must stop before the cast to char, which keeps only the low byte: a code
    // of 371 would turn into 115 and pass for 's'.
    if (code <= 0 || code > 127)
        return false;
    const MainMenu::Shortcut pressed { (char) code, mods.isShiftDown(), mods.isAltDown() };
    auto item = MainMenu::itemForShortcut (MainMenu::build (menuState()), pressed);
    if (! item)
        return false;
    // While a copy's progress holds the window, only the way out: quitting
    // and closing the session end the copy (nothing of it stays).
    if (sessionView != nullptr && sessionView->isShowingImportProgress() && item->command != MainMenu::Command::quit
        && item->command != MainMenu::Command::closeSession)
        return false;
    perform (*item);
    return true;
}

// The one place where commands are carried out, for menu picks and shortcuts alike. Commands that
// would lose the open session go through the question about unsaved changes, here or further on.
void WindowContent::perform (const MainMenu::Item& item)
{
    using MainMenu::Command;
    switch (item.command)
    {
        case Command::none:
            break;
        case Command::undo:
            NotificationCenter::shared().post ("performUndo");
            break;
        case Command::redo:
            NotificationCenter::shared().post ("performRedo");
            break;
        case Command::openRecent:
            openFile (juce::File (utf8 (item.file)));
            break;
        case Command::clearRecent:
            sessions.clearRecentFiles();
            break;
        case Command::save:
            sessions.saveSession();
            break;
        case Command::saveAs:
            saveSessionAs();
            break;
        case Command::importAudio:
            importAudio();
            break;
        case Command::exportAudio:
            exportAudio();
            break;
        case Command::exportSession:
            exportSessionPackage();
            break;
        case Command::importSession:
            chooseSessionPackage();
            break;
        case Command::closeSession:
            // The close is handed over as a continuation, because the question about unsaved
            // changes may be answered long after this call has returned.
            whenChangesAreDealtWith ([this] { closeSession(); });
            break;
        case Command::newAudioTrack:
            sessions.addTrack (TrackType::audio);
            break;
        case Command::newMidiTrack:
            sessions.addTrack (TrackType::midi);
            break;
        case Command::newAuxTrack:
            sessions.addTrack (TrackType::aux);
            break;
        case Command::settings:
            openSettings (SettingsSection::audio);
            break;
        case Command::checkForUpdates:
            checkForUpdates();
            break;
        case Command::quit:
            juce::JUCEApplication::getInstance()->systemRequestedQuit();
            break;
        case Command::togglePluginSlots:
        case Command::toggleTrackIO:
        {
            // The stored flag flips here; the open window's edit view model
            // flips its own copy on the notification.
            const bool slots = item.command == Command::togglePluginSlots;
            const auto* name = slots ? "showPluginSlots" : "showTrackIO";
            const bool now = EnvUserDefaults::shared().flag (name).value_or (true);
            // With no session window there is no view model to answer the notification, so the
            // flag is written here. A flag never stored counts as true, so the first toggle stores
            // false.
            if (sessionView == nullptr)
                EnvUserDefaults::shared().set (name, SettingValue (! now));
            NotificationCenter::shared().post (slots ? notifications::togglePluginSlots : notifications::toggleTrackIO);
            // The refresh waits for a later message, after this call has returned. The menu then
            // reads the stored flags again for its ticks.
            juce::MessageManager::callAsync ([self = juce::Component::SafePointer<WindowContent> (this)] {
                if (self != nullptr)
                    self->menuItemsChanged();
            });
            break;
        }
        case Command::showMarkerLocations:
            NotificationCenter::shared().post (notifications::showMarkerLocations);
            break;
    }
}

void WindowContent::whenChangesAreDealtWith (std::function<void()> then)
{
    sessions.whenChangesAreDealtWith (std::move (then));
}

void WindowContent::saveSessionAs()
{
    const auto session = sessions.selectedSession.get();
    // Starts beside the open session's file, or in the sessions folder when none is selected.
    const auto folder = session ? session->url.getParentDirectory() : defaultSessionsFolder();
    chooser = std::make_unique<juce::FileChooser> ("Save Session As", folder.getChildFile (sessions.saveAsProposal() + SessionFiles::extension), "*.dravoedit");
    juce::Component::SafePointer<WindowContent> self (this);
    chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles | juce::FileBrowserComponent::warnAboutOverwriting,
                          [self] (const juce::FileChooser& fc) {
                              if (self != nullptr && fc.getResult() != juce::File())
                                  self->sessions.saveSessionAs (fc.getResult());
                          });
}

void WindowContent::chooseSessionPackage()
{
    chooser = std::make_unique<juce::FileChooser> ("Import Session Package", defaultSessionsFolder(), "*.dravopack");
    juce::Component::SafePointer<WindowContent> self (this);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles, [self] (const juce::FileChooser& fc) {
        // The package is chosen first and unsaved changes are asked about afterwards, so
        // cancelling the dialog leaves the open session alone with no further question. The safe
        // pointer is tested again inside, as the content can go while that question is open.
        const auto package = fc.getResult();
        if (self == nullptr || package == juce::File())
            return;
        // The imported session replaces the open one.
        self->whenChangesAreDealtWith ([self, package] {
            if (self != nullptr)
                self->importSessionFromPackage (package);
        });
    });
}

// Passes straight on to the controller. perform() puts whenChangesAreDealtWith() in front of this
// call, and a new caller has to do the same if the user is to be asked first.
void WindowContent::closeSession()
{
    sessions.closeSession();
}

} // namespace korimbale
