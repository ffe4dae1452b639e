/*
 * Builds the session window's panes, lays them out, and routes keys, separator drags and renames
 * to the view models. The constructor makes the panes and connects model changes to layout,
 * repaint and a test probe; the models are wired later, in `startUp`, posted once the window first
 * shows. `resized` decides which panes show and how they share the space. Key presses go to
 * musical typing first and to the transport second, while releases wait in `pendingReleases` until
 * a timer confirms them, so that keyboard auto-repeat is not taken for new strokes.
 */
#include "MainWindow.h"

#include "PianoRoll/MidiDetailView.h"

#include "../Utils/Log.h"
#include "../Layout/Editor/ZoomKeys.h"
#include "Editor/LeftSidebarView.h"
#include "Utils/Theme.h"

namespace korimbale
{
namespace
{
constexpr TypeLog log ("MainWindow: ");
// `resized` places each grip half this width before its separator, so the handle reaches 8 points
// to either side of the line.
constexpr int gripWidth = 16;
// Zooming in multiplies by this and zooming out by its reciprocal, so that one step each way
// cancels out: 1.2 × (1 / 1.2) = 1.
constexpr double zoomStep = 1.2;
} // namespace

/** The invisible 16-point handle over a separator line: hover shows the
    resize cursor; a drag of more than 10 points moves the separator. */
class MainWindow::Grip final : public juce::Component
{
public:
    Grip (const juce::String& id, bool horizontal) : isHorizontalDrag (horizontal)
    {
        setComponentID (id);
        setMouseCursor (horizontal ? juce::MouseCursor::LeftRightResizeCursor : juce::MouseCursor::UpDownResizeCursor);
    }

    std::function<void (bool)> onHover;
    /** Called with the drag's translation since it began, once it passed the threshold. */
    std::function<void()> onDragStart;
    std::function<void (float)> onDrag;
    // Off for a grip that should catch the mouse without showing a line, as the left one does.
    bool drawLine = true;

