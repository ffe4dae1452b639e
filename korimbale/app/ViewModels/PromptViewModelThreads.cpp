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

void PromptViewModel::resetConversationBookkeeping (bool keepContinuationCount)
{
    lastResponse = std::nullopt;
    trackedRealtimeItemIds.clear();
    autoMixComparison.forget();
    if (! keepContinuationCount)
        inFlight.mixContinuations = 0;
    autoMixMessageId = std::nullopt;
    isAutoMixEnabled = true;
}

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
    syncActiveChatStateFromPublished();
    if (isProcessing.get())
        cancelCurrentPrompt();
    ChatThread thread { juce::Uuid(), "New Chat", juce::Time::getCurrentTime(), "", {}, computeSuggestions (currentSuggestionsContext()) };
    auto threads = chatThreads.get();
    threads.push_back (thread);
    chatThreads = std::move (threads);
    activeChatId = thread.id;
    publishThread (thread);
    resetConversationBookkeeping();
}

void PromptViewModel::switchToChat (const juce::Uuid& threadId)
{
    if (threadId == activeChatId.get())
        return;
    syncActiveChatStateFromPublished();
    const auto& threads = chatThreads.get();
    const auto found = std::find_if (threads.begin(), threads.end(), [&] (const ChatThread& t) { return t.id == threadId; });
    if (found == threads.end())
        return;
    const auto thread = *found;
    if (isProcessing.get())
        cancelCurrentPrompt();
    activeChatId = threadId;
    publishThread (thread);
    resetConversationBookkeeping();
}

void PromptViewModel::closeChat (const juce::Uuid& threadId)
{
    syncActiveChatStateFromPublished();
    const bool closingActive = threadId == activeChatId.get();
    if (closingActive && isProcessing.get())
        cancelCurrentPrompt();
    auto threads = chatThreads.get();
    const auto found = std::find_if (threads.begin(), threads.end(), [&] (const ChatThread& t) { return t.id == threadId; });
    if (found == threads.end())
        return;
    if (threads.size() == 1)
    {
        // The last tab is emptied in place, keeping its id and creation time.
        auto& only = threads.front();
        only.title = "New Chat";
        only.agentSessionId.clear();
        only.conversationHistory.clear();
        only.suggestions = computeSuggestions (currentSuggestionsContext());
        const auto thread = only;
        chatThreads = std::move (threads);
        activeChatId = thread.id;
        publishThread (thread);
        resetConversationBookkeeping (true);
        return;
    }
    std::optional<juce::Uuid> successor;
    if (closingActive)
        successor = found != threads.begin() ? std::prev (found)->id : std::next (found)->id;
    threads.erase (found);
    chatThreads = std::move (threads);
    if (successor)
        switchToChat (*successor);
}

void PromptViewModel::clearConversation()
{
    conversationHistory = std::vector<ConversationMessage> {};
    syncActiveChatStateFromPublished();
    suggestions = std::vector<std::string> {};
    syncActiveChatStateFromPublished();
    resetConversationBookkeeping();
    auto threads = chatThreads.get();
    for (auto& t : threads)
        if (t.id == activeChatId.get())
        {
            t.agentSessionId.clear();
            chatThreads = std::move (threads);
            break;
        }
    syncAgentSessionId();
    services.scheduler.post (weakSelf.bind ([] (PromptViewModel& p) { p.generateInitialSuggestions(); }));
}

//==============================================================================
std::set<std::string> PromptViewModel::openSessionIds() const
{
    std::set<std::string> ids;
    for (const auto& t : chatThreads.get())
        if (! t.agentSessionId.empty())
            ids.insert (t.agentSessionId);
    return ids;
}

std::optional<std::set<std::string>> PromptViewModel::savedSessionIdsForCurrentProject() const
{
    if (! sessionName || sessionName->empty())
        return std::nullopt;
    const auto list = services.settings.stringArray (chatSessionIdsKeyPrefix + *sessionName).value_or (std::vector<std::string> {});
    return std::set<std::string> (list.begin(), list.end());
}

