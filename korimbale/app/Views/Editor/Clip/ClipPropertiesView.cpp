#include "ClipPropertiesView.h"

#include "../../Utils/Theme.h"
#include "../EditorStyle.h"

namespace korimbale
{

namespace
{
const juce::Colour controlBackground { 0xff2c2c2e };
const juce::Colour textBackground { 0xff1e1e1e };

juce::Font monospaced (float points)
{
    return juce::Font (juce::Font::getDefaultMonospacedFontName(), points, juce::Font::plain);
}

/** The close symbol as a borderless button. */
class SymbolButton final : public juce::Button
{
public:
    explicit SymbolButton (juce::String s) : juce::Button ("Close"),
                                             symbol (std::move (s)) {}
    void paintButton (juce::Graphics& g, bool over, bool down) override
    {
        theme::drawSymbol (g, symbol, getLocalBounds().toFloat(), 16.0f, theme::colours::secondaryLabel.withMultipliedAlpha (down ? 0.6f : (over ? 1.2f : 1.0f)));
    }

private:
    juce::String symbol;
};
} // namespace

ClipPropertiesView::ClipPropertiesView (EditViewModel& vm, const AudioClip& clip) : properties (vm, clip)
{
    setComponentID ("clipProperties");
    setWantsKeyboardFocus (true);
    closeButton = std::make_unique<SymbolButton> ("xmark.circle.fill");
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
    for (auto* c : { (juce::Component*) &promptEditor, (juce::Component*) &contextText, (juce::Component*) &regenerateButton,
                     (juce::Component*) &cancelButton, (juce::Component*) &saveButton })
        addChildComponent (c);
    cancelButton.setVisible (true);

    properties.load();
    if (const auto record = properties.metadata())
    {
        promptEditor.setText (properties.editedPrompt(), false);
        promptEditor.setVisible (true);
        promptEditor.addListener (this);
        regenerateButton.setVisible (true);
        if (record->generationContext && ! record->generationContext->empty())
        {
            contextText.setText (*record->generationContext, false);
            contextText.setVisible (true);
        }
        juce::Timer::callAfterDelay (100, [weak = weakSelf.ref()] {
            if (auto* self = weak.get(); self != nullptr && self->isShowing())
                self->promptEditor.grabKeyboardFocus();
        });
    }
    setSize (600, 500);
    refresh();
}

ClipPropertiesView::~ClipPropertiesView() { promptEditor.removeListener (this); }

void ClipPropertiesView::textEditorTextChanged (juce::TextEditor&)
{
    properties.edit (promptEditor.getText().toStdString());
    refresh();
}

void ClipPropertiesView::refresh()
{
    const bool hasRecord = properties.metadata().has_value();
    saveButton.setVisible (hasRecord && properties.hasChanges());
    regenerateButton.setEnabled (properties.canRegenerate());
    regenerateButton.setButtonText (properties.isRegenerating() ? "Regenerating..." : "Regenerate");
    resized();
    repaint();
}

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

void ClipPropertiesView::regenerate()
{
    if (! properties.canRegenerate() || ! properties.regenerate())
        return;
    refresh();
    juce::Timer::callAfterDelay (500, [weak = weakSelf.ref()] {
        if (auto* self = weak.get())
            self->close();
    });
}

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
    promptSection = body.removeFromTop (context ? body.getHeight() - 130 : body.getHeight());
    auto inner = promptSection.reduced (12).withTrimmedTop (24);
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
    if (contextText.isVisible())
        section (contextSection, "Generation Context");
}

//==============================================================================
/** The window dimmed, the sheet in its middle. */
class ClipSheetPresenter::Overlay final : public juce::Component, private juce::KeyListener
{
public:
    Overlay (EditViewModel& vm, const AudioClip& clip) : sheet (vm, clip)
    {
        setComponentID ("clipProperties.overlay");
        addAndMakeVisible (sheet);
    }
    ~Overlay() override
    {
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
    bool keyPressed (const juce::KeyPress& key, juce::Component*) override { return sheet.keyPressed (key); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black.withAlpha (0.35f)); }
    // A click beside the sheet goes nowhere else; the keyboard stays with the sheet.
    void mouseDown (const juce::MouseEvent&) override { sheet.grabKeyboardFocus(); }
    void resized() override { sheet.setCentrePosition (getLocalBounds().getCentre()); }
    ClipPropertiesView sheet;

private:
    juce::Component::SafePointer<juce::Component> window;
};

ClipSheetPresenter::ClipSheetPresenter (EditViewModel& e, juce::Component& a) : vm (e),
                                                                                anchor (a)
{
    connections += vm.showingClipProperties.onChange ([this] (bool) { juce::MessageManager::callAsync ([this, alive = std::weak_ptr<int> (token)] {
                                                                          if (! alive.expired())
                                                                              update();
                                                                      }); });
}

ClipSheetPresenter::~ClipSheetPresenter() = default;

void ClipSheetPresenter::update()
{
    const bool show = vm.showingClipProperties.get();
    if (! show)
    {
        overlay.reset();
        return;
    }
    auto* top = anchor.getTopLevelComponent();
    if (overlay != nullptr || top == nullptr)
        return;
    // Nothing to show without a clip: the sheet is empty, so none is shown.
    if (! vm.propertiesClip.get())
    {
        vm.showingClipProperties = false;
        return;
    }
    overlay = std::make_unique<Overlay> (vm, *vm.propertiesClip.get());
    overlay->sheet.onClose = [this] { vm.showingClipProperties = false; };
    top->addAndMakeVisible (*overlay);
    overlay->setBounds (top->getLocalBounds());
    overlay->listenTo (*top);
    overlay->sheet.grabKeyboardFocus();
    // Again once the menu that opened the sheet has closed and given the
    // focus back to where it was.
    juce::Component::SafePointer<ClipPropertiesView> sheet (&overlay->sheet);
    juce::MessageManager::callAsync ([sheet] {
        if (sheet != nullptr && sheet->isShowing())
            sheet->grabKeyboardFocus();
    });
}

} // namespace korimbale