    void paint (juce::Graphics& g) override
    {
        if (! drawLine)
            return;
        g.setColour (theme::colours::separator);
        if (isHorizontalDrag)
            g.fillRect (getWidth() / 2, 0, 1, getHeight());
        else
            g.fillRect (0, getHeight() / 2, getWidth(), 1);
    }
    void mouseEnter (const juce::MouseEvent&) override
    {
        if (onHover)
            onHover (true);
    }
    void mouseExit (const juce::MouseEvent&) override
    {
        if (onHover)
            onHover (false);
    }
    // Each press starts below the threshold again, so a plain click on the separator never moves
    // it.
    void mouseDown (const juce::MouseEvent&) override { dragging = false; }
    void mouseDrag (const juce::MouseEvent& e) override
    {
        const auto offset = e.getOffsetFromDragStart();
        const float translation = (float) (isHorizontalDrag ? offset.x : offset.y);
        if (! dragging)
        {
            // The distance is measured in both directions, while `translation` follows the drag's
            // own axis. Once past the threshold the whole offset counts: the first step of an
            // 11-point drag reports 11, not 1.
            if (e.getDistanceFromDragStart() <= 10)
                return;
            dragging = true;
            // Runs before the first `onDrag`, so the listener can store the value that the
            // translations are added to.
            if (onDragStart)
                onDragStart();
        }
        if (onDrag)
            onDrag (translation);
    }

private:
    bool isHorizontalDrag;
    bool dragging = false;
};

// Shows the session's name and passes a double click on. The label's own editor stays off, because
// the typing happens in `renameField`, which `beginSessionRename` puts in the label's place.
class MainWindow::TitleLabel final : public juce::Label
{
public:
    TitleLabel()
    {
        setComponentID ("session.window.title");
        setJustificationType (juce::Justification::centred);
        setFont (theme::font (13.0f, theme::Weight::semibold));
        setColour (juce::Label::textColourId, theme::colours::secondaryLabel);
        setEditable (false, false);
    }
    std::function<void()> onDoubleClick;
    void mouseDoubleClick (const juce::MouseEvent&) override
    {
        if (onDoubleClick)
            onDoubleClick();
    }
};

// A toolbar button that draws the sidebar symbol in the accent colour while its pane is switched
// on. Its toggle state is set by `resized` from the view model, not by the click itself.
class MainWindow::PaneToggle final : public juce::Button
{
public:
    PaneToggle (const juce::String& id, bool mirrored) : juce::Button (id),
                                                         isMirrored (mirrored)
    {
        setComponentID (id);
        // Clicking the button leaves the keyboard focus where it was, so the window's keys keep
        // working.
        setWantsKeyboardFocus (false);
    }
    void paintButton (juce::Graphics& g, bool hover, bool) override
    {
        const auto colour = getToggleState() ? theme::colours::accent : theme::colours::secondaryLabel.withMultipliedAlpha (hover ? 1.4f : 1.0f);
        auto area = getLocalBounds().toFloat().withSizeKeepingCentre (16.0f, 16.0f);
        // Flips the symbol about its own centre, so one drawing serves both sides without moving:
        // with the centre at x 22, a point at 16 lands on 28.
        if (isMirrored)
            g.addTransform (juce::AffineTransform::scale (-1.0f, 1.0f, area.getCentreX(), area.getCentreY()));
        theme::drawSymbol (g, "SidebarIcon", area, 13.0f, colour);
    }
    bool isMirrored;
};

/** The floating "Musical Typing" panel: above the session window, never
    taking the keyboard from it. */
class MainWindow::MusicalTypingPanel final : public juce::DocumentWindow
{
public:
    MusicalTypingPanel() : juce::DocumentWindow ("Musical Typing", juce::Colour (0xff1f1f1f), juce::DocumentWindow::closeButton, true)
    {
        setComponentID ("musicalTyping.panel");
        setUsingNativeTitleBar (true);
        setAlwaysOnTop (true);
        setWantsKeyboardFocus (false);
    }
    // Closing the panel leaves the mode on; the next turn-on shows it again.
    void closeButtonPressed() override { setVisible (false); }
};

// The panes are all made before the connections at the end, because `resized`, which those
// connections call, uses the panes without null checks. Panes added with `addChildComponent` start
// hidden and wait for a layout to show them.
MainWindow::MainWindow (std::unique_ptr<SessionViewModels> sessionModels, SelectedSession session, bool newSession, bool isTestMode)
    : windowModel (std::move (sessionModels)),
      selectedSession (std::move (session)),
      isNewSession (newSession),
      testMode (isTestMode)
{
    setComponentID ("session.window");
    // An opaque component must cover all of its area when painting; `paint` does so by filling the
    // background first.
    setOpaque (true);
    setWantsKeyboardFocus (true);
    // The lambda reads `onShortcut` when a key arrives, not now, so the callback may be set after
    // construction. While it is empty the key counts as not handled.
    importFeedback = std::make_unique<ImportFeedback> (editViewModel, [this] (const juce::KeyPress& key) { return onShortcut && onShortcut (key); });
    routingFeedback = std::make_unique<RoutingFeedback> (mixerViewModel.strips());
    pluginProblemFeedback = std::make_unique<PluginProblemFeedback> (editViewModel);

    title = std::make_unique<TitleLabel>();
    title->onDoubleClick = [this] { beginSessionRename(); };
    addAndMakeVisible (*title);
    titleHelp = std::make_unique<InstantHelp> (*title, "Double-click to rename session");

    renameField.setComponentID ("session.renameField");
    renameField.setFont (theme::font (13.0f, theme::Weight::semibold));
    renameField.setJustification (juce::Justification::centred);
    renameField.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff1e1e1e));
    renameField.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    renameField.onReturnKey = [this] { commitSessionRename(); };
    renameField.onEscapeKey = [this] { cancelSessionRename(); };
    addChildComponent (renameField);

    leftToggle = std::make_unique<PaneToggle> ("session.toolbar.leftSidebarToggle", true);
    rightToggle = std::make_unique<PaneToggle> ("session.toolbar.rightSidebarToggle", false);
    leftToggle->onClick = [this] { viewModel.toggleLeftSidebar(); };
    rightToggle->onClick = [this] { viewModel.toggleSidebar(); };
    addAndMakeVisible (*leftToggle);
    addAndMakeVisible (*rightToggle);
    leftHelp = std::make_unique<InstantHelp> (*leftToggle, "Toggle left sidebar");
    rightHelp = std::make_unique<InstantHelp> (*rightToggle, "Toggle right sidebar");

    transportPane = SessionWindowPanes::makeTransportPane (models);
    addAndMakeVisible (*transportPane);

    libraryPane.setComponentID ("session.libraryPane");
    browser = std::make_unique<BrowserView> (windowModel->library);
    libraryPane.addAndMakeVisible (*browser);
    addChildComponent (libraryPane);

    mainColumn.setComponentID ("session.mainColumn");
    addAndMakeVisible (mainColumn);
    arrangementPane = SessionWindowPanes::makeArrangementPane (models);
    mainColumn.addAndMakeVisible (*arrangementPane);
    mixerPane = SessionWindowPanes::makeMixerPane (models, "session.mixerPane");
    mainColumn.addChildComponent (*mixerPane);
    dockedMixerPane = SessionWindowPanes::makeMixerPane (models, "session.dockedMixerPane");
    mainColumn.addChildComponent (*dockedMixerPane);
    pianoRollPane = std::make_unique<MidiDetailView> (editViewModel, editViewModel.midiDataManager(), Scheduler::shared());
    mainColumn.addChildComponent (*pianoRollPane);

    bottomBar.setComponentID ("session.bottomBar");
    mainColumn.addAndMakeVisible (bottomBar);
    mixerToggle.setComponentID ("session.mixerToggle");
    mixerToggle.setWantsKeyboardFocus (false);
    mixerToggle.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    mixerToggle.setColour (juce::TextButton::textColourOffId, theme::colours::secondaryLabel);
    mixerToggle.onClick = [this] {
        // Flipped before the event is tracked, so `is_visible` reports the new state.
        viewModel.showMixerOnEdit = ! viewModel.showMixerOnEdit.get();
        Analytics::shared().track ("mixer_toggled", { { "is_visible", viewModel.showMixerOnEdit.get() }, { "method", "button" } });
    };
    bottomBar.addAndMakeVisible (mixerToggle);
    zoomControls = SessionWindowPanes::makeZoomControls (models);
    bottomBar.addAndMakeVisible (*zoomControls);

    assistantPane.setComponentID ("session.assistantPane");
    assistantContent = SessionWindowPanes::makeAssistantPane (models, promptViewModel);
    assistantPane.addAndMakeVisible (*assistantContent);
    // The `true` asks for the events of nested children too, so a click on any control inside the
    // pane also reaches this window's `mouseDown`. The destructor takes the listener off again.
    assistantPane.addMouseListener (this, true);
    addChildComponent (assistantPane);

    leftGrip = std::make_unique<Grip> ("session.leftSeparator", true);
    leftGrip->drawLine = false;
    rightGrip = std::make_unique<Grip> ("session.rightSeparator", true);
    mixerGrip = std::make_unique<Grip> ("session.mixerSeparator", false);
    // One value shared by the three grips through the copied pointer. Each `onDragStart`
    // overwrites it before that grip's first `onDrag`; for the mixer grip it holds a height.
    auto startWidth = std::make_shared<double> (0.0);
    leftGrip->onHover = [this] (bool h) { viewModel.setHoveringLeftSeparator (h); };
    rightGrip->onHover = [this] (bool h) { viewModel.setHoveringSeparator (h); };
    mixerGrip->onHover = [this] (bool h) { viewModel.setHoveringMixerSeparator (h); };
    // Each step applies the drag's whole translation to the value the drag
    // started from, so a drag moves the separator with the pointer.
    leftGrip->onDragStart = [this, startWidth] { *startWidth = viewModel.leftSidebarWidth; };
    leftGrip->onDrag = [this, startWidth] (float dx) { viewModel.updateLeftSidebarWidth (*startWidth + dx); };
    rightGrip->onDragStart = [this, startWidth] { *startWidth = viewModel.sidebarWidth; };
    // The right pane lies beyond its separator, so the sign is turned round: dragging 30 points to
    // the right from a width of 300 asks for 270. The left pane and the arrangement's height grow
    // with the drag and add it.
    rightGrip->onDrag = [this, startWidth] (float dx) { viewModel.updateSidebarWidth (*startWidth - dx); };
    mixerGrip->onDragStart = [this, startWidth] { *startWidth = viewModel.editViewHeight; };
    mixerGrip->onDrag = [this, startWidth] (float dy) { viewModel.updateEditViewHeight (*startWidth + dy, 600.0); };
    // Added after the panes they overlap, which puts the grips above them and lets them get the
    // mouse first.
    addChildComponent (*leftGrip);
    addChildComponent (*rightGrip);
    mainColumn.addChildComponent (*mixerGrip);

    probe.setComponentID ("uitest.sessionState");
    // The probe is a label whose text is the window's state as JSON. It joins the component tree
    // in test mode alone and stays invisible there.
    probeRefresh.write = [this] { writeProbe(); };
    if (testMode)
        addChildComponent (probe);

    // `resized` itself calls into the view model, so a change signalled during a layout must not
    // start another layout inside it. The repaint and the probe update still happen.
    connections += viewModel.changed.connect ([this] {
        if (! isLayingOut)
            resized();
        repaint();
        updateProbe();
    });
    connections += viewModel.isMixerVisible.onChange ([this] (bool) { updateMetersActive(); });
    if (testMode)
    {
        connections += mixerViewModel.changed.connect ([this] { updateProbe(); });
        connections += mixerViewModel.strips().anyStripChanged.connect ([this] { updateProbe(); });
    }
    connections += viewModel.showMixerOnEdit.onChange ([this] (bool) { updateMetersActive(); });
    connections += editViewModel.isMidiKeyboardMode.onChange ([this] (bool on) { musicalTypingModeChanged (on); });
    connections += editViewModel.zoomLevel.onChange ([this] (float) { updateProbe(); });
    // The arrangement's header column changes width with its sections.
    connections += editViewModel.showPluginSlots.onChange ([this] (bool) { resized(); });
    connections += editViewModel.showTrackIO.onChange ([this] (bool) { resized(); });
    // The arrangement's track selection is copied to the mixer here, so the mixer's strips follow
    // it.
    connections += editViewModel.selectedTrackIndices.onChange ([this] (const std::set<std::int64_t>& indices) {
        mixerViewModel.setSelectedTrackIndices (indices);
        updateProbe();
    });
    connections += editViewModel.tracks.onChange ([this] (const auto&) { updateProbe(); });
    connections += transportViewModel.isPlaying.onChange ([this] (bool) { updateProbe(); });
    connections += musicalTypingState.changed.connect ([this] { updateProbe(); });
    connections += editViewModel.sectionMarkers.onChange ([this] (const auto&) { updateProbe(); });
    connections += promptViewModel.mode.onChange ([this] (const auto&) { updateProbe(); });
    // The piano roll's visibility and height are worked out in `resized`, so a change of its open
    // state, its height or its clip ids each needs a new layout.
    connections += editViewModel.showMidiClipDetail.onChange ([this] (bool) { resized(); });
    connections += editViewModel.midiDetailViewHeight.onChange ([this] (double) { resized(); });
    connections += editViewModel.midiDetailClipIds.onChange ([this] (const std::vector<std::string>&) { resized(); });

    connections += NotificationCenter::shared().addObserver (notifications::showMarkerLocations, [this] (const auto&) { openMarkerLocationsWindow(); });

    // The name can be shown at once, since it comes from `selectedSession` and not from the models
    // that `startUp` wires.
    refreshTitle();
    updateProbe();
}

