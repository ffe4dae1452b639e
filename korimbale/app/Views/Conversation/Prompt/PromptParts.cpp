/*
 * Draws and lays out the parts of the prompt area: the composer with its chip, auto-mix button,
 * provider picker and send button, the suggestion grid, and the sign-in box. Owners push values
 * in, and clicks, keys and edits go out through callbacks that may be empty. PromptComposer ties
 * the small parts together: its setState hands one ComposerState on to them and ends with a new
 * layout, because chip and picker take their width from their text. The width sums in idealWidth()
 * and the insets in the paint code describe the same layout and have to change together.
 */
#include "PromptParts.h"

#include "../../../Utils/Log.h"

namespace korimbale
{
using namespace AssistantPanelRules;

namespace
{
// `none` leaves the switch and takes the faint white at the end, so an untinted symbol still
// shows. Callers may replace the alpha, as the disc behind the headphones does.
juce::Colour tintColour (Tint t)
{
    switch (t)
    {
        case Tint::green:
            return panelstyle::systemGreen;
        case Tint::grey:
            return panelstyle::systemGrey;
        case Tint::orange:
            return panelstyle::systemOrange;
        case Tint::none:
            break;
    }
    return juce::Colours::white.withAlpha (0.35f);
}
} // namespace

// ---- Selection chip ---------------------------------------------------------

class SelectionContextChip::ClearButton final : public juce::Button
{
public:
    ClearButton() : juce::Button ("Clear selection") {}
    void paintButton (juce::Graphics& g, bool, bool) override
    {
        g.setColour (juce::Colours::white.withAlpha (0.1f));
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 4.0f);
        theme::drawSymbol (g, "xmark", getLocalBounds().toFloat(), 10.0f, juce::Colours::white.withAlpha (0.9f));
    }
};

// The tooltip object is made last because it is bound to the clear button, which must exist by
// then. It is also declared after the button in the class, so it is destroyed first.
SelectionContextChip::SelectionContextChip (juce::String idPrefix, std::function<void()> onDismiss)
{
    setComponentID (idPrefix + ".selection");
    clear = std::make_unique<ClearButton>();
    clear->setComponentID (idPrefix + ".selection.clear");
    clear->onClick = std::move (onDismiss);
    addAndMakeVisible (*clear);
    clearHelp = std::make_unique<InstantHelp> (*clear, "Clear selection");
}

// One source for the drawn text, the title, the accessibility value and the width, so these cannot
// drift apart.
juce::String SelectionContextChip::labelText() const
{
    return utf8 (selectionChipLabel (value.mode, value.trackIndices, value.startBar, value.endBar, value.hasRange));
}

// Changes the label but not the bounds. As the ideal width follows the label, the owner has to lay
// the chip out again afterwards; PromptComposer::setState does so with its closing resized().
void SelectionContextChip::setSelection (const SelectionChipValue& v)
{
    value = v;
    getProperties().set ("accessibilityValue", labelText());
    setTitle (labelText());
    repaint();
}

int SelectionContextChip::idealWidth() const
{
    // Left inset, symbol, gap, text, gap, spare, clear button, right inset: 60 pixels plus the
    // text. A label 80 wide asks for 140, and paint() then leaves exactly 80 for it.
    return 10 + 12 + 6 + juce::roundToInt (panelstyle::caption().getStringWidthFloat (labelText())) + 6 + 2 + 14 + 10;
}

void SelectionContextChip::paint (juce::Graphics& g)
{
    g.setColour (theme::colours::accent.withAlpha (0.2f));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 5.0f);
    auto area = getLocalBounds().reduced (10, 6);
    theme::drawSymbol (g, utf8 (selectionChipSymbol (value.mode)), area.removeFromLeft (12).toFloat(), 10.0f, theme::colours::accent);
    area.removeFromLeft (6);
    // Keeps the text off the clear button, a child drawn over this area. In a chip 140 wide the
    // text ends at 108 and the button covers 116 to 130.
    area.removeFromRight (14 + 2 + 6);
    g.setColour (juce::Colours::white);
    g.setFont (panelstyle::caption());
    // The last argument allows an ellipsis, needed when the composer's row is too narrow to grant
    // the ideal width.
    g.drawText (labelText(), area, juce::Justification::centredLeft, true);
}

