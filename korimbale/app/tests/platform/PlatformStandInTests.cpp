/*
 * Runs the settings store, the configuration loader, the XDG folder lookup, the single-instance
 * socket and the secret store against real files, sockets and environment values. Persistence is
 * checked by opening a second object on the same file, so the values compared have gone through
 * the disk. Start-up notices are shared by the whole process, so a test drains them with take()
 * before the step whose notices it counts. XDG_RUNTIME_DIR is process-wide too: a socket test
 * builds its RuntimeFolderForTest before it asks for socketFile() or starts an instance, and the
 * guard puts the variable back at the end. Requests are answered off the test's thread, while the
 * files they carry reach the callback as the test pumps messages.
 */
#include "Config/AppProperties.h"
#include "Platform/Linux/LinuxPlatform.h"
#include "Utils/StartupNotices.h"
#include "Platform/Linux/SingleInstance.h"
#include "Platform/SessionBus.h"
#include "Utils/UserSocketServer.h"
#include "support/LogCapture.h"
#include "support/MessageLoop.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

using namespace korimbale;

TEST (PropertiesFileSettings, TypedValuesSurviveTheFileAndAReload)
{
    test::TemporaryFolder folder;
    const auto file = folder.child ("config/Korimbale/settings.xml");
    {
        // The inner scope ends this store before another opens the file, so nothing below can be
        // answered from the first one's memory.
        platform::PropertiesFileSettingsStore store (file);
        store.setValue ("env.flag", true);
        store.setValue ("env.count", std::int64_t (-12));
        store.setValue ("env.ratio", 0.25);
        // The text "true" sits beside the flag true on purpose: the file has to record which is
        // which, so this key later reads as a text and gives nullopt as a flag.
        store.setValue ("env.text", std::string ("true"));
        store.setValue ("env.gone", std::string ("x"));
        // Storing nullopt removes the key. It is given a value first so that there is something to
        // remove.
        store.setValue ("env.gone", std::nullopt);
        // Checked while the store is still alive, so a save made only on destruction would not
        // pass.
        EXPECT_TRUE (file.existsAsFile()) << "saved at once";
    }
    platform::PropertiesFileSettingsStore reloaded (file);
    EXPECT_EQ (reloaded.flag ("env.flag"), true);
    EXPECT_EQ (reloaded.integer ("env.count"), -12);
    EXPECT_EQ (reloaded.number ("env.ratio"), 0.25);
    EXPECT_EQ (reloaded.text ("env.text"), "true");
    EXPECT_EQ (reloaded.flag ("env.text"), std::nullopt) << "a stored text is no flag";
    EXPECT_FALSE (reloaded.value ("env.gone").has_value());
    EXPECT_FALSE (reloaded.value ("ENV.FLAG").has_value()) << "keys are case-sensitive";
}

TEST (PropertiesFileSettings, ListsOfTextsSurviveAReloadAndNothingElseReadsAsOne)
{
    test::TemporaryFolder folder;
    const auto file = folder.child ("config/Korimbale/settings.xml");
    {
        platform::PropertiesFileSettingsStore store (file);
        // The quotes inside an item and the empty last item are the cases that a plain join with
        // separators would lose.
        store.setValue ("env.ids", std::vector<std::string> { "a1", "b \"2\"", "" });
        // An empty list must come back as a list of no items, which is a different answer from the
        // nullopt given for a key never stored.
        store.setValue ("env.none", std::vector<std::string> {});
        store.setValue ("env.text", std::string ("[\"x\"]"));
    }
    platform::PropertiesFileSettingsStore reloaded (file);
    // The prefix is joined to each name with a dot: "ids" read through this object is the key
    // "env.ids" written above.
    EnvUserDefaults env (reloaded, "env");
    EXPECT_EQ (env.stringArray ("ids"), (std::vector<std::string> { "a1", "b \"2\"", "" }));
    EXPECT_EQ (env.stringArray ("none"), std::vector<std::string> {});
    EXPECT_EQ (env.stringArray ("text"), std::nullopt) << "a text that looks like a list is a text";
    EXPECT_EQ (env.string ("text"), "[\"x\"]");
    EXPECT_EQ (env.stringArray ("missing"), std::nullopt);
    EXPECT_EQ (env.string ("ids"), std::nullopt);
}

