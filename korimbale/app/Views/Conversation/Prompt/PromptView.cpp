/*
 * Connects the prompt panel's parts to the bindings it is given and decides which of three layouts
 * shows: the sign-in gate, the empty state with suggestions, or the conversation. Data flows one
 * way: an observed change triggers an asynchronous update, and refresh() reads the bindings anew
 * and pushes the values into the children. User actions go the other way, through callbacks that
 * call the bindings, and come back as observed changes. Bindings may be empty, so reads go through
 * a helper with a fallback and calls are checked first. refresh() stores the state name that
 * resized() then lays out by.
 */
#include "PromptView.h"

#include "../../../Utils/Log.h"

namespace korimbale
{
using namespace AssistantPanelRules;

namespace
{
// Calls the binding each time, so the answer is current and never cached. An empty binding gives
// the fallback, which is the type's default value, such as false or an empty string, unless the
// caller names another.
template <typename T, typename Fn>
T read (const Fn& fn, T fallback = {})
{
    return fn ? fn() : fallback;
}

ComposerKey composerKeyOf (const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::returnKey)
        return ComposerKey::returnKey;
    if (key.getKeyCode() == juce::KeyPress::escapeKey)
        return ComposerKey::escape;
    // Some shortcuts arrive without a text character; the key code stands in for it then. Lower
    // case makes both forms equal: a code of 'V' with no character and a typed 'v' both give
    // ComposerKey::v. Whether a modifier was held is judged later, by the caller.
    const auto c = juce::CharacterFunctions::toLowerCase (key.getTextCharacter() != 0 ? key.getTextCharacter() : static_cast<juce::juce_wchar> (key.getKeyCode()));
    if (c == 'v')
        return ComposerKey::v;
    if (c == 'a')
        return ComposerKey::a;
    return ComposerKey::other;
}
} // namespace

// The children are built first, then observed changes are connected, and one direct refresh fills
// them in. The row context must be complete before ConversationContent receives it. Gate,
// composer, suggestions and conversation are added hidden, and refresh() shows those that fit the
// state.
PromptView::PromptView (PromptPanelBindings b) : bindings (std::move (b))
{
    setComponentID ("assistant.panel");
    rowContext.hasAnimated = bindings.hasAnimated;
    rowContext.markAnimated = bindings.markAnimated;
    rowContext.hasFinished = bindings.hasFinished;
    rowContext.markFinished = [this] (const juce::Uuid& id) {
        if (bindings.markFinished)
            bindings.markFinished (id);
    };
    rowContext.isAutoMixEnabled = bindings.isAutoMixEnabled;
    rowContext.toggleAutoMix = bindings.toggleAutoMix;
    rowContext.onPluginSelected = [this] (const juce::Uuid& messageId, const PluginOption& option) {
        // The choice is marked before the request goes out. The option's id serves the marking,
        // its name and track identifier the request.
        if (bindings.markPluginOptionSelected)
            bindings.markPluginOptionSelected (messageId, option.id);
        // Sent without a user bubble of its own.
        if (bindings.sendPrompt)
            bindings.sendPrompt (pluginChoiceRequest (option.name, option.trackIdentifier), false);
    };
    rowContext.scheduler = bindings.scheduler;
    rowContext.clock = bindings.clock;
    rowContext.audioOutput = bindings.audioOutput;
    rowContext.waveformPeaks = bindings.waveformPeaks;
    rowContext.midiFiles = bindings.midiFiles;

    promptHeader = std::make_unique<PromptHeader> (PromptHeader::Actions {
        [this] (const std::string& id) {
            if (bindings.switchToChat)
                bindings.switchToChat (id);
        },
        [this] {
            if (bindings.startNewChat)
                bindings.startNewChat();
        },
        [this] (const std::string& id) { closeChat (id); },
        [this] (const ChatSession& session) {
            if (bindings.restoreSession)
                bindings.restoreSession (session);
        },
        bindings.openSessionIds, bindings.savedSessionIds, bindings.fetchSessions });
    addAndMakeVisible (*promptHeader);

    gate = std::make_unique<LoginRequiredView> ([this] {
        if (bindings.openAccountSettings)
            bindings.openAccountSettings();
    });
    addChildComponent (*gate);

    // Reads the state at the time of the click, so one button both starts and stops a run.
    auto toggleStreaming = [this] {
        if (read<bool> (bindings.isRealtimeStreaming))
        {
            if (bindings.stopRealtimeStreaming)
                bindings.stopRealtimeStreaming();
        }
        else if (bindings.startRealtimeStreaming)
            bindings.startRealtimeStreaming();
    };
    promptComposer = std::make_unique<PromptComposer> (
        "assistant.composer",
        PromptComposer::Actions { [this] (std::string text) {
                                     // A text the model already holds is not written again, which
                                     // spares it a needless change. The mode below is guarded in
                                     // the same way.
                                     if (bindings.setPromptText && read<std::string> (bindings.promptText) != text)
                                         bindings.setPromptText (std::move (text));
                                 },
                                  [this] (std::string mode) {
                                      if (bindings.setMode && read<std::string> (bindings.mode) != mode)
                                          bindings.setMode (std::move (mode));
                                  },
                                  [this] {
                                      if (bindings.sendOrStopPrompt)
                                          bindings.sendOrStopPrompt();
                                  },
                                  [this] {
                                      if (bindings.cancelCurrentPrompt)
                                          bindings.cancelCurrentPrompt();
                                  },
                                  toggleStreaming,
                                  [this] {
                                      if (bindings.clearSelection)
                                          bindings.clearSelection();
                                  },
                                  [this] (const juce::KeyPress& key) { return handleComposerKey (key, true); },
                                  [this] (bool focused) {
                                      if (bindings.onFocusChange)
                                          bindings.onFocusChange (focused);
                                  },
                                  [this] {
                                      if (bindings.refreshProviders)
                                          bindings.refreshProviders();
                                      return read<std::vector<ProviderPickerEntry>> (bindings.providers);
                                  },
                                  [this] (const std::string& key) {
                                      if (bindings.setProvider)
                                          bindings.setProvider (key);
                                  },
                                  [this] {
                                      if (bindings.openAccountSettings)
                                          bindings.openAccountSettings();
                                  } });
    addChildComponent (*promptComposer);

    suggestions = std::make_unique<SuggestionsSection> ([this] (const std::string& text) {
        // The suggestion becomes the request and sends itself.
        if (bindings.setPromptText)
            bindings.setPromptText (text);
        // Comes after the text is set, because this call takes no text and works with the prompt
        // as it stands.
        if (bindings.sendOrStopPrompt)
            bindings.sendOrStopPrompt();
    });
    addChildComponent (*suggestions);

    conversationContent = std::make_unique<ConversationContent> (rowContext);
    addChildComponent (*conversationContent);

    // Only marks an update as due. Several changes before the next message make one refresh, and a
    // change caused by a click does not rebuild the children, such as the suggestion buttons,
    // while their own callback is still running.
    if (bindings.observe)
        connections = bindings.observe ([this] { triggerAsyncUpdate(); });
    refresh();
}

