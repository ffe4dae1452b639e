// The start screen built without a display, read through the test probe's
// component tree: the ids, texts and test-mode buttons the UI tests rely on.
#include "Services/SessionDirectoryManager.h"
#include "Views/OpenSessionView.h"
#include "Views/SessionBrowserView.h"
#include "Views/UITesting/ComponentTree.h"
#include "support/LogCapture.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace korimbale;

namespace
{
// Neither method calls its completion function, so a flow that waits for an answer goes no
// further.
class NoDialogs final : public Dialogs
{
public:
    void show (const Alert&, std::function<void (bool)>) override {}
    void askForText (const Alert&, const TextField&, std::function<void (std::optional<std::string>)>) override {}
};

class NoAnalytics final : public Analytics
{
public:
    void track (const std::string& event, const json::OrderedJson&) override { events.push_back (event); }
    std::vector<std::string> events;
};

// Walks the tree parent first and appends to both lists. An entry is added only when its string is
// not empty, so the same index in ids and texts need not mean the same component. The order of
// texts matters: a test reads the version line by its position.
void collect (const json::OrderedJson& node, std::vector<std::string>& ids, std::vector<std::string>& texts)
{
    // What a person would see: visible components inside visible ones.
    if (! node["visible"].get<bool>())
        return;
    if (! node["id"].get<std::string>().empty())
        ids.push_back (node["id"]);
    if (! node["text"].get<std::string>().empty())
        texts.push_back (node["text"]);
    for (const auto& child : node["children"])
        if (child["visible"].get<bool>())
            collect (child, ids, texts);
}

bool contains (const std::vector<std::string>& list, const std::string& item)
{
    return std::find (list.begin(), list.end(), item) != list.end();
}

// A start screen over its own temporary folder. The order of the members counts: paths is built
// from folder, and the view, which is given paths, dialogs and analytics, comes after them and so
// is destroyed before them.
struct Screen
{
    test::TemporaryFolder folder;
    RootedPlatformPaths paths { folder.path() };
    NoDialogs dialogs;
    NoAnalytics analytics;
    std::vector<std::string> opened;
    std::unique_ptr<SessionBrowserView> view;
    std::vector<std::string> ids, texts;

    Screen (bool testMode, std::vector<std::string> sessionNames)
    {
        paths.homeDirectory().createDirectory();
        int age = 0;
        for (const auto& name : sessionNames)
        {
            const auto file = SessionDirectoryManager::sessionsDirectory (paths).getChildFile (name + ".dravoedit");
            file.getParentDirectory().createDirectory();
            file.replaceWithText ("<EDIT/>");
            // The files get distinct ages in the order given: with Beat and Untitled Session, Beat
            // is one hour old and Untitled Session two. Files written in the same instant would
            // leave their order by time open.
            file.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (++age));
        }
        SessionBrowserView::Host host;
        // Captures this, so a Screen has to stay where it was built.
        host.onSessionSelected = [this] (const SessionInfo& s) { opened.push_back (s.name); };
        view = std::make_unique<SessionBrowserView> (SessionBrowserViewModel::Services { paths, dialogs, analytics, Scheduler::shared(), {} }, host, testMode);
        view->setSize (1200, 800);
        view->setVisible (true);
        // The session files are written before this, so the first reading of the list already
        // finds them.
        view->appear();
        // The rows are rebuilt on the turn after the list is read.
        test::pumpMessagesFor (50);
        // A snapshot: ids and texts do not follow later changes, so a test that alters the list
        // has to search the view itself.
        const auto tree = uitesting::componentTree (*view);
        collect (tree, ids, texts);
    }
};
} // namespace

TEST (StartScreenTree, IdsTextsAndTheTestModeButtons)
{
    // Both modes crossed with an empty and a filled list, so that a button tied to the mode cannot
    // pass by depending on the sessions instead.
    const struct
    {
        bool testMode;
        std::vector<std::string> sessions;
    } cases[] = { { false, {} }, { true, {} }, { false, { "Beat", "Untitled Session" } }, { true, { "Beat", "Untitled Session" } } };

    for (const auto& c : cases)
    {
        Screen screen (c.testMode, c.sessions);
        SCOPED_TRACE (testing::Message() << "test mode " << c.testMode << ", " << c.sessions.size() << " sessions");
        for (const auto* id : { "session.browser", "session.list" })
            EXPECT_TRUE (contains (screen.ids, id)) << id;
        for (const auto* text : { "Korimbale", "Create New Session...", "Open Existing Session..." })
            EXPECT_TRUE (contains (screen.texts, text)) << text;
        // Index 1 is the second visible text in the parent-first walk; a new text placed ahead of
        // the version line would shift it.
        EXPECT_TRUE (juce::String (screen.texts[1]).startsWith ("v ")) << "the version line under the name";
        // Comparing two booleans checks both directions: the button must be there in test mode and
        // must be absent otherwise.
        EXPECT_EQ (contains (screen.ids, "uitest.openDefaultSession"), c.testMode);
        EXPECT_EQ (contains (screen.texts, "Open Default Test Session"), c.testMode);
        EXPECT_EQ (contains (screen.texts, "No Recent Sessions"), c.sessions.empty());
        for (const auto& name : c.sessions)
        {
            EXPECT_TRUE (contains (screen.ids, "session.row." + name)) << name;
            EXPECT_EQ (contains (screen.ids, "session.open." + name), c.testMode) << name;
        }
    }
}