void SelectionContextChip::resized()
{
    clear->setBounds (getWidth() - 10 - 14, (getHeight() - 14) / 2, 14, 14);
}

// ---- Auto-mix button ----------------------------------------------------------

StreamingModeButton::StreamingModeButton() : juce::Button ("Auto-mix Mode") { setTitle ("Auto-mix Mode"); }

// Clickable only when a run is available and the rule for processing and streaming agrees; either
// one alone can disable it. The tooltip is not touched here, it has its own setter.
void StreamingModeButton::setState (std::string m, bool isRealtimeStreaming, bool isAuthenticated, bool isProcessing, bool runAvailable)
{
    mode = std::move (m);
    streaming = isRealtimeStreaming;
    authenticated = isAuthenticated;
    setEnabled (runAvailable && autoMixButtonEnabled (isProcessing, isRealtimeStreaming));
    getProperties().set ("accessibilityValue", mode == "auto-mix" ? "selected" : "");
    repaint();
}

void StreamingModeButton::setHasAccountService (bool has)
{
    help.setText (utf8 (autoMixHelpText (has)));
}

Tint StreamingModeButton::tint() const { return autoMixTint (mode, streaming, authenticated); }

void StreamingModeButton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto t = tint();
    const auto bounds = getLocalBounds().toFloat();
    // Without a tint there is no disc, just the faint symbol. With one, the disc takes the same
    // colour as the symbol at a tenth of its strength.
    if (t != Tint::none)
    {
        g.setColour (tintColour (t).withAlpha (0.1f));
        g.fillEllipse (bounds);
    }
    theme::drawSymbol (g, "headphones", bounds, 14.0f, tintColour (t));
}

// The mode is told first, so a run that starts from this click finds "auto-mix" already chosen.
// The button does not know whether it starts or stops: the owner's toggle decides that, and the
// mode is told in both cases.
void StreamingModeButton::clicked()
{
    if (setMode)
        setMode ("auto-mix");
    if (onToggleStreaming)
        onToggleStreaming();
}

// ---- Provider picker --------------------------------------------------------

ProviderPicker::ProviderPicker (juce::String id) : juce::Button ("Provider")
{
    setComponentID (std::move (id));
    setTitle ("Provider");
}

// The members are stored before the texts are made, because faceText() reads them. The
// accessibility value carries the key, while the button text and the tooltip carry the readable
// label. A longer label also changes idealWidth(), so the owner must lay out again.
void ProviderPicker::setState (std::vector<ProviderPickerEntry> e, std::string currentKey, std::string name)
{
    entries = std::move (e);
    current = std::move (currentKey);
    currentName = std::move (name);
    getProperties().set ("accessibilityValue", utf8 (current));
    setButtonText (faceText());
    help.setText ("Provider: " + faceText());
    repaint();
}

juce::String ProviderPicker::faceText() const { return utf8 (providerPickerLabel (entries, current, currentName)); }

// Inset, text, gap, chevron and inset: 30 pixels plus the text, mirrored by the insets in
// paintButton. A name 70 wide asks for 100.
int ProviderPicker::idealWidth() const { return 8 + juce::roundToInt (panelstyle::system (11.0f).getStringWidthFloat (faceText())) + 4 + 10 + 8; }

void ProviderPicker::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (juce::Colours::white.withAlpha (highlighted ? 0.12f : 0.06f));
    g.fillRoundedRectangle (bounds, 6.0f);
    auto area = getLocalBounds().reduced (8, 0);
    const auto chevron = area.removeFromRight (10).toFloat();
    area.removeFromRight (4);
    // Two separate questions: whether the current key is in the list at all, and whether its entry
    // can answer. A listed but unusable entry must stay a warning, so the exception for unlisted
    // providers below needs `listed` as well.
    bool usable = false, listed = false;
    for (const auto& e : entries)
    {
        usable = usable || (e.key == current && e.usable);
        listed = listed || e.key == current;
    }
    // An audio provider a regenerate chose is no entry of the menu, and answers.
    usable = usable || (! listed && ! currentName.empty());
    // A choice that cannot answer is said in the warning colour, never passed over.
    g.setColour (usable ? panelstyle::secondary : panelstyle::systemOrange);
    g.setFont (panelstyle::system (11.0f));
    g.drawText (faceText(), area, juce::Justification::centredLeft, true);
    theme::drawSymbol (g, "chevron.down", chevron, 9.0f, panelstyle::secondary);
}

