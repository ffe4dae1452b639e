/*
 * Shows how one clip was generated in an editable sheet, and puts this and two other clip sheets
 * over the window when flags ask for them. In the view, typing goes to the model first and then
 * through refresh(), which sets buttons, layout and painting from what the model answers. The
 * presenter watches one flag per sheet, defers its reaction to the message loop, and builds or
 * drops an overlay that owns the sheet. Closing runs the same way: the sheet's onClose lowers the
 * flag, and the queued reaction to that change destroys the overlay.
 */
#include "ClipPropertiesView.h"

#include "../../Utils/Theme.h"
#include "../EditorStyle.h"
#include "../../Utils/AlertDialogs.h"
#include "AnalyzeAllInOneView.h"
#include "ClipSheetParts.h"
#include "SeparateStemsView.h"

namespace korimbale
{

namespace
{
using clipsheet::controlBackground;
// Darker than the section panels (0xff2c2c2e) the two text boxes lie on, so they stand out from
// them.
const juce::Colour textBackground { 0xff1e1e1e };

juce::Font monospaced (float points)
{
    return juce::Font (juce::Font::getDefaultMonospacedFontName(), points, juce::Font::plain);
}

} // namespace

ClipPropertiesView::ClipPropertiesView (EditViewModel& vm, const AudioClip& clip) : properties (vm, clip)
{
    setComponentID ("clipProperties");
    setWantsKeyboardFocus (true);
    closeButton = std::make_unique<clipsheet::SymbolButton> ("Close", "xmark.circle.fill");
    closeButton->setComponentID ("clipProperties.close");
    closeButton->onClick = [this] { close(); };
    addAndMakeVisible (*closeButton);

    promptEditor.setComponentID ("clipProperties.prompt");
    promptEditor.setMultiLine (true, true);
    promptEditor.setReturnKeyStartsNewLine (true);
    promptEditor.setFont (monospaced (13.0f));
    promptEditor.setColour (juce::TextEditor::backgroundColourId, textBackground);
    promptEditor.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    promptEditor.setIndents (4, 4);
    contextText.setComponentID ("clipProperties.context");
    contextText.setMultiLine (true, true);
    contextText.setReadOnly (true);
    contextText.setCaretVisible (false);
    contextText.setFont (monospaced (11.0f));
    contextText.setColour (juce::TextEditor::backgroundColourId, textBackground);
    contextText.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    contextText.setIndents (8, 8);

    regenerateButton.setComponentID ("clipProperties.regenerate");
    cancelButton.setComponentID ("clipProperties.cancel");
    saveButton.setComponentID ("clipProperties.save");
    saveButton.setColour (juce::TextButton::buttonColourId, theme::colours::accent);
    regenerateButton.onClick = [this] { regenerate(); };
    cancelButton.onClick = [this] { close(); };
    saveButton.onClick = [this] { save(); };
    // Added hidden; the code below and refresh() decide which of them show. The casts give the
    // braced list one element type, without which it could not be deduced.
    for (auto* c : { (juce::Component*) &promptEditor, (juce::Component*) &contextText, (juce::Component*) &regenerateButton,
                     (juce::Component*) &cancelButton, (juce::Component*) &saveButton })
        addChildComponent (c);
    // Cancel closes the sheet for any clip, so of these five it alone shows without a record.
    cancelButton.setVisible (true);

    properties.load();
    // Decided once: nothing later shows the prompt, the context or Regenerate, so for a clip
    // without a record they stay hidden as long as the view lives.
    if (const auto record = properties.metadata())
    {
        // Filled without a change message and before the listener is added, so that loading the
        // prompt does not reach textEditorTextChanged() as an edit.
        promptEditor.setText (properties.editedPrompt(), false);
        promptEditor.setVisible (true);
        promptEditor.addListener (this);
        regenerateButton.setVisible (true);
        // An empty context counts as none; resized() then gives the prompt the whole body.
        if (record->generationContext && ! record->generationContext->empty())
        {
            contextText.setText (*record->generationContext, false);
            contextText.setVisible (true);
        }
        // The view has no parent yet while it is being constructed, so the editor cannot take the
        // focus here. The later grab also moves the focus on from the sheet, where the presenter
        // puts it. A sheet closed within the 100 ms leaves the weak reference null.
        juce::Timer::callAfterDelay (100, [weak = weakSelf.ref()] {
            if (auto* self = weak.get(); self != nullptr && self->isShowing())
                self->promptEditor.grabKeyboardFocus();
        });
    }
    connections += vm.regeneratingClipIds.onChange ([this] (const std::set<std::string>&) { refresh(); });
    connections += vm.clips.onChange ([this] (const std::vector<AudioClip>&) { refresh(); });
    // Sizing runs resized() at once, which uses closeButton, so this has to come after the button
    // is made.
    setSize (600, 500);
    refresh();
}

// For a clip without a record the listener was never added; removing it then does nothing.
ClipPropertiesView::~ClipPropertiesView() { promptEditor.removeListener (this); }

// The model gets the text before refresh() asks it about changes; the other way round, Save and
// the note would lag one edit behind.
void ClipPropertiesView::textEditorTextChanged (juce::TextEditor&)
{
    properties.edit (promptEditor.getText().toStdString());
    refresh();
}

// Brings the view in line with the model. The layout is redone too, not just the painting, because
// hasChanges() also decides how tall the prompt editor is.
void ClipPropertiesView::refresh()
{
    const bool hasRecord = properties.metadata().has_value();
    saveButton.setVisible (hasRecord && properties.hasChanges());
    regenerateButton.setEnabled (properties.canRegenerate());
    regenerateButton.setButtonText (properties.isRegenerating() ? "Regenerating..." : "Regenerate");
    resized();
    repaint();
}

// Only asks to be closed; the view neither hides nor deletes itself. The presenter's callback
// lowers a flag and the view is destroyed in a later message, so the click or key handler that
// called this can still finish.
void ClipPropertiesView::close()
{
    if (onClose)
        onClose();
}

void ClipPropertiesView::save()
{
    properties.savePrompt();
    refresh();
}

// The check is needed here as well as on the button, since Command+R arrives without passing the
// button's enabled state. If the model refuses to start, the sheet stays open.
void ClipPropertiesView::regenerate()
{
    if (! properties.canRegenerate() || ! properties.regenerate())
        return;
    refresh();
    // The sheet stays half a second longer with its refreshed button, then closes. If it is gone
    // by then, the weak reference is null and nothing happens.
    juce::Timer::callAfterDelay (500, [weak = weakSelf.ref()] {
        if (auto* self = weak.get())
            self->close();
    });
}

// Reached by way of the focus and also from the overlay, which hands over keys pressed elsewhere
// in the window. Returning false leaves the key to others.
bool ClipPropertiesView::keyPressed (const juce::KeyPress& key)
{
    const auto command = key.getModifiers().isCommandDown();
    if (key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        close();
        return true;
    }
    if (command && (key.getKeyCode() == 'R' || key.getKeyCode() == 'r'))
    {
        regenerate();
        return true;
    }
    // While Save is hidden there is nothing to save, so the key is not used up here.
    if (command && key.getKeyCode() == juce::KeyPress::returnKey && saveButton.isVisible())
    {
        save();
        return true;
    }
    return false;
}

void ClipPropertiesView::resized()
{
    auto area = getLocalBounds();
    auto header = area.removeFromTop (44);
    closeButton->setBounds (header.removeFromRight (44).reduced (10));
    auto footer = area.removeFromBottom (52).reduced (16, 12);
    saveButton.setBounds (footer.removeFromRight (80));
    footer.removeFromRight (8);
    cancelButton.setBounds (footer.removeFromRight (80));
    regenerateButton.setBounds (footer.removeFromLeft (130));

    auto body = area.reduced (16);
    const bool context = contextText.isVisible();
    // With a context the last 130 pixels are kept for it. At 600 x 500 the body is 500 - 44 - 52 -
    // 32 = 372 high: the prompt section gets 242, then a gap of 16 leaves 114 for the context
    // section.
    promptSection = body.removeFromTop (context ? body.getHeight() - 130 : body.getHeight());
    // The 24 pixels trimmed off the top hold the 18-pixel section title that paint() draws there.
    auto inner = promptSection.reduced (12).withTrimmedTop (24);
    // Frees the strip at the bottom of the section for the "modified" note; paint() draws it under
    // the same condition, so the two must stay alike.
    if (properties.hasChanges())
        inner.removeFromBottom (22);
    promptEditor.setBounds (inner);
    if (context)
    {
        body.removeFromTop (16);
        contextSection = body;
        contextText.setBounds (contextSection.reduced (12).withTrimmedTop (24));
    }
}

// Draws behind the child components, using the section rectangles resized() stored. The header's
// 44 and the footer's 52 are repeated from there and have to change together.
void ClipPropertiesView::paint (juce::Graphics& g)
{
    g.fillAll (theme::colours::windowBackground);
    auto area = getLocalBounds();
    auto header = area.removeFromTop (44);
    g.setColour (controlBackground);
    g.fillRect (header);
    g.setColour (editor::colours::primaryText);
    g.setFont (theme::font (14.0f, theme::Weight::semibold));
    g.drawText ("Clip Properties", header.reduced (16, 0), juce::Justification::centredLeft, false);
    g.setColour (theme::colours::separator);
    g.fillRect (0, 44, getWidth(), 1);
    auto footer = area.removeFromBottom (52);
    g.setColour (controlBackground);
    g.fillRect (footer);
    g.setColour (theme::colours::separator);
    g.fillRect (0, footer.getY(), getWidth(), 1);

    // By now area has lost both bars, so the message is centred between them. The sections below
    // are drawn only for a clip with a record.
    if (! properties.metadata())
    {
        g.setColour (theme::colours::secondaryLabel);
        g.setFont (theme::font (13.0f));
        g.drawText ("This clip was not generated by AI", area, juce::Justification::centred, false);
        return;
    }
    const auto section = [&g] (juce::Rectangle<int> box, const juce::String& title) {
        g.setColour (controlBackground);
        g.fillRoundedRectangle (box.toFloat(), 8.0f);
        g.setColour (editor::colours::primaryText);
        g.setFont (theme::font (13.0f, theme::Weight::semibold));
        g.drawText (title, box.reduced (12).removeFromTop (18), juce::Justification::centredLeft, false);
    };
    section (promptSection, "Generation Prompt");
    if (properties.hasChanges())
    {
        g.setColour (juce::Colours::orange);
        g.setFont (theme::font (11.0f));
        g.drawText ("Prompt has been modified", promptSection.reduced (12).removeFromBottom (18), juce::Justification::centredLeft, false);
    }
    // The visibility of the text box doubles as the sign that there is a context; resized() sets
    // contextSection under the same test.
    if (contextText.isVisible())
        section (contextSection, "Generation Context");
}

//==============================================================================
/** The window dimmed, the sheet in its middle. */
class ClipSheetPresenter::Overlay final : public juce::Component, private juce::KeyListener
{
public:
    Overlay (std::unique_ptr<juce::Component> content, const juce::String& id) : sheet (std::move (content))
    {
        setComponentID (id + ".overlay");
        addAndMakeVisible (*sheet);
    }
    ~Overlay() override
    {
        // The window can outlive the overlay and would go on sending keys to a destroyed listener.
        // If the window went first, the safe pointer is null.
        if (window != nullptr)
            window->removeKeyListener (this);
    }
    /** The sheet's keys reach it wherever the focus is in the window (the
        menu that opened it hands the focus back as it closes). */
    void listenTo (juce::Component& top)
    {
        window = &top;
        top.addKeyListener (this);
    }
    bool keyPressed (const juce::KeyPress& key, juce::Component*) override { return sheet->keyPressed (key); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black.withAlpha (0.35f)); }
    // A click beside the sheet goes nowhere else; the keyboard stays with the sheet.
    void mouseDown (const juce::MouseEvent&) override { sheet->grabKeyboardFocus(); }
    // The sheet keeps the size its own constructor gave it and is only moved: in a 1000 x 800
    // window a 600 x 500 sheet lands at (200, 150).
    void resized() override { sheet->setCentrePosition (getLocalBounds().getCentre()); }
    std::unique_ptr<juce::Component> sheet;

private:
    juce::Component::SafePointer<juce::Component> window;
};

