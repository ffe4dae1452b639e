/*
 * Draws the transport row of a session window and a few smaller editing controls, and passes what
 * the user does to TransportControls and EditViewModel. Those two hold the state: a click or typed
 * text goes to them, and their change signals lead back to TransportRowView::refresh, which reads
 * everything again. The in-place text boxes ask one callback for the text to edit and give the
 * typed text to another. The row also hangs its edit keys on the top-level component, so that
 * listener has to move when the row's window changes and go before the row does.
 */
#include "TransportViews.h"

#include "../../Layout/Editor/EditorKeys.h"

#include "../../Utils/Log.h"
#include "../../Utils/Reactive/NotificationCenter.h"
#include "../Editor/EditorStyle.h"

namespace korimbale
{

namespace
{
juce::Font captionFont() { return theme::font (10.0f); }
} // namespace

//==============================================================================
InPlaceTextBox::InPlaceTextBox (juce::String id, juce::String placeholder, float width)
{
    setComponentID (id);
    field.setComponentID (id + ".field");
    field.setFont (captionFont());
    field.setJustification (juce::Justification::centred);
    field.setTextToShowWhenEmpty (placeholder, juce::Colours::white.withAlpha (0.3f));
    field.setColour (juce::TextEditor::backgroundColourId, juce::Colours::white.withAlpha (0.1f));
    field.setColour (juce::TextEditor::outlineColourId, juce::Colours::white.withAlpha (0.22f));
    // The listener brings Return and the loss of focus to commit(), the two ways an edit ends.
    field.addListener (this);
    // Added without being made visible: the field stays hidden until beginEdit() shows it.
    addChildComponent (field);
    setSize ((int) width, 20);
}

// The field outlives this body by a moment, as members are destroyed after it, so the box stops
// listening first and gets no callback while it is being taken down.
InPlaceTextBox::~InPlaceTextBox() { field.removeListener (this); }

// Changes only the text drawn outside an edit. The field is left alone, so a call during an edit
// does not overwrite what is being typed.
void InPlaceTextBox::setShownText (const juce::String& text)
{
    shown = text;
    setTitle (text);
    editor::setAccessibilityValue (*this, text);
    repaint();
}

void InPlaceTextBox::paint (juce::Graphics& g)
{
    // The field's background is white at 10% opacity, so the old text would shine through behind
    // the typed one.
    if (editing)
        return;
    g.setColour (theme::colours::secondaryLabel);
    g.setFont (captionFont());
    g.drawText (shown, getLocalBounds(), juce::Justification::centred, false);
}

void InPlaceTextBox::resized() { field.setBounds (getLocalBounds()); }

void InPlaceTextBox::mouseDoubleClick (const juce::MouseEvent&) { beginEdit(); }

void InPlaceTextBox::beginEdit()
{
    editing = true;
    // A box may show more than it lets the user edit: the bar box shows "5." but offers "5"
    // through textToEdit. Without that callback the shown text is used. The false keeps this from
    // counting as a change by the user.
    field.setText (textToEdit ? textToEdit() : shown, false);
    field.setVisible (true);
    field.grabKeyboardFocus();
    // With everything selected, the first key typed replaces the old text.
    field.selectAll();
    repaint();
}

void InPlaceTextBox::commit()
{
    // Hiding the field below takes its focus away, which calls commit() again. The flag is cleared
    // before that, so the second call returns here and onCommit runs once for each edit.
    if (! std::exchange (editing, false))
        return;
    const auto text = field.getText();
    field.setVisible (false);
    repaint();
    // Called last, when isEditing() is already false, so a refresh made inside the callback may
    // write the new text into the box.
    if (onCommit)
        onCommit (text);
}

//==============================================================================
BarsBeatsSixteenthsControl::BarsBeatsSixteenthsControl (TransportControls& t, EditViewModel& e) : transport (t),
                                                                                                  vm (e)
{
    setComponentID ("transport.position");
    const char* ids[] = { "transport.position.bar", "transport.position.beat", "transport.position.sixteenth" };
    const float widths[] = { 32.0f, 22.0f, 20.0f };
    for (int i = 0; i < 3; ++i)
    {
        parts[(std::size_t) i] = std::make_unique<InPlaceTextBox> (ids[i], "", widths[i]);
        auto& box = *parts[(std::size_t) i];
        // Runs when an edit begins, so the number is the position at that time, without the dot
        // the box shows.
        box.textToEdit = [this, i] {
            const std::int64_t values[] = { transport.currentBar(), transport.currentBeat(), transport.currentSixteenths() };
            return juce::String (values[i]);
        };
        box.onCommit = [this, i] (const juce::String& typed) { commit (i, typed); };
        addAndMakeVisible (box);
    }
    refresh();
}

// Starts from the current position and replaces one part of it. At 5.2.3 with part 1, the typed
// text goes through partValue together with the current beat, 2, while bar 5 and sixteenth 3 stay
// as they are. A part other than 0 or 1 means the sixteenth.
TransportRules::Position BarsBeatsSixteenthsControl::positionWith (int part, const juce::String& typed) const
{
    TransportRules::Position p { transport.currentBar(), transport.currentBeat(), transport.currentSixteenths() };
    // A reference into p, so the assignment below changes the position that is returned.
    auto& value = part == 0 ? p.bar : (part == 1 ? p.beat : p.sixteenth);
    value = TransportRules::partValue (typed.toStdString(), value);
    return p;
}

// Moves the start marker and the playhead to the same time, worked out once. The boxes are not
// rewritten here; that is left to refresh(), which the row calls on its change signals.
void BarsBeatsSixteenthsControl::commit (int part, const juce::String& typed)
{
    const auto seconds = TransportRules::secondsFor (positionWith (part, typed), vm.timeMap());
    vm.setStartMarker (seconds);
    vm.seekTo (seconds);
}

void BarsBeatsSixteenthsControl::refresh()
{
    // The dots belong to the shown texts, so three separate boxes read as one position, such as
    // 5.2.3.
    parts[0]->setShownText (juce::String (transport.currentBar()) + ".");
    parts[1]->setShownText (juce::String (transport.currentBeat()) + ".");
    parts[2]->setShownText (juce::String (transport.currentSixteenths()));
    editor::setAccessibilityValue (*this, juce::String (transport.currentBar()) + "." + juce::String (transport.currentBeat()) + "."
                                              + juce::String (transport.currentSixteenths()));
}

// Takes each box's width from the box itself, as its constructor set it. This can run repeatedly
// as long as the area has at least 32 + 22 + 20 = 74 pixels, the width the row asks for.
void BarsBeatsSixteenthsControl::resized()
{
    auto area = getLocalBounds();
    for (auto& p : parts)
        p->setBounds (area.removeFromLeft (p->getWidth()));
}

void BarsBeatsSixteenthsControl::paint (juce::Graphics& g) { g.fillAll (editor::colours::controlBox); }

//==============================================================================
GridModeMenuControl::GridModeMenuControl (EditViewModel& e) : vm (e)
{
    setComponentID ("transport.gridMenu");
    setHelpText ("Change the grid subdivision");
    // A choice from the menu leaves the keys where they were (the arrangement's nudge).
    setMouseClickGrabsKeyboardFocus (false);
    // The title is worked out in paint(), so a repaint is enough to show a new mode or
    // subdivision.
    connections += vm.isGridMode.onChange ([this] (bool) { repaint(); });
    connections += vm.gridSubdivision.onChange ([this] (GridSubdivision) { repaint(); });
}

// Outside grid mode the title is "Slip", whatever subdivision is still stored; that one shows
// again when the grid is turned back on.
juce::String GridModeMenuControl::titleText() const
{
    return vm.isGridMode.get() ? "Grid " + juce::String (std::string (toText (vm.gridSubdivision.get()))) : juce::String ("Slip");
}

void GridModeMenuControl::paint (juce::Graphics& g)
{
    g.fillAll (editor::colours::controlBox);
    auto area = getLocalBounds().withTrimmedLeft (12).withTrimmedRight (10);
    // The arrow's 12 pixels are cut off before the title is drawn, so a long title is shortened
    // rather than running under it.
    theme::drawSymbol (g, "chevron.down", area.removeFromRight (12).toFloat(), 10.0f, theme::colours::secondaryLabel);
    g.setColour (theme::colours::secondaryLabel);
    g.setFont (captionFont());
    g.drawText (titleText(), area, juce::Justification::centredLeft, true);
    // Set along with the drawing, from the same titleText(), so the value matches what is on the
    // screen.
    editor::setAccessibilityValue (*this, titleText());
}

// Opens the menu without waiting for an answer; the choice arrives later in the item's lambda. One
// tick shows at a time: "Slip" outside grid mode, otherwise the stored subdivision.
void GridModeMenuControl::mouseUp (const juce::MouseEvent&)
{
    juce::PopupMenu menu;
    menu.addItem ("Slip", true, ! vm.isGridMode.get(), [this] { vm.isGridMode = false; });
    menu.addSeparator();
    for (const auto s : allGridSubdivisions)
        menu.addItem ("Grid " + juce::String (std::string (toText (s))), true, vm.isGridMode.get() && vm.gridSubdivision.get() == s, [this, s] {
            // Choosing a subdivision while in Slip also turns the grid on, so one choice does
            // both.
            vm.isGridMode = true;
            vm.gridSubdivision = s;
        });
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this));
}

