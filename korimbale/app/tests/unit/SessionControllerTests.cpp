// The session flows of the window, run headless against the fake bridge:
// the fake binds a session to a file that exists and saves the current Edit
// into the bound file, as the engine does.
#include "Session/SessionController.h"
#include "Services/SessionFiles.h"
#include "Services/SessionMetadataSidecar.h"
#include "support/EngineFixture.h"

#include <gtest/gtest.h>

#include <deque>

using namespace korimbale;

namespace
{
/** Answers each question with the next scripted button, on the next turn. */
class ScriptedDialogs final : public Dialogs
{
public:
    explicit ScriptedDialogs (ManualScheduler& q) : queue (q) {}

    void show (const Alert& alert, std::function<void (bool)> answer) override
    {
        choose (alert, [answer] (int button) { answer (button == 0); });
    }

    void choose (const Alert& alert, std::function<void (int)> answer) override
    {
        shown.push_back (alert);
        const int button = buttons.empty() ? 0 : buttons.front();
        if (! buttons.empty())
            buttons.pop_front();
        queue.post ([answer, button] { answer (button); });
    }

    void askForText (const Alert& alert, const TextField&, std::function<void (std::optional<std::string>)> answer) override
    {
        shown.push_back (alert);
        queue.post ([answer] { answer (std::nullopt); });
    }

    std::vector<std::string> titles() const
    {
        std::vector<std::string> out;
        for (const auto& a : shown)
            out.push_back (a.message);
        return out;
    }

    ManualScheduler& queue;
    std::deque<int> buttons;
    std::vector<Alert> shown;
};

struct SessionFlows : ::testing::Test, test::EngineManagerFixture
{
    std::string currentXml = "<EDIT name=\"current\"/>";
    std::string boundPath;
    bool loadsFail = false;
    /** The engine's record of edits since the load or the last save. */
    bool engineChanged = false;
    ScriptedDialogs dialogs { queue };
    int newFileRequests = 0;
    std::vector<juce::File> revealed;
    std::unique_ptr<SessionController> controller;
    int shownCount = 0, browserCount = 0;
    ConnectionBag connections;

    void SetUp() override
    {
        fake->on.getSession = [this] { return std::optional<std::string> (currentXml); };
        fake->on.setEditFilePath = [this] (ZorviEngineBindings::Text path) {
            if (path && juce::File (juce::String (std::string (*path))).existsAsFile())
                boundPath = std::string (*path);
        };
        fake->on.saveSession = [this] {
            if (! boundPath.empty() && juce::File (juce::String (boundPath)).replaceWithText (juce::String (currentXml)))
                engineChanged = false;
        };
        fake->on.hasSessionChanged = [this] { return engineChanged; };
        fake->on.loadEdit = [this] (ZorviEngineBindings::Text xml) {
            if (loadsFail)
                return false;
            currentXml = std::string (*xml);
            return true;
        };
        start();
        queue.runPending();
        controller = std::make_unique<SessionController> (SessionController::Services {
            *manager, dialogs, analytics, settings, paths, queue, centre, [] { return 1.7e9; }, [this] { ++newFileRequests; }, [this] (const juce::File& f) { revealed.push_back (f); }, {} });
        connections += controller->sessionShown.connect ([this] { ++shownCount; });
        connections += controller->browserShown.connect ([this] { ++browserCount; });
    }

    juce::File sessionFile (const juce::String& name, const juce::String& content)
    {
        const auto f = folder.child ("home/Music/Korimbale/Sessions/" + name);
        f.getParentDirectory().createDirectory();
        f.replaceWithText (content);
        return f;
    }

    std::vector<std::string> eventNames() const
    {
        std::vector<std::string> names;
        for (const auto& e : analytics.events)
            names.push_back (e.name);
        return names;
    }
};
} // namespace

