/*
 * Checks how sessions are named, listed, moved, deleted and shown to the user, working on real
 * files in temporary folders. The lower tests call the file functions directly and then look at
 * what lies on disk. The browser tests go through a view model instead: a test queues scripted
 * answers, calls the model, then runs the manual queue so that the dialog answers arrive, and
 * finally reads the list, the recorded dialogs and the disk. A result is therefore not ready until
 * the queue has run. Modification times are set explicitly because the order of the listed
 * sessions depends on them.
 */
#include "Services/SessionBrowserViewModel.h"
#include "Services/SessionDirectoryManager.h"
#include "Services/SessionFiles.h"
#include "Services/SessionMetadataSidecar.h"
#include "Services/StartScreenText.h"
#include "Utils/Reactive/ManualScheduler.h"
#include "Utils/XmlText.h"
#include "support/EngineFixture.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <ctime>
#include <deque>

using namespace korimbale;

namespace
{
namespace dirs = SessionDirectoryManager;

// Writes a session file and gives it a chosen age. The parent folder comes first, so nested paths
// such as "deep/er/C.DRAVOEDIT" work without setup, and the time is set last because writing the
// text would reset it to now. The file is returned so that a test can keep it as a constant.
juce::File makeSession (const juce::File& file, juce::Time modified, const juce::String& xml = "<EDIT/>")
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText (xml);
    file.setLastModificationTime (modified);
    return file;
}

// Counts back from the current clock, so two calls with the same argument can differ slightly. A
// test that needs two files of exactly the same age has to call this once and reuse the value.
juce::Time daysAgo (int days)
{
    return juce::Time::getCurrentTime() - juce::RelativeTime::days (days);
}

// Keeps the order of the list, so comparing the result with an expected vector checks sorting and
// membership together.
std::vector<std::string> names (const std::vector<SessionInfo>& sessions)
{
    std::vector<std::string> result;
    for (const auto& s : sessions)
        result.push_back (s.name);
    return result;
}

/** Answers each dialog from a script, on the next turn of the queue. */
class ScriptedDialogs final : public Dialogs
{
public:
    explicit ScriptedDialogs (ManualScheduler& q) : queue (q) {}

    void show (const Alert& alert, std::function<void (bool)> answer) override
    {
        shown.push_back (alert);
        // With nothing left in the script the answer is false, so an alert that a test did not
        // plan for counts as declined rather than accepted.
        const bool first = answers.empty() ? false : answers.front().first;
        if (! answers.empty())
            answers.pop_front();
        // Posting keeps the answer from running inside show(): the caller gets control back first,
        // and the answer runs when the test drains the queue. Both values are captured by copy
        // because the script entry has already been popped and the parameters are gone by then.
        queue.post ([answer, first] { answer (first); });
    }

    void askForText (const Alert& alert, const TextField& field, std::function<void (std::optional<std::string>)> answer) override
    {
        shown.push_back (alert);
        fields.push_back (field);
        // An empty script declines here too, which reaches the caller as no text at all.
        auto next = answers.empty() ? std::pair<bool, std::string> { false, {} } : answers.front();
        if (! answers.empty())
            answers.pop_front();
        // The bool decides whether any text arrives: { false, "Ignored" } becomes nullopt and
        // drops the word, while { true, "" } delivers an empty string. Callers can thus tell a
        // cancelled prompt from one confirmed with nothing typed.
        queue.post ([answer, next] { answer (next.first ? std::optional<std::string> (next.second) : std::nullopt); });
    }

    // Held by reference, so the queue has to outlive the dialogs; the fixture below declares it
    // earlier for that reason.
    ManualScheduler& queue;
    // Taken from the front, one entry for each dialog of either kind. An alert uses just the bool,
    // a text prompt uses both halves.
    std::deque<std::pair<bool, std::string>> answers;
    // Holds alerts and text prompts alike, in the order they were asked for, and is filled at the
    // call, before any answer is delivered.
    std::vector<Alert> shown;
    // Grows with text prompts alone, so an index here does not match the same index in the list of
    // shown dialogs.
    std::vector<TextField> fields;
};