//==============================================================================
ZoomControlsView::ZoomControlsView (EditViewModel& e) : vm (e)
{
    zoomOut.setButtonText ("-");
    zoomIn.setButtonText ("+");
    zoomOut.setComponentID ("transport.zoomOut");
    zoomIn.setComponentID ("transport.zoomIn");
    // The reciprocal of the zoom-in factor, about 0.833, so that a step out undoes a step in.
    zoomOut.onClick = [this] { vm.applyTimelineZoom ((float) (1.0 / 1.2)); };
    zoomIn.onClick = [this] { vm.applyTimelineZoom (1.2f); };
    addAndMakeVisible (zoomOut);
    addAndMakeVisible (zoomIn);
    // Wide enough for what resized() lays out: 24 + 8 + 24 = 56.
    setSize (56, 24);
}

void ZoomControlsView::resized()
{
    auto area = getLocalBounds();
    zoomOut.setBounds (area.removeFromLeft (24));
    area.removeFromLeft (8);
    zoomIn.setBounds (area.removeFromLeft (24));
}

//==============================================================================
ActionButtons::ActionButtons (EditViewModel& e) : vm (e) {}

// Answers true when the key was used here and false to let it travel on to others. The checks for
// typing come before the key is looked up, so letters such as S still reach a field.
bool ActionButtons::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    if (isHeldBack && isHeldBack())
        return false;
    // A text field takes its own keys.
    if (dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent()) != nullptr)
        return false;
    using EditorKeys::EditRowCommand;
    const auto mods = key.getModifiers();
    // JUCE gives these special keys different codes on different platforms, so the codes are
    // passed in along with the key.
    const auto command = EditorKeys::editRowCommand (
        { key.getKeyCode(), (char32_t) key.getTextCharacter(), mods.isCommandDown(), mods.isAltDown(), mods.isShiftDown() },
        { juce::KeyPress::leftKey, juce::KeyPress::rightKey, juce::KeyPress::deleteKey, juce::KeyPress::backspaceKey });
    if (! command)
        return false;
    // There is no default: a command added to EditRowCommand needs its own case here, or its key
    // would be swallowed below without doing anything.
    switch (*command)
    {
        case EditRowCommand::split:
            vm.splitClipAtCursor();
            break;
        case EditRowCommand::deleteClip:
            vm.deleteCurrentClip();
            break;
        case EditRowCommand::cut:
            vm.cutCurrentClip();
            break;
        case EditRowCommand::copy:
            vm.copyCurrentClip();
            break;
        case EditRowCommand::selectAll:
            vm.selectAllClips();
            break;
        case EditRowCommand::paste:
            // Paste alone asks about the prompt. The false leaves the key unused, so it can still
            // reach the prompt.
            if (isPromptTextEditorFocused && isPromptTextEditorFocused())
                return false;
            vm.pasteAtCursor();
            break;
    }
    // The key counts as used even when the view model had nothing to act on, such as a delete with
    // no clip selected.
    return true;
}

