#include "WindowContent.h"

#include "../Services/AudioImport.h"
#include "../Session/MixExport.h"
#include "../Services/SessionDirectoryManager.h"
#include "../Services/SessionFiles.h"
#include "../Services/SessionPackageManager.h"
#include "../Models/TimelineParser.h"
#include "../Services/StartScreenText.h"
#include "../Utils/Log.h"
#include "../Utils/RegularFile.h"
#include "../Utils/Uuid.h"
#include "../Platform/Linux/XdgOpen.h"

#include <limits>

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

Date now()
{
    return Date::fromUnixSeconds ((double) juce::Time::currentTimeMillis() / 1000.0);
}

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
} // namespace

WindowContent::WindowContent (ZorviEngineManager& engineManager, bool isTestMode) : engine (engineManager),
                                                                                    testMode (isTestMode)
{
    setOpaque (true);
    engineReady = engine.isInitialized.onChange ([this] (bool ready) {
        if (ready)
            engine.autoRefreshAudioDevicesIfNeeded ("engine_initialized");
    });
    OnboardingPresenter::Callbacks onboardingCallbacks;
    onboardingCallbacks.onGetStarted = [] { EnvUserDefaults::shared().set ("has_completed_onboarding", true); };
    onboardingCallbacks.onOpenDemoBeat = [this] {
        EnvUserDefaults::shared().set ("has_completed_onboarding", true);
        openDemoBeatSession();
    };
    onboarding = std::make_unique<OnboardingPresenter> (*this, std::move (onboardingCallbacks), SessionPackageManager::bundledResourceFolder());
    showSessionBrowser();

    settingsRequests = NotificationCenter::shared().addObserver (notifications::openSettingsSection, [this] (const Notification& n) {
        openSettings (settingsSectionFor (n.userInfo));
    });
    finderRequests = NotificationCenter::shared().addObserver ("openSessionFileFromFinder", [this] (const Notification& n) {
        const auto* info = n.userInfo.getDynamicObject();
        if (info == nullptr || ! info->getProperty ("url").isString())
            return;
        openFiles ({ juce::File (info->getProperty ("url").toString()) });
    });
}

WindowContent::~WindowContent() = default;

void WindowContent::openSettings (SettingsSection section)
{
    if (settingsWindow != nullptr)
    {
        settingsWindow->toFront (true);
        NotificationCenter::shared().post (notifications::selectSettingsSection, userInfoFor (section));
        return;
    }
    juce::Component::SafePointer<WindowContent> self (this);
    settingsWindow = std::make_unique<SettingsWindow> ([self] {
        // Not from inside the window's own call.
        juce::MessageManager::callAsync ([self] {
            if (self != nullptr)
                self->settingsWindow.reset();
        }); },
                                                       [] (const std::string& address) { return platform::xdgOpenLink (address); });
    juce::MessageManager::callAsync ([section] { NotificationCenter::shared().post (notifications::selectSettingsSection, userInfoFor (section)); });
}

void WindowContent::checkForUpdates()
{
    const auto version = applicationShortVersion();
    if (! version.empty())
        track ("update_checked", { { "current_version", version }, { "update_available", false } });
    // No update feed is built into this program: it never fetches or runs code of its own accord.
    dialogs.show (alertOf (Dialogs::Style::informational, "Check for Updates",
                           "This is Korimbale " + (version.empty() ? std::string ("(version unknown)") : version)
                               + ". Updates come with the package Korimbale was installed from."),
                  [] (bool) {});
}

void WindowContent::appeared()
{
    auto& settings = EnvUserDefaults::shared();
    if (! settings.flag ("has_completed_onboarding").value_or (false) || settings.flag ("always_show_onboarding").value_or (false))
        onboarding->setPresented (true);
    const bool launchedBefore = settings.flag ("has_launched_before").value_or (false);
    if (! launchedBefore)
        track ("app_installed", { { "version", appVersionString().substr (2) } });
    track ("app_launched", { { "is_first_launch", ! launchedBefore } });
    settings.set ("has_launched_before", true);
    SessionDirectoryManager::ensureRootExists();
    for (const auto& folder : { SessionDirectoryManager::sessionsDirectory(), SessionDirectoryManager::demoSessionsDirectory() })
        SessionPackageManager::removeLeftoverImports (folder);
    // Until one launch has installed some: a launch that found none tries again next time.
    if (! settings.flag ("has_installed_demo_sessions").value_or (false)
        && ! SessionPackageManager::installBundledDemoSessions (SessionPackageManager::bundledResourceFolder(), SessionDirectoryManager::demoSessionsDirectory()).empty())
        settings.set ("has_installed_demo_sessions", true);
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
    if (onboarding != nullptr)
        onboarding->bringToFront();
    menuItemsChanged();
    if (isShowing())
        browser->appear();
}

