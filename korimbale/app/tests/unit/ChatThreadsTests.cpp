// The conversation's tabs on their own: which tab shows after a close, what
// the shown tab takes from the published messages, titles, the agent
// conversation ids and the ids saved per music session.
#include "Platform/SettingsStore.h"
#include "ViewModels/ChatThreads.h"

#include <gtest/gtest.h>

using namespace korimbale;

namespace
{
// Drives ChatThreads with no view or service around it. Tests open tabs under known titles, act on
// the threads object, then look tabs up again by title, because the ids are random. The tabs, the
// shown id and the shown messages are separate published values, so most tests check that an
// operation moved just the ones it should.
struct ChatThreadsTest : ::testing::Test
{
    // Declared before the members built from it. Members are destroyed in reverse order, so the
    // signal also outlives the threads and the counting connection.
    Signal<> changed;
    ChatThreads threads { changed };
    // Tests set this back to 0 after their setup, so only the calls under test are counted.
    int publications = 0;
    Connection counting = changed.connect ([this] { ++publications; });

    static ConversationMessage said (const std::string& text)
    {
        return ConversationMessage::make (ConversationMessage::MessageRole::user, text);
    }

    /** Tabs named by their titles, in order, the one named `shown` shown. */
    void openTabs (const std::vector<std::string>& titles, const std::string& shown)
    {
        std::optional<juce::Uuid> shownId;
        for (const auto& title : titles)
        {
            // Every field derives from the title: tab "B" holds the agent id "agent-B", the one
            // message "in B" and the suggestion "s-B". Later tests rely on these values.
            ChatThread t { juce::Uuid(), title, juce::Time (1000), "agent-" + title, { said ("in " + title) }, { "s-" + title } };
            // The id has to be copied here, before the tab is moved away below.
            if (title == shown)
                shownId = t.id;
            threads.open (std::move (t));
        }
        // `shown` must be one of `titles`; otherwise the optional is empty and dereferencing it is
        // undefined.
        threads.show (*shownId);
    }

    // Gives the first tab with that title, or the null id when there is none.
    juce::Uuid idOf (const std::string& title) const
    {
        for (const auto& t : threads.tabs.get())
            if (t.title == title)
                return t.id;
        return juce::Uuid::null();
    }

    std::vector<std::string> titles() const
    {
        std::vector<std::string> out;
        for (const auto& t : threads.tabs.get())
            out.push_back (t.title);
        return out;
    }
};
} // namespace