MainWindow::~MainWindow()
{
    // Musical typing ends with its window: held notes stop, the keys are
    // the keyboard's again, and the panel goes.
    musicalTyping.stop();
    // The flag is in the shared typing state, so it is cleared only when this window's own mode
    // was on.
    if (editViewModel.isMidiKeyboardMode)
        musicalTypingState.isEnabled = false;
    closeMusicalTypingWindow();
    markerLocationsWindow.reset();
    // Passing null only detaches, so the top-level window is not left calling a listener that no
    // longer exists.
    attachKeyListener (nullptr);
    InstantTooltipPanelController::shared().hide();
    assistantPane.removeMouseListener (this);
}

void MainWindow::attachKeyListener (juce::Component* window)
{
    // The old window is released before the new one is stored, so this object listens to at most
    // one window through here.
    if (keyWindow != nullptr)
        keyWindow->removeKeyListener (this);
    keyWindow = window;
    if (keyWindow != nullptr)
        keyWindow->addKeyListener (this);
}

void MainWindow::parentHierarchyChanged()
{
    windowShown();
}

void MainWindow::visibilityChanged()
{
    windowShown();
}

// Called on both hierarchy and visibility changes, because a component shows on screen only when
// it and its parents are visible and the whole is on the desktop, and either step may come last.
// `hasStarted` lets the first success through and no later one.
void MainWindow::windowShown()
{
    if (hasStarted || ! isShowing())
        return;
    hasStarted = true;
    // After the first frame: the window draws with its models unwired first.
    juce::MessageManager::callAsync ([weak = weakSelf.weak()] {
        // The window may be gone before the message is delivered; the weak handle then fails to
        // lock and nothing runs.
        if (auto self = weak.lock())
            (*self)->startUp();
    });
}