// Choosing a row does not change `current` here. The key goes to onChoose, and the tick and the
// face follow when the owner calls setState with the new choice.
void ProviderPicker::clicked()
{
    // Asked again on opening, since a key or host may have changed since the last setState.
    if (currentEntries)
        entries = currentEntries();
    juce::PopupMenu menu;
    for (const auto& e : entries)
        menu.addItem (juce::PopupMenu::Item (utf8 (providerPickerRow (e)))
                          .setEnabled (e.usable)
                          .setTicked (e.key == current)
                          .setAction ([safe = juce::Component::SafePointer<ProviderPicker> (this), key = e.key] {
                              if (safe != nullptr && safe->onChoose)
                                  safe->onChoose (key);
                          }));
    menu.addSeparator();
    menu.addItem (juce::PopupMenu::Item (juce::String::fromUTF8 ("Provider keys and hosts\xE2\x80\xA6")).setAction ([safe = juce::Component::SafePointer<ProviderPicker> (this)] {
        if (safe != nullptr && safe->onOpenSettings)
            safe->onOpenSettings();
    }));
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this));
}

// ---- Field ------------------------------------------------------------------

ComposerField::ComposerField()
{
    // Wraps long lines, yet Return inserts no line break: that key is left for the owner's send
    // rule, reached through interceptKey.
    setMultiLine (true, true);
    setReturnKeyStartsNewLine (false);
    setScrollbarsShown (false);
    setBorder (juce::BorderSize<int> (0));
    setIndents (0, 0);
    setFont (panelstyle::body());
    setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    setColour (juce::TextEditor::textColourId, panelstyle::primary);
    setColour (juce::CaretComponent::caretColourId, juce::Colours::white);
    setColour (juce::TextEditor::highlightColourId, theme::colours::accent.withAlpha (0.45f));
}

// A true answer ends the matter and the editor never sees the key. That is how a paste shortcut
// handled by the panel avoids being pasted a second time by the field.
bool ComposerField::keyPressed (const juce::KeyPress& key)
{
    if (interceptKey && interceptKey (key))
        return true;
    return juce::TextEditor::keyPressed (key);
}

void ComposerField::appendClipboard()
{
    const auto text = juce::SystemClipboard::getTextFromClipboard();
    if (text.isEmpty())
        return;
    // Sends a change message, so the owner hears of the paste through onTextChange just as it does
    // of typing. A selection is not replaced: "abc" with "b" selected and "de" on the clipboard
    // gives "abcde".
    setText (getText() + text, true);
    moveCaretToEnd();
}

// Covers the paste row of the context menu; every other row keeps the editor's own behaviour.
void ComposerField::performPopupMenuAction (int menuItemID)
{
    // Pasted text always goes to the end of the request.
    if (menuItemID == juce::StandardApplicationCommandIDs::paste)
    {
        appendClipboard();
        return;
    }
    juce::TextEditor::performPopupMenuAction (menuItemID);
}

// The editor handles the focus change first, so the owner's callback runs on a field that is
// already up to date. focusLost keeps the same order.
void ComposerField::focusGained (FocusChangeType cause)
{
    juce::TextEditor::focusGained (cause);
    if (onFocusChange)
        onFocusChange (true);
}

void ComposerField::focusLost (FocusChangeType cause)
{
    juce::TextEditor::focusLost (cause);
    if (onFocusChange)
        onFocusChange (false);
}

// ---- Composer ---------------------------------------------------------------

class PromptComposer::SendButton final : public juce::Button
{
public:
    SendButton() : juce::Button ("Send") {}
    // One button serves as Send and Stop. The look is stored because the click handler in
    // PromptComposer reads `look.stops` to pick its action, so what is drawn and what is done come
    // from the same value.
    void set (const SendButtonLook& l)
    {
        look = l;
        setEnabled (look.enabled);
        setTitle (look.stops ? "Stop" : "Send");
        getProperties().set ("accessibilityValue", utf8 (look.symbol));
        repaint();
    }
    void paintButton (juce::Graphics& g, bool, bool) override
    {
        const auto bounds = getLocalBounds().toFloat();
        g.setColour (look.bright ? juce::Colours::white : juce::Colours::white.withAlpha (0.08f));
        g.fillEllipse (bounds);
        theme::drawSymbol (g, utf8 (look.symbol), bounds, 14.0f, look.bright ? juce::Colours::black.withAlpha (0.85f) : juce::Colours::white.withAlpha (0.35f));
    }
    SendButtonLook look { "arrow.up", false, false, false };
};