TEST_F (SessionFlows, OpeningLoadsBeforeShowingAndAFailedLoadKeepsWhatShowed)
{
    const auto file = sessionFile ("Beat.dravoedit", "<EDIT name=\"beat\"/>");
    EXPECT_TRUE (controller->openSession (SessionInfo::forFile (file), "finder"));
    ASSERT_TRUE (controller->selectedSession->has_value());
    EXPECT_EQ (controller->selectedSession.get()->name, "Beat");
    EXPECT_EQ (currentXml, "<EDIT name=\"beat\"/>");
    EXPECT_EQ (shownCount, 1);
    EXPECT_FALSE (controller->isNewSession());
    EXPECT_EQ (controller->recentFiles(), (std::vector<std::string> { file.getFullPathName().toStdString() }));
    EXPECT_EQ (analytics.events.back().name, "session_opened");
    EXPECT_EQ (analytics.events.back().properties["method"], "finder");

    // The generation metadata is asked for once the window has bound itself.
    std::vector<std::string> asked;
    auto observer = centre.addObserver ("loadGenerationMetadata", [&] (const Notification& n) {
        asked.push_back (n.userInfo.getProperty ("sessionPath", {}).toString().toStdString());
    });
    queue.advance (0.4);
    EXPECT_TRUE (asked.empty());
    queue.advance (0.2);
    EXPECT_EQ (asked, (std::vector<std::string> { file.getFullPathName().toStdString() }));

    loadsFail = true;
    const auto other = sessionFile ("Other.dravoedit", "<EDIT name=\"other\"/>");
    EXPECT_FALSE (controller->openSession (SessionInfo::forFile (other)));
    EXPECT_EQ (controller->selectedSession.get()->name, "Beat") << "what showed before stays";
    EXPECT_EQ (shownCount, 1);
    EXPECT_EQ (dialogs.titles(), (std::vector<std::string> { "Could Not Open Session" }));
}

