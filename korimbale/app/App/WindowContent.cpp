#include "WindowContent.h"

#include "../Services/SessionDirectoryManager.h"
#include "../Services/SessionFiles.h"
#include "../Services/StartScreenText.h"
#include "../Utils/Log.h"
#include "../Utils/Uuid.h"
#include "../Utils/Platform/XdgOpen.h"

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
} // namespace

WindowContent::WindowContent (ZorviEngineManager& engineManager, bool isTestMode) : engine (engineManager),
                                                                                    testMode (isTestMode)
{
    setOpaque (true);
    engineReady = engine.isInitialized.onChange ([this] (bool ready) {
        if (ready)
            engine.autoRefreshAudioDevicesIfNeeded ("engine_initialized");
    });
    showSessionBrowser();
}

WindowContent::~WindowContent() = default;

void WindowContent::appeared()
{
    auto& settings = EnvUserDefaults::shared();
    const bool launchedBefore = settings.flag ("has_launched_before").value_or (false);
    if (! launchedBefore)
        track ("app_installed", { { "version", appVersionString().substr (2) } });
    track ("app_launched", { { "is_first_launch", ! launchedBefore } });
    settings.set ("has_launched_before", true);
    SessionDirectoryManager::ensureRootExists();
    if (browser != nullptr)
        browser->appear();

    juce::Component::SafePointer<WindowContent> self (this);
    juce::Timer::callAfterDelay (250, [self] {
        if (self != nullptr)
            self->engine.autoRefreshAudioDevicesIfNeeded ("app_onAppear");
    });
}

void WindowContent::showSessionBrowser()
{
    sessionView.reset();
    selectedSession.reset();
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
    resized();
    menuItemsChanged();
    if (isShowing())
        browser->appear();
}

void WindowContent::showSession (const SessionInfo& session)
{
    selectedSession = session;
    hasUnsavedChanges = false;
    sessionOpenedAt = juce::Time::currentTimeMillis();
    browser.reset();
    sessionView = std::make_unique<SessionEditorView> (engine, session, testMode);
    sessionView->onCloseSession = [this] { whenChangesAreDealtWith ([this] { closeSession(); }); };
    addAndMakeVisible (*sessionView);
    resized();
    menuItemsChanged();
}

void WindowContent::applicationBecameActive()
{
    if (browser != nullptr)
        browser->applicationBecameActive();
}

void WindowContent::resized()
{
    if (browser != nullptr)
        browser->setBounds (getLocalBounds());
    if (sessionView != nullptr)
        sessionView->setBounds (getLocalBounds());
}

void WindowContent::openFile (const juce::File& file)
{
    if (file.getFileExtension() == ".dravopack")
        return importSessionFromPackage (file);
    const auto extension = file.getFileExtension().toLowerCase();
    if (extension != SessionFiles::extension && extension != SessionFiles::legacyExtension)
    {
        log ("Not a session file: " + file.getFullPathName());
        return;
    }
    openSession (SessionInfo::forFile (file));
}

void WindowContent::openFiles (const juce::Array<juce::File>& files)
{
    if (files.isEmpty())
        return;
    juce::StringArray refused;
    std::optional<juce::File> chosen;
    for (const auto& file : files)
    {
        const auto extension = file.getFileExtension().toLowerCase();
        const bool openable = file.existsAsFile()
                              && (extension == SessionFiles::extension || extension == SessionFiles::legacyExtension || file.getFileExtension() == ".dravopack");
        if (openable && ! chosen)
            chosen = file;
        else
            refused.add ("\"" + file.getFileName() + "\"" + (openable ? juce::String() : juce::String (" (not a session file)")));
    }
    if (! refused.isEmpty())
    {
        Dialogs::Alert alert;
        alert.style = Dialogs::Style::warning;
        alert.message = "Some Files Were Not Opened";
        alert.informativeText = ("Only one session can be open at a time. Not opened: " + refused.joinIntoString (", ") + ".").toStdString();
        dialogs.show (alert, [] (bool) {});
    }
    if (chosen)
    {
        juce::Component::SafePointer<WindowContent> self (this);
        const auto file = *chosen;
        whenChangesAreDealtWith ([self, file] {
            if (self != nullptr)
                self->openFile (file);
        });
    }
}