TEST (StartScreenTree, TheTestModeOpenButtonHandsTheRowsSessionToTheHost)
{
    Screen screen (true, { "Beat", "Untitled Session" });
    // Not on a screen, so looked up by id without the probe's showing check.
    std::function<juce::Component*(juce::Component&)> byId = [&byId] (juce::Component& c) -> juce::Component* {
        if (c.getComponentID() == "session.open.Untitled Session")
            return &c;
        for (auto* child : c.getChildren())
            if (auto* found = byId (*child))
                return found;
        return nullptr;
    };
    auto* open = dynamic_cast<juce::Button*> (byId (*screen.view));
    ASSERT_NE (open, nullptr);
    // Nearly transparent, yet with a real size, so a person hardly sees it while a test can still
    // click it.
    EXPECT_LT (open->getAlpha(), 0.02f);
    EXPECT_EQ (open->getWidth(), 80);
    EXPECT_EQ (open->getHeight(), 24);
    open->triggerClick();
    // The click is posted and the host told later, so the test waits for the result instead of a
    // fixed time.
    test::pumpMessagesUntil ([&screen] { return ! screen.opened.empty(); });
    EXPECT_EQ (screen.opened, (std::vector<std::string> { "Untitled Session" }));
}

TEST (OpenSessionTracks, EachTrackOfTheTimelineWithItsKind)
{
    // The kind goes in brackets after the name. Without a kind the name stands alone, as with Bus,
    // and an empty object becomes Track.
    EXPECT_EQ (OpenSessionView::trackLines (R"({"tracks":[{"track_name":"Drums","track_type":"audio"},{"track_name":"Bus"},{}]})"),
               juce::StringArray ({ "Drums (audio)", "Bus", "Track" }));
    // Text that does not parse, and a tracks value that is no list, both give an empty result
    // rather than an error.
    EXPECT_TRUE (OpenSessionView::trackLines ("not json").isEmpty());
    EXPECT_TRUE (OpenSessionView::trackLines (R"({"tracks":5})").isEmpty());
}

TEST (StartScreenRows, ARowLivesThroughTheEventThatChangesTheListAndOpenIsHandedOnAfterIt)
{
    Screen screen (false, { "Beat", "Untitled Session" });
    std::function<juce::Component*(juce::Component&, const juce::String&)> byId = [&byId] (juce::Component& c, const juce::String& id) -> juce::Component* {
        if (c.getComponentID() == id)
            return &c;
        for (auto* child : c.getChildren())
            if (auto* found = byId (*child, id))
                return found;
        return nullptr;
    };
    // A SafePointer turns null when its component is deleted, so the test can ask whether the row
    // still lives; a plain pointer would dangle.
    juce::Component::SafePointer<juce::Component> row (byId (*screen.view, "session.row.Beat"));
    ASSERT_NE (row.getComponent(), nullptr);

    // The list is read again while the row handles its click (the window
    // turning active on that click does this): the row is still there
    // for the rest of the event, and the new list shows a turn later.
    SessionDirectoryManager::sessionsDirectory (screen.paths).getChildFile ("Later.dravoedit").replaceWithText ("<EDIT/>");
    // No messages are pumped between this call and the next two checks, so they see the state
    // within the same event: old row alive, new row not yet made.
    screen.view->applicationBecameActive();
    EXPECT_NE (row.getComponent(), nullptr) << "the clicked row was deleted inside its event";
    EXPECT_EQ (byId (*screen.view, "session.row.Later"), nullptr);
    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return byId (*screen.view, "session.row.Later") != nullptr; }));
    EXPECT_EQ (row.getComponent(), nullptr) << "the rows were rebuilt from the new list";

    // A double click opens the session, which replaces the screen: the
    // host hears of it only after the click has been delivered.
    auto* beat = byId (*screen.view, "session.row.Beat");
    // Looked up afresh, because the rebuild deleted the row found earlier.
    ASSERT_NE (beat, nullptr);
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent click (juce::Desktop::getInstance().getMainMouseSource(), juce::Point<float> (10.0f, 10.0f), juce::ModifierKeys(), 1.0f, 0.0f, 0.0f,
                                  0.0f, 0.0f, beat, beat, now, juce::Point<float> (10.0f, 10.0f), now, 2, false);
    // Delivered by a direct call, so once it returns the event is over. The host must still have
    // heard nothing then; it is told when messages are pumped.
    beat->mouseDoubleClick (click);
    EXPECT_TRUE (screen.opened.empty());
    ASSERT_TRUE (test::pumpMessagesUntil ([&screen] { return ! screen.opened.empty(); }));
    EXPECT_EQ (screen.opened, (std::vector<std::string> { "Beat" }));
}