//==============================================================================
class TransportRowView::IconButton final : public juce::Button
{
public:
    // The id also becomes the button's name and text in juce::Button. paintButton() does not draw
    // it, but getButtonText() returns it.
    IconButton (const juce::String& id, juce::String symbolName, float size) : juce::Button (id),
                                                                               symbol (std::move (symbolName)),
                                                                               points (size)
    {
        setComponentID (id);
    }
    void setLook (juce::Colour iconColour, bool filled)
    {
        colour = iconColour;
        fill = filled;
        repaint();
    }
    void paintButton (juce::Graphics& g, bool highlighted, bool) override
    {
        // The accent fill of a switched-on button wins over the plain box, so a boxed button
        // changes its background when it is on.
        if (fill)
            g.fillAll (editor::colours::accent);
        else if (boxed)
            g.fillAll (editor::colours::controlBox);
        theme::drawSymbol (g, symbol, getLocalBounds().toFloat(), points, highlighted ? colour.brighter (0.3f) : colour);
    }
    bool boxed = false;

private:
    juce::String symbol;
    float points;
    juce::Colour colour = theme::colours::secondaryLabel;
    bool fill = false;
};

// Creates the buttons, connects them, subscribes to the state and ends with a first refresh().
// That order matters, as refresh() uses the buttons and boxes without checking that they exist.
TransportRowView::TransportRowView (EditViewModel& e, TransportControls& t)
    : vm (e),
      transport (t),
      position (t, e),
      grid (e),
      stopClicks (Scheduler::shared(), [this] (std::optional<float> to) { stopAction (to); })
{
    setComponentID ("transport.row");
    stop = std::make_unique<IconButton> ("transport.stopButton", "stop.fill", 20.0f);
    play = std::make_unique<IconButton> ("transport.playButton", "play.fill", 20.0f);
    record = std::make_unique<IconButton> ("transport.recordButton", "record.circle.fill", 20.0f);
    click = std::make_unique<IconButton> ("transport.clickButton", "MetronomeIcon", 14.0f);
    countIn = std::make_unique<IconButton> ("transport.countInMenu", "chevron.down", 10.0f);
    loop = std::make_unique<IconButton> ("transport.loopButton", "LoopIcon", 14.0f);
    keyboard = std::make_unique<IconButton> ("transport.keyboardButton", "PianoKeysIcon", 14.0f);
    editPage = std::make_unique<IconButton> ("transport.editViewButton", "RowsHorizontal", 18.0f);
    mixPage = std::make_unique<IconButton> ("transport.mixViewButton", "RowsVertical", 18.0f);
    settings = std::make_unique<IconButton> ("transport.settingsButton", "SettingsIcon", 18.0f);
    for (auto* b : { click.get(), countIn.get(), loop.get(), keyboard.get() })
        b->boxed = true;
    play->setTitle ("Play");
    record->setTitle ("Record");
    editPage->setTooltip ("Edit view");
    mixPage->setTooltip ("Mix view");
    settings->setTooltip ("Settings");
    countIn->setTooltip ("Count-in mode");

    // The raw click goes to stopClicks, which decides between a single and a double click and then
    // calls stopAction() with the place to seek to.
    stop->onClick = [this] { stopClicks.click(); };
    play->onClick = [this] {
        // The play button also stops, but passes no place to seek to; returning to zero or to the
        // start marker is left to the stop button.
        if (transport.isPlaying())
            transport.stop (std::nullopt);
        else
            transport.play();
    };
    record->onClick = [this] { transport.toggleRecording(); };
    click->onClick = [this] { transport.toggleClickTrack(); };
    countIn->onClick = [this] { showCountInMenu(); };
    loop->onClick = [this] { vm.toggleLooping(); };
    keyboard->onClick = [this] { vm.isMidiKeyboardMode = ! vm.isMidiKeyboardMode.get(); };
    // Does nothing when the edit page is already showing or the callbacks are not set, so
    // onShowPage is called only for a real change of page. mixPage mirrors this.
    editPage->onClick = [this] {
        if (isMixerVisible && isMixerVisible() && onShowPage)
            onShowPage (false);
    };
    mixPage->onClick = [this] {
        if (isMixerVisible && ! isMixerVisible() && onShowPage)
            onShowPage (true);
    };
    settings->onClick = [] { NotificationCenter::shared().post ("openSettingsSection"); };
    for (auto* b : { stop.get(), play.get(), record.get(), click.get(), countIn.get(), loop.get(), keyboard.get(), editPage.get(), mixPage.get(),
                     settings.get() })
        addAndMakeVisible (*b);

    timeReadout.setComponentID ("transport.timeReadout");
    timeReadout.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 13.0f, juce::Font::plain));
    timeReadout.setColour (juce::Label::textColourId, juce::Colours::white);
    addAndMakeVisible (timeReadout);
    addAndMakeVisible (position);
    outputMessage.setComponentID ("transport.outputMessage");
    outputMessage.setFont (theme::font (11.0f, theme::Weight::medium));
    outputMessage.setColour (juce::Label::textColourId, juce::Colour (0xffff9f0a));
    outputMessage.setJustificationType (juce::Justification::centredLeft);
    outputMessage.setMinimumHorizontalScale (0.7f);
    addChildComponent (outputMessage);

    // The tempo in force at the playhead: the one a typed tempo replaces.
    tempo.textToEdit = [this] { return juce::String::formatted ("%.1f", (double) vm.tempoAtPlayhead()); };
    // Text that does not parse leaves the tempo alone.
    tempo.onCommit = [this] (const juce::String& text) {
        if (const auto bpm = TransportRules::parseTempo (text.toStdString()))
            vm.setBpm (*bpm);
        // Needed in both cases: refresh() skips this box during an edit, so its shown text may be
        // out of date by now.
        refresh();
    };
    timeSignature.textToEdit = [this] { return juce::String (transport.timeSignature()); };
    timeSignature.onCommit = [this] (const juce::String& text) {
        if (const auto sig = TransportRules::parseTimeSignature (text.toStdString()))
            transport.setTimeSignature (sig->first, sig->second);
        refresh();
    };
    addAndMakeVisible (tempo);
    addAndMakeVisible (timeSignature);
    addAndMakeVisible (grid);

    // The connections are declared last in the class and are therefore destroyed first, before the
    // buttons and boxes that refresh() touches.
    transportChanges = transport.changed.connect ([this] { refresh(); });
    // The generic parameter lets one lambda serve values of different types. The new value is
    // ignored, since refresh() reads it from the model.
    const auto refreshOn = [this] (const auto&) { refresh(); };
    connections += vm.bpm.onChange (refreshOn);
    connections += vm.musicalTime.onChange (refreshOn);
    connections += vm.isLoopEnabled.onChange (refreshOn);
    connections += vm.isMidiKeyboardMode.onChange (refreshOn);
    connections += vm.isRecording.onChange (refreshOn);
    // A device opened or closed in the settings: ask again.
    connections += NotificationCenter::shared().addObserver ("audioDeviceChanged", [this] (const Notification&) { transport.refreshOutputDevice(); });
    // The owner has not set isMixerVisible yet, so this first pass shows the edit page as the
    // current one.
    refresh();
}