void WindowContent::openSession (const SessionInfo& session)
{
    // Load before switching: a session that does not load must not show
    // under its name what the engine held before.
    if (! engine.loadSessionFromURL (session.url))
    {
        log ("Failed to load session: " + session.url.getFileName());
        Dialogs::Alert alert;
        alert.style = Dialogs::Style::warning;
        alert.message = "Could Not Open Session";
        alert.informativeText = "\"" + session.name + "\" could not be loaded.";
        dialogs.show (alert, [] (bool) {});
        return;
    }
    isNewSession = false;
    showSession (session);
    noteRecentFile (session.url);
    const auto ageDays = (std::int64_t) ((Date::fromUnixSeconds ((double) juce::Time::currentTimeMillis() / 1000.0).secondsSinceReferenceDate
                                          - session.modifiedDate.secondsSinceReferenceDate)
                                         / 86400.0);
    track ("session_opened", { { "session_name", session.name }, { "session_age_days", ageDays }, { "method", "browser" } });

    const auto path = session.path;
    juce::Timer::callAfterDelay (500, [path] {
        juce::DynamicObject::Ptr info (new juce::DynamicObject());
        info->setProperty ("sessionPath", utf8 (path));
        NotificationCenter::shared().post ("loadGenerationMetadata", juce::var (info.get()));
    });
}

void WindowContent::createNewSessionFromTemplate()
{
    log ("Creating new session - prompting for name");
    const auto folder = defaultSessionsFolder();
    (void) folder.createDirectory();
    chooser = std::make_unique<juce::FileChooser> ("Create New Session", folder.getChildFile ("Untitled Session.dravoedit"), "*.dravoedit");
    juce::Component::SafePointer<WindowContent> self (this);
    chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles, [self] (const juce::FileChooser& fc) {
        if (self != nullptr)
            self->newSessionChosen (fc.getResult());
    });
}

void WindowContent::newSessionChosen (const juce::File& chosen)
{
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
    if (! name.endsWith (SessionFiles::extension))
        name += SessionFiles::extension;
    const auto folder = chosen.getParentDirectory() != juce::File() ? chosen.getParentDirectory() : defaultSessionsFolder();
    const auto target = folder.getChildFile (name);

    if (SessionFiles::isTaken (target))
    {
        Dialogs::Alert alert;
        alert.style = Dialogs::Style::warning;
        alert.message = "Session Already Exists";
        alert.informativeText = "A session with this name already exists. Please choose a different name.";
        juce::Component::SafePointer<WindowContent> self (this);
        dialogs.show (alert, [self] (bool) {
            if (self != nullptr)
                self->createNewSessionFromTemplate();
        });
        return;
    }

    const auto session = SessionInfo::forFile (target, Date::fromUnixSeconds ((double) juce::Time::currentTimeMillis() / 1000.0));
    juce::File audio;
    (void) SessionDirectoryManager::ensureDirectoryExists (target, audio);

    isNewSession = true;
    showSession (session);
    engine.setupRecordingDirectories();
    if (! engine.newSession())
    {
        log ("zorviEngineManager.newSession() failed; returning to session browser");
        showSessionBrowser();
        return;
    }
    engine.newAudioTrack();
    engine.newAudioTrack();
    engine.newMidiTrack();
    track ("tracks_created_bulk", { { "track_type", "mixed" }, { "count", 3 }, { "method", "new_session" } });

    if (! engine.saveSessionToUserLocation (target.getFullPathName().toStdString()))
    {
        log ("Failed to save new session '" + utf8 (session.name) + "'");
        return;
    }
    log ("New session '" + utf8 (session.name) + "' created and saved successfully");
    noteRecentFile (target);
    track ("session_created", { { "session_name", session.name }, { "is_from_template", false }, { "method", "new" } });
    if (engine.loadSessionFromURL (target))
        log ("Session reloaded successfully, engine now has audio directory set");
    else
        log ("Warning - Failed to reload session after saving");
}