TEST (PropertiesFileSettings, AFileThatCannotBeReadIsSetAsideAndThePersonTold)
{
    struct Row
    {
        const char* name;
        // A function and not a text, because two of the rows are no texts at all: a pipe, and a
        // file that is only made long.
        std::function<void (const juce::File&)> make;
        // A part of the notice's wording, searched for as a substring, so each row is refused for
        // its own reason and not for another row's.
        const char* why;
    };
    // The text is captured by value because the returned function is kept in the table and runs
    // long after this call has ended.
    const auto text = [] (std::string t) { return [t] (const juce::File& f) { f.replaceWithText (t); }; };
    const std::vector<Row> rows {
        { "100,000 nested elements", text ("<PROPERTIES>" + juce::String::repeatedString ("<VALUE name=\"a\" val=\"1\">", 100000).toStdString()), "nest deeper" },
        { "a document type", text ("<!DOCTYPE PROPERTIES [<!ENTITY a \"aaaa\">]><PROPERTIES><VALUE name=\"k\" val=\"&a;\"/></PROPERTIES>"), "declares a document type" },
        { "no XML", text ("settings=yes"), "is not well-formed XML" },
        { "another element", text ("<EDIT/>"), "its top element is <EDIT>" },
        { "a named pipe", [] (const juce::File& f) { ::mkfifo (f.getFullPathName().toRawUTF8(), 0600); }, "is not a regular file" },
        { "larger than a settings file is", [] (const juce::File& f) {
             // The flush leaves an empty file behind, which truncate needs since it creates none.
             // It then stretches the file to one byte over the limit without the test writing 16
             // MB.
             juce::FileOutputStream (f).flush();
             (void) ::truncate (f.getFullPathName().toRawUTF8(), (off_t) platform::PropertiesFileSettingsStore::maximumFileBytes + 1);
         },
          "more than the 16 MB" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        // A new folder for each row keeps the count of set-aside files below at exactly one.
        test::TemporaryFolder folder;
        const auto file = folder.child ("config/Korimbale/settings.xml");
        // mkfifo makes no missing folders, so the parent has to be there before the row's function
        // runs.
        file.getParentDirectory().createDirectory();
        row.make (file);
        (void) StartupNotices::take();
        test::LogCapture log;
        {
            platform::PropertiesFileSettingsStore store (file);
            // The first row does hold a key "a". A refused file contributes nothing, not even the
            // values that stand before the point where reading it failed.
            EXPECT_FALSE (store.value ("a").has_value());
            // The program starts afresh: what it sets now is kept.
            store.setValue ("env.flag", true);
        }
        platform::PropertiesFileSettingsStore reloaded (file);
        EXPECT_EQ (reloaded.flag ("env.flag"), true);
        // Taken after the second store has loaded as well, so a count of one also shows that the
        // newly written file was read without complaint.
        const auto notices = StartupNotices::take();
        ASSERT_EQ (notices.size(), 1u);
        EXPECT_EQ (notices[0].title, "The settings could not be read");
        EXPECT_NE (notices[0].text.find (row.why), std::string::npos) << notices[0].text;
        EXPECT_NE (notices[0].text.find ("Korimbale starts with its default settings."), std::string::npos) << notices[0].text;
        // Nothing of it is lost: it lies beside, under its name with the date.
        const auto aside = file.getParentDirectory().findChildFiles (juce::File::findFiles, false, "settings (unreadable *).xml");
        ASSERT_EQ (aside.size(), 1);
        EXPECT_TRUE (notices[0].text.find (aside[0].getFullPathName().toStdString()) != std::string::npos);
    }
}

TEST (PropertiesFileSettings, ManyValuesAndTheFormerFilesAreReadAsTheyAre)
{
    test::TemporaryFolder folder;
    const auto file = folder.child ("settings.xml");
    // As the settings were kept before: JUCE's own properties file.
    {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        // A negative delay switches off JUCE's timed saving, which leaves the writing to
        // saveIfNeeded() below.
        options.millisecondsBeforeSaving = -1;
        juce::PropertiesFile former (file, options);
        // Each value is JSON text inside an XML attribute. The outer quotes mark a string, and the
        // backslash and n are two characters that become one line break on reading, while the
        // angle brackets and the ampersand go through XML's own escaping. The bare true on the
        // next line has no quotes and therefore reads as a flag.
        former.setValue ("env.text", "\"line one\\nline <two> & 'three'\"");
        former.setValue ("env.flag", "true");
        ASSERT_TRUE (former.saveIfNeeded());
    }
    {
        platform::PropertiesFileSettingsStore store (file);
        EXPECT_EQ (store.text ("env.text"), "line one\nline <two> & 'three'");
        EXPECT_EQ (store.flag ("env.flag"), true);
    }

    // 100,000 values are read in one pass, and written back whole.
    std::map<std::string, std::string> many;
    // The values are bare digits without quotes, which is how a number is written, so integer()
    // can read them back.
    for (int i = 0; i < 100000; ++i)
        many["env.key" + std::to_string (i)] = std::to_string (i);
    ASSERT_TRUE (file.replaceWithText (platform::PropertiesFileSettingsStore::writeText (many)));
    (void) StartupNotices::take();
    platform::PropertiesFileSettingsStore store (file);
    // The notices were drained just before the store was built, so an empty list here speaks for
    // this load alone.
    EXPECT_TRUE (StartupNotices::take().empty());
    // A whole number reads back as the integer it was stored as.
    EXPECT_EQ (store.integer ("env.key99999"), 99999);
    EXPECT_EQ (store.integer ("env.key0"), 0);
    // This replaces a value that exists, so the count stays at 100,000. One change writes the
    // whole set out again, and a fault in that would show as missing keys.
    store.setValue ("env.key0", std::string ("tab\there"));
    const auto back = platform::PropertiesFileSettingsStore::readText (file.loadFileAsString().toStdString());
    using Values = std::map<std::string, std::string>;
    // The result holds either the values or another alternative. The test stops here if it is not
    // the values, since std::get would throw.
    ASSERT_TRUE (std::holds_alternative<Values> (back));
    EXPECT_EQ (std::get<0> (back).size(), 100000u);
    // Looks at the raw stored form: a text keeps its JSON quotes, and the tab has become a
    // backslash and a t.
    EXPECT_EQ (std::get<0> (back).at ("env.key0"), "\"tab\\there\"");
}

TEST (AppPropertiesFiles, AFileThatCannotBeReadIsSetAsideAndTheOthersStillCount)
{
    struct Row
    {
        const char* name;
        std::string text;
        const char* why;
    };
    // The first two rows differ in size as well as depth. A million brackets each way make
    // 2,000,006 bytes, which the size limit refuses. 400,000 each way make 800,006 bytes, which
    // fit under it, so the limit on nesting has to catch them. The last row goes 8 bytes over the
    // limit, by the characters around its run of x.
    const std::vector<Row> rows {
        { "1,000,000 nested arrays", "{\"a\":" + std::string (1000000, '[') + std::string (1000000, ']') + "}", "more than the 1 MB" },
        { "400,000 nested arrays", "{\"a\":" + std::string (400000, '[') + std::string (400000, ']') + "}", "is not a JSON object of at most 16 levels" },
        { "a list", "[1,2]", "is not a JSON object" },
        { "no JSON", "APIBaseURL=https://x", "is not a JSON object" },
        { "larger than such a file is", "{\"a\":\"" + std::string (AppProperties::maximumFileBytes, 'x') + "\"}", "more than the 1 MB" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        test::TemporaryFolder folder;
        // Two files take part: a good shared one and the row's bad one. A bad file must cost only
        // its own values.
        const auto shared = folder.child ("share/properties.json"), own = folder.child ("config/properties.json");
        shared.getParentDirectory().createDirectory();
        own.getParentDirectory().createDirectory();
        ASSERT_TRUE (shared.replaceWithText ("{\"APIBaseURL\":\"https://backend.example.org\"}"));
        ASSERT_TRUE (own.replaceWithText (row.text));
        (void) StartupNotices::take();
        // Both files are handed over in one call. The value found afterwards can only come from
        // the shared file, as no row sets APIBaseURL in JSON.
        const auto properties = AppProperties::loadFrom ({ shared, own });
        EXPECT_EQ (properties.nonEmptyText ("APIBaseURL"), "https://backend.example.org");
        const auto notices = StartupNotices::take();
        ASSERT_EQ (notices.size(), 1u);
        EXPECT_EQ (notices[0].title, "A configuration file could not be read");
        EXPECT_NE (notices[0].text.find (row.why), std::string::npos) << notices[0].text.substr (0, 300);
        // The bad file is renamed and not copied: its own name is free again, and one file with
        // the set-aside name lies beside it.
        EXPECT_FALSE (own.exists());
        EXPECT_EQ (own.getParentDirectory().findChildFiles (juce::File::findFiles, false, "properties (unreadable *).json").size(), 1);
    }
}

TEST (PropertiesFileSettings, TheStandardFileLiesInTheConfigurationFolder)
{
    // The root need not exist, as only the composed path is compared: /r becomes
    // /r/config/Korimbale/settings.xml.
    const RootedPlatformPaths paths (juce::File ("/r"));
    EXPECT_EQ (platform::PropertiesFileSettingsStore::standardFile (paths), juce::File ("/r/config/Korimbale/settings.xml"));
}

namespace
{
// A home folder that exists only for one test, named by HOME in a map and not in the process
// environment, so the real user's folders play no part. Tests add variables to the map and then
// build a new paths object from it.
struct XdgHome
{
    test::TemporaryFolder folder;
    MapEnvironment environment;

    XdgHome() { environment.set ("HOME", folder.path().getFullPathName().toStdString()); }
    juce::File home() const { return folder.path(); }
};
} // namespace

TEST (XdgFolders, BaseFoldersFromTheirVariablesWhenAbsoluteElseBelowHome)
{
    XdgHome h;
    {
        // Only HOME is set at this point, so these are the defaults below the home folder.
        const platform::XdgPlatformPaths paths (h.environment);
        EXPECT_EQ (paths.configDirectory(), h.home().getChildFile (".config"));
        EXPECT_EQ (paths.dataDirectory(), h.home().getChildFile (".local/share"));
        EXPECT_EQ (paths.cacheDirectory(), h.home().getChildFile (".cache"));
        EXPECT_EQ (paths.applicationDataDirectory(), h.home().getChildFile (".local/share/Korimbale"));
    }
    // One variable for each case: an absolute path is used, a relative one is ignored, and an
    // empty one counts as unset.
    h.environment.set ("XDG_CONFIG_HOME", "/elsewhere/config");
    h.environment.set ("XDG_DATA_HOME", "relative/data");
    h.environment.set ("XDG_CACHE_HOME", "");
    // Built after the variables were changed, so the test does not depend on whether an existing
    // object would notice the change.
    const platform::XdgPlatformPaths paths (h.environment);
    EXPECT_EQ (paths.configDirectory(), juce::File ("/elsewhere/config"));
    EXPECT_EQ (paths.dataDirectory(), h.home().getChildFile (".local/share")) << "a relative value is ignored";
    EXPECT_EQ (paths.cacheDirectory(), h.home().getChildFile (".cache"));
}

TEST (XdgFolders, TheMusicFolderIsWhatXdgUserDirNamesElseMusicBelowHome)
{
    XdgHome h;
    {
        const platform::XdgPlatformPaths paths (h.environment);
        EXPECT_EQ (paths.musicDirectory(), h.home().getChildFile ("Music")) << "no user-folder table";
        EXPECT_EQ (paths.documentsDirectory(), h.home().getChildFile ("Documents"));
    }
    const auto config = h.home().getChildFile ("cfg");
    config.createDirectory();
    // The table is looked up in the folder XDG_CONFIG_HOME names, and $HOME in it stands for the
    // HOME of the test's map. The first entry gives Musik below home. The second resolves to the
    // home folder itself, so it is passed over and the default Documents is used.
    config.getChildFile ("user-dirs.dirs").replaceWithText ("XDG_MUSIC_DIR=\"$HOME/Musik\"\nXDG_DOCUMENTS_DIR=\"$HOME/\"\n");
    h.environment.set ("XDG_CONFIG_HOME", config.getFullPathName().toStdString());
    const platform::XdgPlatformPaths paths (h.environment);
    EXPECT_EQ (paths.musicDirectory(), h.home().getChildFile ("Musik"));
    EXPECT_EQ (paths.documentsDirectory(), h.home().getChildFile ("Documents")) << "the home folder itself is no Documents folder";
}

TEST (ProcessEnvironmentReads, TheVariablesOfThisProcess)
{
    ::setenv ("KORIMBALE_TEST_VARIABLE", "value", 1);
    ::setenv ("KORIMBALE_TEST_EMPTY", "", 1);
    // get() has three outcomes to keep apart: a value, an empty string for a variable that is set
    // to nothing, and nullopt for one that is not set.
    const platform::ProcessEnvironment env;
    EXPECT_EQ (env.get ("KORIMBALE_TEST_VARIABLE"), "value");
    EXPECT_EQ (env.get ("KORIMBALE_TEST_EMPTY"), "") << "set but empty is not unset";
    EXPECT_EQ (env.get ("KORIMBALE_TEST_UNSET_VARIABLE"), std::nullopt);
}

TEST (SingleInstanceRequests, OnlyAbsoluteWellFormedPathsOneALine)
{
    using platform::SingleInstance;
    // The accented letter is written as its two UTF-8 bytes, so the parser sees exactly what would
    // arrive on the socket.
    const auto two = SingleInstance::parseRequest ("/home/me/A.dravoedit\n/home/me/Caf\xC3\xA9.dravopack\n");
    ASSERT_TRUE (two.has_value());
    ASSERT_EQ (two->size(), 2);
    EXPECT_EQ ((*two)[1], juce::String::fromUTF8 ("/home/me/Caf\xC3\xA9.dravopack"));
    EXPECT_EQ (SingleInstance::parseRequest ("\n\n/a.dravoedit")->size(), 1) << "empty lines and a last line without its end";
    // An empty list is a valid request with nothing to open. Refusal is the other outcome, an
    // optional without a value.
    EXPECT_EQ (SingleInstance::parseRequest ("")->size(), 0);
    EXPECT_EQ (SingleInstance::parseRequest ("korimbale://oauth/callback?code=1\n")->size(), 1) << "the application's own links";

    // One bad line refuses the whole request, good lines included. Two rows depend on how their
    // literals are written: "etc" stands in a literal of its own because a hex escape would take
    // its e as a further digit, and the row with the NUL gives its length of 14 because a plain
    // literal would end at the NUL.
    const struct
    {
        const char* what;
        std::string bytes;
    } refused[] = {
        { "Latin-1", "/home/me/Caf\xE9.dravoedit\n" },
        { "an overlong slash", "/home/me/\xC0\xAF..\xC0\xAF"
                               "etc\n" },
        { "a surrogate", "/a\xED\xA0\x80.dravoedit\n" },
        { "cut short", "/a.dravoedit\xE2\x82" },
        { "a NUL inside", std::string ("/a.drav\0oedit\n", 14) },
        { "a carriage return", "/a.dravoedit\r\n" },
        { "a relative path", "A.dravoedit\n" },
        { "a link of another scheme", "https://example.invalid/\n" },
        { "one bad line among good ones", "/a.dravoedit\n/b\xFF.dravoedit\n/c.dravoedit\n" },
    };
    for (const auto& c : refused)
        EXPECT_FALSE (SingleInstance::parseRequest (c.bytes).has_value()) << c.what;
}

namespace
{
/** $XDG_RUNTIME_DIR set to a private temporary folder (or to `value`) while it lives. */
struct RuntimeFolderForTest
{
    // Without a value the variable names the guard's own folder. An empty string is a value too
    // and is set as such, which the fallback test uses.
    explicit RuntimeFolderForTest (std::optional<std::string> value = std::nullopt)
    {
        const auto* previous = std::getenv ("XDG_RUNTIME_DIR");
        // Copied into a string at once, because the pointer from getenv may no longer be good
        // after setenv changes the variable.
        if (previous != nullptr)
            kept = previous;
        EXPECT_TRUE (folder.getFile().createDirectory().wasOk());
        // The mode matters: a runtime folder that others can enter is not accepted, and the
        // sockets would then be placed elsewhere.
        EXPECT_EQ (::chmod (folder.getFile().getFullPathName().toRawUTF8(), 0700), 0);
        const auto path = value.value_or (folder.getFile().getFullPathName().toStdString());
        ::setenv ("XDG_RUNTIME_DIR", path.c_str(), 1);
    }
    ~RuntimeFolderForTest()
    {
        // With what a test left in it (the socket of a listener it closed,
        // which juce's own walk through the folder passes over).
        std::error_code ignored;
        // The form with an error code is used so that a failed removal cannot throw out of a
        // destructor.
        std::filesystem::remove_all (folder.getFile().getFullPathName().toStdString(), ignored);
        // A variable that was not set before is removed again and not set to an empty string,
        // which would be a different state.
        if (kept)
            ::setenv ("XDG_RUNTIME_DIR", kept->c_str(), 1);
        else
            ::unsetenv ("XDG_RUNTIME_DIR");
    }
    // Used for its unique path and its clean-up; the constructor makes a folder there, not a file.
    juce::TemporaryFile folder;
    // The value from before the test, or nullopt if the variable was not set.
    std::optional<std::string> kept;
};

// Connects to the running instance, sends the bytes and leaves the request open: the caller ends
// it by shutting down the writing side, or lets it hang on purpose. The descriptor returned
// belongs to the caller, and answerOf() closes it. MSG_NOSIGNAL turns a closed peer into an error
// result, where a SIGPIPE would end the test program.
int connectAndSend (const std::string& bytes)
{
    const int fd = UserSocketServer::connectTo (platform::SingleInstance::socketFile());
    EXPECT_GE (fd, 0);
    if (! bytes.empty())
        (void) ::send (fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    return fd;
}

// Collects what the instance answers until it closes its end, then closes the descriptor. It
// blocks until then, so a caller has to have ended its request or be waiting for the deadline to
// end it.
std::string answerOf (int fd)
{
    std::string answer;
    char buffer[64];
    for (ssize_t n; (n = ::read (fd, buffer, sizeof (buffer))) > 0;)
        answer.append (buffer, (std::size_t) n);
    ::close (fd);
    return answer;
}
} // namespace

TEST (SingleInstanceRequests, TheRunningInstanceAnswersAMalformedRequestWithRefusedAndOpensNothing)
{
    // Every socket this test reaches lies in its own folder: a Korimbale that
    // runs for this user elsewhere is never asked.
    RuntimeFolderForTest runtime;
    ASSERT_EQ (platform::SingleInstance::socketFile().getParentDirectory(), runtime.folder.getFile());
    // Declared outside the block because the instance's callback holds a reference to it and must
    // not outlive it.
    juce::StringArray handed;
    {
        platform::SingleInstance running ([&] (const juce::StringArray& files) { handed.addArray (files); });
        ASSERT_TRUE (running.isListening());

        // Shutting down the writing side tells the listener that the request is complete. Without
        // it the answer would come only once the deadline had passed.
        const auto ask = [] (const std::string& bytes) {
            const int fd = connectAndSend (bytes);
            ::shutdown (fd, SHUT_WR);
            return answerOf (fd);
        };
        // The answer arrives while this thread is blocked in read(), so the listener does not need
        // this thread's message loop to reply.
        EXPECT_EQ (ask ("/home/me/Caf\xE9.dravoedit\n"), "refused\n");
        EXPECT_EQ (ask ("/home/me/A.dravoedit\n"), "ok\n");
        EXPECT_EQ (platform::SingleInstance::handOff ({ "/home/me/B.dravoedit" }), platform::SingleInstance::HandOff::taken);
        // An "ok" does not yet mean that the files were handed over. Two requests were accepted,
        // so two entries are waited for.
        EXPECT_TRUE (test::pumpMessagesUntil ([&] { return handed.size() == 2; }));
        // Pumps a little longer, so that a path wrongly taken from the refused request would still
        // turn up in the list.
        test::pumpMessagesFor (50);
    }
    EXPECT_EQ (handed, juce::StringArray ({ "/home/me/A.dravoedit", "/home/me/B.dravoedit" })) << "the refused request opened nothing";
    EXPECT_EQ (platform::SingleInstance::handOff ({ "/a" }), platform::SingleInstance::HandOff::noInstance) << "the instance that ended answers no more";
}

TEST (SingleInstanceRequests, ASlowClientHoldsNothingUpAndHasOneDeadlineForItsWholeRequest)
{
    RuntimeFolderForTest runtime;
    juce::StringArray handed;
    platform::SingleInstance running ([&] (const juce::StringArray& files) { handed.addArray (files); });
    ASSERT_TRUE (running.isListening());

    // A client that sends a byte now and then, never ending its request.
    const int slow = connectAndSend ("/");
    // Atomic because this thread clears it while the dribbler reads it.
    std::atomic<bool> dribbling { true };
    std::thread dribbler ([&] {
        // Sixty bytes, one each 100 ms, keep the client busy for about 6 seconds, longer than the
        // 4 seconds poll() waits below. A time limit that started again with each byte would
        // therefore not have ended the connection by then.
        for (int i = 0; i < 60 && dribbling; ++i)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
            if (::send (slow, "a", 1, MSG_NOSIGNAL) != 1)
                break;
        }
    });

    // Meanwhile a real second start hands its file over at once.
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ (platform::SingleInstance::handOff ({ "/home/me/B.dravoedit" }), platform::SingleInstance::HandOff::taken);
    // Staying under the deadline shows that the hand-off did not queue behind the slow client,
    // which was still connected.
    EXPECT_LT (std::chrono::steady_clock::now() - started, platform::SingleInstance::requestDeadline);
    EXPECT_TRUE (test::pumpMessagesUntil ([&] { return handed.size() == 1; }));

    // The slow one is answered when its deadline for the whole request has passed, though it kept sending.
    pollfd readable { slow, POLLIN, 0 };
    ASSERT_EQ (::poll (&readable, 1, 4000), 1) << "still held open after the deadline";
    // The thread is stopped and joined before answerOf() closes the descriptor, so it cannot send
    // on a number that is closed or already in use for something else.
    dribbling = false;
    dribbler.join();
    EXPECT_EQ (answerOf (slow), "refused\n") << "what arrived by the deadline is no whole path";
    test::pumpMessagesFor (50);
    EXPECT_EQ (handed, juce::StringArray ({ "/home/me/B.dravoedit" }));
}

TEST (SingleInstanceRequests, ARequestOverTheSizeCapIsRefusedWholeNotCutIntoAPath)
{
    RuntimeFolderForTest runtime;
    juce::StringArray handed;
    {
        platform::SingleInstance running ([&] (const juce::StringArray& files) { handed.addArray (files); });
        ASSERT_TRUE (running.isListening());
        // One long path: cut at the cap it would still be one well-formed path.
        const std::string huge = "/" + std::string (platform::SingleInstance::maximumRequestBytes + 10, 'a') + "\n";
        // The request is 12 bytes over the cap: the slash, the line end and the 10 extra letters.
        const int fd = connectAndSend (huge);
        ::shutdown (fd, SHUT_WR);
        EXPECT_EQ (answerOf (fd), "refused\n");

        juce::StringArray many;
        // No single path is long here; the total is what counts. With their line ends the 5,000
        // paths come to about 369,000 bytes.
        for (int i = 0; i < 5000; ++i)
            many.add ("/home/me/a-rather-long-folder-name/and-another-one/Session " + juce::String (i) + ".dravoedit");
        // The size is checked on the sending side too, and the result tells the caller why, where
        // a refusal by the listener would be only an answer on the socket.
        EXPECT_EQ (platform::SingleInstance::handOff (many), platform::SingleInstance::HandOff::tooLarge) << "the second start never sends it";
        test::pumpMessagesFor (100);
    }
    EXPECT_TRUE (handed.isEmpty());
}

TEST (SingleInstanceRequests, AListenerThatNeverAnswersIsToldApartAndItsSocketIsNotTaken)
{
    RuntimeFolderForTest runtime;
    // Something listens on the socket but never accepts: a hung instance.
    const int hung = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Zeroed first, so the path copied in below is followed by a NUL.
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const auto path = platform::SingleInstance::socketFile().getFullPathName().toStdString();
    std::copy (path.begin(), path.end(), address.sun_path);
    ASSERT_EQ (::bind (hung, (sockaddr*) &address, sizeof (address)), 0);
    // Listening is enough for a client to connect: the kernel queues the connection although
    // nobody accepts it. The hand-off therefore gets through and then waits for an answer in vain.
    ASSERT_EQ (::listen (hung, 4), 0);

    // Kept apart from noInstance, because something does hold the socket and a new start must not
    // treat it as left over.
    EXPECT_EQ (platform::SingleInstance::handOff ({ "/home/me/A.dravoedit" }), platform::SingleInstance::HandOff::unanswered);

    // The start that opens its files itself does not take the socket from the live one.
    test::LogCapture log;
    platform::SingleInstance second ([] (const juce::StringArray&) {});
    // The second instance finds that the socket still takes connections, so it goes without a
    // listener and leaves the socket file where it is.
    EXPECT_FALSE (second.isListening());
    EXPECT_TRUE (log.contains ("another instance answers on"));
    EXPECT_TRUE (platform::SingleInstance::socketFile().exists());
    ::close (hung);
}

TEST (SingleInstanceRequests, AnUnusableRuntimeFolderFallsBackToAPrivateOneOfThisUser)
{
    // The fallbacks under folders of the test's own: this user's real ones
    // may hold a Korimbale that runs, or another test's.
    test::TemporaryFolder roots;
    const auto system = roots.child ("run/user"), temporary = roots.child ("tmp");
    ASSERT_TRUE (system.createDirectory().wasOk());
    ASSERT_TRUE (temporary.createDirectory().wasOk());
    const auto uid = juce::String ((juce::int64)::getuid());
    juce::TemporaryFile open;
    ASSERT_TRUE (open.getFile().createDirectory().wasOk());
    // Others may enter with mode 0755, and that alone makes the folder unusable, although it
    // exists and belongs to this user.
    ASSERT_EQ (::chmod (open.getFile().getFullPathName().toRawUTF8(), 0755), 0);
    const struct
    {
        const char* what;
        std::optional<std::string> value;
    } unusable[] = {
        { "a folder others can enter", open.getFile().getFullPathName().toStdString() },
        { "a relative path", std::string ("run/user") },
        { "a folder that is not there", open.getFile().getChildFile ("gone").getFullPathName().toStdString() },
        { "a file", std::string ("/dev/null") },
        { "empty", std::string() },
    };
    // Without a system folder of this user, one made in the temporary folder;
    // with one, that.
    for (const bool withSystemFolder : { false, true })
    {
        // The pass without the system folder has to come first, because the folder made here stays
        // for the rest of the test.
        if (withSystemFolder)
        {
            ASSERT_TRUE (system.getChildFile (uid).createDirectory().wasOk());
            ASSERT_EQ (::chmod (system.getChildFile (uid).getFullPathName().toRawUTF8(), 0700), 0);
        }
        // For user 1000 this is tmp/korimbale-1000 in the first pass and run/user/1000 in the
        // second.
        const auto expected = withSystemFolder ? system.getChildFile (uid) : temporary.getChildFile ("korimbale-" + uid);
        for (const auto& c : unusable)
        {
            // Built anew for each row, so the variable is restored before the next value is set.
            RuntimeFolderForTest runtime (c.value);
            const auto found = UserSocketServer::findRuntimeFolder (system, temporary);
            ASSERT_EQ (found.folder, expected) << c.what << ": " << found.problem;
            // The problem is reported even though a usable folder was found, and it names the
            // variable to look at.
            EXPECT_TRUE (found.problem.contains ("XDG_RUNTIME_DIR")) << c.what << ": " << found.problem;
            struct stat info
            {};
            // lstat does not follow links, so a symbolic link in the folder's place would fail the
            // directory check.
            ASSERT_EQ (::lstat (found.folder.getFullPathName().toRawUTF8(), &info), 0);
            EXPECT_TRUE (S_ISDIR (info.st_mode));
            EXPECT_EQ (info.st_uid, ::getuid());
            // The mask 0077 covers the rights of the group and of others; none of these bits may
            // be set.
            EXPECT_EQ (info.st_mode & 0077, 0u) << c.what << ": this user's alone";
        }
    }

    // Two instances with the same unusable variable still find each other.
    RuntimeFolderForTest runtime (open.getFile().getFullPathName().toStdString());
    const auto first = UserSocketServer::findRuntimeFolder (system, temporary).folder;
    std::atomic<int> served { 0 };
    {
        UserSocketServer running (
            first.getChildFile ("korimbale-instance.sock"), 8, [&] (int) { ++served; }, [] (const juce::String&) {});
        ASSERT_TRUE (running.isListening());
        // Looked up a second time while the first listener is running, as a second start would do.
        // It must arrive at the same folder, or the two would not meet.
        const auto second = UserSocketServer::findRuntimeFolder (system, temporary).folder;
        const int fd = UserSocketServer::connectTo (second.getChildFile ("korimbale-instance.sock"));
        EXPECT_GE (fd, 0);
        if (fd >= 0)
            ::close (fd);
        EXPECT_TRUE (test::pumpMessagesUntil ([&] { return served.load() == 1; }));
    }
    EXPECT_FALSE (open.getFile().getChildFile ("korimbale-instance.sock").exists()) << "nothing in the folder others can enter";
}

TEST (SessionBus, FoundByItsAddressOrTheRuntimeFoldersSocket)
{
    test::TemporaryFolder folder;
    const auto socket = folder.child ("run/bus");
    // A plain file is enough here: for a path the check asks only whether something is there and
    // does not connect.
    ASSERT_TRUE (socket.create().wasOk());
    const auto runtime = socket.getParentDirectory().getFullPathName().toStdString();
    // A unix:path address counts only if its file exists. The abstract and tcp addresses have no
    // file to look for, so they count as found unchecked. With no address, a socket named bus in
    // an absolute XDG_RUNTIME_DIR decides.
    const struct
    {
        std::map<std::string, std::string> variables;
        bool found;
    } cases[] = {
        { {}, false },
        { { { "DBUS_SESSION_BUS_ADDRESS", "" } }, false },
        { { { "DBUS_SESSION_BUS_ADDRESS", "unix:path=" + socket.getFullPathName().toStdString() } }, true },
        { { { "DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus,guid=1" } }, false },
        { { { "DBUS_SESSION_BUS_ADDRESS", "unix:abstract=/tmp/dbus-x" } }, true },
        { { { "DBUS_SESSION_BUS_ADDRESS", "tcp:host=127.0.0.1,port=1" } }, true },
        { { { "XDG_RUNTIME_DIR", runtime } }, true },
        { { { "XDG_RUNTIME_DIR", "relative/run" } }, false },
        { { { "XDG_RUNTIME_DIR", folder.child ("elsewhere").getFullPathName().toStdString() } }, false },
    };
    for (const auto& c : cases)
    {
        // The map stands in for the process environment, so a desktop session around the test
        // cannot change the result.
        const MapEnvironment environment (c.variables);
        EXPECT_EQ (hasSessionBus (environment), c.found) << (c.variables.empty() ? std::string ("(nothing)") : c.variables.begin()->second);
    }
}

TEST (LibsecretKeychain, WithoutASessionBusItFailsAtOnceAndTheFallbackKeepsTheSecretForThisRun)
{
    // An environment with no bus at all: libsecret is never asked, so nothing waits.
    auto keyring = std::make_shared<platform::LibsecretSecretStore> (std::make_shared<MapEnvironment>());
    test::LogCapture log;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE (keyring->write ("com.korimbale.test", "account", "SECRET-value", "label"));
    EXPECT_FALSE (keyring->read ("com.korimbale.test", "account"));
    EXPECT_FALSE (keyring->remove ("com.korimbale.test", "account"));
    EXPECT_LT (std::chrono::steady_clock::now() - started, std::chrono::seconds (5)) << "no bus is waited for";
    EXPECT_TRUE (log.contains ("KeychainService: Writing to the keychain failed: there is no D-Bus session bus, so no keyring can answer"));

    EXPECT_FALSE (keyring->persists());
    // The wrapper is given the same keyring that has just failed each call, so a write that
    // succeeds below was kept by the wrapper itself.
    SessionFallbackSecretStore store (keyring);
    EXPECT_FALSE (store.persists()) << "the pages say before anything is saved that it lasts for this run";
    EXPECT_TRUE (store.write ("com.korimbale.test", "account", "SECRET-value", "label"));
    // Asked again after the write: holding the value in memory must not be reported as having
    // saved it.
    EXPECT_FALSE (store.persists());
    EXPECT_EQ (store.read ("com.korimbale.test", "account"), "SECRET-value");
    EXPECT_TRUE (store.remove ("com.korimbale.test", "account"));
    EXPECT_FALSE (store.read ("com.korimbale.test", "account"));
    // Searches for the first part of the secret and not the whole, so a shortened copy in the log
    // would be found too.
    for (const auto& line : log.lines())
        EXPECT_EQ (line.find ("SECRET"), std::string::npos) << line;
}