TransportRowView::~TransportRowView()
{
    // The window keeps a plain pointer to actionKeys, a member of this row, so it must be taken
    // off before the member is destroyed.
    if (keyTarget != nullptr)
        keyTarget->removeKeyListener (&actionKeys);
}

void TransportRowView::parentHierarchyChanged()
{
    // The edit actions' keys reach the window wherever the focus is in it.
    auto* top = getTopLevelComponent();
    // This is also called for changes further up that leave the window the same; returning here
    // keeps the listener registered once.
    if (top == keyTarget)
        return;
    if (keyTarget != nullptr)
        keyTarget->removeKeyListener (&actionKeys);
    // A component without a parent is its own top-level component. The row then has no window, and
    // no listener is registered until it gets one.
    keyTarget = top != this ? top : nullptr;
    if (keyTarget != nullptr)
        keyTarget->addKeyListener (&actionKeys);
}

// Stops playback and ends a recording. The state is asked after the stop because toggleRecording()
// works both ways: if recording is already off by then, a toggle would start it.
void TransportRowView::stopAction (std::optional<float> seekTo)
{
    transport.stop (seekTo);
    if (transport.isRecording())
        transport.toggleRecording();
}

void TransportRowView::showCountInMenu()
{
    transport.refreshCountInState();
    // Zero beats stands for no count-in, so with count-in off the tick goes to a mode of zero
    // beats.
    const auto selected = transport.isCountInEnabled() ? transport.countInNumBeats() : 0;
    juce::PopupMenu menu;
    // The lambda copies the mode itself, because the menu answers after this loop and its variable
    // are gone.
    for (const auto& mode : transport.countInModes())
        menu.addItem (juce::String (TransportRules::countInLabel (mode.numBeats)), true, mode.numBeats == selected,
                      [this, m = mode.mode] { transport.setCountInMode (m); });
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (countIn.get()));
}