void MainWindow::startUp()
{
    const auto session = selectedSession.get ? selectedSession.get() : std::nullopt;
    // Wiring comes first, ahead of the assistant, the meters and the keys. Without a session an
    // empty optional is passed instead of a folder.
    windowModel->wire (session ? std::optional<juce::File> (session->url) : std::nullopt);
    bindAssistant();
    // The assistant pane is opened at each start, whatever its state was before.
    viewModel.isRightSidebarVisible = true;
    Analytics::shared().track ("ai_pane_opened", { { "initial_mode", promptViewModel.mode.get() } });
    updateMetersActive();
    // The key monitor: the session window's own keys, heard before the menu's.
    attachKeyListener (getTopLevelComponent());
    // JUCE offers a key to the focused component and then to its parents, so focus must be inside
    // this window for the listener on the top-level window to hear it. A focused child that uses a
    // key keeps it.
    grabKeyboardFocus();
    log ("Session window wired" + juce::String (isNewSession ? " (new session)" : ""));
}

// Runs at start and again after a rename, reading the session afresh each time so that the
// assistant gets the current name. An empty optional stands for no session.
void MainWindow::bindAssistant()
{
    const auto session = selectedSession.get ? selectedSession.get() : std::nullopt;
    windowModel->bindAssistant (session ? std::optional<std::string> (session->name) : std::nullopt,
                                arrangementPane != nullptr ? SessionWindowPanes::selectionContextOf (*arrangementPane) : nullptr);
}

void MainWindow::updateMetersActive()
{
    windowModel->updateMetersActive();
}

void MainWindow::refreshTitle()
{
    const auto session = selectedSession.get ? selectedSession.get() : std::nullopt;
    title->setText (session ? utf8 (session->name) : juce::String ("Untitled"), juce::dontSendNotification);
}

void MainWindow::updateProbe()
{
    // Only asks for a write, so callers may use it on each change without building the JSON on the
    // spot.
    if (testMode)
        probeRefresh.triggerAsyncUpdate();
}

void MainWindow::writeProbe()
{
    json::OrderedJson state;
    state["isPlaying"] = transportViewModel.isPlaying.get();
    state["zoomLevel"] = editViewModel.zoomLevel.get();
    state["pixelsPerSecond"] = editViewModel.pixelsPerSecond.get();
    state["isMidiKeyboardMode"] = editViewModel.isMidiKeyboardMode.get();
    state["trackCount"] = editViewModel.tracks->size();
    state["isLeftSidebarVisible"] = viewModel.isLeftSidebarVisible.get();
    state["isRightSidebarVisible"] = viewModel.isRightSidebarVisible.get();
    state["leftSidebarWidth"] = viewModel.leftSidebarWidth.get();
    state["sidebarWidth"] = viewModel.sidebarWidth.get();
    state["showMixerOnEdit"] = viewModel.showMixerOnEdit.get();
    state["selectedTrackIndices"] = editViewModel.selectedTrackIndices.get();
    state["octaveOffset"] = musicalTypingState.octaveOffset.get();
    state["velocity"] = musicalTypingState.velocity.get();
    state["heldNotes"] = musicalTyping.heldNotes();
    auto markers = json::OrderedJson::array();
    for (const auto& m : editViewModel.sectionMarkers.get())
        markers.push_back (m.name);
    state["sectionMarkers"] = std::move (markers);
    state["assistantMode"] = promptViewModel.mode.get();
    // What the engine holds for every strip of the mixer, for the mixer's tests.
    auto strips = mixerViewModel.engineStripStates();
    state["mixerStrips"] = std::move (strips["strips"]);
    // Only the `strips` entry was moved out above, so the other keys of the object can still be
    // read. The master volume is left out of the state when the engine's answer has none.
    if (strips.contains ("masterVolumeDb"))
        state["masterVolumeDb"] = strips["masterVolumeDb"];
    probe.setText (utf8 (state.dump()), juce::dontSendNotification);
}

