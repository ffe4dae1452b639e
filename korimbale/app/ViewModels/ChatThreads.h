#pragma once
// The chat tabs of the assistant's conversation, owned by its view model:
// each tab keeps its own messages, suggestions, title and agent conversation
// id; the active tab's messages are published for the views, and the agent
// conversation ids a music session held are saved for it.
#include "../Models/ConversationTypes.h"
#include "../Utils/Reactive/Published.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace korimbale
{
class EnvUserDefaults;

/** One chat tab with its own history and suggestions. */
struct ChatThread
{
    juce::Uuid id;
    std::string title;
    juce::Time createdAt;
    std::string agentSessionId;
    std::vector<ConversationMessage> conversationHistory;
    std::vector<std::string> suggestions;
    bool operator== (const ChatThread&) const = default;
};

class ChatThreads
{
public:
    static constexpr const char* newChatTitle = "New Chat";
    static constexpr const char* sessionIdsKeyPrefix = "chatSessionIds_";

    explicit ChatThreads (Signal<>& changed);

    /** The tabs in their order and the one shown. */
    Published<std::vector<ChatThread>> tabs;
    Published<juce::Uuid> activeId;
    /** The shown tab's messages, as the views read and extend them. */
    Published<std::vector<ConversationMessage>> history;

    /** The shown tab takes the published messages and these suggestions
        (nothing is published when it holds them already). */
    void keepActiveInStep (const std::vector<std::string>& suggestions);
    /** The first tab, holding what is shown now, when there is none. */
    void openFirstIfNone (const std::vector<std::string>& suggestions);
    /** A new tab at the end, shown from now on (its messages not yet published). */
    void open (ChatThread thread);
    /** Shows another tab (its messages not yet published). */
    void show (const juce::Uuid& id) { activeId = id; }
    std::optional<ChatThread> find (const juce::Uuid& id) const;
    std::optional<ChatThread> active() const { return find (activeId.get()); }

    /** What closing a tab did. */
    struct Closing
    {
        enum class Kind
        {
            notFound,
            /** The last tab was emptied in place, keeping its id and creation time. */
            emptied,
            removed
        };
        Kind kind = Kind::notFound;
        /** The emptied tab, or the neighbour to show when the shown tab was removed. */
        std::optional<ChatThread> next;
    };
    /** Closes a tab; the last one is emptied (`freshSuggestions` its new
        suggestions) instead. The tab to show next is the caller's to show. */
    Closing close (const juce::Uuid& id, std::vector<std::string> freshSuggestions);

    /** The tab's stored messages, once a restore has fetched them; false when the tab went. */
    bool fill (const juce::Uuid& id, const std::vector<ConversationMessage>& messages);

    /** The agent conversation the shown tab continues (empty: a new one). */
    std::string activeAgentSessionId() const;
    /** False when no tab is shown. */
    bool setActiveAgentSessionId (const std::string& id);
    /** The agent conversation ids open in the tabs. */
    std::set<std::string> openSessionIds() const;

    std::optional<std::string> activeTitle() const;
    /** Puts back a title a cancelled request changed. */
    void restoreActiveTitle (const std::string& title);
    /** A tab still called "New Chat" (or nothing) is named after its first request. */
    void titleActiveFrom (const std::string& prompt);

    /** No tabs, no messages and a new id for the tab to come. */
    void clear();

    /** The agent conversation ids saved for a music session; none without a name. */
    static std::optional<std::set<std::string>> savedSessionIds (const EnvUserDefaults& settings, const std::optional<std::string>& sessionName);
    static void saveSessionId (EnvUserDefaults& settings, const std::optional<std::string>& sessionName, const std::string& id);

private:
    /** Changes the shown tab in place and publishes the tabs when `change` says it changed something. */
    template <typename Change>
    bool changeActive (Change&& change);
};
} // namespace korimbale