// `picker` is built from `prefix`, which works because `prefix` is declared earlier in the class:
// members are initialised in declaration order, not in the order written here.
PromptComposer::PromptComposer (juce::String idPrefix, Actions a) : prefix (std::move (idPrefix)),
                                                                    actions (std::move (a)),
                                                                    picker (prefix + ".provider")
{
    setComponentID (prefix);
    textField.setComponentID (prefix + ".field");
    textField.interceptKey = actions.interceptKey;
    textField.onFocusChange = actions.onFocusChange;
    // Runs for edits by the user, not for texts setState writes. `reportedText` is set before the
    // owner is told, so a setState made from within that call does not take the edit for an
    // unreported one. The placeholder and the send button are updated here at once, without
    // waiting for the owner to answer.
    textField.onTextChange = [this] {
        state.text = textField.getText().toStdString();
        reportedText = state.text;
        placeholder.setVisible (state.text.empty());
        send->set (sendButtonLook (state.isProcessing, state.text));
        if (actions.setText)
            actions.setText (state.text);
    };
    addAndMakeVisible (textField);

    placeholder.setComponentID (prefix + ".placeholder");
    // Shown as written, not looked up for translation.
    placeholder.setText ("Ask anything...", juce::dontSendNotification);
    placeholder.setFont (panelstyle::body());
    placeholder.setColour (juce::Label::textColourId, panelstyle::secondary);
    placeholder.setBorderSize ({});
    placeholder.setJustificationType (juce::Justification::topLeft);
    // The label lies over the field; without this it would swallow the click meant to place the
    // caret.
    placeholder.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (placeholder);

    streamingButton.setComponentID (prefix + ".autoMix");
    streamingButton.setMode = actions.setMode;
    streamingButton.onToggleStreaming = actions.onToggleStreaming;
    addAndMakeVisible (streamingButton);

    picker.currentEntries = actions.currentProviders;
    picker.onChoose = actions.onChooseProvider;
    picker.onOpenSettings = actions.onOpenProviderSettings;
    addAndMakeVisible (picker);

    send = std::make_unique<SendButton>();
    send->setComponentID (prefix + ".send");
    send->onClick = [this] {
        // Decided at the moment of the click, by the look last shown. The reference avoids copying
        // the callback.
        const auto& act = send->look.stops ? actions.onStop : actions.onSubmit;
        if (act)
            act();
    };
    addAndMakeVisible (*send);
    // Brings the parts into the default state before the owner's first one arrives. Field, state
    // and `reportedText` are all empty here, so the owner is told nothing.
    setState (state);
}

// Defined here because SendButton is complete only in this source file, and unique_ptr needs the
// full type to delete it.
PromptComposer::~PromptComposer() = default;

juce::Button& PromptComposer::sendButton() noexcept { return *send; }

void PromptComposer::setState (const ComposerState& s)
{
    state = s;
    // The field tells an edit on a later turn of the message loop. A refresh
    // that comes first would put the old text back and lose the keys typed:
    // the edit is told now instead, unless the owner changed the text itself.
    const auto typed = textField.getText().toStdString();
    // Example: the owner was last told "abc", the field already holds "abcd" and the refresh
    // brings "abc". The owner's text is unchanged, so "abcd" is kept and told. If the refresh
    // brings "" instead, for instance after sending, the owner's text wins and the field is
    // emptied.
    if (typed != reportedText && state.text == reportedText)
    {
        state.text = typed;
        if (actions.setText)
            actions.setText (typed);
    }
    reportedText = state.text;
    // Writes only a differing text, since each write would move the caret to the end even while
    // someone edits in the middle. The `false` suppresses the change message, so the owner's own
    // text does not come back to it as an edit.
    if (textField.getText().toStdString() != state.text)
    {
        textField.setText (utf8 (state.text), false);
        textField.moveCaretToEnd();
    }
    // Text and provider stay fixed while a request runs. The send button is not locked here; its
    // look decides, as it may have to act as Stop.
    textField.setEnabled (! state.isProcessing);
    placeholder.setVisible (state.text.empty());
    streamingButton.setState (state.mode, state.isRealtimeStreaming, state.isAuthenticated, state.isProcessing, state.runAvailable);
    streamingButton.setHasAccountService (state.hasAccountService);
    picker.setState (state.providers, state.currentProvider, state.currentProviderName);
    picker.setEnabled (! state.isProcessing);
    send->set (sendButtonLook (state.isProcessing, state.text));
    if (state.selection.has_value())
    {
        // The chip is made on the first selection and reused for later ones; it is removed
        // altogether when there is none, and resized() has to allow for that.
        if (selectionChip == nullptr)
        {
            selectionChip = std::make_unique<SelectionContextChip> (prefix, [this] {
                if (actions.onClearSelection)
                    actions.onClearSelection();
            });
            addAndMakeVisible (*selectionChip);
        }
        selectionChip->setSelection (*state.selection);
    }
    else
        selectionChip.reset();
    resized();
}