TEST_F (SessionFlows, WhatTheEngineChangedAsTheSessionOpenedIsSaidAtOnce)
{
    struct Case
    {
        const char* what;
        std::optional<std::string> answer;
        std::string shown; // empty: no alert
    };
    const std::string cut = "1 bus name of the session was longer than 64 characters, as long as a bus name may be: it is cut to its first 64 (\"Drums\").";
    const std::string renamed = "The session names a bus \"None\", as the routing menus name entries of their own: it is now \"None Bus\".";
    const Case cases[] = {
        { "nothing changed", "[]", "" },
        { "a bus name cut", json::Json::array ({ cut }).dump(), cut },
        { "two changes", json::Json::array ({ cut, renamed }).dump(), cut + "\n\n" + renamed },
        { "no answer", std::nullopt, "" },
        { "no list", "{\"notices\":1}", "" },
        { "entries that are no texts", "[1,null,\"\"]", "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        dialogs.shown.clear();
        fake->on.getSessionLoadNotices = [answer = c.answer] { return answer; };
        const auto file = sessionFile ("Routed.dravoedit", "<EDIT name=\"routed\"/>");
        ASSERT_TRUE (controller->openSession (SessionInfo::forFile (file)));
        if (c.shown.empty())
        {
            EXPECT_TRUE (dialogs.shown.empty());
            continue;
        }
        ASSERT_EQ (dialogs.titles(), (std::vector<std::string> { "The Session Was Changed as It Opened" }));
        EXPECT_EQ (dialogs.shown[0].informativeText, c.shown);
        EXPECT_EQ (controller->selectedSession.get()->name, "Routed") << "the session opens, as changed";
    }

    // A session that does not open says only that.
    dialogs.shown.clear();
    loadsFail = true;
    fake->on.getSessionLoadNotices = [cut] { return std::optional<std::string> (json::Json::array ({ cut }).dump()); };
    EXPECT_FALSE (controller->openSession (SessionInfo::forFile (sessionFile ("Broken.dravoedit", "<EDIT"))));
    EXPECT_EQ (dialogs.titles(), (std::vector<std::string> { "Could Not Open Session" }));
}

TEST_F (SessionFlows, UnsavedChangesAreAskedAboutAndEachAnswerIsKept)
{
    const auto file = sessionFile ("Song.dravoedit", "<EDIT name=\"song\"/>");
    ASSERT_TRUE (controller->openSession (SessionInfo::forFile (file)));
    int ran = 0;
    controller->whenChangesAreDealtWith ([&] { ++ran; });
    EXPECT_EQ (ran, 1) << "nothing changed: no question";
    EXPECT_TRUE (dialogs.shown.empty());

    fake->on.newMidiTrack = [this] {
        engineChanged = true;
        return true;
    };
    EXPECT_TRUE (controller->addTrack (TrackType::midi));
    EXPECT_TRUE (controller->hasUnsavedChanges()) << "as the engine records it";

    struct Case
    {
        int button;
        bool runs;
        bool saved;
    };
    for (const auto& c : { Case { 2, false, false }, Case { 1, true, false }, Case { 0, true, true } })
    {
        ran = 0;
        currentXml = "<EDIT name=\"edited " + std::to_string (c.button) + "\"/>";
        engineChanged = true;
        dialogs.buttons = { c.button };
        controller->whenChangesAreDealtWith ([&] { ++ran; });
        EXPECT_EQ (ran, 0) << "the answer comes later";
        queue.runPending();
        EXPECT_EQ (ran, c.runs ? 1 : 0) << "button " << c.button;
        EXPECT_EQ (file.loadFileAsString() == juce::String (currentXml), c.saved) << "button " << c.button;
        EXPECT_EQ (controller->hasUnsavedChanges(), ! c.saved) << "button " << c.button;
    }
    EXPECT_EQ (dialogs.shown.back().message, "Do you want to save the changes made to \"Song\"?");
}

TEST_F (SessionFlows, AFailedSaveKeepsTheSessionOpenAndSaysSo)
{
    const auto file = sessionFile ("Song.dravoedit", "<EDIT/>");
    ASSERT_TRUE (controller->openSession (SessionInfo::forFile (file)));
    engineChanged = true;
    fake->on.getSession = [] { return std::optional<std::string>(); };
    dialogs.buttons = { 0 };
    int ran = 0;
    controller->whenChangesAreDealtWith ([&] { ++ran; });
    queue.runPending();
    EXPECT_EQ (ran, 0);
    EXPECT_TRUE (controller->hasUnsavedChanges());
    EXPECT_EQ (dialogs.titles().back(), "Save Failed");
}

TEST_F (SessionFlows, ASaveWritesTheGenerationRecordsBesideTheFileItSaved)
{
    const auto file = sessionFile ("Song.dravoedit", "<EDIT/>");
    ASSERT_TRUE (controller->openSession (SessionInfo::forFile (file)));
    std::vector<std::string> asked;
    auto observer = centre.addObserver ("saveGenerationMetadata", [&] (const Notification& n) {
        asked.push_back (n.userInfo.getProperty ("sessionPath", {}).toString().toStdString());
    });
    EXPECT_TRUE (controller->saveSession());
    const auto copy = file.getSiblingFile ("Copy.dravoedit");
    EXPECT_TRUE (controller->saveSessionAs (copy));
    EXPECT_EQ (asked, (std::vector<std::string> { file.getFullPathName().toStdString(), copy.getFullPathName().toStdString() }));

    // The records go first; a save the engine did not make puts back the
    // records it had, and a save as that failed leaves none beside the name.
    const auto records = SessionMetadataSidecar::fileFor (file);
    ASSERT_TRUE (records.replaceWithText ("{\"zoomLevel\":3}"));
    auto writer = centre.addObserver ("saveGenerationMetadata", [&] (const Notification& n) {
        const juce::File session (n.userInfo.getProperty ("sessionPath", {}).toString());
        SessionMetadataSidecar::fileFor (session).replaceWithText ("{\"zoomLevel\":4}");
    });
    fake->on.getSession = [] { return std::optional<std::string>(); };
    EXPECT_FALSE (controller->saveSession());
    EXPECT_EQ (records.loadFileAsString(), "{\"zoomLevel\":3}");
    const auto never = file.getSiblingFile ("Never.dravoedit");
    EXPECT_FALSE (controller->saveSessionAs (never));
    EXPECT_FALSE (SessionMetadataSidecar::fileFor (never).exists());
    EXPECT_EQ (asked.size(), 4u);
}

TEST_F (SessionFlows, NewSessionIsMadeSavedAndATakenNameAsksAgain)
{
    const auto target = folder.child ("home/Music/Korimbale/Sessions/Fresh");
    target.getParentDirectory().createDirectory();
    controller->createSessionAt (target);
    const auto file = target.getSiblingFile ("Fresh.dravoedit");
    EXPECT_TRUE (file.existsAsFile()) << "saved at once";
    EXPECT_TRUE (controller->isNewSession());
    EXPECT_EQ (controller->selectedSession.get()->url, file);
    EXPECT_EQ (eventNames(), (std::vector<std::string> { "tracks_created_bulk", "session_created" }));
    EXPECT_EQ (controller->recentFiles(), (std::vector<std::string> { file.getFullPathName().toStdString() }));

    controller->createSessionAt (file);
    EXPECT_EQ (dialogs.titles(), (std::vector<std::string> { "Session Already Exists" }));
    EXPECT_EQ (newFileRequests, 0);
    queue.runPending();
    EXPECT_EQ (newFileRequests, 1) << "the name is asked for again";

    controller->createSessionAt (juce::File());
    EXPECT_EQ (newFileRequests, 1) << "a cancelled choice does nothing";
}

TEST_F (SessionFlows, SaveAsMakesTheNewFileTheSessionsOwnAndUntitledCannotBeSaved)
{
    const auto file = sessionFile ("Song.dravoedit", "<EDIT name=\"song\"/>");
    ASSERT_TRUE (controller->openSession (SessionInfo::forFile (file)));
    currentXml = "<EDIT name=\"edited\"/>";
    const auto copy = file.getSiblingFile ("Copy");
    EXPECT_TRUE (controller->saveSessionAs (copy));
    const auto copyFile = file.getSiblingFile ("Copy.dravoedit");
    EXPECT_EQ (copyFile.loadFileAsString(), "<EDIT name=\"edited\"/>");
    EXPECT_EQ (file.loadFileAsString(), "<EDIT name=\"song\"/>");
    EXPECT_EQ (controller->selectedSession.get()->url, copyFile);
    EXPECT_EQ (shownCount, 2) << "the window is made again for the new file";

    controller->selectedSession = SessionInfo::forFile (file.getSiblingFile ("Untitled.dravoedit"));
    EXPECT_FALSE (controller->saveSession());
}

TEST_F (SessionFlows, SaveAsProposesTheSessionsOwnName)
{
    EXPECT_EQ (controller->saveAsProposal(), "Untitled Session") << "no session open";
    const auto file = sessionFile ("Song.dravoedit", "<EDIT name=\"song\"/>");
    ASSERT_TRUE (controller->openSession (SessionInfo::forFile (file)));
    EXPECT_EQ (controller->saveAsProposal(), "Song");
    controller->selectedSession = SessionInfo::forFile (file.getSiblingFile ("Untitled.dravoedit"));
    EXPECT_EQ (controller->saveAsProposal(), "Untitled Session");
}

TEST_F (SessionFlows, SeveralFilesOpenTheFirstSessionAndNameTheRest)
{
    const auto first = sessionFile ("One.dravoedit", "<EDIT name=\"one\"/>");
    const auto second = sessionFile ("Two.dravoedit", "<EDIT name=\"two\"/>");
    const auto text = folder.child ("notes.txt");
    text.replaceWithText ("x");
    controller->openFiles ({ text, first, second });
    EXPECT_EQ (controller->selectedSession.get()->name, "One");
    ASSERT_EQ (dialogs.shown.size(), 1u);
    EXPECT_EQ (dialogs.shown[0].informativeText,
               "Only one session can be open at a time. Not opened: \"notes.txt\" (not a session file), \"Two.dravoedit\".");
}

TEST_F (SessionFlows, RenameMovesTheFileAndClosingReturnsToTheStartScreen)
{
    const auto file = sessionFile ("Old.dravoedit", "<EDIT/>");
    ASSERT_TRUE (controller->openSession (SessionInfo::forFile (file)));
    EXPECT_TRUE (controller->renameSession ("New").wasOk());
    const auto moved = file.getSiblingFile ("New.dravoedit");
    EXPECT_TRUE (moved.existsAsFile());
    EXPECT_FALSE (file.existsAsFile());
    EXPECT_EQ (controller->selectedSession.get()->url, moved);
    EXPECT_EQ (controller->recentFiles().front(), moved.getFullPathName().toStdString());

    controller->closeSession();
    EXPECT_FALSE (controller->selectedSession->has_value());
    EXPECT_EQ (browserCount, 1);
    EXPECT_EQ (analytics.events.back().name, "session_closed");
    EXPECT_FALSE (controller->renameSession ("Again").wasOk()) << "no session, nothing to rename";
}

TEST_F (SessionFlows, APackageIsMadeFromTheSavedFileAndItsEndShown)
{
    EXPECT_FALSE (controller->sessionTextForPackage().has_value()) << "no session";
    const auto file = sessionFile ("Song.dravoedit", "<EDIT name=\"song\"/>");
    ASSERT_TRUE (controller->openSession (SessionInfo::forFile (file)));
    currentXml = "<EDIT name=\"packed\"/>";
    engineChanged = true;
    const auto xml = controller->sessionTextForPackage();
    ASSERT_TRUE (xml.has_value());
    EXPECT_EQ (*xml, "<EDIT name=\"packed\"/>");
    EXPECT_FALSE (controller->hasUnsavedChanges()) << "what is open went into the file first";

    const auto destination = folder.child ("Song");
    controller->exportSessionPackage (*controller->selectedSession.get(), *xml, destination);
    EXPECT_TRUE (folder.child ("Song.dravopack").existsAsFile());
    EXPECT_EQ (dialogs.titles().back(), "Export Complete");
    queue.runPending();
    EXPECT_EQ (revealed, (std::vector<juce::File> { folder.child ("Song.dravopack") }));

    controller->mixRendered (false, folder.child ("mix.wav"), ".wav");
    EXPECT_EQ (dialogs.titles().back(), "Export Failed");

    // A mix rendered while another program cut some of its sound files short
    // says which, and that the mix is silent from each cut.
    controller->mixRendered (true, folder.child ("mix.wav"), ".wav");
    EXPECT_EQ (dialogs.shown.back().style, Dialogs::Style::informational);
    EXPECT_EQ (dialogs.shown.back().informativeText.find ("cut short"), std::string::npos);
    controller->mixRendered (true, folder.child ("mix.wav"), ".wav", { folder.child ("Audio/take.wav"), folder.child ("Audio/kick.wav") });
    EXPECT_EQ (dialogs.titles().back(), "Export Complete");
    EXPECT_EQ (dialogs.shown.back().style, Dialogs::Style::warning);
    const auto& said = dialogs.shown.back().informativeText;
    EXPECT_NE (said.find (folder.child ("mix.wav").getFullPathName().toStdString()), std::string::npos) << said;
    EXPECT_NE (said.find ("the mix is silent from where each was cut:\n" + folder.child ("Audio/take.wav").getFullPathName().toStdString() + "\n"
                          + folder.child ("Audio/kick.wav").getFullPathName().toStdString()),
               std::string::npos)
        << said;
}

TEST_F (SessionFlows, APackageIsUnpackedByTheGivenImporterAndACancelledImportSaysNothing)
{
    std::vector<juce::File> packages, folders;
    std::function<void (SessionPackageManager::ImportResult)> pending;
    SessionController importing (SessionController::Services {
        *manager, dialogs, analytics, settings, paths, queue, centre, [] { return 1.7e9; }, [] {}, [] (const juce::File&) {},
        [&] (const juce::File& package, const juce::File& into, std::function<void (SessionPackageManager::ImportResult)> done) {
            packages.push_back (package);
            folders.push_back (into);
            pending = std::move (done);
        } });
    const auto package = folder.child ("Gift.dravopack");
    importing.importSessionFromPackage (package);
    ASSERT_EQ (packages, (std::vector<juce::File> { package }));
    EXPECT_TRUE (folders.front().isDirectory()) << "the sessions folder is made before the import";
    ASSERT_TRUE (pending);

    SessionPackageManager::ImportResult cancelled;
    cancelled.result = juce::Result::fail (SessionPackageManager::Error::cancelled());
    pending (cancelled);
    EXPECT_TRUE (dialogs.shown.empty()) << "the person chose to stop it";
    EXPECT_FALSE (importing.selectedSession->has_value());

    importing.importSessionFromPackage (package);
    SessionPackageManager::ImportResult failed;
    failed.result = juce::Result::fail ("The package is damaged.");
    pending (failed);
    ASSERT_EQ (dialogs.shown.size(), 1u);
    EXPECT_EQ (dialogs.titles().back(), "Import Failed");

    const auto file = sessionFile ("Gift.dravoedit", "<EDIT name=\"gift\"/>");
    importing.importSessionFromPackage (package);
    SessionPackageManager::ImportResult imported;
    imported.sessionFile = file;
    pending (imported);
    ASSERT_TRUE (importing.selectedSession->has_value());
    EXPECT_EQ (importing.selectedSession.get()->name, "Gift");
    EXPECT_EQ (analytics.events.back().name, "session_imported");
}
