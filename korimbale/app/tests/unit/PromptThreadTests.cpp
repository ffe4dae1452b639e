// The assistant pane's chat tabs and the conversations restored from the
// backend's history (a loopback fake), with the ids a music session keeps in
// the settings read by a second view model.
#include "ViewModels/PromptViewModel.h"
#include "support/EditViewModelFixture.h"
#include "support/FakeHttpServer.h"

#include <gtest/gtest.h>

using namespace korimbale;

namespace
{
// Runs PromptViewModel with a real ChatHistoryService that talks to a loopback server, so a
// restore passes through HTTP and JSON before it reaches a chat tab. Work meant for another thread
// runs inline, and what is posted to the inherited queue waits for runPending, so a test can look
// at the state both before and after a result lands. The settings belong to the fixture and not to
// a view model, so a second view model made in the same test reads what the first one stored.
struct PromptThreads : ::testing::Test, test::EditViewModelFixture
{
    test::FakeHttpServer server;
    std::optional<User> user = User ("u1", "a@example.org", std::nullopt, std::nullopt, OAuthProvider::auth0, "TOKEN", std::nullopt, std::nullopt);
    /** Made for each restore with who is signed in then, as the program's is. */
    std::function<std::shared_ptr<ChatHistoryService>()> history = [this] {
        return std::make_shared<ChatHistoryService> (server.baseURL(), user, CurlHttpClient::shared(), std::chrono::seconds (2));
    };

    // The session name selects the list of saved ids, as in chatSessionIds_Song; nullopt stands
    // for a project without a name.
    std::unique_ptr<PromptViewModel> make (std::optional<std::string> session = std::string ("Song"))
    {
        PromptViewModel::Services s { queue, analytics, settings, {} };
        // Running the task on the calling thread leaves the queue as the one thing to wait for, so
        // no test needs a sleep or a join.
        s.runOffMessageThread = [] (Task t) { t(); };
        s.chatHistory = history;
        auto p = std::make_unique<PromptViewModel> (s, nullptr, nullptr, std::nullopt, nullptr);
        p->setDependencies (nullptr, nullptr, nullptr, nullptr, session, nullptr);
        queue.runPending();
        return p;
    }

    static ConversationMessage said (const std::string& text)
    {
        return ConversationMessage::make (ConversationMessage::MessageRole::user, text);
    }

    // Reduces messages to their content, which leaves ids and timestamps out of the comparisons.
    static std::vector<std::string> texts (const std::vector<ConversationMessage>& messages)
    {
        std::vector<std::string> out;
        for (const auto& m : messages)
            out.push_back (m.content);
        return out;
    }
};
} // namespace

TEST_F (PromptThreads, TabsKeepTheirOwnConversation)
{
    auto p = make();
    const auto first = p->activeChatId.get();
    p->conversationHistory = std::vector<ConversationMessage> { said ("one") };

    p->startNewChat();
    ASSERT_EQ (p->chatThreads->size(), 2u);
    const auto second = p->activeChatId.get();
    EXPECT_EQ (p->chatThreads.get()[1].id, second) << "a new tab is last";
    EXPECT_EQ (p->chatThreads.get()[1].title, "New Chat");
    EXPECT_TRUE (p->conversationHistory->empty());
    // No queue turn has run since startNewChat, so suggestions must be present at once, unlike
    // after clearConversation further down.
    EXPECT_EQ (p->suggestions->front(), "Turn up the drums by 3dB");
    p->conversationHistory = std::vector<ConversationMessage> { said ("two") };

    // Leaving the second tab stores the shown conversation in its thread, and entering the first
    // loads that thread's own. Without the store, "two" would exist only in conversationHistory
    // and be overwritten here.
    p->switchToChat (first);
    EXPECT_EQ (texts (p->conversationHistory.get()), std::vector<std::string> { "one" });
    EXPECT_EQ (texts (p->chatThreads.get()[1].conversationHistory), std::vector<std::string> { "two" }) << "synced on leaving";
    const auto before = p->chatThreads.get();
    p->switchToChat (first);
    // A default juce::Uuid is a new random id, so it matches no tab.
    p->switchToChat (juce::Uuid());
    EXPECT_EQ (p->chatThreads.get(), before) << "the active tab or an unknown id change nothing";

    // Closing: the active tab at 0 of three gives way to the one after it, at 2 to the one before.
    p->startNewChat();
    const auto third = p->activeChatId.get();
    p->switchToChat (first);
    // The order is first, second, third. Removing index 0 moves second into its place, and its
    // stored "two" becomes the shown conversation.
    p->closeChat (first);
    EXPECT_EQ (p->activeChatId.get(), second);
    EXPECT_EQ (texts (p->conversationHistory.get()), std::vector<std::string> { "two" });
    p->closeChat (third);
    EXPECT_EQ (p->activeChatId.get(), second) << "closing an inactive tab leaves the active one";
    ASSERT_EQ (p->chatThreads->size(), 1u);

    // The last tab is emptied in place.
    const auto createdAt = p->chatThreads.get()[0].createdAt;
    p->closeChat (second);
    ASSERT_EQ (p->chatThreads->size(), 1u);
    EXPECT_EQ (p->chatThreads.get()[0].id, second);
    // The same id and creation time show that the thread was reset and not replaced by a new one.
    EXPECT_EQ (p->chatThreads.get()[0].createdAt, createdAt);
    EXPECT_EQ (p->chatThreads.get()[0].title, "New Chat");
    EXPECT_TRUE (p->conversationHistory->empty());

    // Clearing keeps the title and finds its suggestions on a later turn.
    p->conversationHistory = std::vector<ConversationMessage> { said ("three") };
    // This is a copy, so the edits reach the view model only when the whole list is assigned back.
    auto threads = p->chatThreads.get();
    threads[0].title = "Named";
    threads[0].agentSessionId = "agent-1";
    p->chatThreads = threads;
    p->clearConversation();
    // The list is empty until the queue turns; the refreshed suggestions are then written to the
    // thread as well as to the pane.
    EXPECT_TRUE (p->suggestions->empty());
    EXPECT_EQ (p->chatThreads.get()[0].title, "Named");
    EXPECT_EQ (p->chatThreads.get()[0].agentSessionId, "");
    queue.runPending();
    EXPECT_FALSE (p->suggestions->empty());
    EXPECT_EQ (p->chatThreads.get()[0].suggestions, p->suggestions.get());
}

