// A session's links to buses ("busOutput", "busInput" on its tracks) as a
// file may give them: names of any length, the routing menus' own words,
// and more buses than the engine holds. Each is bounded as the session
// opens, the tracks' elements say what the engine made of them, and the
// person is told. Sessions of huge names and of ten thousand buses open in
// a child program whose peak memory and log are measured.
#include "EngineTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fcntl.h>

extern char** environ;

using namespace zorvi::test;
using json = nlohmann::ordered_json;

namespace
{
/** One track of a session: its name, tags and links (empty: none). */
struct TrackLinks
{
    std::string busOutput, busInput;
    bool aux = false;
};

/** A session of these tracks, written as the engine writes one (the mix
    stages each track gets as it opens are left out). */
std::string sessionOf (const std::vector<TrackLinks>& tracks)
{
    std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<EDIT projectID="1528717225/1" appVersion="ZorviEngine" nextID=")"
                      + std::to_string (1100 + tracks.size()) + R"(">
  <TEMPOSEQUENCE><TEMPO startBeat="0" bpm="120" curve="0.0"/><TIMESIG startBeat="0" numerator="4" denominator="4"/></TEMPOSEQUENCE>
  <MASTERVOLUME><PLUGIN type="volume" enabled="1" id="1001"/></MASTERVOLUME>
  <TEMPOTRACK name="Tempo" id="1002"/>
  <MASTERTRACK name="Master" id="1003"/>
)";
    int id = 1100;
    for (const auto& t : tracks)
    {
        xml += "  <TRACK name=\"Track " + std::to_string (id) + "\" id=\"" + std::to_string (id) + "\"";
        if (t.aux)
            xml += " tags=\"aux\"";
        if (! t.busOutput.empty())
            xml.append (" busOutput=\"").append (t.busOutput).append ("\"");
        if (! t.busInput.empty())
            xml.append (" busInput=\"").append (t.busInput).append ("\"");
        xml += "/>\n";
        ++id;
    }
    return xml + "</EDIT>\n";
}

std::string trackId (size_t index) { return std::to_string (1100 + index); }

/** A name of n bytes, of words (no two long names of the tests are alike in their first characters). */
std::string longName (const std::string& start, size_t bytes)
{
    std::string name = start;
    while (name.size() < bytes)
        name += " and drums";
    name.resize (bytes);
    return name;
}

int lengthOf (const std::string& utf8) { return juce::String::fromUTF8 (utf8.data(), (int) utf8.size()).length(); }

std::vector<std::string> noticesOf (ZorviEngine& e) { return json::parse (e.getSessionLoadNotices()).get<std::vector<std::string>>(); }

std::string linkOf (ZorviEngine& e, const std::string& id, bool input)
{
    const auto doc = json::parse (input ? e.getInputForTrack (id.c_str()) : e.getOutputForTrack (id.c_str()));
    const auto& link = doc[input ? "busInput" : "busOutput"];
    return link.is_null() ? std::string() : link["busName"].get<std::string>();
}

bool mentions (const std::vector<std::string>& notices, const std::string& text)
{
    for (auto& n : notices)
        if (n.find (text) != std::string::npos)
            return true;
    return false;
}
} // namespace