TEST_F (ChatThreadsTest, ClosingATabNamesTheTabToShowNext)
{
    using Kind = ChatThreads::Closing::Kind;
    struct Case
    {
        // Each row gives the tabs, the one shown and the one closed, then the expected outcome. A
        // `closed` of "?" stands for an id that no tab has, and an empty `next` means that no
        // other tab needs showing.
        const char* what;
        std::vector<std::string> tabs;
        std::string shown, closed;
        Kind kind;
        std::optional<std::string> next;
        std::vector<std::string> left;
    };
    const std::vector<Case> cases {
        { "the shown tab in the middle: the one before it", { "A", "B", "C" }, "B", "B", Kind::removed, "A", { "A", "C" } },
        { "the shown tab first: the one after it", { "A", "B", "C" }, "A", "A", Kind::removed, "B", { "B", "C" } },
        { "a tab not shown: the shown one stays", { "A", "B", "C" }, "A", "C", Kind::removed, std::nullopt, { "A", "B" } },
        { "a tab that is not there", { "A", "B" }, "A", "?", Kind::notFound, std::nullopt, { "A", "B" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // All rows share one fixture, so the tabs of the row before must go first, or title
        // lookups would find them.
        threads.clear();
        openTabs (c.tabs, c.shown);
        const auto shownBefore = threads.activeId.get();
        // A default-made juce::Uuid is random, so it matches no open tab.
        const auto closing = threads.close (c.closed == "?" ? juce::Uuid() : idOf (c.closed), { "fresh" });
        EXPECT_EQ (closing.kind, c.kind);
        EXPECT_EQ (closing.next ? std::optional<std::string> (closing.next->title) : std::nullopt, c.next);
        EXPECT_EQ (titles(), c.left);
        // Holds even when the shown tab was closed: in the first row the active id still names B
        // while only A and C are left, until the caller shows A.
        EXPECT_EQ (threads.activeId.get(), shownBefore) << "showing the next tab is the caller's";
    }
}

TEST_F (ChatThreadsTest, ClosingTheLastTabEmptiesItInPlace)
{
    openTabs ({ "Only" }, "Only");
    // A copy, not a reference: closing rewrites this tab in place, and the old values are compared
    // below.
    const auto before = threads.tabs->front();
    const auto closing = threads.close (before.id, { "fresh" });
    ASSERT_EQ (closing.kind, ChatThreads::Closing::Kind::emptied);
    ASSERT_EQ (threads.tabs->size(), 1u);
    const auto& after = threads.tabs->front();
    EXPECT_EQ (after.id, before.id);
    EXPECT_EQ (after.createdAt, before.createdAt);
    EXPECT_EQ (after.title, "New Chat");
    EXPECT_TRUE (after.agentSessionId.empty());
    EXPECT_TRUE (after.conversationHistory.empty());
    EXPECT_EQ (after.suggestions, std::vector<std::string> { "fresh" });
    // The emptied tab is itself the next one. It keeps its id, so the active id still names an
    // open tab.
    EXPECT_EQ (closing.next, after);
    EXPECT_EQ (threads.activeId.get(), before.id);
}

TEST_F (ChatThreadsTest, TheShownTabTakesThePublishedMessagesOnlyWhenTheyDiffer)
{
    openTabs ({ "A", "B" }, "B");
    threads.history = std::vector<ConversationMessage> { said ("hello") };
    publications = 0;
    // "s-B" is what the tab already holds, so this one publication comes from the messages alone.
    threads.keepActiveInStep ({ "s-B" });
    EXPECT_EQ (publications, 1);
    EXPECT_EQ (threads.find (idOf ("B"))->conversationHistory, threads.history.get());
    EXPECT_EQ (threads.find (idOf ("A"))->conversationHistory.front().content, "in A") << "another tab keeps its own";

    threads.keepActiveInStep ({ "s-B" });
    EXPECT_EQ (publications, 1) << "nothing new: nothing published";
    // Now the messages match and only the suggestions differ, which is enough for one more
    // publication.
    threads.keepActiveInStep ({ "other" });
    EXPECT_EQ (publications, 2);
    EXPECT_EQ (threads.find (idOf ("B"))->suggestions, std::vector<std::string> { "other" });
}

TEST_F (ChatThreadsTest, TheFirstTabHoldsWhatIsShownAndComesOnlyOnce)
{
    // Set before any tab exists, so that the first tab has messages to take over.
    threads.history = std::vector<ConversationMessage> { said ("kept") };
    threads.openFirstIfNone ({ "s" });
    ASSERT_EQ (threads.tabs->size(), 1u);
    EXPECT_EQ (threads.tabs->front().id, threads.activeId.get());
    EXPECT_EQ (threads.tabs->front().title, "New Chat");
    EXPECT_EQ (threads.tabs->front().conversationHistory, threads.history.get());
    threads.openFirstIfNone ({ "s" });
    EXPECT_EQ (threads.tabs->size(), 1u);

    const auto before = threads.activeId.get();
    threads.clear();
    EXPECT_TRUE (threads.tabs->empty());
    EXPECT_TRUE (threads.history->empty());
    EXPECT_NE (threads.activeId.get(), before) << "the tab to come has an id of its own";
}

TEST_F (ChatThreadsTest, ATabIsNamedAfterItsFirstRequestAndACancelPutsTheNameBack)
{
    struct Case
    {
        std::string title, prompt, after;
    };
    // The default title is matched whatever its case and surrounding whitespace, and an empty
    // title counts as unnamed too. A title of the user's own stays, and a blank prompt names
    // nothing.
    const std::vector<Case> cases {
        { "New Chat", "Fix the drums", "Fix the drums" },
        { "  new chat \n", "Fix the drums", "Fix the drums" },
        { "", "Fix the drums", "Fix the drums" },
        { "My mix", "Fix the drums", "My mix" },
        { "New Chat", " \n ", "New Chat" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.title + " / " + c.prompt);
        threads.clear();
        openTabs ({ c.title }, c.title);
        threads.titleActiveFrom (c.prompt);
        EXPECT_EQ (threads.activeTitle(), c.after);
    }

    threads.restoreActiveTitle ("Before");
    EXPECT_EQ (threads.activeTitle(), "Before");
    publications = 0;
    threads.restoreActiveTitle ("Before");
    EXPECT_EQ (publications, 0) << "the same name is not published again";

    threads.clear();
    // With no tab open there is no title at all, rather than an empty one, and a request does not
    // open a tab to carry its name.
    EXPECT_EQ (threads.activeTitle(), std::nullopt);
    threads.titleActiveFrom ("Fix the drums");
    EXPECT_TRUE (threads.tabs->empty());
}

TEST_F (ChatThreadsTest, AgentConversationsFollowTheShownTab)
{
    openTabs ({ "A", "B" }, "A");
    EXPECT_EQ (threads.activeAgentSessionId(), "agent-A");
    // An empty id is accepted: the result tells whether a tab is shown, not whether the id is
    // usable.
    EXPECT_TRUE (threads.setActiveAgentSessionId (""));
    EXPECT_EQ (threads.activeAgentSessionId(), "");
    EXPECT_EQ (threads.openSessionIds(), std::set<std::string> { "agent-B" }) << "an empty id is no conversation";
    EXPECT_EQ (threads.find (idOf ("B"))->agentSessionId, "agent-B");

    threads.show (juce::Uuid());
    EXPECT_FALSE (threads.setActiveAgentSessionId ("x")) << "no tab shown";
    // The same answer as for a shown tab without a conversation, so only the setter's result tells
    // the two apart.
    EXPECT_EQ (threads.activeAgentSessionId(), "");
}

TEST_F (ChatThreadsTest, StoredMessagesFillTheirOwnTab)
{
    openTabs ({ "A", "B" }, "A");
    const std::vector<ConversationMessage> stored { said ("stored") };
    EXPECT_FALSE (threads.fill (juce::Uuid(), stored)) << "a tab that went";
    // Copied before the fill, to compare with what is shown afterwards.
    const auto shown = threads.history.get();
    EXPECT_TRUE (threads.fill (idOf ("B"), stored));
    EXPECT_EQ (threads.find (idOf ("B"))->conversationHistory, stored);
    EXPECT_EQ (threads.history.get(), shown) << "a tab not shown: nothing on screen changes";
    // Filling the shown tab has to replace the shown messages too, or the two would disagree.
    EXPECT_TRUE (threads.fill (idOf ("A"), stored));
    EXPECT_EQ (threads.history.get(), stored);
}

TEST_F (ChatThreadsTest, ConversationIdsAreSavedPerMusicSessionOnce)
{
    InMemorySettingsStore store;
    EnvUserDefaults settings { store, "tests.example" };
    // No session name, or an empty one, gives no set; a named session with nothing saved gives an
    // empty set.
    EXPECT_EQ (ChatThreads::savedSessionIds (settings, std::nullopt), std::nullopt);
    EXPECT_EQ (ChatThreads::savedSessionIds (settings, std::string()), std::nullopt);
    EXPECT_EQ (ChatThreads::savedSessionIds (settings, std::string ("Song")), std::set<std::string> {});

    // The repeated "c1" and the empty id are dropped, leaving c1 and c2 in the order first saved.
    for (const auto* id : { "c1", "c2", "c1", "" })
        ChatThreads::saveSessionId (settings, std::string ("Song"), id);
    ChatThreads::saveSessionId (settings, std::nullopt, "c3");
    ChatThreads::saveSessionId (settings, std::string ("Other"), "c4");
    // Reads the stored key directly, which pins its format: a changed prefix would no longer find
    // ids saved earlier. The id saved without a session, c3, is in neither list.
    EXPECT_EQ (settings.stringArray ("chatSessionIds_Song"), (std::vector<std::string> { "c1", "c2" }));
    EXPECT_EQ (ChatThreads::savedSessionIds (settings, std::string ("Other")), std::set<std::string> { "c4" });
}