void WindowContent::showSession (const SessionInfo& session)
{
    selectedSession = session;
    sessionOpenedAt = juce::Time::currentTimeMillis();
    browser.reset();
    MainWindow::SelectedSession binding;
    binding.get = [this] { return selectedSession; };
    binding.set = [this] (const SessionInfo& renamed) { sessionRenamed (renamed); };
    sessionView.reset();
    sessionView = std::make_unique<MainWindow> (engine, std::move (binding), isNewSession, testMode);
    sessionView->onShortcut = [this] (const juce::KeyPress& key) { return keyPressed (key, nullptr); };
    addAndMakeVisible (*sessionView);
    resized();
    if (onboarding != nullptr)
        onboarding->bringToFront();
    menuItemsChanged();
}

void WindowContent::sessionRenamed (const SessionInfo& session)
{
    selectedSession = session;
    noteRecentFile (session.url);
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
    if (onboarding != nullptr)
        onboarding->bringToFront();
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
    openSession (SessionInfo::forFile (file), "finder");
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
        const bool isPackage = file.getFileExtension() == ".dravopack";
        const bool named = extension == SessionFiles::extension || extension == SessionFiles::legacyExtension || isPackage;
        // Judged without opening it: a device or a named pipe of that name would never end or never answer.
        const auto regular = RegularFile::check (file, isPackage ? std::numeric_limits<std::uint64_t>::max() : SessionFiles::maximumDocumentBytes);
        const bool openable = named && regular.wasOk();
        if (openable && ! chosen)
            chosen = file;
        else
            refused.add ("\"" + file.getFileName() + "\""
                         + (openable  ? juce::String()
                            : ! named ? juce::String (" (not a session file)")
                                      : " (" + regular.getErrorMessage().fromFirstOccurrenceOf ("\" ", false, false) + ")"));
    }
    if (! refused.isEmpty())
    {
        Dialogs::Alert alert;
        alert.style = Dialogs::Style::warning;
        alert.message = "Some Files Were Not Opened";
        alert.informativeText = ((chosen || files.size() > 1 ? "Only one session can be open at a time. " : "") + juce::String ("Not opened: ")
                                 + refused.joinIntoString (", ") + ".")
                                    .toStdString();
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

bool WindowContent::loadAndShow (const SessionInfo& session)
{
    // Load before switching: a session that does not load must not show
    // under its name what the engine held before.
    if (! engine.loadSessionFromURL (session.url))
    {
        log ("Failed to load session: " + session.url.getFileName());
        dialogs.show (alertOf (Dialogs::Style::warning, "Could Not Open Session", "\"" + session.name + "\" could not be loaded."), [] (bool) {});
        return false;
    }
    isNewSession = false;
    showSession (session);
    noteRecentFile (session.url);
    return true;
}

void WindowContent::openSession (const SessionInfo& session, const char* method)
{
    if (! loadAndShow (session))
        return;
    const auto ageDays = (std::int64_t) ((now().secondsSinceReferenceDate - session.modifiedDate.secondsSinceReferenceDate) / 86400.0);
    track ("session_opened", { { "session_name", session.name }, { "session_age_days", ageDays }, { "method", method } });

    const auto path = session.path;
    juce::Timer::callAfterDelay (500, [path] {
        juce::DynamicObject::Ptr info (new juce::DynamicObject());
        info->setProperty ("sessionPath", utf8 (path));
        NotificationCenter::shared().post ("loadGenerationMetadata", juce::var (info.get()));
    });
}

void WindowContent::openDemoBeatSession()
{
    juce::Component::SafePointer<WindowContent> self (this);
    whenChangesAreDealtWith ([self] {
        if (self == nullptr)
            return;
        const auto demo = SessionFiles::findDemoBeatSession (PlatformPaths::shared());
        if (! demo)
        {
            log ("No demo beat session installed; creating a new session");
            self->createNewSessionFromTemplate();
            return;
        }
        const auto session = SessionInfo::forFile (*demo);
        // A demo that does not load keeps the start screen, with the alert
        // that says so, rather than an empty session under the demo's name.
        self->loadAndShow (session);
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

namespace
{
// Unpacks a package on a thread of its own while a window shows how far it has come.
class PackageImportWindow final : public juce::ThreadWithProgressWindow
{
public:
    PackageImportWindow (juce::File packageFile, juce::File destination, std::function<void (SessionPackageManager::ImportResult)> whenDone)
        // Cancel waits for the import to stop at its next entry (-1: never killed), so nothing is left half-made.
        : juce::ThreadWithProgressWindow ("Importing \"" + packageFile.getFileNameWithoutExtension() + "\"...", true, true, -1),
          package (std::move (packageFile)),
          folder (std::move (destination)),
          done (std::move (whenDone))
    {
    }

    void run() override
    {
        SessionPackageManager::ImportOptions options;
        options.progress = [this] (double share) {
            setProgress (share);
            return ! threadShouldExit();
        };
        result = SessionPackageManager::importSession (package, folder, options);
    }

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
} // namespace

void WindowContent::importSessionFromPackage (const juce::File& package)
{
    const auto sessions = defaultSessionsFolder();
    (void) sessions.createDirectory();
    juce::Component::SafePointer<WindowContent> self (this);
    // Unpacking a large package takes a while: off the message thread, with its progress shown.
    auto* window = new PackageImportWindow (package, sessions, [self, package] (SessionPackageManager::ImportResult imported) {
        if (self != nullptr)
            self->packageImported (package, imported);
    });
    window->launchThread();
}

void WindowContent::packageImported (const juce::File& package, const SessionPackageManager::ImportResult& imported)
{
    if (imported.result.failed())
    {
        log ("Import of " + package.getFileName() + " failed: " + imported.result.getErrorMessage());
        if (imported.result.getErrorMessage() == SessionPackageManager::Error::cancelled())
            return;
        dialogs.show (alertOf (Dialogs::Style::critical, "Import Failed", imported.result.getErrorMessage().toStdString()), [] (bool) {});
        return;
    }
    const auto session = SessionInfo::forFile (imported.sessionFile, now());
    if (loadAndShow (session))
        track ("session_imported", { { "session_name", session.name }, { "method", "dravopack" } });
}

void WindowContent::importAudio()
{
    const auto music = PlatformPaths::shared().musicDirectory();
    chooser = std::make_unique<juce::FileChooser> ("Import Audio", music.isDirectory() ? music : juce::File(), AudioImport::filePatterns);
    juce::Component::SafePointer<WindowContent> self (this);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles | juce::FileBrowserComponent::canSelectMultipleItems,
                          [self] (const juce::FileChooser& fc) {
                              if (self != nullptr)
                                  self->audioChosen (fc.getResults());
                          });
}

void WindowContent::audioChosen (const juce::Array<juce::File>& files)
{
    if (files.isEmpty())
        return;
    juce::File folder;
    if (selectedSession)
    {
        if (auto made = SessionDirectoryManager::ensureDirectoryExists (selectedSession->url, folder); made.failed())
            return logLine ("Error creating session audio directory: " + made.getErrorMessage());
    }
    else
    {
        folder = SessionDirectoryManager::recordingsDirectory();
        if (auto made = folder.createDirectory(); made.failed())
            return logLine ("Error creating audio directory: " + made.getErrorMessage());
    }

    const auto copied = AudioImport::copyIntoFolder (files, folder);
    if (copied.names.empty())
        return;
    if (! engine.addTracks (copied.names, folder.getFullPathName().toStdString(), 0.0f, 0.0f))
        return logLine ("Failed to add tracks to engine");
    // One pair of events for each file that went in, none for one that did not.
    for (const auto& source : copied.sources)
    {
        const auto type = source.getFileExtension().trimCharactersAtStart (".").toLowerCase().toStdString();
        const double megabytes = (double) juce::jmax ((juce::int64) 0, source.getSize()) / 1048576.0;
        track ("audio_imported", { { "file_type", type }, { "file_size_mb", megabytes }, { "duration_seconds", 0 }, { "sample_rate", 0 }, { "bit_depth", 0 } });
        track ("clip_imported", { { "file_type", type }, { "file_size_mb", megabytes }, { "duration_seconds", 0 }, { "track_index", -1 } });
    }
}

int WindowContent::sessionTrackCount() const
{
    int count = 0;
    for (const auto& t : TimelineParser::parseTracks (engine.timeline.get()))
        if (t.type != TrackType::master)
            ++count;
    return count;
}

void WindowContent::exportAudio()
{
    const auto name = (selectedSession ? selectedSession->name : std::string ("Untitled")) + "-export";
    auto start = PlatformPaths::shared().musicDirectory();
    if (! start.isDirectory())
        start = PlatformPaths::shared().documentsDirectory();
    chooser = std::make_unique<juce::FileChooser> ("Export Audio", start.getChildFile (utf8 (name) + ".wav"), "*.wav;*.aiff;*.mp3");
    juce::Component::SafePointer<WindowContent> self (this);
    chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles | juce::FileBrowserComponent::warnAboutOverwriting,
                          [self] (const juce::FileChooser& fc) {
                              if (self != nullptr && fc.getResult() != juce::File())
                                  self->renderMixTo (fc.getResult());
                          });
}

void WindowContent::renderMixTo (const juce::File& chosen)
{
    juce::Component::SafePointer<WindowContent> self (this);
    MixExport::render (engine, chosen, [self, chosen] (std::optional<juce::File> written) {
        juce::MessageManager::callAsync ([self, chosen, written] {
            if (self != nullptr)
                self->mixRendered (written.has_value(), chosen, juce::String (MixExport::targetFor (chosen).extension));
        });
    });
}

void WindowContent::mixRendered (bool rendered, const juce::File& chosen, const juce::String& extension)
{
    if (! rendered)
    {
        dialogs.show (alertOf (Dialogs::Style::critical, "Export Failed", "There was an error exporting your audio. Please try again."), [] (bool) {});
        return;
    }
    const auto format = extension.trimCharactersAtStart (".").trimCharactersAtEnd (".").toStdString();
    const auto trackCount = sessionTrackCount();
    track ("session_exported", { { "export_format", format }, { "duration_seconds", 0 }, { "track_count", trackCount } });
    track ("audio_exported", { { "format", format }, { "quality", "default" }, { "duration_seconds", 0 }, { "track_count", trackCount }, { "file_size_mb", 0 } });
    reveal (chosen);
    dialogs.show (alertOf (Dialogs::Style::informational, "Export Complete", "Your audio has been successfully exported to:\n" + chosen.getFullPathName().toStdString()),
                  [] (bool) {});
}

void WindowContent::exportSessionPackage()
{
    if (! selectedSession)
        return logLine ("No session loaded - cannot export");
    if (! engine.isInitialized.get())
        return logLine ("Engine not ready - cannot export");
    const auto session = *selectedSession;
    // The package is made from the file: what is open goes into it first.
    if (! engine.saveSessionToUserLocation (session.path))
    {
        dialogs.show (alertOf (Dialogs::Style::critical, "Export Failed", "The session could not be saved, so it was not packed."), [] (bool) {});
        return;
    }
    const auto xml = session.url.loadFileAsString().toStdString();
    if (xml.empty())
        return logLine ("Could not read session XML from disk for export");

    chooser = std::make_unique<juce::FileChooser> ("Export Session Package", session.url.getParentDirectory().getChildFile (utf8 (session.name) + SessionPackageManager::packageExtension),
                                                   "*.dravopack");
    juce::Component::SafePointer<WindowContent> self (this);
    chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles | juce::FileBrowserComponent::warnAboutOverwriting,
                          [self, session, xml] (const juce::FileChooser& fc) {
                              const auto destination = fc.getResult();
                              if (self == nullptr || destination == juce::File())
                                  return;
                              // Once the dialog has gone: the export holds the message thread.
                              juce::MessageManager::callAsync ([self, session, xml, destination] {
                                  if (self != nullptr)
                                      self->packageChosen (session, xml, destination);
                              });
                          });
}

void WindowContent::packageChosen (const SessionInfo& session, const std::string& xml, juce::File destination)
{
    if (! destination.getFileName().endsWith (SessionPackageManager::packageExtension))
        destination = destination.getSiblingFile (destination.getFileName() + SessionPackageManager::packageExtension);
    // A package leaves the machine: nothing from outside the session's folder goes in unless the person says so.
    const auto outside = SessionPackageManager::filesOutsideSession (session.url, xml);
    if (outside.empty())
        return writePackage (session, xml, destination, {});
    Dialogs::Alert alert;
    alert.style = Dialogs::Style::warning;
    alert.message = "Pack Files From Outside the Session?";
    alert.informativeText = "These files are used by the session but lie outside its folder:";
    for (const auto& path : outside)
        alert.informativeText += "\n" + path;
    alert.informativeText += "\n\nLeft out, their clips show as missing audio where the package is opened.";
    alert.firstButton = "Include Them";
    alert.secondButton = "Leave Them Out";
    alert.thirdButton = "Cancel";
    juce::Component::SafePointer<WindowContent> self (this);
    dialogs.choose (alert, [self, session, xml, destination] (int button) {
        if (self == nullptr || button == 2)
            return;
        SessionPackageManager::ExportOptions options;
        options.includeFilesOutsideSession = button == 0;
        self->writePackage (session, xml, destination, options);
    });
}

void WindowContent::writePackage (const SessionInfo& session, const std::string& xml, const juce::File& destination,
                                  const SessionPackageManager::ExportOptions& options)
{
    const auto exported = SessionPackageManager::exportSession (session.url, xml, destination, PlatformPaths::shared(), options);
    if (exported.result.failed())
    {
        dialogs.show (alertOf (Dialogs::Style::critical, "Export Failed", exported.result.getErrorMessage().toStdString()), [] (bool) {});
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
    if (! exported.outsideSession.empty())
    {
        text += options.includeFilesOutsideSession ? "\n\nIn the package from outside the session's folder:" : "\n\nLeft out, as they lie outside the session's folder:";
        for (const auto& path : exported.outsideSession)
            text += "\n" + path;
    }
    const bool complete = exported.missingAudio.empty() && (exported.outsideSession.empty() || options.includeFilesOutsideSession);
    dialogs.show (alertOf (complete ? Dialogs::Style::informational : Dialogs::Style::warning, "Export Complete", text),
                  [destination] (bool) { reveal (destination); });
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
            NotificationCenter::shared().post ("performUndo");
            break;
        case Command::redo:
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
            whenChangesAreDealtWith ([this] { closeSession(); });
            break;
        case Command::newAudioTrack:
            engine.newAudioTrack();
            break;
        case Command::newMidiTrack:
            engine.newMidiTrack();
            break;
        case Command::newAuxTrack:
            engine.newAuxBus();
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
            if (sessionView == nullptr)
                EnvUserDefaults::shared().set (name, SettingValue (! now));
            NotificationCenter::shared().post (slots ? notifications::togglePluginSlots : notifications::toggleTrackIO);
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
    track ("session_saved", { { "session_name", selectedSession->name } });
    return true;
}

void WindowContent::whenChangesAreDealtWith (std::function<void()> then)
{
    // The engine keeps the record of what changed since the load or the last
    // save: every edit counts, from whichever view or the assistant.
    if (! selectedSession || ! engine.hasUnsavedChanges())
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
    // The session's own name is proposed, to keep or to change.
    const auto current = selectedSession ? selectedSession->url.getFileNameWithoutExtension() : juce::String();
    const auto proposed = current.isEmpty() || current == "Untitled" ? juce::String ("Untitled Session") : current;
    chooser = std::make_unique<juce::FileChooser> ("Save Session As", folder.getChildFile (proposed + SessionFiles::extension), "*.dravoedit");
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
    chooser = std::make_unique<juce::FileChooser> ("Import Session Package", defaultSessionsFolder(), "*.dravopack");
    juce::Component::SafePointer<WindowContent> self (this);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles, [self] (const juce::FileChooser& fc) {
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

void WindowContent::closeSession()
{
    const auto seconds = (juce::Time::currentTimeMillis() - sessionOpenedAt) / 1000;
    track ("session_closed", { { "session_duration_seconds", seconds }, { "has_unsaved_changes", engine.hasUnsavedChanges() } });
    engine.clearSession();
    showSessionBrowser();
    log ("Session closed, returning to session browser");
}

} // namespace korimbale