ClipSheetPresenter::ClipSheetPresenter (EditViewModel& e, juce::Component& a) : vm (e),
                                                                                anchor (a)
{
    auto add = [this] (Published<bool>& showing, Published<std::optional<AudioClip>>& clip, auto make) {
        // Each Sheet has its own allocation, so the raw pointer captured below stays valid when
        // the vector grows.
        sheets.push_back (std::unique_ptr<Sheet> (new Sheet { showing, clip, std::move (make), nullptr }));
        auto* sheet = sheets.back().get();
        // The flag may be lowered from inside the sheet's own click or key handler, and updating
        // at once would delete the sheet under it. The queued call reads the flag afresh, so the
        // latest value counts. The token expires with the presenter, and calls still queued then
        // do nothing.
        connections += showing.onChange ([this, sheet] (bool) { juce::MessageManager::callAsync ([this, sheet, alive = std::weak_ptr<int> (token)] {
                                                                    if (! alive.expired())
                                                                        update (*sheet);
                                                                }); });
    };
    // The clip is read only in the queued update(), so it may be set just after the flag within
    // the same message.
    add (vm.showingClipProperties, vm.propertiesClip, [this] (const AudioClip& clip, std::function<void()> close) {
        auto view = std::make_unique<ClipPropertiesView> (vm, clip);
        view->onClose = std::move (close);
        return std::unique_ptr<juce::Component> (std::move (view));
    });
    add (vm.showingAllInOneAnalysis, vm.allInOneAnalysisClip, [this] (const AudioClip& clip, std::function<void()> close) {
        auto view = std::make_unique<AnalyzeAllInOneView> (vm, clip);
        view->onClose = std::move (close);
        return std::unique_ptr<juce::Component> (std::move (view));
    });
    add (vm.showingSeparateStems, vm.separateStemsClip, [this] (const AudioClip& clip, std::function<void()> close) {
        auto view = std::make_unique<SeparateStemsView> (vm, clip, std::make_shared<AlertDialogs>());
        view->onClose = std::move (close);
        return std::unique_ptr<juce::Component> (std::move (view));
    });
}

