#include "PromptPanelWiring.h"

#include "../../../Utils/Reactive/NotificationCenter.h"

namespace korimbale
{
using namespace AssistantPanelRules;

namespace
{
std::string idText (const juce::Uuid& id) { return id.toDashedString().toStdString(); }
} // namespace

PanelMessage panelMessageOf (const PromptViewModel::ConversationMessage& m)
{
    PanelMessage out;
    out.id = idText (m.id);
    using R = PromptViewModel::ConversationMessage::Role;
    out.role = m.role == R::assistant ? PanelMessage::Role::assistant : (m.role == R::system ? PanelMessage::Role::system : PanelMessage::Role::user);
    out.content = m.content;
    return out;
}

PromptPanelBindings promptPanelBindings (PromptViewModel& vm, MainWindowViewModel& layout, Published<bool>& isAuthenticated, FetchChatSessions fetchSessions)
{
    PromptPanelBindings b;
    auto* prompt = &vm;
    auto* window = &layout;
    auto* auth = &isAuthenticated;
    // The typewriter's sets: kept beside the view model until it keeps them itself.
    auto animated = std::make_shared<std::set<std::string>>();
    auto finished = std::make_shared<std::set<std::string>>();

    b.messages = [prompt] {
        std::vector<PanelMessage> out;
        out.reserve (prompt->conversationHistory->size());
        for (const auto& m : prompt->conversationHistory.get())
            out.push_back (panelMessageOf (m));
        return out;
    };
    b.isProcessing = [prompt] { return prompt->isProcessing.get(); };
    b.isRealtimeStreaming = [] { return false; };
    b.isAudioMode = [prompt] { return prompt->isAudioMode.get(); };
    b.isAuthenticated = [auth] { return auth->get(); };
    b.isAutoMixEnabled = [] { return true; };
    b.autoMixRunAvailable = [] { return false; };
    b.promptText = [prompt] { return prompt->promptText.get(); };
    b.mode = [prompt] { return prompt->mode.get(); };
    b.suggestions = [prompt] { return prompt->suggestions.get(); };
    b.selection = [prompt]() -> std::optional<SelectionChipValue> {
        const auto& d = prompt->selectionContextDisplay.get();
        if (! d.has_value())
            return std::nullopt;
        return SelectionChipValue { d->mode, d->trackIndices, d->startBar, d->endBar, d->hasRange };
    };
    b.chatThreads = [prompt] {
        std::vector<ChatTabValue> tabs;
        for (const auto& t : prompt->chatThreads.get())
            tabs.push_back ({ idText (t.id), t.title });
        return tabs;
    };
    b.activeChatId = [prompt] { return idText (prompt->activeChatId.get()); };
    b.openSessionIds = [prompt] {
        std::set<std::string> ids;
        for (const auto& t : prompt->chatThreads.get())
            if (! t.agentSessionId.empty())
                ids.insert (t.agentSessionId);
        return ids;
    };
    b.hasAnimated = [animated] (const std::string& id) { return animated->count (id) > 0; };
    b.markAnimated = [animated] (const std::string& id) { animated->insert (id); };
    b.hasFinished = [finished] (const std::string& id) { return finished->count (id) > 0; };
    b.markFinished = [finished] (const std::string& id) { finished->insert (id); };

    b.setPromptText = [prompt] (std::string text) { prompt->promptText = std::move (text); };
    b.setMode = [prompt] (std::string mode) { prompt->mode = std::move (mode); };
    b.clearSelection = [prompt] {
        if (auto* edit = prompt->boundEditViewModel())
            edit->clearSelection();
    };
    b.openAccountSettings = [] {
        auto* info = new juce::DynamicObject();
        info->setProperty ("section", "Account");
        NotificationCenter::shared().post (notifications::openSettingsSection, juce::var (info));
    };
    b.fetchSessions = std::move (fetchSessions);

    b.onLastChatClosed = [window] {
        window->isRightSidebarVisible = false;
        if (window->isPromptKeyCommandContext())
            window->setKeyCommandContext (MainWindowViewModel::KeyCommandContext::editor);
    };
    b.onFocusChange = [window] (bool focused) {
        window->isPromptTextEditorFocused = focused;
        if (focused && ! window->isPromptKeyCommandContext())
            window->setKeyCommandContext (MainWindowViewModel::KeyCommandContext::prompt);
    };
    b.observe = [prompt, auth] (std::function<void()> refresh) {
        std::vector<Connection> connections;
        connections.push_back (prompt->changed.connect (refresh));
        connections.push_back (auth->onChange ([refresh] (const bool&) { refresh(); }));
        return connections;
    };
    return b;
}

} // namespace korimbale
