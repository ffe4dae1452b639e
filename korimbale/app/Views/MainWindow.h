#pragma once

#include "../Models/SessionInfo.h"
#include "../ViewModels/SessionViewModels.h"
#include "Browser/BrowserView.h"
#include "SessionWindowPanes.h"
#include "Utils/ImportFeedback.h"
#include "Utils/PluginProblemFeedback.h"
#include "Utils/RoutingFeedback.h"
#include "Utils/InstantHelp.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <set>

namespace korimbale
{

/** The window of one open session: the title band with the pane toggles
    and the session's name (renamed in place), the transport bar, and a row
    of library pane, main column (arrangement or mixer, piano roll, bottom
    bar) and assistant pane. It owns the window's view models (a
    SessionViewModels, the only part that reaches the engine), wires them
    to the engine once it is first shown, plays and stops with space, zooms
    with = and -, and turns the computer keyboard into a MIDI keyboard while
    the keyboard mode is on. */
class MainWindow final : public juce::Component,
                         public juce::DragAndDropContainer,
                         private juce::KeyListener,
                         private juce::Timer
{
public:
    /** The application's selected session, read and (by a rename) written. */
    struct SelectedSession
    {
        std::function<std::optional<SessionInfo>()> get;
        std::function<void (const SessionInfo&)> set;
        /** Renames the session's file, folder and sidecar to the typed name;
            `renamed` is the session afterwards. */
        std::function<juce::Result (const std::string& typedName, SessionInfo& renamed)> rename;
    };

    MainWindow (std::unique_ptr<SessionViewModels> models, SelectedSession selectedSession, bool isNewSession, bool testMode);
    ~MainWindow() override;

    MainWindowViewModel& layoutModel() noexcept { return viewModel; }
    EditViewModel& editModel() noexcept { return editViewModel; }
    PromptViewModel& promptModel() noexcept { return promptViewModel; }
    TransportViewModel& transportModel() noexcept { return transportViewModel; }
    MixerViewModel& mixerModel() noexcept { return mixerViewModel; }

    /** Shows the title as an editable field (a double click on the title). */
    void beginSessionRename();
    void commitSessionRename();
    void cancelSessionRename();
    void openMarkerLocationsWindow();

    /** The application's shortcuts (Ctrl+S, Ctrl+Z ...) for keys pressed
        in the window's other windows (the "Musical Typing" panel), which
        the main window's key handling never sees; true when taken. */
    std::function<bool (const juce::KeyPress&)> onShortcut;
    /** Whether a large import's progress shows (it holds the keys meanwhile,
        and passes the program's shortcuts to onShortcut). */
    bool isShowingImportProgress() const noexcept { return importFeedback != nullptr && importFeedback->isShowingProgress(); }

    /** Space, "=" / keypad plus and "-" / keypad minus; true when taken. */
    bool handleTransportKey (const juce::KeyPress& key, bool isAutoRepeat);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void parentHierarchyChanged() override;
    void visibilityChanged() override;
    void mouseDown (const juce::MouseEvent& e) override;

    static constexpr int toolbarHeight = 34;
    static constexpr int transportHeight = 46;
    /** The least of the timeline the arrangement keeps beside its header
        column: the bottom bar's mixer toggle and zoom buttons fit in it. */
    static constexpr int minimumTimelineWidth = 300;

private:
    class Grip;
    class TitleLabel;
    class PaneToggle;
    class MusicalTypingPanel;

    void windowShown();
    void startUp();
    void updateMetersActive();
    void musicalTypingModeChanged (bool on);
    void openMusicalTypingWindow();
    void closeMusicalTypingWindow();
    void refreshTitle();
    void updateProbe();
    void writeProbe();
    /** Binds the assistant to the window's session and selection. */
    void bindAssistant();
    void attachKeyListener (juce::Component* window);

    bool keyPressed (const juce::KeyPress& key, juce::Component*) override;
    bool handleKeyPress (const juce::KeyPress& key);
    bool keyStateChanged (bool isKeyDown, juce::Component*) override;
    /** Key-ups that no key-down of the same key followed at once. */
    void timerCallback() override;
    void keyReleased (int keyCode);
    /** The typing key of a key press: its US-layout character in lower case, Tab as '\t'. */
    static std::optional<char> typingKey (const juce::KeyPress& key);

    std::unique_ptr<SessionViewModels> windowModel;
    SelectedSession selectedSession;
    bool isNewSession;
    bool testMode;

    MainWindowViewModel& viewModel = windowModel->layout;
    EditViewModel& editViewModel = windowModel->edit;
    TransportViewModel& transportViewModel = windowModel->transport;
    /** Made without the engine; wired when the window is first shown. */
    MixerViewModel& mixerViewModel = windowModel->mixer;
    MusicalTypingState& musicalTypingState = windowModel->typing;
    SessionWindowModels models { viewModel, editViewModel, transportViewModel, musicalTypingState, testMode, &mixerViewModel };
    MusicalTypingController& musicalTyping = windowModel->musicalTyping;
    PromptViewModel& promptViewModel = windowModel->prompt;

    std::unique_ptr<TitleLabel> title;
    juce::TextEditor renameField;
    bool isEditingSessionName = false;
    std::unique_ptr<PaneToggle> leftToggle, rightToggle;
    std::unique_ptr<InstantHelp> leftHelp, rightHelp, titleHelp;

    std::unique_ptr<juce::Component> transportPane;
    std::unique_ptr<BrowserView> browser;
    juce::Component libraryPane, mainColumn, assistantPane, bottomBar;
    std::unique_ptr<juce::Component> arrangementPane, mixerPane, dockedMixerPane, pianoRollPane, assistantContent, zoomControls;
    juce::TextButton mixerToggle;
    std::unique_ptr<Grip> leftGrip, rightGrip, mixerGrip;
    juce::Label probe;
    /** The probe's state is written once after a run of changes, not at
        each: a session's load changes the window's models hundreds of
        times, and each writing asks the engine for every strip. */
    struct ProbeRefresh final : juce::AsyncUpdater
    {
        std::function<void()> write;
        void handleAsyncUpdate() override { write(); }
    } probeRefresh;

    std::unique_ptr<juce::DocumentWindow> musicalTypingWindow;
    std::unique_ptr<juce::DocumentWindow> markerLocationsWindow;
    /** The progress of a large import and the files one could not take. */
    std::unique_ptr<ImportFeedback> importFeedback;
    std::unique_ptr<RoutingFeedback> routingFeedback;
    /** What the engine tells of plug-ins that play without what failed. */
    std::unique_ptr<PluginProblemFeedback> pluginProblemFeedback;
    juce::Component::SafePointer<juce::Component> keyWindow;
    /** Keys seen going down and not yet up (auto-repeat gives more downs). */
    std::set<int> keysDown;
    std::map<int, char> typingKeysDown;
    /** Keys that went up, with the time: the keyboard's auto-repeat sends an
        up and a down together, so an up counts only once no down follows. */
    std::map<int, double> pendingReleases;
    bool hasStarted = false;
    bool isLayingOut = false;
    ConnectionBag connections;
    WeakSelf<MainWindow> weakSelf { *this };
};

} // namespace korimbale
