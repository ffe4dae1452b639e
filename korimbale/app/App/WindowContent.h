#pragma once

#include "../Engine/ZorviEngineManager.h"
#include "../Services/MainMenu.h"
#include "../Services/SessionPackageManager.h"
#include "../Services/SettingsSection.h"
#include "../Views/MainWindow.h"
#include "../Views/Onboarding/OnboardingView.h"
#include "../Views/OpenSessionView.h"
#include "../Views/SessionBrowserView.h"
#include "../Views/Settings/SettingsWindow.h"
#include "../Views/Utils/AlertDialogs.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace korimbale
{

/** The window's content: the start screen while no session is open, the
    session otherwise, and the flows that go from one to the other. */
class WindowContent final : public juce::Component,
                            public juce::MenuBarModel,
                            public juce::KeyListener
{
public:
    WindowContent (ZorviEngineManager& engine, bool testMode);
    ~WindowContent() override;

    /** Runs once, when the window is first shown. */
    void appeared();
    /** A file given on the command line or handed over by the desktop. */
    void openFile (const juce::File& file);
    /** Several files at once (the command line, another instance): the
        first session is opened (after asking about unsaved changes); the
        rest are named in one message as not opened. */
    void openFiles (const juce::Array<juce::File>& files);
    void applicationBecameActive();

    void resized() override;

    // The main menu, built anew from the state each time it is shown.
    MainMenu::State menuState() const;
    void perform (const MainMenu::Item& item);
    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex (int index, const juce::String& name) override;
    void menuItemSelected (int, int) override {}
    bool keyPressed (const juce::KeyPress& key, juce::Component*) override;

    void createNewSessionFromTemplate();
    /** `method` names where the request came from, for the opened event. */
    void openSession (const SessionInfo& session, const char* method = "browser");
    /** Unpacks the package off the message thread with its progress shown, then opens it. */
    void importSessionFromPackage (const juce::File& package);
    /** The onboarding's demo: the installed demo beat, else a new session. */
    void openDemoBeatSession();
    bool isShowingOnboarding() const noexcept { return onboarding != nullptr && onboarding->isPresented(); }
    void importAudio();
    void exportAudio();
    void exportSessionPackage();
    /** One settings window at a time: a second call brings it forward. */
    void openSettings (SettingsSection section);
    void checkForUpdates();
    void closeSession();
    /** Runs `then` once the open session's unsaved changes are saved or
        given up; not at all when the user cancels. */
    void whenChangesAreDealtWith (std::function<void()> then);

private:
    void showSessionBrowser();
    void showSession (const SessionInfo& session);
    /** The session window renamed the open session's file. */
    void sessionRenamed (const SessionInfo& session);
    void newSessionChosen (const juce::File& chosen);
    bool saveSession();
    void saveSessionAs();
    void chooseSessionPackage();
    void packageImported (const juce::File& package, const SessionPackageManager::ImportResult& imported);
    bool loadAndShow (const SessionInfo& session);
    void audioChosen (const juce::Array<juce::File>& files);
    void renderMixTo (const juce::File& chosen);
    void mixRendered (bool rendered, const juce::File& chosen, const juce::String& extension);
    void packageChosen (const SessionInfo& session, const std::string& xml, juce::File destination);
    void writePackage (const SessionInfo& session, const std::string& xml, const juce::File& destination, const SessionPackageManager::ExportOptions& options);
    int sessionTrackCount() const;
    std::vector<std::string> recentFiles() const;
    void noteRecentFile (const juce::File& file);
    void setRecentFiles (const std::vector<std::string>& files);

    ZorviEngineManager& engine;
    bool testMode;
    AlertDialogs dialogs;
    std::unique_ptr<SessionBrowserView> browser;
    std::unique_ptr<MainWindow> sessionView;
    std::optional<SessionInfo> selectedSession;
    bool isNewSession = false;
    juce::int64 sessionOpenedAt = 0;
    std::unique_ptr<juce::FileChooser> chooser;
    Connection engineReady;
    std::unique_ptr<SettingsWindow> settingsWindow;
    Connection settingsRequests, finderRequests;
    // Last: its sheet lies over the other children and goes first.
    std::unique_ptr<OnboardingPresenter> onboarding;
};

} // namespace korimbale