void PromptComposer::paint (juce::Graphics& g)
{
    const auto box = getLocalBounds().toFloat();
    g.setColour (panelstyle::composerBackground);
    g.fillRoundedRectangle (box, 12.0f);
    g.setColour (panelstyle::separator);
    g.drawRoundedRectangle (box.reduced (0.5f), 12.0f, 1.0f);
}

// Of the 110 pixels of height, 60 go to the text, 4 to a gap and 38 to the button row, which its
// insets reduce to 30, the buttons' size. The row is filled from the right: send, auto-mix,
// picker, and the chip gets what is left.
void PromptComposer::resized()
{
    auto area = getLocalBounds();
    auto textArea = area.removeFromTop (60);
    textField.setBounds (textArea.reduced (12, 8).withHeight (44));
    placeholder.setBounds (textArea.getX() + 16, textArea.getY() + 10, textArea.getWidth() - 32, 20);
    area.removeFromTop (4);
    auto row = area.removeFromTop (38).reduced (12, 4);
    send->setBounds (row.removeFromRight (30).withSizeKeepingCentre (30, 30));
    row.removeFromRight (8);
    streamingButton.setBounds (row.removeFromRight (30).withSizeKeepingCentre (30, 30));
    row.removeFromRight (8);
    // Caps the picker at half of the remaining row so a long name cannot push the chip out. In a
    // composer 400 wide, 300 remain after both round buttons and their gaps, so the picker gets at
    // most 150.
    const auto pickerWidth = juce::jmin (picker.idealWidth(), juce::jmax (0, row.getWidth() / 2));
    picker.setBounds (row.removeFromRight (pickerWidth).withSizeKeepingCentre (pickerWidth, 24));
    row.removeFromRight (8);
    if (selectionChip != nullptr)
        selectionChip->setBounds (row.removeFromLeft (juce::jmin (row.getWidth(), selectionChip->idealWidth())).withSizeKeepingCentre (juce::jmin (row.getWidth(), selectionChip->idealWidth()), 26));
}

// ---- Suggestions ------------------------------------------------------------

SuggestionsSection::SuggestionsSection (std::function<void (const std::string&)> onSelectSuggestion) : onSelect (std::move (onSelectSuggestion))
{
    setComponentID ("assistant.suggestions");
}

// Called on each refresh of the panel, so an unchanged list returns early and keeps its buttons,
// along with any hover or press in progress. A changed list rebuilds them all.
void SuggestionsSection::setSuggestions (const std::vector<std::string>& suggestions)
{
    if (suggestions == texts)
        return;
    texts = suggestions;
    buttons.clear();
    for (std::size_t i = 0; i < texts.size(); ++i)
    {
        const auto text = texts[i];
        // The button's callback owns a copy of its text, independent of `texts` and of its index.
        auto button = std::make_unique<SuggestionButton> (text, [this, text] {
            if (onSelect)
                onSelect (text);
        });
        button->setComponentID ("assistant.suggestion." + juce::String (static_cast<int> (i)));
        addAndMakeVisible (*button);
        buttons.push_back (std::move (button));
    }
    resized();
}