// The connections go first: cancelling the pending update before that would let a late change
// queue another one for a view that is being destroyed.
PromptView::~PromptView()
{
    connections.clear();
    cancelPendingUpdate();
}

juce::String PromptView::shownState() const { return state; }

// Returns true when the key is used up. For the composer's field that keeps the editor from
// handling it too; false lets it type as usual. The shared rule makes the decision from the key,
// the command modifier, the focus, the prompt text and the processing flag, and this method
// carries it out.
bool PromptView::handleComposerKey (const juce::KeyPress& key, bool fieldFocused)
{
    const auto action = composerKeyAction (composerKeyOf (key), key.getModifiers().isCommandDown(), fieldFocused, read<std::string> (bindings.promptText),
                                           read<bool> (bindings.isProcessing));
    switch (action)
    {
        case ComposerKeyAction::ignored:
            return false;
        case ComposerKeyAction::appendClipboard:
        {
            // Once, at the end: the field's own paste never runs for it.
            const auto clip = juce::SystemClipboard::getTextFromClipboard();
            // An empty clipboard, or one without text, changes nothing, but the key still counts
            // as handled.
            if (clip.isNotEmpty() && bindings.setPromptText)
            {
                bindings.setPromptText (read<std::string> (bindings.promptText) + clip.toStdString());
                // Refreshes at once instead of waiting for the observed change, so the field
                // already holds the longer text when the caret moves to its end.
                refresh();
                promptComposer->field().moveCaretToEnd();
            }
            return true;
        }
        case ComposerKeyAction::selectAll:
            promptComposer->field().selectAll();
            return true;
        case ComposerKeyAction::send:
            if (bindings.sendOrStopPrompt)
                bindings.sendOrStopPrompt();
            return true;
        case ComposerKeyAction::consumed:
            return true;
        case ComposerKeyAction::leaveField:
            // Giving up the focus reaches the field's focusLost, which reports it through
            // onFocusChange.
            promptComposer->field().giveAwayKeyboardFocus();
            return true;
    }
    return false;
}

// The chats are counted before closing, since the list may be shorter afterwards. With one chat,
// onLastChatClosed follows the close; with two, it does not.
void PromptView::closeChat (const std::string& id)
{
    const auto before = read<std::vector<ChatTabValue>> (bindings.chatThreads).size();
    if (bindings.closeChat)
        bindings.closeChat (id);
    if (before == 1 && bindings.onLastChatClosed)
        bindings.onLastChatClosed();
}