void PromptViewModel::saveChatSessionId (const std::string& id)
{
    if (id.empty() || ! sessionName || sessionName->empty())
        return;
    const auto key = chatSessionIdsKeyPrefix + *sessionName;
    auto list = services.settings.stringArray (key).value_or (std::vector<std::string> {});
    if (std::find (list.begin(), list.end(), id) != list.end())
        return;
    list.push_back (id);
    services.settings.set (key, SettingValue (std::move (list)));
}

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
                        computeSuggestions (currentSuggestionsContext()) };
    auto threads = chatThreads.get();
    threads.push_back (thread);
    chatThreads = std::move (threads);
    activeChatId = thread.id;
    saveChatSessionId (session.id);
    publishThread (thread);
    resetConversationBookkeeping();
    auto step = assistant::StepContext::on (services.scheduler);
    step.runOffMessageThread = services.runOffMessageThread;
    loadRestoredSession (weakSelf.ref(), services.chatHistory ? services.chatHistory() : nullptr, session.id, thread.id, step).start();
}

assistant::AssistantTask<void> PromptViewModel::loadRestoredSession (WeakRef<PromptViewModel> weak, std::shared_ptr<ChatHistoryService> history,
                                                                     std::string sessionId, juce::Uuid threadId, assistant::StepContext step)
{
    using Answer = ChatHistoryService::Result<std::vector<ChatSessionMessage>>;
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
            if (auto converted = conversationMessageFromStored (m))
                messages.push_back (std::move (*converted));
        }
    }
    else
        logLine (juce::String::fromUTF8 (("ChatHistoryService: Failed to fetch session messages: "
                                          + std::get<ChatHistoryService::ChatHistoryError> (answer).description())
                                             .c_str()));
    if (messages.empty())
        messages.push_back (restoredNotice());

    auto threads = vm->chatThreads.get();
    const auto found = std::find_if (threads.begin(), threads.end(), [&] (const ChatThread& t) { return t.id == threadId; });
    if (found == threads.end())
        co_return;
    found->conversationHistory = messages;
    vm->chatThreads = std::move (threads);
    if (vm->activeChatId.get() == threadId)
    {
        vm->conversationHistory = messages;
        vm->syncActiveChatStateFromPublished();
    }
}

std::optional<ConversationMessage> PromptViewModel::conversationMessageFromStored (const ChatSessionMessage& stored)
{
    if (stored.role == "system")
        return std::nullopt;
    const auto timestamp = timeOf (stored.createdAt);
    if (stored.role == "user")
    {
        std::string text = stored.content;
        constexpr std::string_view request = "User Request: ";
        if (const auto at = text.find (request); at != std::string::npos)
            text = text.substr (at + request.size());
        // The constraint blocks the submission added are not the person's words.
        for (std::size_t i = 0; i < text.size(); ++i)
        {
            const bool lineBreak = text[i] == '\n' || text[i] == '\r';
            if (lineBreak && text.compare (i + 1, 11, "Constraints") == 0)
            {
                text.resize (i);
                break;
            }
        }
        text = assistant::trimBlanksAndLineBreaks (text);
        if (text.empty())
            return std::nullopt;
        auto m = ConversationMessage::make (MessageRole::user, text);
        m.timestamp = timestamp;
        return m;
    }
    return parseRestoredAssistantMessage (stored.content, timestamp);
}

std::optional<ConversationMessage> PromptViewModel::parseRestoredAssistantMessage (const std::string& content, juce::Time timestamp)
{
    const auto display = redactURLsForDisplay (stripActionLines (content));
    std::vector<MidiNote> notes;
    std::optional<double> clipLength;
    if (const auto payload = extractMidiNotesJsonString (content))
        if (const auto document = json::parse (*payload, 16); document && document->is_object())
        {
            if (document->contains ("notes") && (*document)["notes"].is_array())
                for (const auto& n : (*document)["notes"])
                    if (n.is_object())
                        if (auto note = noteFromDictionary (n))
                            notes.push_back (*note);
            if (! notes.empty())
            {
                if (document->contains ("clipLength") && (*document)["clipLength"].is_number())
                    clipLength = (*document)["clipLength"].get<double>();
                else
                {
                    double latest = 0.0;
                    for (const auto& n : notes)
                        latest = std::max (latest, n.startTime + n.duration);
                    clipLength = latest;
                }
            }
        }
    if (notes.empty() && display.empty())
        return std::nullopt;
    auto m = ConversationMessage::make (MessageRole::assistant, display);
    m.timestamp = timestamp;
    if (! notes.empty())
    {
        m.midiNotes = notes;
        m.midiClipLength = clipLength;
    }
    return m;
}

} // namespace korimbale