// Must follow the same steps as resized(). The heading and its gap take 29, each row is as tall as
// its taller button, and 8 lies between rows but not after the last. At width 308 the columns are
// 150 wide; heights 40, 60 and 40 give 29 + 60 + 8 + 40 = 137.
int SuggestionsSection::heightForWidth (int width) const
{
    const int columnWidth = (width - 8) / 2;
    int y = 17 + 12;
    for (std::size_t i = 0; i < buttons.size(); i += 2)
    {
        int rowHeight = buttons[i]->heightForWidth (columnWidth);
        if (i + 1 < buttons.size())
            rowHeight = juce::jmax (rowHeight, buttons[i + 1]->heightForWidth (columnWidth));
        y += rowHeight + (i + 2 < buttons.size() ? 8 : 0);
    }
    return y;
}

void SuggestionsSection::paint (juce::Graphics& g)
{
    g.setColour (panelstyle::primary);
    g.setFont (panelstyle::headline());
    g.drawText ("Suggestions", juce::Rectangle<int> (0, 0, getWidth(), 17), juce::Justification::centredLeft, false);
}

void SuggestionsSection::resized()
{
    const int columnWidth = (getWidth() - 8) / 2;
    int y = 17 + 12;
    for (std::size_t i = 0; i < buttons.size(); i += 2)
    {
        int rowHeight = buttons[i]->heightForWidth (columnWidth);
        // With an odd count the last row has no right-hand button, and its height is that of the
        // left one alone.
        if (i + 1 < buttons.size())
            rowHeight = juce::jmax (rowHeight, buttons[i + 1]->heightForWidth (columnWidth));
        buttons[i]->setBounds (0, y, columnWidth, rowHeight);
        if (i + 1 < buttons.size())
            buttons[i + 1]->setBounds (columnWidth + 8, y, columnWidth, rowHeight);
        y += rowHeight + 8;
    }
}

// ---- Sign-in gate -----------------------------------------------------------

class LoginRequiredView::SignInButton final : public juce::Button
{
public:
    SignInButton() : juce::Button ("Sign In") { setTitle ("Sign In"); }
    // Insets, symbol, gap and text, as paintButton lays them out: 44 pixels plus the text. Both
    // must measure and draw with the same font, as the text is drawn without an ellipsis.
    int idealWidth() const { return 10 + 16 + 8 + juce::roundToInt (panelstyle::system (15.0f, theme::Weight::medium).getStringWidthFloat ("Sign In")) + 10; }
    void paintButton (juce::Graphics& g, bool, bool) override
    {
        g.setColour (juce::Colours::white.withAlpha (0.08f));
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 5.0f);
        auto area = getLocalBounds().reduced (10, 0);
        theme::drawSymbol (g, "rectangle.portrait.and.arrow.right", area.removeFromLeft (16).toFloat(), 13.0f, juce::Colours::white);
        area.removeFromLeft (8);
        g.setColour (juce::Colours::white);
        g.setFont (panelstyle::system (15.0f, theme::Weight::medium));
        g.drawText ("Sign In", area, juce::Justification::centredLeft, false);
    }
};

LoginRequiredView::LoginRequiredView (std::function<void()> openAccountSettings)
{
    setComponentID ("assistant.signInGate");
    button = std::make_unique<SignInButton>();
    button->setComponentID ("assistant.signIn");
    button->onClick = std::move (openAccountSettings);
    addAndMakeVisible (*button);
}

// Needs the complete SignInButton, which exists only in this source file.
LoginRequiredView::~LoginRequiredView() = default;

juce::Button& LoginRequiredView::signInButton() noexcept { return *button; }

void LoginRequiredView::paint (juce::Graphics& g)
{
    const auto box = getLocalBounds().toFloat();
    g.setColour (panelstyle::composerBackground);
    g.fillRoundedRectangle (box, 12.0f);
    g.setColour (panelstyle::separator);
    g.drawRoundedRectangle (box.reduced (0.5f), 12.0f, 1.0f);
    // "SF Pro Display" is not on this system: Inter stands in for it.
    g.setFont (theme::font (15.0f));
    g.setColour (theme::srgb (0.36f, 0.36f, 0.37f));
    g.drawText ("Sign in to continue...", getLocalBounds().reduced (16).withHeight (20), juce::Justification::topLeft, true);
}

// Anchored to the bottom right corner with a margin of 12. At the height of 110 the button starts
// at 68, well below the line of text, which ends at 36.
void LoginRequiredView::resized()
{
    const auto width = button->idealWidth();
    button->setBounds (getWidth() - 12 - width, getHeight() - 12 - 30, width, 30);
}

} // namespace korimbale