TEST_F (PromptThreads, StoredMessagesConvertByTheirRole)
{
    struct Case
    {
        const char* role;
        std::string content;
        // What the pane shows, or nullopt where the stored message must yield no message at all.
        std::optional<std::string> shown;
    };
    const Case cases[] = {
        { "system", "You are...", std::nullopt },
        { "user", "Context...\nUser Request: make it louder\nConstraints (KEY)\n- more", "make it louder" },
        { "user", "  plain words\r\nConstraints: x", "plain words" },
        { "user", "  \n ", std::nullopt },
        { "assistant", "Done.\nACTION: mixing_operation|set_volume|1|-6\nSee https://example.com", "Done.\nSee" },
        { "assistant", "ACTION: mixing_operation|set_volume|1|-6", std::nullopt },
        { "tool", "Tool said hi", "Tool said hi" },
    };
    for (const auto& c : cases)
    {
        const auto m = ConversationTextRules::conversationMessageFromStored ({ "id", c.role, c.content, Date { 100.0 } });
        ASSERT_EQ (m.has_value(), c.shown.has_value()) << c.content;
        if (m)
        {
            EXPECT_EQ (m->content, *c.shown);
            // Date counts seconds from its own reference date and juce::Time counts milliseconds
            // from 1970, so the offset is added before scaling by 1000.
            EXPECT_EQ (m->timestamp.toMilliseconds(), (juce::int64) ((100.0 + Date::referenceDateUnixSeconds) * 1000.0));
        }
    }
    // The first note is plain. The second has a pitch above the MIDI maximum and gives "length"
    // where the first has "duration"; the third has no pitch and is skipped, which leaves two
    // notes.
    const auto midi = ConversationTextRules::parseRestoredAssistantMessage (
        "MIDI_NOTES: {\"notes\":[{\"pitch\":60,\"startTime\":0,\"duration\":1},{\"pitch\":130,\"startTime\":2,\"length\":0.5},{\"startTime\":1}]}",
        juce::Time (1000));
    ASSERT_TRUE (midi.has_value());
    // Empty text is allowed here because the notes alone make the message worth keeping.
    EXPECT_EQ (midi->content, "");
    ASSERT_EQ (midi->midiNotes->size(), 2u);
    EXPECT_EQ (midi->midiNotes->at (1).pitch, 127);
    // The clip reaches to the end of the last note, 2 + 0.5, and not just to its start.
    EXPECT_EQ (midi->midiClipLength, 2.5);
    // With its one note skipped there are neither notes nor text, so no message results.
    EXPECT_FALSE (ConversationTextRules::parseRestoredAssistantMessage ("MIDI_NOTES: {\"notes\":[{\"startTime\":1}]}", juce::Time (1000)).has_value());
}