//==============================================================================
void MainWindow::beginSessionRename()
{
    const auto session = selectedSession.get ? selectedSession.get() : std::nullopt;
    if (! session)
        return;
    // While this is set, `handleKeyPress` skips musical typing and `handleTransportKey` ignores
    // Space and the zoom keys, so a typed name neither plays notes nor starts playback.
    isEditingSessionName = true;
    // The `false` fills the field without sending a text change message.
    renameField.setText (utf8 (session->name), false);
    title->setVisible (false);
    renameField.setVisible (true);
    resized();
    juce::Component::SafePointer<juce::TextEditor> field (&renameField);
    // Focus is taken in a later message, after the field has been shown and laid out. The safe
    // pointer covers a window closed meanwhile, and `isShowing` a rename that has already ended.
    juce::MessageManager::callAsync ([field] {
        if (field != nullptr && field->isShowing())
        {
            field->grabKeyboardFocus();
            field->selectAll();
        }
    });
}

// Puts the label back with the session's current name and returns the keyboard to the window. It
// is also the way out of `commitSessionRename` when there is no session, no rename callback or no
// name left after trimming.
void MainWindow::cancelSessionRename()
{
    isEditingSessionName = false;
    renameField.setVisible (false);
    title->setVisible (true);
    refreshTitle();
    grabKeyboardFocus();
}

void MainWindow::commitSessionRename()
{
    const auto session = selectedSession.get ? selectedSession.get() : std::nullopt;
    // Surrounding blanks are dropped: " Take 2 " becomes "Take 2", and a field of blanks alone
    // counts as empty and cancels.
    const auto typed = renameField.getText().trim();
    if (! session || typed.isEmpty())
        return cancelSessionRename();
    SessionInfo renamed;
    if (! selectedSession.rename)
        return cancelSessionRename();
    // There are three outcomes: a failure is logged and the old name returns; a success with an
    // unchanged URL just closes the field; a success with a new URL also moves the selection and
    // the timeline content to it. `renamed` is read only after a success.
    if (auto result = selectedSession.rename (typed.toStdString(), renamed); result.failed())
        log ("Failed to rename session: " + result.getErrorMessage());
    else if (renamed.url != session->url && selectedSession.set)
    {
        // Set before the title is refreshed and the assistant bound again, because both read the
        // name back through `selectedSession.get`.
        selectedSession.set (renamed);
        editViewModel.timelineContent().setSessionURL (renamed.url);
        // The assistant's chats belong to the session's name.
        juce::MessageManager::callAsync ([weak = weakSelf.weak()] {
            if (auto self = weak.lock())
                (*self)->bindAssistant();
        });
    }
    isEditingSessionName = false;
    renameField.setVisible (false);
    title->setVisible (true);
    refreshTitle();
    grabKeyboardFocus();
}

//==============================================================================
namespace
{
/** The "Marker Locations" window, kept when closed: its close button,
    Escape, Ctrl+W and the key that opened it (Shift+Ctrl+M) hide it. */
class MarkerLocationsWindow final : public juce::DocumentWindow
{
public:
    MarkerLocationsWindow() : juce::DocumentWindow ("Marker Locations", juce::Colour (0xff1f1f1f), juce::DocumentWindow::closeButton, true)
    {
        setWantsKeyboardFocus (true);
    }

    void closeButtonPressed() override { setVisible (false); }

    bool keyPressed (const juce::KeyPress& key) override
    {
        const auto mods = key.getModifiers();
        // Lower-cased, so the comparison below holds whichever case the key code comes in.
        const auto code = juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) key.getKeyCode());
        // Shift separates the two letter shortcuts: Ctrl+W closes but Shift+Ctrl+W does not, and
        // Shift+Ctrl+M closes but Ctrl+M does not. Alt rules out both, and keys that do not close
        // go on to the base class.
        const bool closes = key.isKeyCode (juce::KeyPress::escapeKey) || (mods.isCommandDown() && ! mods.isAltDown() && code == 'w' && ! mods.isShiftDown())
                            || (mods.isCommandDown() && ! mods.isAltDown() && code == 'm' && mods.isShiftDown());
        if (! closes)
            return juce::DocumentWindow::keyPressed (key);
        closeButtonPressed();
        return true;
    }
};
} // namespace

void MainWindow::openMarkerLocationsWindow()
{
    // Built on the first request only. Closing merely hides the window, so a later request brings
    // back the same one with the size and place the user left it.
    if (markerLocationsWindow == nullptr)
    {
        markerLocationsWindow = std::make_unique<MarkerLocationsWindow>();
        markerLocationsWindow->setUsingNativeTitleBar (true);
        markerLocationsWindow->setResizable (true, false);
        // The window takes ownership of the released view. The `false` keeps it from sizing itself
        // to the content; `centreWithSize` gives the size next.
        markerLocationsWindow->setContentOwned (SessionWindowPanes::makeMarkerLocationsView (models).release(), false);
        markerLocationsWindow->centreWithSize (340, 400);
    }
    markerLocationsWindow->setVisible (true);
    // Takes the keyboard as well, so the closing keys work straight away.
    markerLocationsWindow->toFront (true);
}

