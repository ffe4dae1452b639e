#pragma once

#include "../Engine/ZorviEngineManager.h"
#include "../Services/MainMenu.h"
#include "../Session/SessionController.h"
#include "../Services/SettingsSection.h"
#include "../Views/MainWindow.h"
#include "../Views/Onboarding/OnboardingView.h"
#include "../Views/OpenSessionView.h"
#include "../Views/SessionBrowserView.h"
#include "../Views/Settings/SettingsWindow.h"
#include "../Views/Utils/AlertDialogs.h"
#include "../Views/Utils/ExportAudioDialog.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace korimbale
{

/** The window's content: the start screen while no session is open, the
    session window otherwise. The flows from one to the other are the
    session controller's (Session/SessionController, tested headless); this
    component asks for files with its file choosers and shows the
    controller's state. */
class WindowContent final : public juce::Component,
                            public juce::MenuBarModel,
                            public juce::KeyListener,
                            private juce::FocusChangeListener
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

    /** The session flows this window shows. */
    SessionController& sessionController() noexcept { return sessions; }

private:
    void showSessionBrowser();
    /** A new session window for the controller's selected session. */
    void showSessionWindow();
    void saveSessionAs();
    void chooseSessionPackage();
    void renderMixTo (const juce::File& chosen);
    /** A plug-in window that takes the keyboard passes the program's
        commands (Ctrl+S, Ctrl+Q ...) on to this window, as its own keys do. */
    void globalFocusChanged (juce::Component* focused) override;
    std::vector<juce::Component::SafePointer<juce::Component>> pluginWindowsPassingKeys;

    ZorviEngineManager& engine;
    bool testMode;
    AlertDialogs dialogs;
    SessionController sessions;
    ConnectionBag sessionConnections;
    std::unique_ptr<SessionBrowserView> browser;
    std::unique_ptr<MainWindow> sessionView;
    std::unique_ptr<juce::FileChooser> chooser;
    std::unique_ptr<ExportAudioDialog> exportDialog;
    Connection engineReady;
    std::unique_ptr<SettingsWindow> settingsWindow;
    Connection settingsRequests, finderRequests;
    // Last: its sheet lies over the other children and goes first.
    std::unique_ptr<OnboardingPresenter> onboarding;
};

} // namespace korimbale