TEST (BusLinkBounds, ALongNameIsCutAsATrackNameIsTheMenusWordsAreRenamedAndThePersonIsTold)
{
    const auto drums = longName ("Drums", 300), keys = longName ("Keys", 100000);
    const std::vector<TrackLinks> tracks {
        { drums, "" },              // 0
        { "", drums, true },        // 1: receives what 0 sends
        { keys, "" },               // 2
        { "None", "" },             // 3
        { "master", "" },           // 4
        { "", "Master", true },     // 5: the master's output, no bus
        { "", " No Output", true }, // 6
        { "None Bus", "" },         // 7: a name of the session's own, which the renamed bus may not take
        { "Bus2", "" },             // 8
        { "NONE", "" },             // 9
    };
    NullEngineFixture f;
    ASSERT_TRUE (f.engine->loadEdit (sessionOf (tracks).c_str()));
    auto& e = *f.engine;

    const auto cutDrums = linkOf (e, trackId (0), false);
    EXPECT_EQ (lengthOf (cutDrums), 64);
    EXPECT_EQ (drums.rfind (cutDrums, 0), 0u) << "its first characters";
    EXPECT_EQ (linkOf (e, trackId (1), true), cutDrums) << "both ends of the link name the same bus";
    EXPECT_EQ (e.getBusMap().at (cutDrums).inputTracks, std::vector<std::string> { trackId (0) });
    EXPECT_EQ (e.getBusMap().at (cutDrums).outputTracks, std::vector<std::string> { trackId (1) });
    EXPECT_EQ (lengthOf (linkOf (e, trackId (2), false)), 64);

    EXPECT_EQ (linkOf (e, trackId (3), false), "None Bus 2") << "\"None Bus\" is the session's own";
    EXPECT_EQ (linkOf (e, trackId (4), false), "master Bus");
    EXPECT_EQ (linkOf (e, trackId (5), true), "Master") << "an aux track takes the master's output by that word";
    EXPECT_EQ (e.getBusMap().count ("Master"), 0u);
    EXPECT_EQ (linkOf (e, trackId (6), true), "No Output Bus");
    EXPECT_EQ (linkOf (e, trackId (7), false), "None Bus");
    EXPECT_EQ (linkOf (e, trackId (8), false), "Bus2");
    EXPECT_EQ (linkOf (e, trackId (9), false), "NONE Bus");
    for (auto& [name, bus] : e.getBusMap())
    {
        EXPECT_LE (lengthOf (name), 64) << name.substr (0, 80);
        EXPECT_FALSE (zorvi::isRoutingMenuWord (juce::String::fromUTF8 (name.data(), (int) name.size()))) << name;
    }
    // The menus offer each bus once, beside their own entries.
    const auto choices = json::parse (e.getAvailableOutputsForTrack (trackId (0).c_str()));
    int nones = 0, masters = 0;
    for (auto& c : choices)
    {
        nones += c["name"] == "None" ? 1 : 0;
        masters += c["name"] == "Master" ? 1 : 0;
    }
    EXPECT_EQ (nones, 1);
    EXPECT_EQ (masters, 1);

    const auto notices = noticesOf (e);
    EXPECT_EQ (notices.size(), 2u);
    EXPECT_TRUE (mentions (notices, "2 bus names of the session were longer than 64 characters")) << json (notices).dump (1);
    EXPECT_TRUE (mentions (notices, "\"" + cutDrums + "\""));
    EXPECT_TRUE (mentions (notices, "\"None\", \"master\", \" No Output\" and 1 more")) << json (notices).dump (1);
    EXPECT_TRUE (mentions (notices, "\"None Bus 2\", \"master Bus\", \"No Output Bus\" and 1 more"));
    for (auto& n : notices)
        EXPECT_LT (n.size(), 1000u);

    // What plays is what the session keeps: it saves and opens again as it is, saying nothing.
    EXPECT_FALSE (e.hasSessionChanged()) << "the session as opened";
    const auto saved = e.getSession();
    EXPECT_EQ (saved.find (keys.substr (0, 200)), std::string::npos) << "the long name is not kept";
    NullEngineFixture again;
    ASSERT_TRUE (again.engine->loadEdit (saved.c_str()));
    EXPECT_EQ (noticesOf (*again.engine), std::vector<std::string>());
    EXPECT_EQ (linkOf (*again.engine, trackId (0), false), cutDrums);
    EXPECT_EQ (linkOf (*again.engine, trackId (3), false), "None Bus 2");
    EXPECT_EQ (linkOf (*again.engine, trackId (6), true), "No Output Bus");

    // A load that fails keeps the session and says nothing new of it.
    ASSERT_FALSE (e.loadEdit ("<EDIT"));
    EXPECT_EQ (noticesOf (e), std::vector<std::string>());
}

TEST (BusLinkBounds, LinksPastTheMostBusesAreNotKeptAndThePersonIsTold)
{
    std::vector<TrackLinks> tracks;
    for (int i = 0; i < 200; ++i)
        tracks.push_back ({ "Own bus " + std::to_string (i), "" });
    tracks.push_back ({ "Bus3", "" });      // a bus the engine has: kept
    tracks.push_back ({ "Own bus 5", "" }); // a bus made for another track: kept
    NullEngineFixture f;
    ASSERT_TRUE (f.engine->loadEdit (sessionOf (tracks).c_str()));
    auto& e = *f.engine;

    EXPECT_EQ (e.getBusMap().size(), 128u);
    int linked = 0;
    for (size_t i = 0; i < tracks.size(); ++i)
        linked += linkOf (e, trackId (i), false).empty() ? 0 : 1;
    EXPECT_EQ (linked, 118 + 2);
    EXPECT_EQ (linkOf (e, trackId (200), false), "Bus3");
    EXPECT_EQ (linkOf (e, trackId (201), false), "Own bus 5");
    auto* past = e.getEdit()->findTrackForID (daw::EditItemID::fromString (trackId (150)));
    ASSERT_NE (past, nullptr);
    EXPECT_FALSE (past->state.hasProperty ("busOutput")) << "the element says what the engine holds";
    EXPECT_TRUE (mentions (noticesOf (e), "82 links of tracks to a bus past the 128 buses the program holds were not kept"))
        << json (noticesOf (e)).dump (1);
    EXPECT_EQ (json::parse (e.getAvailableOutputsForTrack (trackId (0).c_str())).size(), 1u + 2u + 128u);
}