// Keeps three things in step with the mode: the shared flag, the note input and the panel. On
// turning off, the input stops before the panel goes.
void MainWindow::musicalTypingModeChanged (bool on)
{
    // Whoever turns the mode over (the edit view model's toggle, the
    // transport row's button), the shared state follows it.
    musicalTypingState.isEnabled = on;
    if (on)
    {
        log ("Setting up global key monitor for MIDI keyboard");
        musicalTyping.start();
        openMusicalTypingWindow();
    }
    else
    {
        musicalTyping.stop();
        log ("Removing global key monitor");
        closeMusicalTypingWindow();
    }
    updateProbe();
}

void MainWindow::openMusicalTypingWindow()
{
    if (musicalTypingWindow == nullptr)
    {
        musicalTypingWindow = std::make_unique<MusicalTypingPanel>();
        musicalTypingWindow->setContentOwned (SessionWindowPanes::makeMusicalTypingView (models, musicalTyping).release(), false);
        musicalTypingWindow->setSize (530, 260);
        // The panel is a desktop window of its own, so its keys do not pass through the main
        // window. The same listener is added here so that notes can be typed while the panel is
        // focused.
        musicalTypingWindow->addKeyListener (this);
    }
    if (auto* top = getTopLevelComponent(); top != nullptr && top->isOnDesktop())
    {
        const auto frame = top->getScreenBounds();
        // Centred on the main window with the panel's lower edge 40 points above the window's: for
        // a centre at x 960 and a bottom at 1040, the 530 by 260 panel starts at (695, 740).
        musicalTypingWindow->setTopLeftPosition (frame.getCentreX() - 265, frame.getBottom() - 40 - 260);
    }
    else
        musicalTypingWindow->centreWithSize (530, 260);
    musicalTypingWindow->setVisible (true);
    // The `false` raises the panel without giving it the keyboard.
    musicalTypingWindow->toFront (false);
}

// Does nothing when no panel exists, so both the destructor and the mode change may call it. The
// panel is deleted, not hidden, and the next turn-on makes a new one.
void MainWindow::closeMusicalTypingWindow()
{
    if (musicalTypingWindow != nullptr)
    {
        musicalTypingWindow->removeKeyListener (this);
        musicalTypingWindow.reset();
    }
}

//==============================================================================
std::optional<char> MainWindow::typingKey (const juce::KeyPress& key)
{
    // Translates a key press into the character musical typing works with: Tab, a lower-case
    // letter, a digit, a semicolon or an apostrophe. Other keys give an empty result and go on to
    // the transport keys.
    if (key.getKeyCode() == juce::KeyPress::tabKey)
        return '\t';
    const auto code = key.getKeyCode();
    // Key codes for letters may be upper case: 'Z' is 90, and 90 - 65 + 97 = 122 is 'z'.
    if (code >= 'A' && code <= 'Z')
        return (char) (code - 'A' + 'a');
    if ((code >= 'a' && code <= 'z') || (code >= '0' && code <= '9') || code == ';' || code == '\'')
        return (char) code;
    return std::nullopt;
}

// Returns true when the key was used up, even if nothing changed, as with a repeated Space. Keys
// other than Space and the zoom keys are refused before the focus is looked at.
bool MainWindow::handleTransportKey (const juce::KeyPress& key, bool isAutoRepeat)
{
    const auto code = key.getKeyCode();
    const bool isSpace = code == juce::KeyPress::spaceKey;
    const auto zoom = ZoomKeys::direction (code, (char32_t) key.getTextCharacter(), juce::KeyPress::numberPadAdd, juce::KeyPress::numberPadSubtract);
    const bool zoomIn = zoom > 0;
    const bool zoomOut = zoom < 0;
    if (! isSpace && ! zoomIn && ! zoomOut)
        return false;
    // A text field with the keyboard (the rename field, the library's
    // search) sees its keys first; the prompt's editor stands aside too.
    if (viewModel.isPromptTextEditorFocused || isEditingSessionName
        || dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent()) != nullptr)
        return false;
    if (isSpace)
    {
        // Holding space toggles once: the keyboard's repeats are taken and ignored.
        if (isAutoRepeat)
            return true;
        if (transportViewModel.isPlaying)
            transportViewModel.stop();
        else
            transportViewModel.play();
        updateProbe();
        return true;
    }
    // Repeats are not filtered here, so holding a zoom key keeps zooming by one step per repeat.
    editViewModel.applyTimelineZoom (zoomIn ? (float) zoomStep : (float) (1.0 / zoomStep));
    return true;
}

// Hears keys from the main window and from the panel. The window's own keys are tried first, and a
// shortcut goes through `onShortcut` only if it came from the panel; otherwise false lets JUCE
// pass the key on.
bool MainWindow::keyPressed (const juce::KeyPress& key, juce::Component* origin)
{
    if (handleKeyPress (key))
        return true;
    // A shortcut typed while the musical typing panel has the keyboard: the
    // panel's own window holds no menu, so it is passed on to the main one.
    const bool inPanel = musicalTypingWindow != nullptr && origin != nullptr
                         && (origin == musicalTypingWindow.get() || musicalTypingWindow->isParentOf (origin));
    const auto mods = key.getModifiers();
    if (inPanel && (mods.isCommandDown() || mods.isCtrlDown()) && onShortcut)
        return onShortcut (key);
    return false;
}

