#pragma once

#include "../../ViewModels/EditViewModel.h"
#include "../../ViewModels/TransportControls.h"
#include "../../Layout/Transport/StopButtonClicks.h"
#include "../../Layout/Transport/TransportRules.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace korimbale
{

/** A box that shows a text and, on a double click, takes a new one in a
    field: Return or leaving the field commits (there is no cancel). */
class InPlaceTextBox final : public juce::Component, private juce::TextEditor::Listener
{
public:
    InPlaceTextBox (juce::String componentId, juce::String placeholder, float width);
    ~InPlaceTextBox() override;
    void setShownText (const juce::String&);
    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void beginEdit();
    bool isEditing() const noexcept { return editing; }

    /** The text when the edit began; the text typed at the commit. */
    std::function<juce::String()> textToEdit;
    std::function<void (const juce::String&)> onCommit;

private:
    void commit();
    void textEditorReturnKeyPressed (juce::TextEditor&) override { commit(); }
    void textEditorFocusLost (juce::TextEditor&) override { commit(); }
    juce::String shown;
    juce::TextEditor field;
    bool editing = false;
};

/** The musical position readout (bar.beat.sixteenth): a double click on a
    part lets a new number be typed there; the position then becomes the
    start marker and the playhead, through the session's time signature and
    tempo. Each commit reads the part being edited; the others give what
    is shown, so a commit that runs twice lands on the same place. */
class BarsBeatsSixteenthsControl final : public juce::Component
{
public:
    BarsBeatsSixteenthsControl (TransportControls& transport, EditViewModel& editViewModel);
    void resized() override;
    void paint (juce::Graphics&) override;
    void refresh();

    /** The position a part's typed text makes with the shown ones. */
    TransportRules::Position positionWith (int part, const juce::String& typed) const;

private:
    void commit (int part, const juce::String& typed);
    TransportControls& transport;
    EditViewModel& vm;
    std::array<std::unique_ptr<InPlaceTextBox>, 3> parts;
};

/** "Slip", or "Grid" with a note value: what the timeline snaps to. */
class GridModeMenuControl final : public juce::Component
{
public:
    explicit GridModeMenuControl (EditViewModel& editViewModel);
    void paint (juce::Graphics&) override;
    void mouseUp (const juce::MouseEvent&) override;
    juce::String titleText() const;

private:
    EditViewModel& vm;
    ConnectionBag connections;
};

/** Zoom out and in by a factor of 1.2 around the cursor. */
class ZoomControlsView final : public juce::Component
{
public:
    explicit ZoomControlsView (EditViewModel& editViewModel);
    void resized() override;

private:
    EditViewModel& vm;
    juce::TextButton zoomOut, zoomIn;
};

/** The edit actions' keys for the whole window: S splits, Ctrl+Backspace or
    Ctrl+Delete deletes, Ctrl+X, Ctrl+C and Ctrl+V cut, copy and paste. None
    of them acts while `isHeldBack` says so (a track name or the prompt
    being typed), nor while a text field has the focus. */
class ActionButtons final : public juce::KeyListener
{
public:
    explicit ActionButtons (EditViewModel& editViewModel);
    bool keyPressed (const juce::KeyPress&, juce::Component* origin) override;

    std::function<bool()> isHeldBack;
    std::function<bool()> isPromptTextEditorFocused;

private:
    EditViewModel& vm;
};

/** The transport row of a session window: stop (a click returns to zero, a
    double click to the start marker), play, record, the time readout and
    the position, tempo and time signature (double-click to type), click
    with its count-in menu, loop, computer-keyboard mode, the grid menu, the
    edit and mix page switch and the settings button. Its edit actions'
    keys work in the whole window. */
class TransportRowView final : public juce::Component
{
public:
    TransportRowView (EditViewModel& editViewModel, TransportControls& transport);
    ~TransportRowView() override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void parentHierarchyChanged() override;

    /** The page switch: whether the mix page shows, and showing either. */
    std::function<bool()> isMixerVisible;
    std::function<void (bool showMixer)> onShowPage;
    ActionButtons& actions() noexcept { return actionKeys; }

private:
    class IconButton;
    void refresh();
    void stopAction (std::optional<float> seekTo);
    void showCountInMenu();

    EditViewModel& vm;
    TransportControls& transport;
    std::unique_ptr<IconButton> stop, play, record, click, countIn, loop, keyboard, editPage, mixPage, settings;
    juce::Label timeReadout;
    /** Why play gives no sound (no output device); hidden otherwise. */
    juce::Label outputMessage;
    BarsBeatsSixteenthsControl position;
    InPlaceTextBox tempo { "transport.tempo", "BPM", 56.0f }, timeSignature { "transport.timeSignature", "4/4", 22.0f };
    GridModeMenuControl grid;
    StopButtonClicks stopClicks;
    ActionButtons actionKeys { vm };
    juce::Component* keyTarget = nullptr;
    ConnectionBag connections;
    Connection transportChanges;
};

} // namespace korimbale