//==============================================================================
namespace
{
constexpr const char* childSessionVariable = "KORIMBALE_BUS_BOUNDS_SESSION";
constexpr const char* childPeakVariable = "KORIMBALE_BUS_BOUNDS_PEAK";

/** The child's part: the session opened on the null device, then asked
    about as the mixer asks at every refresh (each track's routing and
    choices, the buses), twice. 0 when all of it held. */
int openAndAskAsTheMixerDoes (const juce::File& sessionFile)
{
    TempFolder tmp;
    auto engine = makeNullEngine (tmp.dir);
    const auto text = sessionFile.loadFileAsString();
    if (! engine->loadEdit (text.toRawUTF8()))
        return 10;
    // What the engine holds is checked, then asked about in any case: the
    // memory and the log of the questions are what the parent measures.
    int failed = 0;
    if (engine->getBusMap().size() > zorvi::maximumBusCount)
        failed = 11;
    for (auto& [name, bus] : engine->getBusMap())
        if (lengthOf (name) > zorvi::maximumBusNameLength)
            failed = 12;
    std::vector<std::string> ids;
    for (auto* t : daw::getAudioTracks (*engine->getEdit()))
        ids.push_back (zorvi::idText (*t));
    for (int refresh = 0; refresh < 2; ++refresh)
    {
        (void) engine->getBusList();
        (void) engine->getAvailableBusses();
        for (auto& id : ids)
        {
            (void) engine->getInputForTrack (id.c_str());
            (void) engine->getOutputForTrack (id.c_str());
            (void) engine->getAvailableInputsForTrack (id.c_str());
            (void) engine->getAvailableOutputsForTrack (id.c_str());
            (void) engine->getTrackOutputBus (id.c_str());
        }
    }
    const auto saved = engine->getSession();
    engine.reset();
    pumpMessagesFor (5);
    // The high-water mark of this program's own memory since it started
    // (not of the one that started it).
    if (const char* peakFile = std::getenv (childPeakVariable))
        juce::File (juce::String::fromUTF8 (peakFile)).replaceWithText (juce::File ("/proc/self/status").loadFileAsString().fromFirstOccurrenceOf ("VmHWM:", false, false).trim().upToFirstOccurrenceOf (" ", false, false));
    if (failed == 0 && saved.size() >= (size_t) text.getNumBytesAsUTF8() / 2 + 4 * 1024 * 1024)
        failed = 13;
    return failed;
}

struct ChildRun
{
    int status = -1;
    double peakMegabytes = 0.0;
    juce::int64 logBytes = 0;
};

/** This program run on the session as a child, its output (the engine's
    log) into a file. */
ChildRun runChild (const juce::File& session, const juce::File& log)
{
    ChildRun run;
    char self[4096] = {};
    if (::readlink ("/proc/self/exe", self, sizeof (self) - 1) <= 0)
        return run;
    std::string filter = "--gtest_filter=BusLinkBoundsChild.DISABLED_OpensTheSessionAndAsksAsTheMixerDoes";
    std::string disabled = "--gtest_also_run_disabled_tests";
    char* argv[] = { self, filter.data(), disabled.data(), nullptr };
    const auto peak = log.getSiblingFile ("peak.txt");
    peak.deleteFile();
    ::setenv (childSessionVariable, session.getFullPathName().toRawUTF8(), 1);
    ::setenv (childPeakVariable, peak.getFullPathName().toRawUTF8(), 1);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init (&files);
    posix_spawn_file_actions_addopen (&files, 1, log.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2 (&files, 1, 2);
    pid_t child = 0;
    const int spawned = ::posix_spawn (&child, self, &files, nullptr, argv, environ);
    posix_spawn_file_actions_destroy (&files);
    ::unsetenv (childSessionVariable);
    ::unsetenv (childPeakVariable);
    if (spawned != 0)
        return run;
    if (::waitpid (child, &run.status, 0) != child)
        return run;
    run.peakMegabytes = peak.loadFileAsString().getDoubleValue() / 1024.0;
    run.logBytes = log.getSize();
    return run;
}
} // namespace

TEST (BusLinkBoundsChild, DISABLED_OpensTheSessionAndAsksAsTheMixerDoes)
{
    const char* path = std::getenv (childSessionVariable);
    ASSERT_NE (path, nullptr) << "run by BusLinkBounds.HugeNamesAndTenThousandBusesOpenWithinBoundedMemoryAndLog";
    // On a shared machine an engine that lets a session run away ends
    // here, out of memory or of file size, long before it takes the
    // machine's (the unbounded names took 4 to 8 GB, and logged gigabytes).
    const rlimit memory { 3ull << 30, 3ull << 30 }, fileSize { 512ull << 20, 512ull << 20 };
    ::setrlimit (RLIMIT_AS, &memory);
    ::setrlimit (RLIMIT_FSIZE, &fileSize);
    std::_Exit (openAndAskAsTheMixerDoes (juce::File (juce::String::fromUTF8 (path))));
}

TEST (BusLinkBounds, HugeNamesAndTenThousandBusesOpenWithinBoundedMemoryAndLog)
{
    TempFolder tmp;
    const auto log = tmp.dir.getChildFile ("engine.log");
    auto runOn = [&] (const std::vector<TrackLinks>& tracks, juce::int64& sessionBytes) {
        const auto session = tmp.dir.getChildFile ("session.dravoedit");
        const auto text = sessionOf (tracks);
        sessionBytes = (juce::int64) text.size();
        EXPECT_TRUE (session.replaceWithText (juce::String::fromUTF8 (text.data(), (int) text.size())));
        return runChild (session, log);
    };
    auto finished = [] (const ChildRun& run) {
        EXPECT_TRUE (WIFEXITED (run.status)) << "status " << run.status
                                             << (WIFSIGNALED (run.status) ? ", signal " + std::to_string (WTERMSIG (run.status)) : "");
        EXPECT_EQ (WEXITSTATUS (run.status), 0) << "the child's checks (10: no load, 11: too many buses, 12: a name too long, "
                                                   "13: the saved session keeps the name)";
        // A signal: SIGXFSZ for a log past 512 MB, SIGABRT or SIGSEGV for memory past 3 GB.
        return WIFEXITED (run.status) && WEXITSTATUS (run.status) == 0;
    };

    // What ten thousand tracks linked to no bus cost: the engine's memory
    // for them, and its log of two refreshes of their routing.
    juce::int64 baselineBytes = 0;
    const auto baseline = runOn (std::vector<TrackLinks> (10000), baselineBytes);
    ASSERT_TRUE (finished (baseline));
    std::cout << "ten thousand tracks, no links: peak " << baseline.peakMegabytes << " MB, log " << baseline.logBytes / 1024 << " KB\n";

    struct Case
    {
        const char* what;
        std::vector<TrackLinks> tracks;
    };
    const auto fifty = longName ("Fifty", 50u << 20), five = longName ("Five", 5u << 20);
    std::vector<TrackLinks> tenThousand;
    for (int i = 0; i < 10000; ++i)
        tenThousand.push_back ({ "Bus of track " + std::to_string (i), "" });
    const Case cases[] = {
        { "a bus name of 50 MB, sent to and received", { { fifty, "" }, { "", fifty, true }, { "Bus1", "" } } },
        { "a bus name of 5 MB", { { five, "" }, { "", "Bus2", true } } },
        { "10,000 tracks, each on a bus of its own", tenThousand },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::int64 sessionBytes = 0;
        const auto run = runOn (c.tracks, sessionBytes);
        if (! finished (run))
            continue;
        std::cout << c.what << ": peak " << run.peakMegabytes << " MB, log " << run.logBytes / 1024 << " KB\n";
        // The unbounded names and buses took gigabytes of memory and of log.
        // Now a name costs what reading its text costs (a few copies of the
        // file), and neither the names nor the buses multiply the log.
        EXPECT_LT (run.peakMegabytes, baseline.peakMegabytes + 64.0 + 4.0 * (double) sessionBytes / (1024.0 * 1024.0));
        EXPECT_LT (run.logBytes, 2 * baseline.logBytes);
        if (run.logBytes >= 2 * baseline.logBytes)
            continue;
        const auto logText = log.loadFileAsString();
        EXPECT_FALSE (logText.contains (juce::String::fromUTF8 (fifty.data(), 4096))) << "no long name is logged whole";
        EXPECT_FALSE (logText.contains (juce::String::fromUTF8 (five.data(), 4096)));
    }
}