void WindowContent::importSessionFromPackage (const juce::File& package)
{
    // Session packages are read by the package importer, which this build
    // does not have yet: say so rather than pretend.
    Dialogs::Alert alert;
    alert.style = Dialogs::Style::critical;
    alert.message = "Import Failed";
    alert.informativeText = "\"" + package.getFileName().toStdString() + "\" could not be imported: this version of Korimbale cannot read session packages yet.";
    dialogs.show (alert, [] (bool) {});
}

std::vector<std::string> WindowContent::recentFiles() const
{
    std::vector<std::string> files;
    const auto stored = EnvUserDefaults::shared().string ("recent_documents").value_or ("[]");
    const auto list = json::Json::parse (stored, nullptr, false);
    if (list.is_array())
        for (const auto& entry : list)
            if (entry.is_string())
                files.push_back (entry.get<std::string>());
    return files;
}

void WindowContent::setRecentFiles (const std::vector<std::string>& files)
{
    EnvUserDefaults::shared().set ("recent_documents", json::Json (files).dump());
    menuItemsChanged();
}

void WindowContent::noteRecentFile (const juce::File& file)
{
    setRecentFiles (MainMenu::withRecentFile (recentFiles(), file.getFullPathName().toStdString()));
}

MainMenu::State WindowContent::menuState() const
{
    MainMenu::State state;
    state.showSessionBrowser = browser != nullptr;
    if (selectedSession)
        state.selectedSessionName = selectedSession->name;
    state.recentFiles = recentFiles();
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
        entry.shortcutKeyDescription = utf8 (item.shortcut.text());
        entry.setAction ([perform, item] { perform (item); });
        menu.addItem (std::move (entry));
    }
    return menu;
}
} // namespace

juce::PopupMenu WindowContent::getMenuForIndex (int index, const juce::String&)
{
    const auto menus = MainMenu::build (menuState());
    if (index < 0 || index >= (int) menus.size())
        return {};
    juce::Component::SafePointer<WindowContent> self (this);
    return popupFor (menus[(std::size_t) index].items, [self] (const MainMenu::Item& item) {
        if (self != nullptr)
            self->perform (item);
    });
}

bool WindowContent::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    const auto mods = key.getModifiers();
    if (! mods.isCommandDown())
        return false;
    auto code = key.getKeyCode();
    if (code >= 'A' && code <= 'Z')
        code = code - 'A' + 'a';
    if (code <= 0 || code > 127)
        return false;
    const MainMenu::Shortcut pressed { (char) code, mods.isShiftDown(), mods.isAltDown() };
    if (auto item = MainMenu::itemForShortcut (MainMenu::build (menuState()), pressed))
    {
        perform (*item);
        return true;
    }
    return false;
}

void WindowContent::perform (const MainMenu::Item& item)
{
    using MainMenu::Command;
    switch (item.command)
    {
        case Command::none:
            break;
        case Command::undo:
            hasUnsavedChanges = hasUnsavedChanges || selectedSession.has_value();
            NotificationCenter::shared().post ("performUndo");
            break;
        case Command::redo:
            hasUnsavedChanges = hasUnsavedChanges || selectedSession.has_value();
            NotificationCenter::shared().post ("performRedo");
            break;
        case Command::openRecent:
            openFile (juce::File (utf8 (item.file)));
            break;
        case Command::clearRecent:
            setRecentFiles ({});
            break;
        case Command::save:
            saveSession();
            break;
        case Command::saveAs:
            saveSessionAs();
            break;
        case Command::importSession:
            chooseSessionPackage();
            break;
        case Command::closeSession:
            whenChangesAreDealtWith ([this] { closeSession(); });
            break;
        case Command::newAudioTrack:
            hasUnsavedChanges = engine.newAudioTrack() || hasUnsavedChanges;
            break;
        case Command::newMidiTrack:
            hasUnsavedChanges = engine.newMidiTrack() || hasUnsavedChanges;
            break;
        case Command::newAuxTrack:
            hasUnsavedChanges = engine.newAuxBus() || hasUnsavedChanges;
            break;
        case Command::quit:
            juce::JUCEApplication::getInstance()->systemRequestedQuit();
            break;
    }
}