// Defined here because destroying a Sheet needs the complete Overlay type, which the header only
// declares.
ClipSheetPresenter::~ClipSheetPresenter() = default;

// Makes the overlay match the flag as it stands now. It may run more than once for the same value:
// an overlay already up is left alone, and dropping one that is not there does nothing.
void ClipSheetPresenter::update (Sheet& s)
{
    if (! s.showing.get())
    {
        s.overlay.reset();
        return;
    }
    auto* top = anchor.getTopLevelComponent();
    if (s.overlay != nullptr || top == nullptr)
        return;
    // Nothing to show without a clip: the sheet is empty, so none is shown.
    if (! s.clip.get())
    {
        // Lowering the flag queues another update(), which finds no overlay and ends there.
        s.showing = false;
        return;
    }
    // This is the address of the view model's own flag, as Sheet holds only a reference to it. The
    // close callback therefore depends on neither the Sheet nor the presenter.
    auto* flag = &s.showing;
    auto content = s.make (*s.clip.get(), [flag] { *flag = false; });
    // Read before the next line moves the content away.
    const auto id = content->getComponentID();
    s.overlay = std::make_unique<Overlay> (std::move (content), id);
    top->addAndMakeVisible (*s.overlay);
    s.overlay->setBounds (top->getLocalBounds());
    s.overlay->listenTo (*top);
    // Comes after the overlay is in the window, because a component that is not showing cannot
    // take the focus.
    s.overlay->sheet->grabKeyboardFocus();
    // Again once the menu that opened the sheet has closed and given the
    // focus back to where it was.
    juce::Component::SafePointer<juce::Component> sheet (s.overlay->sheet.get());
    juce::MessageManager::callAsync ([sheet] {
        if (sheet != nullptr && sheet->isShowing())
            sheet->grabKeyboardFocus();
    });
}

} // namespace korimbale
