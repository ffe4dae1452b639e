#pragma once

#include "../../../Utils/Reactive/Connection.h"
#include "../ConversationContent.h"
#include "PromptHeader.h"
#include "PromptParts.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <set>

namespace korimbale
{

/** What the assistant panel reads of the conversation and the window, and
    the commands it sends: read again on every refresh, so the panel holds
    no state of the conversation itself. */
struct PromptPanelBindings
{
    // What the panel shows.
    std::function<std::vector<ConversationMessage>()> messages;
    std::function<bool()> isProcessing, isRealtimeStreaming, isAudioMode, isAuthenticated, isAutoMixEnabled;
    /** Whether the build has an account service (none: it has, and the gate stands for it). */
    std::function<bool()> hasAccountService;
    /** The picker's providers as they stand now, and the chosen one's key. */
    std::function<std::vector<AssistantPanelRules::ProviderPickerEntry>()> providers;
    std::function<std::string()> currentProvider;
    /** The chosen one's name as its provider gives it (an audio provider's too). */
    std::function<std::string()> currentProviderName;
    /** Whether an auto-mix run can be started at all. */
    std::function<bool()> autoMixRunAvailable;
    std::function<std::string()> promptText, mode;
    std::function<std::vector<std::string>()> suggestions;
    std::function<std::optional<SelectionChipValue>()> selection;
    std::function<std::vector<ChatTabValue>()> chatThreads;
    std::function<std::string()> activeChatId;
    std::function<std::set<std::string>()> openSessionIds;
    std::function<std::optional<std::set<std::string>>()> savedSessionIds;
    /** The typewriter's two sets of message ids: revealed once, revealed to the end. */
    std::function<bool (const juce::Uuid&)> hasAnimated, hasFinished;
    std::function<void (const juce::Uuid&)> markAnimated, markFinished;

    // What the panel asks for.
    std::function<void (std::string)> setPromptText, setMode, setProvider;
    /** Reads again which providers can answer (the picker does before it opens). */
    std::function<void()> refreshProviders;
    std::function<void()> sendOrStopPrompt, cancelCurrentPrompt, toggleAutoMix, startRealtimeStreaming, stopRealtimeStreaming, startNewChat,
        clearSelection, openAccountSettings, onPromptPanelShown;
    std::function<void (const std::string& text, bool addUserMessage)> sendPrompt;
    std::function<void (const juce::Uuid& messageId, const juce::Uuid& optionId)> markPluginOptionSelected;
    std::function<void (const std::string&threadId)> switchToChat, closeChat;
    std::function<void (const ChatSession&)> restoreSession;
    FetchChatSessions fetchSessions;

    // The window around the panel.
    /** The last chat was closed: hide the panel and give the keys back to the editor. */
    std::function<void()> onLastChatClosed;
    /** The composer's field gained or lost the keyboard. */
    std::function<void (bool focused)> onFocusChange;
    /** Calls the function whenever something the panel shows may have changed. */
    std::function<std::vector<Connection> (std::function<void()>)> observe;

    Scheduler* scheduler = &Scheduler::shared();
    Clock* clock = &Clock::shared();
    GeneratedAudioOutput* audioOutput = &GeneratedAudioOutput::shared();
    std::function<WaveformPeakReader()> waveformPeaks;
    AssistantPanelRules::MidiDragFiles* midiFiles = nullptr;
};

/** The assistant panel: the header over the sign-in gate (an account
    service and nobody signed in), the empty state (composer and
    suggestions) or the conversation with the composer under it. It owns the composer's keys: Return sends (never a
    line break), Ctrl+V appends the clipboard's plain text at the end,
    Ctrl+A selects all, Escape leaves the field. Id: `assistant.panel`. */
class PromptView final : public juce::Component,
                         private juce::AsyncUpdater
{
public:
    explicit PromptView (PromptPanelBindings bindings);
    ~PromptView() override;

    /** Reads the bindings again now (a refresh otherwise follows every change on the next turn). */
    void refresh();

    PromptHeader& header() noexcept { return *promptHeader; }
    PromptComposer& composer() noexcept { return *promptComposer; }
    ConversationContent& conversation() noexcept { return *conversationContent; }
    SuggestionsSection& suggestionsSection() noexcept { return *suggestions; }
    LoginRequiredView& signInGate() noexcept { return *gate; }
    /** Which of its three states the panel shows: "signedOut", "empty" or "conversation". */
    juce::String shownState() const;
    /** The composer's key handling, for a key pressed while its field has the keyboard. */
    bool handleComposerKey (const juce::KeyPress& key, bool fieldFocused);

    void paint (juce::Graphics&) override;
    void resized() override;
    void visibilityChanged() override;

private:
    void handleAsyncUpdate() override { refresh(); }
    void closeChat (const std::string& id);

    PromptPanelBindings bindings;
    MessageRowContext rowContext;
    std::unique_ptr<PromptHeader> promptHeader;
    std::unique_ptr<LoginRequiredView> gate;
    std::unique_ptr<PromptComposer> promptComposer;
    std::unique_ptr<SuggestionsSection> suggestions;
    std::unique_ptr<ConversationContent> conversationContent;
    std::vector<Connection> connections;
    juce::String state;
    bool workingContentShown = false;
};

} // namespace korimbale