// Member order matters here. Members are built from top to bottom, and the model at the end is
// handed the paths, dialogs, analytics and queue above it; on destruction it goes first, while
// they still exist.
struct BrowserFixture
{
    test::TemporaryFolder folder;
    RootedPlatformPaths paths { folder.path() };
    ManualScheduler queue;
    ScriptedDialogs dialogs { queue };
    test::RecordingAnalytics analytics;
    int quits = 0;
    // The last argument is the quit action, replaced by a counter so that a test can see a request
    // to quit without ending the process. It captures this, so the fixture has to stay where it
    // was built.
    SessionBrowserViewModel model { { paths, dialogs, analytics, queue, [this] { ++quits; } } };

    // The home folder has to exist before the first load, because a model that finds it missing
    // raises the file access alert instead of listing sessions. The session roots are made next,
    // so tests can write straight into them.
    BrowserFixture()
    {
        paths.homeDirectory().createDirectory();
        dirs::ensureRootExists (paths);
    }
    juce::File sessions() const { return dirs::sessionsDirectory (paths); }
};
} // namespace

// Pins the rules that turn typed text into a file name. Forbidden characters and control
// characters become spaces, runs of spaces shrink to one, and spaces and dots at the start go: "
// My: Song\n  " ends as "My Song" and "../../etc/passwd" as "etc passwd". A name with nothing left
// over becomes "Untitled".
TEST (SessionNames, TypedNamesAreMadeSafeFileNames)
{
    const std::string hundred (100, 'a');
    // The length limit counts characters as a reader sees them. In the row with 79 letters b, the
    // e and its combining accent form the 80th character, so both are kept and "zz" is cut; the
    // result is 82 bytes long. Cutting at 80 bytes or code points would strip the accent from its
    // letter.
    const struct
    {
        std::string typed, expected;
    } cases[] = {
        { "  My: Song\n  ", "My Song" },
        { "???", "Untitled" },
        { "a/b\\c?d%e*f|g\"h<i>j:k", "a b c d e f g h i j k" },
        { "one    two", "one two" },
        { "tab\there", "tab here" },
        { "../../etc/passwd", "etc passwd" },
        { ".hidden", "hidden" },
        { "", "Untitled" },
        { hundred, std::string (80, 'a') },
        { std::string (79, 'b') + "e\xcc\x81" + "zz", std::string (79, 'b') + "e\xcc\x81" },
        { "Caf\xc3\xa9 Noir", "Caf\xc3\xa9 Noir" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (SessionFiles::sanitizeName (c.typed), c.expected) << c.typed;
}

// A session owns three things on disk, and any one of them makes its name taken. Here "X" falls to
// its file, "X 1" to a bare folder and "X 2" to a bare sidecar, so the answer moves on to "X 3".
// Reusing a leftover folder or sidecar would give the new session another one's audio or view
// settings.
TEST (SessionNames, AFreeNameIsOneWhoseFileFolderAndSidecarAreAllAbsent)
{
    test::TemporaryFolder root;
    const auto folder = root.path();
    EXPECT_EQ (SessionFiles::uniqueSessionFile (folder, "X"), folder.getChildFile ("X.dravoedit"));
    makeSession (folder.getChildFile ("X.dravoedit"), daysAgo (0));
    EXPECT_EQ (SessionFiles::uniqueSessionFile (folder, "X"), folder.getChildFile ("X 1.dravoedit"));
    folder.getChildFile ("X 1").createDirectory(); // left behind by an older session
    SessionMetadataSidecar::fileFor (folder.getChildFile ("X 2.dravoedit")).replaceWithText ("{}");
    EXPECT_EQ (SessionFiles::uniqueSessionFile (folder, "X"), folder.getChildFile ("X 3.dravoedit"));
}

TEST (SessionList, FindsSessionsInTheThreeRootsNewestFirstOnePerName)
{
    test::TemporaryFolder root;
    RootedPlatformPaths paths (root.path());
    const auto sessions = dirs::sessionsDirectory (paths);
    const auto demos = dirs::demoSessionsDirectory (paths);
    const auto documents = dirs::legacyDocumentsRoot (paths);

    // None of the roots has been created yet, and the listing has to cope with that by returning
    // an empty list.
    EXPECT_TRUE (SessionFiles::findSessionFiles (paths).empty()) << "no roots at all";

    makeSession (sessions.getChildFile ("A.dravoedit"), daysAgo (1));
    // Has the same name as the session in the first root but is a day older, so it should drop out
    // of the result.
    makeSession (demos.getChildFile ("A.dravoedit"), daysAgo (2));
    // Covers two rules at once: subfolders are searched, and the extension matches in capitals.
    makeSession (sessions.getChildFile ("deep/er/C.DRAVOEDIT"), daysAgo (3));
    // Would be first in the list by its age if hidden folders were searched, so its absence from
    // the expected names is what proves the rule.
    makeSession (sessions.getChildFile (".hidden/H.dravoedit"), daysAgo (0));
    makeSession (sessions.getChildFile ("notes.txt"), daysAgo (0));
    // Computed once and shared by three files, one in each root, to make a true tie. The expected
    // order among them is S1, S2, S3.
    const auto same = daysAgo (5);
    makeSession (sessions.getChildFile ("S1.dravoedit"), same);
    makeSession (demos.getChildFile ("S2.dravoedit"), same);
    makeSession (documents.getChildFile ("S3.dravoedit"), same);
    // A folder link that leads back up must not loop.
    sessions.getChildFile ("deep/loop").createSymbolicLink (sessions, true);

    // By age the order is A at one day, C at three days, then the three that tie at five days.
    const auto found = SessionFiles::findSessionFiles (paths);
    EXPECT_EQ (names (found), (std::vector<std::string> { "A", "C", "S1", "S2", "S3" }));
    EXPECT_EQ (found[0].url, sessions.getChildFile ("A.dravoedit")) << "the newest of the same name";
    EXPECT_EQ (found[0].path, sessions.getChildFile ("A.dravoedit").getFullPathName().toStdString());
    // The id belongs to the record and not to the file, so it cannot be used to find the same
    // session again after a reload.
    EXPECT_NE (found[0].id, SessionFiles::findSessionFiles (paths)[0].id) << "every listing makes new records";
}

// Files in the older format appear in the list under their own path, and listing leaves the disk
// as it was. When both formats share a name, the newer format is the one shown.
TEST (SessionList, OldFormatFilesAreListedWithoutBeingRenamed)
{
    test::TemporaryFolder root;
    RootedPlatformPaths paths (root.path());
    const auto sessions = dirs::sessionsDirectory (paths);
    const auto legacy = makeSession (sessions.getChildFile ("B.tracktionedit"), daysAgo (1));
    // One day newer than its counterpart on the next line, so choosing by date would pick this
    // file. The test expects the counterpart, which shows that format counts before age.
    const auto withCounterpart = makeSession (sessions.getChildFile ("D.tracktionedit"), daysAgo (2));
    const auto counterpart = makeSession (sessions.getChildFile ("D.dravoedit"), daysAgo (3));
    const auto inDocuments = makeSession (dirs::legacyDocumentsRoot (paths).getChildFile ("E.tracktionedit"), daysAgo (4));

    const auto found = SessionFiles::findSessionFiles (paths);
    EXPECT_EQ (names (found), (std::vector<std::string> { "B", "D", "E" }));
    EXPECT_EQ (found[0].url, legacy);
    EXPECT_EQ (found[1].url, counterpart);
    EXPECT_EQ (found[2].url, inDocuments);
    // The old D file is absent from the list but still has to be on disk; being hidden by its
    // counterpart must not delete it.
    for (const auto& file : { legacy, withCounterpart, inDocuments })
        EXPECT_TRUE (file.existsAsFile()) << file.getFullPathName();
    EXPECT_FALSE (sessions.getChildFile ("B.dravoedit").exists());
}

// Moving a session renames its file, its audio folder and its sidecar as one, and rewrites the
// paths in the XML that pointed into the old folder. Without that last step the clips would look
// for audio in a folder that no longer exists.
TEST (SessionMove, FileFolderAndSidecarMoveTogetherAndAudioSourcesFollow)
{
    test::TemporaryFolder root;
    const auto folder = root.path();
    const auto oldFolder = folder.getChildFile ("Song");
    // The ampersand forces the path to differ between disk and XML, where it is written as an
    // entity. A rewrite that compared raw paths with attribute text would miss this clip.
    const auto audio = oldFolder.getChildFile ("Audio/kick & snare.wav");
    audio.getParentDirectory().createDirectory();
    audio.replaceWithText ("RIFF");
    // Three attributes with different fates: a source inside the session's folder, a source
    // elsewhere, and a resource that names the same inside file. Just the first is expected to
    // change.
    const auto xml = "<EDIT><AUDIOCLIP source=\"" + juce::String (escapeXmlAttribute (audio.getFullPathName().toStdString()))
                     + "\"/><AUDIOCLIP source=\"/elsewhere/x.wav\"/><NOTE resource=\"" + audio.getFullPathName() + "\"/></EDIT>";
    const auto session = makeSession (folder.getChildFile ("Song.dravoedit"), daysAgo (0), xml);
    SessionMetadataSidecar::fileFor (session).replaceWithText ("{\"zoomLevel\":2}");

    const auto target = folder.getChildFile ("New Song.dravoedit");
    ASSERT_TRUE (SessionFiles::moveSession (session, target).wasOk());
    EXPECT_FALSE (session.exists());
    EXPECT_FALSE (oldFolder.exists());
    EXPECT_FALSE (SessionMetadataSidecar::fileFor (session).exists());
    EXPECT_TRUE (folder.getChildFile ("New Song/Audio/kick & snare.wav").existsAsFile());
    // The sidecar travels unread: the exact text written before the move is expected after it.
    EXPECT_EQ (SessionMetadataSidecar::fileFor (target).loadFileAsString(), "{\"zoomLevel\":2}");

    const auto moved = target.loadFileAsString();
    const auto newAudio = folder.getChildFile ("New Song/Audio/kick & snare.wav").getFullPathName();
    // The new path has to be escaped again when it is written back, so the search text is escaped
    // in the same way.
    EXPECT_TRUE (moved.contains ("source=\"" + juce::String (escapeXmlAttribute (newAudio.toStdString())) + "\"")) << moved;
    EXPECT_TRUE (moved.contains ("source=\"/elsewhere/x.wav\"")) << "sources outside the folder stay";
    EXPECT_TRUE (moved.contains ("resource=\"" + audio.getFullPathName() + "\"")) << "only source attributes change";
}

// A refusal has to come before the first step of the move, since a half-finished one would
// separate the session from its audio or its metadata.
TEST (SessionMove, ATakenTargetIsRefusedAndNothingMoves)
{
    test::TemporaryFolder root;
    const auto folder = root.path();
    const auto session = makeSession (folder.getChildFile ("Song.dravoedit"), daysAgo (0));
    folder.getChildFile ("Song/Audio").createDirectory();
    const auto sidecar = SessionMetadataSidecar::fileFor (session);
    sidecar.replaceWithText ("{}");

    const auto target = folder.getChildFile ("Other.dravoedit");
    folder.getChildFile ("Other").createDirectory(); // left behind by a deleted session
    // No file of the target's name exists, just its folder. That is enough for a refusal, or the
    // audio of two sessions would mix.
    EXPECT_TRUE (SessionFiles::moveSession (session, target).failed());
    // Moving a session onto itself finds its own file in the way and counts as taken.
    EXPECT_TRUE (SessionFiles::moveSession (session, session).failed());
    EXPECT_TRUE (session.existsAsFile());
    EXPECT_TRUE (folder.getChildFile ("Song/Audio").isDirectory());
    EXPECT_TRUE (sidecar.existsAsFile());
    EXPECT_FALSE (target.exists());
}

TEST (SessionDelete, TheFileItsFolderAndItsSidecarGo)
{
    test::TemporaryFolder root;
    const auto folder = root.path();
    const auto session = makeSession (folder.getChildFile ("Song.dravoedit"), daysAgo (0));
    // create() also makes the missing parent folders, so this one call builds the session's whole
    // audio folder.
    folder.getChildFile ("Song/Audio/a.wav").create();
    SessionMetadataSidecar::fileFor (session).replaceWithText ("{}");
    const auto outside = folder.getChildFile ("keep.wav");
    outside.replaceWithText ("x");
    folder.getChildFile ("Song/link").createSymbolicLink (outside, true);

    ASSERT_TRUE (SessionFiles::deleteSession (session).wasOk());
    EXPECT_FALSE (session.exists());
    EXPECT_FALSE (folder.getChildFile ("Song").exists());
    EXPECT_FALSE (SessionMetadataSidecar::fileFor (session).exists());
    EXPECT_TRUE (outside.existsAsFile()) << "links are removed, not followed";
    // A second delete reports failure instead of quietly succeeding, which lets a caller notice
    // that the session was already gone.
    EXPECT_TRUE (SessionFiles::deleteSession (session).failed()) << "nothing left to delete";
}

// Follows a rename from prompt to reload. The session is always taken from the front of the list,
// which is the newer of the two, so the ages given here decide which one gets renamed.
TEST (SessionBrowser, RenameAsksMovesReloadsAndReports)
{
    BrowserFixture f;
    makeSession (f.sessions().getChildFile ("Song.dravoedit"), daysAgo (1));
    makeSession (f.sessions().getChildFile ("X.dravoedit"), daysAgo (2));
    f.model.loadSessions();
    ASSERT_EQ (names (f.model.sessions), (std::vector<std::string> { "Song", "X" }));

    // The rows run in order on the same session, and the one that really moves it stands last.
    // Blank text is treated as no rename rather than as "Untitled", and typing the current name
    // moves nothing.
    const struct
    {
        bool confirm;
        std::string typed;
        bool moved;
        std::string fileAfter;
    } cases[] = {
        { false, "Ignored", false, "Song.dravoedit" },
        { true, "  \n ", false, "Song.dravoedit" },
        { true, "Song", false, "Song.dravoedit" },
        { true, "  My: Song\n  ", true, "My Song.dravoedit" },
    };
    for (const auto& c : cases)
    {
        const auto session = f.model.sessions->front();
        f.dialogs.answers.push_back ({ c.confirm, c.typed });
        // Empty until the callback runs, so a callback that never came fails the comparison below,
        // even where false is expected.
        std::optional<bool> answer;
        f.model.renameSession (session, [&answer] (bool moved) { answer = moved; });
        f.queue.runPending();
        EXPECT_EQ (answer, c.moved) << c.typed;
        EXPECT_TRUE (f.sessions().getChildFile (c.fileAfter).existsAsFile()) << c.typed;
    }
    EXPECT_EQ (f.dialogs.shown.back().message, "Rename Session");
    EXPECT_EQ (f.dialogs.shown.back().firstButton, "Rename");
    // The prompt opens with the current name already filled in; front() is the prompt of the first
    // row.
    EXPECT_EQ (f.dialogs.fields.front().text, "Song");
    EXPECT_EQ (f.dialogs.fields.front().placeholder, "Session name");
    EXPECT_EQ (names (f.model.sessions), (std::vector<std::string> { "My Song", "X" })) << "reloaded after the move";

    // Onto the name of another session: a number is added, the event keeps the name.
    f.dialogs.answers.push_back ({ true, "X" });
    // Called without a callback, which is optional. "X" is taken, so the file lands at "X
    // 1.dravoedit", while the event reports the name as typed.
    f.model.renameSession (f.model.sessions->front());
    f.queue.runPending();
    EXPECT_TRUE (f.sessions().getChildFile ("X 1.dravoedit").existsAsFile());
    // One event from the last row of the table and one from this rename; the three rows that moved
    // nothing reported none.
    ASSERT_EQ (f.analytics.events.size(), 2u);
    EXPECT_EQ (f.analytics.events.back().name, "session_renamed");
    EXPECT_EQ (f.analytics.events.back().properties["old_name"], "My Song");
    EXPECT_EQ (f.analytics.events.back().properties["new_name"], "X");
}

// Both paths end in a false answer, but for different reasons: a declined prompt changes nothing
// and shows nothing more, while a rename that fails on disk brings up a second dialog.
TEST (SessionBrowser, DeleteOnlyAfterConfirmationAndAFailedRenameIsShown)
{
    BrowserFixture f;
    const auto song = makeSession (f.sessions().getChildFile ("Song.dravoedit"), daysAgo (1));
    f.sessions().getChildFile ("Song/Audio").createDirectory();
    f.model.loadSessions();

    f.dialogs.answers.push_back ({ false, {} });
    std::optional<bool> answer;
    f.model.deleteSession (f.model.sessions->front(), [&answer] (bool gone) { answer = gone; });
    f.queue.runPending();
    EXPECT_EQ (answer, false);
    EXPECT_TRUE (song.existsAsFile());
    EXPECT_EQ (f.dialogs.shown.back().informativeText, "Are you sure you want to delete 'Song'? This action cannot be undone.");

    // A rename whose file vanished behind the list's back says so.
    const auto listed = f.model.sessions->front();
    song.moveFileTo (f.sessions().getChildFile ("Elsewhere.dravoedit"));
    // A single answer for two dialogs: the prompt takes it, and the failure alert finds the script
    // empty and gets the default false.
    f.dialogs.answers.push_back ({ true, "Other" });
    f.model.renameSession (listed, [&answer] (bool moved) { answer = moved; });
    f.queue.runPending();
    EXPECT_EQ (answer, false);
    EXPECT_EQ (f.dialogs.shown.back().message, "Rename Failed");
    EXPECT_TRUE (juce::String (f.dialogs.shown.back().informativeText).startsWith ("Could not rename the session: "));

    // The reload finds the renamed file as the one session left, so confirming its deletion has to
    // leave the list empty.
    f.model.loadSessions();
    f.dialogs.answers.push_back ({ true, {} });
    f.model.deleteSession (f.model.sessions->front(), [&answer] (bool gone) { answer = gone; });
    f.queue.runPending();
    EXPECT_EQ (answer, true);
    EXPECT_TRUE (f.model.sessions->empty());
    EXPECT_FALSE (f.sessions().getChildFile ("Elsewhere").exists());
}

// Losing access to the home folder must not look like having no sessions: the list from the last
// good load stays, and the user is asked for access.
TEST (SessionBrowser, AnUnreadableHomeAsksForAccessOnceAndKeepsTheList)
{
    BrowserFixture f;
    makeSession (f.sessions().getChildFile ("Song.dravoedit"), daysAgo (1));
    f.model.loadSessions();
    ASSERT_EQ (f.model.sessions->size(), 1u);

    const auto home = f.paths.homeDirectory();
    const auto moved = home.getSiblingFile ("home-away");
    // Moving the folder aside stands in for a home that cannot be read, and is easily undone at
    // the end.
    ASSERT_TRUE (home.moveFileTo (moved));
    f.model.loadSessions();
    // The second load comes while the first alert is still unanswered, and must not raise another
    // one; the count of shown dialogs below checks this.
    f.model.loadSessions();
    EXPECT_TRUE (f.model.isShowingFileAccessAlert());
    EXPECT_EQ (f.model.sessions->size(), 1u);
    // Declining the request makes the model call its quit action, which the counter records.
    f.dialogs.answers.push_back ({ false, {} });
    f.queue.runPending();
    ASSERT_EQ (f.dialogs.shown.size(), 1u);
    EXPECT_EQ (f.dialogs.shown[0].message, "Full file access required");
    EXPECT_EQ (f.dialogs.shown[0].firstButton, "Grant Access");
    EXPECT_EQ (f.quits, 1);

    ASSERT_TRUE (moved.moveFileTo (home));
}

// The build number is shown in brackets when it adds something: "1.4.2" with "318" gives both,
// while a build that is empty or equal to the version is dropped. A lone build stands in for the
// version, and with neither a question mark is shown.
TEST (StartScreenTexts, VersionLineAndSaveDate)
{
    const struct
    {
        const char *shortVersion, *build, *expected;
    } cases[] = {
        { "1.4.2", "318", "v 1.4.2 (318)" },
        { "1.4.2", "1.4.2", "v 1.4.2" },
        { "1.4.2", "", "v 1.4.2" },
        { "", "318", "v 318" },
        { "", "", "v ?" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (appVersionString (c.shortVersion, c.build), c.expected);

    // The corners of the 12-hour clock: 21:05 becomes 9:05PM, half past midnight 12:30AM and noon
    // 12:00PM. Minutes keep two digits, while days and months carry no leading zero.
    const struct
    {
        int year, month, day, hour, minute;
        const char* expected;
    } dates[] = {
        { 2025, 3, 7, 21, 5, "3/7/2025 9:05PM" },
        { 2024, 12, 25, 0, 30, "12/25/2024 12:30AM" },
        { 2024, 1, 2, 12, 0, "1/2/2024 12:00PM" },
    };
    for (const auto& d : dates)
    {
        std::tm local {};
        // std::tm counts years from 1900 and months from zero, so 2025 is stored as 125 and March
        // as 2.
        local.tm_year = d.year - 1900;
        local.tm_mon = d.month - 1;
        local.tm_mday = d.day;
        local.tm_hour = d.hour;
        local.tm_min = d.minute;
        // A negative value makes mktime work out daylight saving itself. Zero would claim standard
        // time and shift dates that fall in summer time by an hour.
        local.tm_isdst = -1;
        // mktime reads the fields as local time and the text is expected in local time, so the
        // test gives the same result in any time zone.
        EXPECT_EQ (sessionDateText (Date::fromUnixSeconds ((double) std::mktime (&local))), d.expected);
    }
}

// Separates knowing a path from creating it. The functions are first compared as plain paths
// before any folder is made, then a single call creates the roots and the last column tells which
// ones should now exist.
TEST (FolderLayout, EachFolderWhereItBelongsAndOnlyTheRootsAreMade)
{
    test::TemporaryFolder root;
    RootedPlatformPaths paths (root.path());
    const auto music = paths.musicDirectory();
    // Two naming rules sit in the last rows: a session's folder is its file name without the
    // extension, while its sidecar keeps the extension and adds to it, as in
    // "Song.dravoedit.metadata.json".
    const struct
    {
        juce::File folder, expected;
        bool madeByEnsureRoot;
    } cases[] = {
        { dirs::korimbaleRoot (paths), music.getChildFile ("Korimbale"), true },
        { dirs::sessionsDirectory (paths), music.getChildFile ("Korimbale/Sessions"), true },
        { dirs::demoSessionsDirectory (paths), music.getChildFile ("Korimbale/Demo Sessions"), true },
        { dirs::recordingsDirectory (paths), music.getChildFile ("Korimbale/Recordings"), true },
        { dirs::midiDirectory (paths), music.getChildFile ("Korimbale/MIDI"), false },
        { dirs::temporaryDirectory (paths), paths.cacheDirectory().getChildFile ("Korimbale/Temporary"), false },
        { dirs::legacyDocumentsRoot (paths), paths.documentsDirectory(), false },
        { dirs::sessionFolder (music.getChildFile ("Korimbale/Sessions/My Song.dravoedit")), music.getChildFile ("Korimbale/Sessions/My Song"), false },
        { dirs::sessionFolder (music.getChildFile ("Old.tracktionedit")), music.getChildFile ("Old"), false },
        { SessionMetadataSidecar::fileFor (music.getChildFile ("S/Song.dravoedit")), music.getChildFile ("S/Song.dravoedit.metadata.json"), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.folder, c.expected);

    dirs::ensureRootExists (paths);
    // Rows marked false are checked as well, so a root call that began to create more folders
    // would fail here.
    for (const auto& c : cases)
        EXPECT_EQ (c.folder.isDirectory(), c.madeByEnsureRoot) << c.folder.getFullPathName();
}

// The lookup tries the demo folder before the ordinary sessions and accepts a file whose name
// begins with the wanted prefix, in any case.
TEST (SessionList, TheDemoBeatIsLookedForInDemoSessionsThenSessions)
{
    struct Case
    {
        const char* name;
        std::vector<const char*> files; // "Demo Sessions/..." or "Sessions/..."
        const char* expected;           // nullptr: none found
    };
    // The extension is matched exactly here, unlike in the session listing, which accepts it in
    // capitals. A file in the second folder is found when the first holds just names that do not
    // qualify.
    const std::vector<Case> cases {
        { "nothing anywhere", {}, nullptr },
        { "only in Sessions", { "Sessions/Star Wars Beat.dravoedit" }, "Sessions/Star Wars Beat.dravoedit" },
        { "Demo Sessions first, prefix in capitals", { "Sessions/star wars a.dravoedit", "Demo Sessions/STAR WARS B.dravoedit" }, "Demo Sessions/STAR WARS B.dravoedit" },
        { "an extension in capitals is not one", { "Demo Sessions/Star Wars.DRAVOEDIT", "Sessions/Star Wars 2.dravoedit" }, "Sessions/Star Wars 2.dravoedit" },
        { "the prefix must begin the name", { "Demo Sessions/My Star Wars.dravoedit", "Demo Sessions/Star.dravoedit" }, nullptr },
        { "other files beside it", { "Demo Sessions/Star Wars Beat.dravoedit.metadata.json", "Demo Sessions/Star Wars Beat.dravoedit" }, "Demo Sessions/Star Wars Beat.dravoedit" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new folder for each row, so files from one row cannot answer the lookup of the next.
        test::TemporaryFolder folder;
        RootedPlatformPaths paths (folder.path());
        const auto root = dirs::korimbaleRoot (paths);
        for (const auto* f : c.files)
            makeSession (root.getChildFile (f), daysAgo (0));
        const auto found = SessionFiles::findDemoBeatSession (paths);
        if (c.expected == nullptr)
            EXPECT_FALSE (found.has_value()) << found.value_or (juce::File()).getFullPathName();
        else
            EXPECT_EQ (found.value_or (juce::File()), root.getChildFile (c.expected));
    }

    // A folder of that name is no session file, and of two demo files the
    // folder's own order decides: the same one each time.
    test::TemporaryFolder folder;
    RootedPlatformPaths paths (folder.path());
    const auto demos = dirs::demoSessionsDirectory (paths);
    // createDirectory also makes the missing demo root above it. The name fits in both prefix and
    // extension, so the type of the entry alone rules it out.
    ASSERT_TRUE (demos.getChildFile ("Star Wars Folder.dravoedit").createDirectory().wasOk());
    EXPECT_FALSE (SessionFiles::findDemoBeatSession (paths).has_value());
    makeSession (demos.getChildFile ("Star Wars One.dravoedit"), daysAgo (0));
    makeSession (demos.getChildFile ("Star Wars Two.dravoedit"), daysAgo (0));
    // Which of the two comes back is deliberately left open; what counts is that a second lookup
    // agrees with the first.
    const auto first = SessionFiles::findDemoBeatSession (paths);
    ASSERT_TRUE (first.has_value());
    EXPECT_EQ (first->getParentDirectory(), demos);
    EXPECT_EQ (SessionFiles::findDemoBeatSession (paths), first);
}