bool MainWindow::handleKeyPress (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();
    // A down right after an up of the same key is the keyboard repeating it.
    const bool wasReleasing = pendingReleases.erase (code) > 0;
    const bool isRepeat = wasReleasing || keysDown.count (code) > 0;
    // `keyStateChanged` is not told which key moved and checks the codes collected here, so each
    // press is recorded, whoever uses it.
    keysDown.insert (code);
    if (editViewModel.isMidiKeyboardMode && ! isEditingSessionName)
        if (auto k = typingKey (key))
        {
            const auto mods = key.getModifiers();
            if (musicalTyping.keyDown (*k, isRepeat, mods.isCommandDown() || mods.isCtrlDown() || mods.isAltDown()))
            {
                // Remembers which character was sent for this key code, so the release can end
                // that same note whatever modifiers are held by then.
                typingKeysDown[code] = *k;
                return true;
            }
        }
    return handleTransportKey (key, isRepeat);
}

bool MainWindow::keyStateChanged (bool isKeyDown, juce::Component*)
{
    // Presses are dealt with in `handleKeyPress`; from here on it is about keys that came up.
    if (isKeyDown)
        return false;
    bool typing = false;
    const auto now = juce::Time::getMillisecondCounterHiRes();
    for (const auto code : keysDown)
    {
        // A letter is tested in both cases, since its code may have been recorded as 'A' while the
        // system knows the key as 'a'.
        const bool stillDown = juce::KeyPress::isKeyCurrentlyDown (code)
                               || (code >= 'A' && code <= 'Z' && juce::KeyPress::isKeyCurrentlyDown (code - 'A' + 'a'));
        // A key already waiting keeps its first time, so further key events cannot push its
        // release back.
        if (! stillDown && pendingReleases.count (code) == 0)
        {
            pendingReleases[code] = now;
            // The result claims the event only if a key that played a note came up; other releases
            // stay open to other listeners.
            typing = typing || typingKeysDown.count (code) > 0;
        }
    }
    if (! pendingReleases.empty())
        startTimer (20);
    return typing;
}

void MainWindow::timerCallback()
{
    // A release counts once it is at least this old. With the 20 ms timer a single key let go at 0
    // is passed over at 20 and 40 ms and reported at about 60 ms.
    constexpr double repeatWindowMs = 45.0;
    const auto now = juce::Time::getMillisecondCounterHiRes();
    // Due codes are gathered first, because erasing from the map while the loop walks it would
    // invalidate the loop's iterator.
    std::vector<int> released;
    for (const auto& [code, at] : pendingReleases)
        if (now - at >= repeatWindowMs)
            released.push_back (code);
    for (auto code : released)
    {
        pendingReleases.erase (code);
        keyReleased (code);
    }
    // The timer runs only while releases are waiting; the next key up starts it again.
    if (pendingReleases.empty())
        stopTimer();
}

// The confirmed end of a key press. Once the code leaves `keysDown`, the next press counts as a
// new stroke, and the note is ended with the character stored when it began.
void MainWindow::keyReleased (int code)
{
    keysDown.erase (code);
    if (auto typed = typingKeysDown.find (code); typed != typingKeysDown.end())
    {
        musicalTyping.keyUp (typed->second);
        typingKeysDown.erase (typed);
    }
}

//==============================================================================
void MainWindow::paint (juce::Graphics& g)
{
    g.fillAll (theme::colours::sessionBackground);
}

void MainWindow::mouseDown (const juce::MouseEvent& e)
{
    // A click anywhere on the assistant pane gives it the key commands.
    if (e.eventComponent == &assistantPane || assistantPane.isParentOf (e.eventComponent))
        viewModel.setKeyCommandContext (MainWindowViewModel::KeyCommandContext::prompt);
}

