/*
 * Holds the chat tabs as one published list, with the shown tab's id and messages published beside
 * it. The shown messages exist twice: `history` is the copy the views extend, and
 * keepActiveInStep() writes it back into the tab. A switch therefore calls that first, then show()
 * or open(), and then publishes the new tab's messages. Changes are made on a copy of the list
 * that is assigned back whole.
 */
#include "ChatThreads.h"

#include "../Assistant/AssistantText.h"
#include "../Assistant/UnicodeText.h"
#include "../Platform/SettingsStore.h"
#include "ConversationTextRules.h"

#include <algorithm>

namespace korimbale
{
// All three values report through the same signal. A default juce::Uuid is a fresh random id, not
// a null one, so activeId starts out naming a tab that does not exist yet.
ChatThreads::ChatThreads (Signal<>& changed)
    : tabs ({}, changed),
      activeId (juce::Uuid(), changed),
      history ({}, changed)
{
}

// The result tells whether a shown tab was found, not whether it changed. When `change` returns
// false the edited copy is dropped, so it must return true for an edit that should be kept.
template <typename Change>
bool ChatThreads::changeActive (Change&& change)
{
    auto threads = tabs.get();
    for (auto& t : threads)
        if (t.id == activeId.get())
        {
            if (change (t))
                tabs = std::move (threads);
            return true;
        }
    return false;
}

void ChatThreads::keepActiveInStep (const std::vector<std::string>& suggestions)
{
    changeActive ([&] (ChatThread& t) {
        if (t.conversationHistory == history.get() && t.suggestions == suggestions)
            return false;
        t.conversationHistory = history.get();
        t.suggestions = suggestions;
        return true;
    });
}

void ChatThreads::openFirstIfNone (const std::vector<std::string>& suggestions)
{
    if (! tabs->empty())
        return;
    // The tab takes over the id that activeId already holds, so it is the shown one without a
    // change of activeId.
    tabs = std::vector<ChatThread> { ChatThread { activeId.get(), newChatTitle, juce::Time::getCurrentTime(), "", history.get(), suggestions } };
}

void ChatThreads::open (ChatThread thread)
{
    // The id is read before the thread is moved away, and the list is assigned before activeId, so
    // whoever reacts to the new id finds its tab.
    const auto id = thread.id;
    auto threads = tabs.get();
    threads.push_back (std::move (thread));
    tabs = std::move (threads);
    activeId = id;
}

std::optional<ChatThread> ChatThreads::find (const juce::Uuid& id) const
{
    const auto& threads = tabs.get();
    const auto found = std::find_if (threads.begin(), threads.end(), [&] (const ChatThread& t) { return t.id == id; });
    if (found == threads.end())
        return std::nullopt;
    return *found;
}

ChatThreads::Closing ChatThreads::close (const juce::Uuid& id, std::vector<std::string> freshSuggestions)
{
    const bool closingActive = id == activeId.get();
    auto threads = tabs.get();
    const auto found = std::find_if (threads.begin(), threads.end(), [&] (const ChatThread& t) { return t.id == id; });
    if (found == threads.end())
        return {};
    if (threads.size() == 1)
    {
        auto& only = threads.front();
        only.title = newChatTitle;
        only.agentSessionId.clear();
        only.conversationHistory.clear();
        only.suggestions = std::move (freshSuggestions);
        // Copied before the list is moved, since `only` refers into it.
        const auto emptied = only;
        tabs = std::move (threads);
        activeId = emptied.id;
        return { Closing::Kind::emptied, emptied };
    }
    std::optional<ChatThread> successor;
    // The left neighbour follows, or the right one for the first tab: of A, B, C, closing B gives
    // A and closing A gives B. At least two tabs exist here, so the neighbour does too. It is
    // copied before the erase makes `found` invalid.
    if (closingActive)
        successor = found != threads.begin() ? *std::prev (found) : *std::next (found);
    threads.erase (found);
    tabs = std::move (threads);
    return { Closing::Kind::removed, std::move (successor) };
}

// The tab is looked up by id because another may be shown by the time the messages arrive;
// `history` is replaced only if this one is still shown.
bool ChatThreads::fill (const juce::Uuid& id, const std::vector<ConversationMessage>& messages)
{
    auto threads = tabs.get();
    const auto found = std::find_if (threads.begin(), threads.end(), [&] (const ChatThread& t) { return t.id == id; });
    if (found == threads.end())
        return false;
    found->conversationHistory = messages;
    tabs = std::move (threads);
    if (activeId.get() == id)
        history = messages;
    return true;
}

std::string ChatThreads::activeAgentSessionId() const
{
    const auto shown = active();
    return shown ? shown->agentSessionId : std::string();
}

bool ChatThreads::setActiveAgentSessionId (const std::string& id)
{
    return changeActive ([&] (ChatThread& t) {
        t.agentSessionId = id;
        return true;
    });
}

std::set<std::string> ChatThreads::openSessionIds() const
{
    std::set<std::string> ids;
    for (const auto& t : tabs.get())
        if (! t.agentSessionId.empty())
            ids.insert (t.agentSessionId);
    return ids;
}

std::optional<std::string> ChatThreads::activeTitle() const
{
    const auto shown = active();
    if (! shown)
        return std::nullopt;
    return shown->title;
}

void ChatThreads::restoreActiveTitle (const std::string& title)
{
    changeActive ([&] (ChatThread& t) {
        if (t.title == title)
            return false;
        t.title = title;
        return true;
    });
}

void ChatThreads::titleActiveFrom (const std::string& prompt)
{
    changeActive ([&] (ChatThread& t) {
        // Blanks and case are ignored, so " NEW CHAT " still counts as unnamed. The literal is the
        // lower-case form of newChatTitle and has to change along with it.
        const auto title = assistant::trimBlanksAndLineBreaks (t.title);
        if (! title.empty() && assistant::lowercased (title) != "new chat")
            return false;
        const auto derived = ConversationTextRules::deriveChatTitle (prompt);
        // Without a title to be had from this prompt the tab stays unnamed, and a later prompt can
        // still name it.
        if (! derived)
            return false;
        t.title = *derived;
        return true;
    });
}

void ChatThreads::clear()
{
    tabs = std::vector<ChatThread> {};
    history = std::vector<ConversationMessage> {};
    // With a fresh id, a fill() that arrives late for an old tab finds nothing to write to.
    activeId = juce::Uuid();
}

std::optional<std::set<std::string>> ChatThreads::savedSessionIds (const EnvUserDefaults& settings, const std::optional<std::string>& sessionName)
{
    if (! sessionName || sessionName->empty())
        return std::nullopt;
    // A named session with nothing saved gives an empty set, distinct from the none returned
    // above.
    const auto list = settings.stringArray (sessionIdsKeyPrefix + *sessionName).value_or (std::vector<std::string> {});
    return std::set<std::string> (list.begin(), list.end());
}

void ChatThreads::saveSessionId (EnvUserDefaults& settings, const std::optional<std::string>& sessionName, const std::string& id)
{
    if (id.empty() || ! sessionName || sessionName->empty())
        return;
    const auto key = sessionIdsKeyPrefix + *sessionName;
    auto list = settings.stringArray (key).value_or (std::vector<std::string> {});
    // An id already saved leaves the settings untouched; new ones go at the end, so the list keeps
    // the order in which they came.
    if (std::find (list.begin(), list.end(), id) != list.end())
        return;
    list.push_back (id);
    settings.set (key, SettingValue (std::move (list)));
}

} // namespace korimbale