// Rewrites the whole row from the current state rather than one changed part, so any signal can
// call it and calling it twice does no harm.
void TransportRowView::refresh()
{
    const bool playing = transport.isPlaying(), recording = transport.isRecording();
    play->setLook (playing ? juce::Colours::green : theme::colours::secondaryLabel, false);
    editor::setAccessibilityValue (*play, playing ? "playing" : "stopped");
    record->setLook (recording ? juce::Colours::red : theme::colours::secondaryLabel, false);
    record->setTooltip (recording ? "Stop recording" : "Start recording");
    editor::setAccessibilityValue (*record, recording ? "recording" : "notRecording");
    // For the buttons with an on and an off state: the tooltip names what a click would do, while
    // the accessibility value names the present state.
    const auto toggle = [] (IconButton& b, bool on, const char* onTip, const char* offTip) {
        b.setLook (on ? juce::Colours::white : theme::colours::secondaryLabel, on);
        b.setTooltip (on ? onTip : offTip);
        editor::setAccessibilityValue (b, on ? "on" : "off");
    };
    toggle (*click, transport.isClickTrackEnabled(), "Disable click track", "Enable click track");
    toggle (*loop, vm.isLoopEnabled.get(), "Disable loop", "Enable loop");
    toggle (*keyboard, vm.isMidiKeyboardMode.get(), "Disable MIDI Keyboard Mode", "Enable MIDI Keyboard Mode");
    const bool mixer = isMixerVisible && isMixerVisible();
    editPage->setLook (mixer ? theme::colours::secondaryLabel : editor::colours::accent, false);
    mixPage->setLook (mixer ? editor::colours::accent : theme::colours::secondaryLabel, false);
    // The slot in resized() stays reserved, so hiding the grid menu does not move the other
    // controls.
    grid.setVisible (! mixer);
    timeReadout.setText (TransportRules::timeText (transport.currentTime()), juce::dontSendNotification);
    const auto problem = juce::String (utf8 (transport.outputProblem()));
    outputMessage.setText (problem, juce::dontSendNotification);
    // The label may be too narrow for the message, so the tooltip carries the full text.
    outputMessage.setTooltip (problem);
    outputMessage.setVisible (problem.isNotEmpty());
    // A box being typed in is left out; its onCommit calls refresh() afterwards and brings it up
    // to date. The time signature below works the same way.
    if (! tempo.isEditing())
        tempo.setShownText (TransportRules::tempoText (vm.tempoAtPlayhead()));
    if (! timeSignature.isEditing())
        timeSignature.setShownText (transport.timeSignature());
    position.refresh();
}