// Cuts the window from the outside inwards: title band, transport, side panes, then the main
// column from its bottom up. Each cut shrinks the remaining rectangle, so the order of the steps
// sets who gets space first.
void MainWindow::resized()
{
    // Resets itself on every way out, the early return of the mixer page included, so that later
    // model changes lay out again.
    const juce::ScopedValueSetter<bool> laying (isLayingOut, true);
    auto area = getLocalBounds();
    // The title band: the toolbar's three items, then the transport bar.
    auto toolbar = area.removeFromTop (toolbarHeight);
    leftToggle->setToggleState (viewModel.isLeftSidebarVisible, juce::dontSendNotification);
    rightToggle->setToggleState (viewModel.isRightSidebarVisible, juce::dontSendNotification);
    leftToggle->setBounds (toolbar.removeFromLeft (44).reduced (6));
    // Ten points are trimmed from the outer side first, which leaves a 44-point cell like the left
    // one; after the inset both buttons are 32 wide.
    rightToggle->setBounds (toolbar.removeFromRight (54).withTrimmedRight (10).reduced (6));
    const auto titleArea = toolbar.withSizeKeepingCentre (juce::jmin (toolbar.getWidth(), 360), 24);
    title->setBounds (titleArea);
    // Kept between 160 and 260 wide around the title's centre: a 360-point title area gives 260,
    // and one of 100 still gives 160.
    renameField.setBounds (titleArea.withSizeKeepingCentre (juce::jmax (160, juce::jmin (titleArea.getWidth(), 260)), 24));
    transportPane->setBounds (area.removeFromTop (transportHeight));

    // The model learns the new width before its pane widths are read below.
    viewModel.updateWindowContentWidth (area.getWidth());
    const bool left = viewModel.isLeftSidebarVisible;
    const bool right = viewModel.isRightSidebarVisible;
    libraryPane.setVisible (left);
    leftGrip->setVisible (left);
    assistantPane.setVisible (right);
    rightGrip->setVisible (right);
    // The panes give way to what the arrangement needs: its header column
    // and a strip of timeline (the bottom bar's zoom buttons in it).
    const auto arrangementMinimum = (double) (LeftSidebarView::widthFor (editViewModel.showPluginSlots.get(), editViewModel.showTrackIO.get()) + minimumTimelineWidth);
    // The widths that come back are used for this layout and are not written to the model, so the
    // widths asked for are still there when the window grows again.
    const auto panes = MainWindowViewModel::layOutPanes (area.getWidth(), left, viewModel.leftSidebarWidth.get(), right, viewModel.sidebarWidth.get(), arrangementMinimum);
    const int leftWidth = (int) std::lround (panes.left);
    const int rightWidth = (int) std::lround (panes.right);
    // Taken as the remainder after rounding, so the three widths add up exactly: 1400 with panes
    // of 250.4 and 300.6 gives 250, 301 and 849.
    const int mainWidth = area.getWidth() - leftWidth - rightWidth;
    // A pane that is switched on can still be given no width. It is then hidden together with its
    // grip, while its toolbar button keeps showing it as on.
    libraryPane.setVisible (left && leftWidth > 0);
    leftGrip->setVisible (left && leftWidth > 0);
    assistantPane.setVisible (right && rightWidth > 0);
    rightGrip->setVisible (right && rightWidth > 0);

    if (left && leftWidth > 0)
    {
        libraryPane.setBounds (area.removeFromLeft (juce::jmin (leftWidth, area.getWidth())));
        browser->setBounds (libraryPane.getLocalBounds().withTrimmedRight (1));
        // Straddles the pane's edge: with the edge at x 250 the grip covers 242 to 258.
        leftGrip->setBounds (libraryPane.getRight() - gripWidth / 2, libraryPane.getY(), gripWidth, libraryPane.getHeight());
    }
    mainColumn.setBounds (area.removeFromLeft (juce::jmin (mainWidth, area.getWidth())));
    if (right && rightWidth > 0)
    {
        assistantPane.setBounds (area.removeFromLeft (juce::jmin (rightWidth, area.getWidth())));
        assistantContent->setBounds (assistantPane.getLocalBounds().withTrimmedLeft (1));
        rightGrip->setBounds (assistantPane.getX() - gripWidth / 2, assistantPane.getY(), gripWidth, assistantPane.getHeight());
    }

    // The main column: the mixer page, or the arrangement with the docked
    // mixer and the piano roll below it; the bottom bar last.
    auto column = mainColumn.getLocalBounds();
    const bool mixerPage = viewModel.isMixerVisible;
    // Taken off before anything else, so the bar keeps its 36 points on the mixer page as well as
    // below the arrangement.
    bottomBar.setBounds (column.removeFromBottom (36));
    mixerToggle.setVisible (! mixerPage);
    zoomControls->setVisible (! mixerPage);
    mixerToggle.setButtonText (viewModel.showMixerOnEdit ? "Hide Mixer" : "Show Mixer");
    mixerToggle.setBounds (14, 6, 86, 24);
    zoomControls->setBounds (mixerToggle.getRight() + 20, 6, 140, 24);

    mixerPane->setVisible (mixerPage);
    arrangementPane->setVisible (! mixerPage);
    const bool docked = ! mixerPage && viewModel.showMixerOnEdit;
    dockedMixerPane->setVisible (docked);
    mixerGrip->setVisible (docked);
    // The piano roll shows while it is open for clips that still exist.
    const auto& detailIds = editViewModel.midiDetailClipIds.get();
    const bool detailClipsExist = std::any_of (editViewModel.clips->begin(), editViewModel.clips->end(), [&] (const AudioClip& c) {
        return std::find (detailIds.begin(), detailIds.end(), c.id) != detailIds.end();
    });
    // The open flag alone is not enough: if none of the listed clips exists any more, the roll is
    // hidden and its space goes to the panes above.
    const bool pianoRoll = ! mixerPage && editViewModel.showMidiClipDetail && detailClipsExist;
    pianoRollPane->setVisible (pianoRoll);
    if (mixerPage)
    {
        // The mixer page takes the whole column; the other panes are already hidden and simply
        // keep their old bounds.
        mixerPane->setBounds (column);
        return;
    }
    if (pianoRoll)
        pianoRollPane->setBounds (column.removeFromBottom ((int) std::lround (editViewModel.midiDetailViewHeight.get())));
    if (docked)
    {
        // The split's upper part is the arrangement's height; the rest the mixer's.
        const int editorHeight = juce::jmin (column.getHeight(), (int) std::lround (viewModel.editViewHeight.get()));
        arrangementPane->setBounds (column.removeFromTop (editorHeight).reduced (4, 0));
        // After the cut above, the column's top is the split, and the grip is centred on it. Its
        // line falls on the one point removed next, so neither pane lies under it.
        mixerGrip->setBounds (column.getX(), column.getY() - gripWidth / 2, column.getWidth(), gripWidth);
        column.removeFromTop (1);
        dockedMixerPane->setBounds (column);
    }
    else
        arrangementPane->setBounds (column.reduced (4, 0));
}

} // namespace korimbale