bool WindowContent::saveSession()
{
    if (! selectedSession)
    {
        logLine ("No session loaded - cannot save");
        return false;
    }
    if (selectedSession->name == "Untitled")
    {
        logLine ("Untitled session cannot be saved. Use Save As to name the session.");
        return false;
    }
    if (! engine.saveSessionToUserLocation (selectedSession->path))
    {
        log ("Failed to save session '" + utf8 (selectedSession->name) + "'");
        return false;
    }
    hasUnsavedChanges = false;
    track ("session_saved", { { "session_name", selectedSession->name } });
    return true;
}

void WindowContent::whenChangesAreDealtWith (std::function<void()> then)
{
    if (! selectedSession || ! hasUnsavedChanges)
        return then();
    Dialogs::Alert alert;
    alert.style = Dialogs::Style::warning;
    alert.message = "Do you want to save the changes made to \"" + selectedSession->name + "\"?";
    alert.informativeText = "Your changes will be lost if you don't save them.";
    alert.firstButton = "Save";
    alert.secondButton = "Don't Save";
    alert.thirdButton = "Cancel";
    juce::Component::SafePointer<WindowContent> self (this);
    dialogs.choose (alert, [self, then] (int button) {
        if (self == nullptr || button == 2)
            return;
        if (button == 0 && ! self->saveSession())
        {
            Dialogs::Alert failed;
            failed.style = Dialogs::Style::warning;
            failed.message = "Save Failed";
            failed.informativeText = "The session could not be saved; it stays open. Use Save As to keep it under another name.";
            self->dialogs.show (failed, [] (bool) {});
            return;
        }
        then();
    });
}

void WindowContent::saveSessionAs()
{
    const auto folder = selectedSession ? selectedSession->url.getParentDirectory() : defaultSessionsFolder();
    chooser = std::make_unique<juce::FileChooser> ("Save Session As", folder.getChildFile ("Untitled Session.dravoedit"), "*.dravoedit");
    juce::Component::SafePointer<WindowContent> self (this);
    chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles | juce::FileBrowserComponent::warnAboutOverwriting,
                          [self] (const juce::FileChooser& fc) {
                              auto chosen = fc.getResult();
                              if (self == nullptr || chosen == juce::File())
                                  return;
                              if (! chosen.getFileName().endsWith (SessionFiles::extension))
                                  chosen = chosen.getSiblingFile (chosen.getFileName() + SessionFiles::extension);
                              if (! self->engine.saveSessionToUserLocation (chosen.getFullPathName().toStdString()))
                              {
                                  log ("Failed to save session as " + chosen.getFullPathName());
                                  return;
                              }
                              track ("session_saved_as");
                              self->noteRecentFile (chosen);
                              // The session now lives in the new file: that is the one shown and saved.
                              self->showSession (SessionInfo::forFile (chosen));
                          });
}

void WindowContent::chooseSessionPackage()
{
    chooser = std::make_unique<juce::FileChooser> ("Import Session", defaultSessionsFolder(), "*.dravopack");
    juce::Component::SafePointer<WindowContent> self (this);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles, [self] (const juce::FileChooser& fc) {
        if (self != nullptr && fc.getResult() != juce::File())
            self->importSessionFromPackage (fc.getResult());
    });
}

void WindowContent::closeSession()
{
    const auto seconds = (juce::Time::currentTimeMillis() - sessionOpenedAt) / 1000;
    track ("session_closed", { { "session_duration_seconds", seconds }, { "has_unsaved_changes", hasUnsavedChanges } });
    engine.clearSession();
    showSessionBrowser();
    log ("Session closed, returning to session browser");
}

} // namespace korimbale