// Reads the bindings and passes everything on, so it can be called at any time and needs no record
// of what changed. The visibility of the parts is set before the composer and the conversation
// receive their data.
void PromptView::refresh()
{
    const auto authenticated = read<bool> (bindings.isAuthenticated);
    // Without a binding an account service is assumed, the same default ComposerState has.
    const auto accountService = read<bool> (bindings.hasAccountService, true);
    const auto processing = read<bool> (bindings.isProcessing);
    const auto messages = read<std::vector<ConversationMessage>> (bindings.messages);
    promptHeader->setState (processing, read<std::vector<ChatTabValue>> (bindings.chatThreads), read<std::string> (bindings.activeChatId));

    // The gate only where someone could sign in: without an account service
    // the panel works with the person's own provider.
    const auto content = panelContent (accountService, authenticated, ! messages.empty());
    const auto newState = juce::String (panelContentName (content));
    // Compared before the old name is overwritten; the answer is needed at the end to decide on a
    // new layout.
    const bool stateChanged = newState != state;
    state = newState;
    getProperties().set ("accessibilityValue", state);
    const bool working = content != PanelContent::signInGate;
    gate->setVisible (! working);
    promptComposer->setVisible (working);
    conversationContent->setVisible (content == PanelContent::conversation);
    const auto suggestionTexts = read<std::vector<std::string>> (bindings.suggestions);
    // An empty list hides the section, heading included. The texts are passed on even while it is
    // hidden.
    suggestions->setVisible (content == PanelContent::emptyState && ! suggestionTexts.empty());
    suggestions->setSuggestions (suggestionTexts);

    ComposerState composerState;
    composerState.text = read<std::string> (bindings.promptText);
    composerState.isProcessing = processing;
    composerState.mode = read<std::string> (bindings.mode, "chat");
    composerState.isRealtimeStreaming = read<bool> (bindings.isRealtimeStreaming);
    composerState.isAuthenticated = authenticated;
    composerState.runAvailable = read<bool> (bindings.autoMixRunAvailable);
    composerState.hasAccountService = accountService;
    composerState.selection = read<std::optional<SelectionChipValue>> (bindings.selection);
    composerState.providers = read<std::vector<ProviderPickerEntry>> (bindings.providers);
    composerState.currentProvider = read<std::string> (bindings.currentProvider);
    composerState.currentProviderName = read<std::string> (bindings.currentProviderName);
    promptComposer->setState (composerState);

    // The conversation's rows are updated only while they are the content shown.
    if (content == PanelContent::conversation)
    {
        conversationContent->setMessages (messages);
        conversationContent->setProcessing (processing, processingStatusText (read<bool> (bindings.isAudioMode), composerState.mode,
                                                                              composerState.isRealtimeStreaming));
        conversationContent->refreshSwitches();
    }

    const bool shown = working && isVisible();
    // Fires on the change from not shown to shown, not on every refresh. Hidden, then shown, then
    // refreshed again gives one call. The refresh in the constructor gives none, as a JUCE
    // component starts out invisible. The gate does not count as shown, so signing in can trigger
    // it too.
    if (shown && ! workingContentShown && bindings.onPromptPanelShown)
        bindings.onPromptPanelShown();
    workingContentShown = shown;
    // JUCE calls resized() when the bounds change, not when the content does, so a new state has
    // to ask for its layout itself.
    if (stateChanged)
        resized();
}

void PromptView::paint (juce::Graphics& g) { g.fillAll (panelstyle::panelBackground); }

// The names compared here must match those panelContentName gives; any other name gets the
// conversation layout. The composer sits at the top in the empty state and at the bottom in a
// conversation. Parts hidden in a state keep their old bounds.
void PromptView::resized()
{
    auto area = getLocalBounds();
    promptHeader->setBounds (area.removeFromTop (PromptHeader::height));
    if (state == "signedOut")
    {
        gate->setBounds (area.reduced (18, 0).withTrimmedTop (18).withHeight (LoginRequiredView::height));
        return;
    }
    if (state == "empty")
    {
        auto column = area.reduced (16, 0);
        promptComposer->setBounds (column.removeFromTop (PromptComposer::height));
        column.removeFromTop (16 + 8);
        if (suggestions->isVisible())
            suggestions->setBounds (column.removeFromTop (suggestions->heightForWidth (column.getWidth())));
        return;
    }
    // Takes 126 from the bottom: 110 for the composer and 16 of margin beneath it. The
    // conversation fills what remains under the header.
    auto composerArea = area.removeFromBottom (PromptComposer::height + 16);
    promptComposer->setBounds (composerArea.reduced (16, 0).withTrimmedBottom (16));
    conversationContent->setBounds (area);
}

// Hiding the panel forgets that it was shown, so the next time it appears onPromptPanelShown is
// called again. The refresh also brings the content up to date on both changes.
void PromptView::visibilityChanged()
{
    if (! isVisible())
        workingContentShown = false;
    refresh();
}

} // namespace korimbale
