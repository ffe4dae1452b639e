// The chat tabs and the conversations restored from the backend's history:
// each tab keeps its own messages, suggestions and agent conversation id, and
// the ids held in a music session are saved for it.
#include "PromptViewModel.h"

#include "../Assistant/AssistantText.h"
#include "../Assistant/UnicodeText.h"
#include "../Utils/Log.h"

#include <algorithm>

namespace korimbale
{
namespace
{
const TypeLog log ("PromptViewModel: ");

// The date counts seconds and juce::Time takes milliseconds, so 12.3456 s becomes 12345.6 and
// rounds to 12346. A session without a date gets the current time.
juce::Time timeOf (const std::optional<Date>& date)
{
    if (! date)
        return juce::Time::getCurrentTime();
    return juce::Time ((juce::int64) std::llround (date->unixSeconds() * 1000.0));
}

ConversationMessage restoredNotice()
{
    return ConversationMessage::make (ConversationMessage::MessageRole::assistant,
                                      "Session restored. Previous conversation context is available \xE2\x80\x94 just continue chatting.");
}
} // namespace

// Clears what belongs to the conversation just left, so that the next one does not inherit its
// last response, tracked items or auto-mix message. Passing true spares only the mix continuation
// count, which closeChat does when the last tab was emptied.
void PromptViewModel::resetConversationBookkeeping (bool keepContinuationCount)
{
    lastResponse = std::nullopt;
    trackedRealtimeItemIds.clear();
    requests().mixComparison().forget();
    if (! keepContinuationCount)
        requests().resetMixContinuations();
    autoMixMessageId = std::nullopt;
    isAutoMixEnabled = true;
}

// Callers open or show the thread first, because the syncs here work on whichever chat is active;
// published earlier, its messages would be matched with the wrong tab. Suggestions follow the
// messages with a sync of their own.
void PromptViewModel::publishThread (const ChatThread& thread)
{
    conversationHistory = thread.conversationHistory;
    syncActiveChatStateFromPublished();
    suggestions = thread.suggestions;
    syncActiveChatStateFromPublished();
    syncAgentSessionId();
}

void PromptViewModel::startNewChat()
{
    // The tab being left is synced while it is still active. The cancel also comes before the new
    // tab opens, so the rollback of the stopped request meets the conversation it belongs to.
    syncActiveChatStateFromPublished();
    if (isProcessing.get())
        cancelCurrentPrompt();
    ChatThread thread { juce::Uuid(), ChatThreads::newChatTitle, juce::Time::getCurrentTime(), "", {}, ConversationTextRules::computeSuggestions (currentSuggestionsContext()) };
    threads.open (thread);
    publishThread (thread);
    resetConversationBookkeeping();
}

void PromptViewModel::switchToChat (const juce::Uuid& threadId)
{
    // Choosing the tab already shown does nothing, so a running request goes on.
    if (threadId == activeChatId.get())
        return;
    syncActiveChatStateFromPublished();
    // An unknown id returns before the cancel below, which keeps a failed switch from stopping the
    // request in flight.
    const auto thread = threads.find (threadId);
    if (! thread)
        return;
    if (isProcessing.get())
        cancelCurrentPrompt();
    threads.show (threadId);
    publishThread (*thread);
    resetConversationBookkeeping();
}

void PromptViewModel::closeChat (const juce::Uuid& threadId)
{
    syncActiveChatStateFromPublished();
    // Only closing the active tab stops the request; closing one in the background leaves it
    // running.
    if (threadId == activeChatId.get() && isProcessing.get())
        cancelCurrentPrompt();
    const auto closing = threads.close (threadId, ConversationTextRules::computeSuggestions (currentSuggestionsContext()));
    using Kind = ChatThreads::Closing::Kind;
    // An emptied list still yields a thread to show, published here directly. After a removal with
    // a next tab, switchToChat does the publishing and the reset; without one, the view stays as
    // it is.
    if (closing.kind == Kind::emptied)
    {
        publishThread (*closing.next);
        resetConversationBookkeeping (true);
    }
    else if (closing.kind == Kind::removed && closing.next)
        switchToChat (closing.next->id);
}

// Empties the active tab in place instead of opening another, and drops its agent conversation id
// so that the next message does not continue the old conversation.
void PromptViewModel::clearConversation()
{
    conversationHistory = std::vector<ConversationMessage> {};
    syncActiveChatStateFromPublished();
    suggestions = std::vector<std::string> {};
    syncActiveChatStateFromPublished();
    resetConversationBookkeeping();
    threads.setActiveAgentSessionId ({});
    syncAgentSessionId();
    // Posted rather than called, so new suggestions are made after this clearing has finished; the
    // weak binding keeps the queued call from relying on a view model that has since gone.
    services.scheduler.post (weakSelf.bind ([] (PromptViewModel& p) { p.generateInitialSuggestions(); }));
}

//==============================================================================
std::set<std::string> PromptViewModel::openSessionIds() const
{
    return threads.openSessionIds();
}

std::optional<std::set<std::string>> PromptViewModel::savedSessionIdsForCurrentProject() const
{
    return ChatThreads::savedSessionIds (services.settings, sessionName);
}

void PromptViewModel::saveChatSessionId (const std::string& id)
{
    ChatThreads::saveSessionId (services.settings, sessionName, id);
}

// Opens the tab at once with a placeholder message and lets the stored messages arrive later. The
// new thread's own id, not the session's, tells the load which tab to fill.
void PromptViewModel::restoreSession (const ChatSession& session)
{
    syncActiveChatStateFromPublished();
    if (isProcessing.get())
        cancelCurrentPrompt();
    const auto placeholder = ConversationMessage::make (MessageRole::assistant, "Loading session history\xE2\x80\xA6");
    ChatThread thread { juce::Uuid(),
                        session.title ? *session.title : std::string ("Restored Session"),
                        timeOf (session.createdAt),
                        session.id,
                        { placeholder },
                        ConversationTextRules::computeSuggestions (currentSuggestionsContext()) };
    threads.open (thread);
    saveChatSessionId (session.id);
    publishThread (thread);
    resetConversationBookkeeping();
    auto step = assistant::StepContext::on (services.scheduler);
    step.runOffMessageThread = services.runOffMessageThread;
    // Without a history service the load still runs: the null pointer becomes a notAuthenticated
    // answer, and the tab ends up with the restored notice instead of a lasting placeholder.
    loadRestoredSession (weakSelf.ref(), services.chatHistory ? services.chatHistory() : nullptr, session.id, thread.id, step).start();
}

// Parameters are taken by value because the coroutine outlives the call that started it;
// references to the caller's locals would dangle after the first suspension.
assistant::AssistantTask<void> PromptViewModel::loadRestoredSession (WeakRef<PromptViewModel> weak, std::shared_ptr<ChatHistoryService> history,
                                                                     std::string sessionId, juce::Uuid threadId, assistant::StepContext step)
{
    using Answer = ChatHistoryService::Result<std::vector<ChatSessionMessage>>;
    // Runs on the worker, so it captures only the service and the id and touches nothing of the
    // view model. The shared pointer keeps the service alive until the fetch returns.
    auto fetch = [history, sessionId]() -> Answer {
        using Error = ChatHistoryService::ChatHistoryError;
        if (history == nullptr)
            return Error (Error::Kind::notAuthenticated);
        // A failure on the worker is this restore's error, never the program's end.
        try
        {
            return history->fetchSessionMessages (sessionId);
        }
        catch (const std::exception& e)
        {
            return Error (Error::Kind::requestFailed, std::string ("the stored messages could not be read (") + e.what() + ")");
        }
        catch (...)
        {
            return Error (Error::Kind::requestFailed, "the stored messages could not be read");
        }
    };
    auto fetched = assistant::onWorker (step, fetch);
    const auto answer = co_await fetched;
    // The view model may have been destroyed during the wait, so it is looked up only now. No
    // further suspension follows, which is why one check covers the rest.
    auto* vm = weak.get();
    if (vm == nullptr)
        co_return;

    std::vector<ConversationMessage> messages;
    if (const auto* stored = std::get_if<std::vector<ChatSessionMessage>> (&answer))
    {
        for (std::size_t i = 0; i < stored->size(); ++i)
        {
            // The conversation's words stay out of the log: their length is enough.
            const auto& m = (*stored)[i];
            logLine (juce::String::fromUTF8 (("ChatHistoryService: Message[" + std::to_string (i) + "] role=" + m.role + " length="
                                              + std::to_string (assistant::characterCount (m.content)))
                                                 .c_str()));
            // A stored message that converts to nothing is skipped: of five stored with two such,
            // three are shown, in their stored order.
            if (auto converted = ConversationTextRules::conversationMessageFromStored (m))
                messages.push_back (std::move (*converted));
        }
    }
    else
        logLine (juce::String::fromUTF8 (("ChatHistoryService: Failed to fetch session messages: "
                                          + std::get<ChatHistoryService::ChatHistoryError> (answer).description())
                                             .c_str()));
    // Covers a failed fetch, an empty history and one where no message converted; in each case the
    // notice takes the placeholder's place.
    if (messages.empty())
        messages.push_back (restoredNotice());

    // The user may have changed tabs during the fetch, so the messages go to the thread by id. The
    // sync runs only if that thread was filled and is still active, since otherwise it would
    // concern another conversation.
    if (vm->threads.fill (threadId, messages) && vm->activeChatId.get() == threadId)
        vm->syncActiveChatStateFromPublished();
}

} // namespace korimbale