void TransportRowView::resized()
{
    auto area = getLocalBounds().reduced (12, 2);
    // Cuts the next slot from the left of the shared area and centres the component in it, so the
    // order of the calls is the order on the screen.
    const auto centred = [&area] (juce::Component& c, int width, int height) {
        auto slot = area.removeFromLeft (width);
        c.setBounds (slot.withSizeKeepingCentre (width, height));
    };
    centred (*stop, 28, 28);
    area.removeFromLeft (8);
    centred (*play, 28, 28);
    area.removeFromLeft (8);
    centred (*record, 28, 28);
    area.removeFromLeft (20);
    centred (timeReadout, 70, 20);
    area.removeFromLeft (2);
    centred (position, 74, 20);
    area.removeFromLeft (4);
    centred (tempo, 68, 20);
    area.removeFromLeft (4);
    centred (timeSignature, 34, 20);
    area.removeFromLeft (4);
    centred (*click, 28, 20);
    centred (*countIn, 24, 20);
    area.removeFromLeft (4);
    centred (*loop, 30, 20);
    area.removeFromLeft (4);
    centred (*keyboard, 30, 20);
    area.removeFromLeft (4);
    centred (grid, 100, 20);
    // Three buttons of 28 and two gaps of 4 make 92 pixels. They are placed from the right edge
    // inwards, so they read edit, mix, settings from left to right.
    auto right = area.removeFromRight (3 * 28 + 8);
    for (auto* b : { settings.get(), mixPage.get(), editPage.get() })
    {
        b->setBounds (right.removeFromRight (28).withSizeKeepingCentre (28, 28));
        right.removeFromRight (4);
    }
    area.removeFromLeft (8);
    // The message gets whatever is left, so it has to come last. In a row 1000 pixels wide, 24 go
    // to the margins, 604 to the left side, 92 to the right buttons and 8 to the gap, which leaves
    // 272.
    outputMessage.setBounds (area.withSizeKeepingCentre (area.getWidth(), 20));
}

void TransportRowView::paint (juce::Graphics& g)
{
    g.fillAll (editor::colours::transportBackground);
    g.setColour (editor::colours::controlBox);
    // These two boxes paint only their text, so the row draws their background beneath them; the
    // position and grid controls fill their own.
    for (auto* c : { (juce::Component*) &tempo, (juce::Component*) &timeSignature })
        g.fillRect (c->getBounds());
}

} // namespace korimbale