TEST_F (PromptThreads, ARestoredConversationLoadsIntoItsOwnTab)
{
    server.reply ("GET", "/korimbale/sessions/messages",
                  { 200, R"({"messages":[{"id":"m1","role":"user","content":"User Request: hi there"},{"id":"m2","role":"assistant","content":"Hello!"}]})" });
    auto p = make();
    // The second field is the title; without one the tab is called "Restored Session".
    p->restoreSession ({ "agent-7", std::nullopt, std::nullopt, std::nullopt });
    ASSERT_EQ (p->chatThreads->size(), 2u);
    const auto& tab = p->chatThreads.get()[1];
    EXPECT_EQ (tab.title, "Restored Session");
    EXPECT_EQ (tab.agentSessionId, "agent-7");
    EXPECT_EQ (p->activeChatId.get(), tab.id);
    queue.runPending();
    // Restored text goes through the same role rules, so the "User Request:" marker is gone.
    EXPECT_EQ (texts (p->conversationHistory.get()), (std::vector<std::string> { "hi there", "Hello!" }));
    EXPECT_EQ (p->openSessionIds(), std::set<std::string> { "agent-7" });
    const auto requests = server.requests();
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].header ("Authorization"), "Bearer TOKEN");

    // A failed fetch leaves the notice; a tab closed meanwhile takes nothing.
    server.reply ("GET", "/korimbale/sessions/messages", { 500, "{}" });
    p->restoreSession ({ "agent-8", std::string ("Mix"), std::nullopt, std::nullopt });
    // The notice is in the new tab before the queue turns, so the person sees that something is on
    // its way.
    EXPECT_EQ (texts (p->conversationHistory.get()), std::vector<std::string> { "Loading session history\xE2\x80\xA6" });
    queue.runPending();
    EXPECT_EQ (texts (p->conversationHistory.get()),
               std::vector<std::string> { "Session restored. Previous conversation context is available \xE2\x80\x94 just continue chatting." });
    EXPECT_EQ (p->chatThreads.get().back().title, "Mix");

    p->restoreSession ({ "agent-9", std::nullopt, std::nullopt, std::nullopt });
    const auto closing = p->activeChatId.get();
    // Closed before the queue turns, so the result for agent-9 arrives when its tab is gone and
    // another conversation is on show.
    p->closeChat (closing);
    const auto shown = p->conversationHistory.get();
    queue.runPending();
    // The late result must find its tab by id; writing to whichever tab is active would overwrite
    // this conversation.
    EXPECT_EQ (p->conversationHistory.get(), shown);
    // The starting tab, agent-7 and agent-8 remain.
    EXPECT_EQ (p->chatThreads->size(), 3u);
}

TEST_F (PromptThreads, AStoredConversationWithAnUnderflowingDateIsRestored)
{
    // The fraction is 320 zeros and a 1, or 1e-321, which is below the smallest normal double of
    // about 2.2e-308. A number parser may report that as a range error, and this must not cost the
    // conversation.
    const auto tiny = "2024-01-01T00:00:00." + std::string (320, '0') + "1Z";
    // The second message has a date that is no date at all; its text must be restored too.
    server.reply ("GET", "/korimbale/sessions/messages",
                  { 200, R"({"messages":[{"id":"m1","role":"user","content":"hi","created_at":")" + tiny + R"("},{"id":"m2","role":"assistant","content":"Hello!","created_at":"soon"}]})" });
    auto p = make();
    p->restoreSession ({ "agent-10", std::string ("Old"), ChatHistoryService::dateFromText (tiny), std::nullopt });
    queue.runPending();
    EXPECT_EQ (texts (p->conversationHistory.get()), (std::vector<std::string> { "hi", "Hello!" }));
}

TEST_F (PromptThreads, SavedConversationIdsAreAListSettingReadByTheNextWindow)
{
    server.reply ("GET", "/korimbale/sessions/messages", { 200, R"({"messages":[]})" });
    {
        // The scope destroys this view model, so the next one can learn the ids only from the
        // settings.
        auto p = make();
        EXPECT_EQ (p->savedSessionIdsForCurrentProject(), std::set<std::string> {});
        p->restoreSession ({ "a", std::nullopt, std::nullopt, std::nullopt });
        p->restoreSession ({ "b", std::nullopt, std::nullopt, std::nullopt });
        // Restoring "a" again neither adds a second entry nor moves it behind "b".
        p->restoreSession ({ "a", std::nullopt, std::nullopt, std::nullopt });
        queue.runPending();
    }
    EXPECT_EQ (settings.stringArray ("chatSessionIds_Song"), (std::vector<std::string> { "a", "b" })) << "oldest first, each once";
    auto next = make();
    EXPECT_EQ (next->savedSessionIdsForCurrentProject(), (std::set<std::string> { "a", "b" }));
    auto unnamed = make (std::nullopt);
    // A nullopt means there is no project to keep ids for, while a named project with none saved
    // gives an empty set.
    EXPECT_EQ (unnamed->savedSessionIdsForCurrentProject(), std::nullopt);
    unnamed->restoreSession ({ "c", std::nullopt, std::nullopt, std::nullopt });
    queue.runPending();
    // A restore in the unnamed project must not leak "c" into the list of Song.
    EXPECT_EQ (settings.stringArray ("chatSessionIds_Song"), (std::vector<std::string> { "a", "b" }));
}
