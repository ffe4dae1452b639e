/*
 * Builds the functions through which the prompt panel reads and drives the view models. The
 * getters read the current value each time they are called, and observe tells the panel when to
 * call them again; commands go the other way. The lambdas hold plain pointers to the objects given
 * to promptPanelBindings, so those must outlive the bindings. Chat ids go out as dashed text and
 * are turned back into Uuids on the way in.
 */
#include "PromptPanelWiring.h"

#include "../../../Utils/Reactive/NotificationCenter.h"

namespace korimbale
{
using namespace AssistantPanelRules;

namespace
{
std::string idText (const juce::Uuid& id) { return id.toDashedString().toStdString(); }
// Undoes idText: the parser skips the dashes and reads the hex digits, so an id sent out by
// chatThreads comes back equal in switchToChat and closeChat.
juce::Uuid idOf (const std::string& text) { return juce::Uuid (juce::String (text)); }
} // namespace

PromptPanelBindings promptPanelBindings (PromptViewModel& vm, MainWindowViewModel& layout, Published<bool>& isAuthenticated, FetchChatSessions fetchSessions)
{
    PromptPanelBindings b;
    // The lambdas copy these pointers, as they are called after this function has returned and its
    // parameters are gone.
    auto* prompt = &vm;
    auto* window = &layout;
    auto* auth = &isAuthenticated;

    // The rows read the conversation's own messages, every field of them.
    b.messages = [prompt] { return prompt->conversationHistory.get(); };
    b.isProcessing = [prompt] { return prompt->isProcessing.get(); };
    b.isRealtimeStreaming = [prompt] { return prompt->isRealtimeStreaming.get(); };
    b.isAudioMode = [prompt] { return prompt->isAudioMode.get(); };
    b.isAuthenticated = [auth] { return auth->get(); };
    b.isAutoMixEnabled = [prompt] { return prompt->isAutoMixEnabled.get(); };
    b.hasAccountService = [prompt] { return prompt->hasAccountService(); };
    b.providers = [prompt] {
        std::vector<ProviderPickerEntry> entries;
        for (const auto& c : prompt->providerChoices())
            entries.push_back ({ c.key, c.name, c.usable });
        return entries;
    };
    b.currentProvider = [prompt] { return prompt->currentProvider.get(); };
    b.currentProviderName = [prompt] { return prompt->providerDisplayName (prompt->currentProvider.get()); };
    b.setProvider = [prompt] (std::string key) { prompt->setProvider (key); };
    b.refreshProviders = [prompt] { prompt->refreshProviders(); };
    b.waveformPeaks = [prompt] { return WaveformPeakReader (prompt->waveformPeakReader()); };
    b.autoMixRunAvailable = [] { return true; };
    b.promptText = [prompt] { return prompt->promptText.get(); };
    b.mode = [prompt] { return prompt->mode.get(); };
    b.suggestions = [prompt] { return prompt->suggestions.get(); };
    // The return type is spelled out because the two returns differ, nullopt and a value, and it
    // could not be deduced from them.
    b.selection = [prompt]() -> std::optional<SelectionChipValue> {
        const auto& d = prompt->selectionContextDisplay.get();
        if (! d.has_value())
            return std::nullopt;
        // The values are matched by position, so their order must follow SelectionChipValue's
        // fields.
        return SelectionChipValue { d->mode, d->trackIndices, d->startBar, d->endBar, d->hasRange };
    };
    b.chatThreads = [prompt] {
        std::vector<ChatTabValue> tabs;
        for (const auto& t : prompt->chatThreads.get())
            tabs.push_back ({ idText (t.id), t.title });
        return tabs;
    };
    b.activeChatId = [prompt] { return idText (prompt->activeChatId.get()); };
    b.openSessionIds = [prompt] { return prompt->openSessionIds(); };
    b.savedSessionIds = [prompt] { return prompt->savedSessionIdsForCurrentProject(); };
    // The typewriter's sets are the view model's: the animated one filled
    // without publishing, the finished one published (the mix switch follows it).
    b.hasAnimated = [prompt] (const juce::Uuid& id) { return prompt->typewriterAnimatedMessageIds.count (id) > 0; };
    b.markAnimated = [prompt] (const juce::Uuid& id) { prompt->typewriterAnimatedMessageIds.insert (id); };
    b.hasFinished = [prompt] (const juce::Uuid& id) { return prompt->typewriterFinishedMessageIds->count (id) > 0; };
    // Works on a copy and assigns it only when the id was new, so marking a message twice
    // publishes nothing the second time.
    b.markFinished = [prompt] (const juce::Uuid& id) {
        auto ids = prompt->typewriterFinishedMessageIds.get();
        if (ids.insert (id).second)
            prompt->typewriterFinishedMessageIds = std::move (ids);
    };

    b.setPromptText = [prompt] (std::string text) { prompt->promptText = std::move (text); };
    b.setMode = [prompt] (std::string mode) { prompt->mode = std::move (mode); };
    b.sendOrStopPrompt = [prompt] { prompt->sendOrStopPrompt(); };
    b.cancelCurrentPrompt = [prompt] { prompt->cancelCurrentPrompt(); };
    b.toggleAutoMix = [prompt] { prompt->toggleAutoMix(); };
    b.startRealtimeStreaming = [prompt] { prompt->startRealtimeStreaming(); };
    b.stopRealtimeStreaming = [prompt] { prompt->stopRealtimeStreaming(); };
    b.startNewChat = [prompt] { prompt->startNewChat(); };
    b.sendPrompt = [prompt] (const std::string& text, bool addUserMessage) { prompt->sendPrompt (text, addUserMessage); };
    b.markPluginOptionSelected = [prompt] (const juce::Uuid& messageId, const juce::Uuid& optionId) {
        prompt->markPluginOptionSelected (messageId, optionId);
    };
    b.switchToChat = [prompt] (const std::string& threadId) { prompt->switchToChat (idOf (threadId)); };
    b.closeChat = [prompt] (const std::string& threadId) { prompt->closeChat (idOf (threadId)); };
    b.restoreSession = [prompt] (const ChatSession& session) { prompt->restoreSession (session); };
    b.clearSelection = [prompt] {
        if (auto* edit = prompt->boundEditViewModel())
            edit->clearSelection();
    };
    b.openAccountSettings = [] {
        // juce::var takes a counted reference to the object and deletes it with the last one, so
        // the bare new needs no delete.
        auto* info = new juce::DynamicObject();
        info->setProperty ("section", "Account");
        NotificationCenter::shared().post (notifications::openSettingsSection, juce::var (info));
    };
    b.fetchSessions = std::move (fetchSessions);

    b.onLastChatClosed = [window] {
        window->isRightSidebarVisible = false;
        // Key commands go back to the editor only if the prompt had them; another context set
        // meanwhile is kept.
        if (window->isPromptKeyCommandContext())
            window->setKeyCommandContext (MainWindowViewModel::KeyCommandContext::editor);
    };
    b.onPromptPanelShown = [prompt, window] {
        // Clears a flag left from an earlier showing; onFocusChange sets it again once the text
        // editor reports the focus.
        window->isPromptTextEditorFocused = false;
        // The agent's models, for its pickers (loaded once while none are).
        prompt->onPromptPanelShown();
        // Warms the session's picture up so the first request does not wait
        // for all of it; a request joins this build or replaces it.
        if (! prompt->musicContext->has_value() && ! prompt->isBuildingContext.get())
            prompt->buildMusicContext (true, false).start();
    };
    // Only gaining the focus moves key commands to the prompt. Losing it just clears the flag; in
    // these bindings it is onLastChatClosed that hands the context back to the editor.
    b.onFocusChange = [window] (bool focused) {
        window->isPromptTextEditorFocused = focused;
        if (focused && ! window->isPromptKeyCommandContext())
            window->setKeyCommandContext (MainWindowViewModel::KeyCommandContext::prompt);
    };
    // The signed-in state is published by an object apart from the view model, so it gets its own
    // connection. Both signals lead to the same refresh, and the new bool is dropped because the
    // getters read the value afresh.
    b.observe = [prompt, auth] (std::function<void()> refresh) {
        std::vector<Connection> connections;
        connections.push_back (prompt->changed.connect (refresh));
        connections.push_back (auth->onChange ([refresh] (const bool&) { refresh(); }));
        return connections;
    };
    return b;
}

} // namespace korimbale
