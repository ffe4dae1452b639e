// What a hosted plug-in reports as its latency is outside input. Whatever it
// says (nothing, a real latency, ten million samples, more than an int
// holds, less than none), the plug-in is added, played and rendered beside a
// dry track with the memory of a few delays: a latency past the graph's
// bound is not compensated and the log names the plug-in and what it
// reports. Several plug-ins each just under the bound are compensated only
// as far as the bound goes, on the whole path to the output. The plug-ins:
// the test LV2 effect, which reports what DAW_TEST_REPORTED_LATENCY says
// (and delays by it where its line holds that much), and the test VST3
// instrument, which reports what DAW_TEST_SYNTH_REPORTED_LATENCY says.
#include "LatencyTestSupport.h"

#include <juce_graphics/juce_graphics.h>
#include "daw/model/Edit.h"
#include "daw/model/MidiList.h"
#include "daw/playback/EditPlaybackContext.h"
#include "daw/playback/RenderGraph.h"
#include "daw/playback/TransportControl.h"
#include "daw/plugins/DefaultPlugins.h"
#include "daw/plugins/ExternalPlugin.h"
#include "daw/plugins/PluginCache.h"
#include "daw/plugins/PluginList.h"
#include "daw/render/Renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>

#ifndef DAW_LATENCY_REPORTER_LV2
#error "DAW_LATENCY_REPORTER_LV2 must name the built test LV2 bundle"
#endif
#ifndef DAW_TEST_SYNTH_VST3
#error "DAW_TEST_SYNTH_VST3 must name the built test instrument"
#endif

using namespace daw;
using namespace daw::test;

namespace
{

const char* const reporterUri = "urn:korimbale:tests:latency-reporter";
const char* const reporterVariable = "DAW_TEST_REPORTED_LATENCY";
const char* const synthVariable = "DAW_TEST_SYNTH_REPORTED_LATENCY";

// The lines written to the log while it lives.
struct LogLines final : juce::Logger
{
    LogLines() { juce::Logger::setCurrentLogger (this); }
    ~LogLines() override { juce::Logger::setCurrentLogger (nullptr); }
    void logMessage (const juce::String& m) override
    {
        const std::scoped_lock hold (lock);
        lines.add (m);
    }
    int count (const juce::String& start, const juce::String& part)
    {
        const std::scoped_lock hold (lock);
        int n = 0;
        for (const auto& l : lines)
            n += l.startsWith (start) && l.contains (part) ? 1 : 0;
        return n;
    }
    std::mutex lock;
    juce::StringArray lines;
};

// The most memory this process held since the mark, above what it held at
// the mark: Linux keeps the peak of the resident set, and writing 5 to
// clear_refs sets it back to what is resident now. Where that cannot be
// written, the growth above the peak before the mark is what is measured.
struct PeakMemory
{
    PeakMemory()
    {
        {
            std::ofstream clear ("/proc/self/clear_refs");
            clear << "5";
        }
        atMark = std::max (kilobytes ("VmRSS:"), kilobytes ("VmHWM:"));
    }
    static juce::int64 kilobytes (const char* key)
    {
        std::ifstream status ("/proc/self/status");
        std::string word;
        while (status >> word)
            if (word == key)
            {
                juce::int64 kb = -1;
                status >> kb;
                return kb;
            }
        return -1;
    }
    juce::int64 megabytesSinceMark() const { return (kilobytes ("VmHWM:") - atMark) / 1024; }
    juce::int64 atMark = 0;
};

// A few delays of the bound, an instance or two and a short render: well
// under this. Compensating ten million samples took more than a gigabyte.
constexpr juce::int64 mostMegabytesACaseTakes = 256;

// The user interface the engine tells of plug-in problems: what it was told.
struct ToldProblems final : UIBehaviour
{
    void pluginProblemFound (const juce::String& problem) override { told.add (problem); }
    juce::StringArray told;
};

struct ReportedLatency : ::testing::Test
{
    TempFolder tmp;
    NullDeviceEdit env { "PluginReportedLatencyTest", std::make_unique<ToldProblems>() };
    Edit& edit = *env.edit;
    LogLines log;
    const juce::StringArray& told = dynamic_cast<ToldProblems&> (env.engine.getUIBehaviour()).told;
    static constexpr int clickAt = 4000; // samples into each clip's file

    ~ReportedLatency() override
    {
        getTransport (edit).stop();
        unsetenv (reporterVariable);
        unsetenv (synthVariable);
    }

    int bound() const { return RenderGraph::mostCompensatedLatency (env.rate); }

    // A track of one click, panned to one side so that each track of a
    // render is heard on a channel of its own (the device plays both sides
    // on one channel: see playedOnsets).
    AudioTrack::Ptr addClickTrack (const juce::String& name, float pan)
    {
        auto t = edit.insertNewAudioTrack (TrackInsertPoint::getEndOfTracks (edit), nullptr, true);
        t->setName (name);
        auto f = writeWav (tmp.file (name + ".wav"), env.rate, 1, (int) env.rate,
                           [] (int, int n) { return n >= clickAt && n < clickAt + 8 ? 0.25f : 0.0f; });
        t->insertWaveClip (name, f, { TimeRange (TimePosition(), TimeDuration::fromSeconds (1.0)), {} });
        getVolumePlugin (*t)->setPan (pan);
        return t;
    }

    std::optional<juce::PluginDescription> reporter()
    {
        auto* lv2 = env.plugins->findFormat ("LV2");
        if (lv2 == nullptr)
            return std::nullopt;
        const juce::File bundle (DAW_LATENCY_REPORTER_LV2);
        lv2->searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()), true, false);
        juce::OwnedArray<juce::PluginDescription> found;
        env.plugins->knownPluginList.scanAndAddFile (reporterUri, true, found, *lv2);
        if (found.size() != 1)
            return std::nullopt;
        return *found[0];
    }

    // Read from the bundle itself: a scan of its folder keeps a record of
    // what it is reading in a file that test programs running at once share.
    std::optional<juce::PluginDescription> synth()
    {
        auto* vst3 = env.plugins->findFormat ("VST3");
        if (vst3 == nullptr)
            return std::nullopt;
        juce::OwnedArray<juce::PluginDescription> found;
        env.plugins->knownPluginList.scanAndAddFile (juce::File (DAW_TEST_SYNTH_VST3).getFullPathName(), true, found, *vst3);
        if (found.size() != 1)
            return std::nullopt;
        return *found[0];
    }

    ExternalPlugin* insert (PluginList& list, const juce::PluginDescription& desc, int index = 0)
    {
        auto created = env.plugins->createNewPlugin (edit, desc.pluginFormatName, desc);
        auto* p = dynamic_cast<ExternalPlugin*> (list.insertPlugin (created, index, nullptr).get());
        EXPECT_NE (p, nullptr);
        if (p != nullptr)
        {
            p->initialiseFully();
            EXPECT_TRUE (p->isLoaded()) << p->getLoadError();
        }
        return p;
    }

    juce::AudioBuffer<float> render (double seconds) { return renderFromStart (edit, tmp.file ("render.wav"), env.rate, seconds); }

    EditPlaybackContext& play() { return playFromStart (env); }

    // Where each track's sound starts as played on the device, the other
    // tracks muted (a muted track keeps its place in time, so this is where
    // it is heard beside them), `level` the sound's; the graph's problems
    // and latency as it played the first.
    struct Played
    {
        std::vector<int> onsets;
        juce::StringArray problems;
        int latency = -1;
    };
    Played playedOnsets (const std::vector<std::pair<AudioTrack*, float>>& tracks, int samples)
    {
        Played played;
        for (const auto& [heard, level] : tracks)
        {
            for (const auto& [t, _] : tracks)
                t->setMute (t != heard);
            auto& ctx = play();
            // The graph of these mutes now, not when the Edit's change is delivered.
            getTransport (edit).restartPlayback();
            if (played.latency < 0)
            {
                played.latency = ctx.getGraphLatencySamples();
                played.problems = ctx.getGraphProblems();
            }
            const auto live = env.runBlocks ((samples + ctx.getGraphLatencySamples()) / env.block + 4);
            played.onsets.push_back (onsetOf (live, 0, level));
            getTransport (edit).stop();
        }
        for (const auto& [t, _] : tracks)
            t->setMute (false);
        return played;
    }

    // Runs blocks (and the message thread) until the playing graph's latency
    // is `samples`; answers the latency it has then.
    int waitForGraphLatency (EditPlaybackContext& ctx, int samples)
    {
        pumpMessagesUntil ([&] {
            if (ctx.getGraphLatencySamples() == samples)
                return true;
            env.runBlocks (2);
            return false;
        });
        return ctx.getGraphLatencySamples();
    }

    static int countContaining (const juce::StringArray& lines, const juce::String& part)
    {
        int n = 0;
        for (const auto& l : lines)
            n += l.contains (part) ? 1 : 0;
        return n;
    }
};

struct Report
{
    const char* asked;     // what the plug-in is told to report
    const char* heard;     // the samples the host reads from it, in the told line (null: no line; "": not checked)
    int compensatedFactor; // the graph's latency: this many times the asked number
};

void PrintTo (const Report& r, std::ostream* os) { *os << r.asked; }

// The LV2 effect, its latency through its output port (a float: 2^29 + 1
// reads as 2^29, and 2^31 is past what the host turns into an int).
struct ReportedLatencyLv2 : ReportedLatency,
                            ::testing::WithParamInterface<Report>
{
};

TEST_P (ReportedLatencyLv2, IsAddedPlayedAndRenderedBesideADryTrack)
{
    const auto c = GetParam();
    const auto desc = reporter();
    ASSERT_TRUE (desc.has_value()) << "the test LV2 effect at " << DAW_LATENCY_REPORTER_LV2 << " was not found";
    setenv (reporterVariable, c.asked, 1);
    const PeakMemory peak;

    auto dry = addClickTrack ("dry", -1.0f);
    auto wet = addClickTrack ("wet", 1.0f);
    ASSERT_NE (insert (getPluginList (*wet), *desc), nullptr);
    const int compensated = c.compensatedFactor * std::atoi (c.asked);
    const juce::String told = juce::String ("Plug-in \"Latency Reporter\" on track \"wet\" reports ")
                              + (c.heard != nullptr && *c.heard != 0 ? juce::String ("a latency of ") + c.heard + " samples" : "");

    const auto played = playedOnsets ({ { dry.get(), 0.125f }, { wet.get(), 0.125f } }, clickAt);
    EXPECT_EQ (played.latency, compensated);
    EXPECT_EQ (played.onsets[0], clickAt + compensated) << "the dry click, the graph's latency late";
    EXPECT_EQ (played.onsets[1], clickAt + compensated) << "the wet click with it";
    EXPECT_EQ (countContaining (played.problems, told), c.heard != nullptr ? 1 : 0) << played.problems.joinIntoString ("\n");
    // Told once, though the graph was built again for every mute.
    EXPECT_EQ (log.count ("Playback: ", told), c.heard != nullptr ? 1 : 0) << log.lines.joinIntoString ("\n");

    const auto rendered = render (0.5);
    EXPECT_EQ (rendered.getNumSamples(), (int) std::lround (0.5 * env.rate));
    EXPECT_EQ (onsetOf (rendered, 0), clickAt) << "the dry click at its place";
    EXPECT_EQ (onsetOf (rendered, 1), clickAt) << "the wet click at its place";
    EXPECT_EQ (log.count ("Render: ", told), c.heard != nullptr ? 1 : 0) << log.lines.joinIntoString ("\n");

    EXPECT_LT (peak.megabytesSinceMark(), mostMegabytesACaseTakes);
}

INSTANTIATE_TEST_SUITE_P (Reports, ReportedLatencyLv2,
                          ::testing::Values (Report { "0", nullptr, 0 }, Report { "1000", nullptr, 1 },
                                             Report { "10000000", "10000000", 0 }, Report { "134217728", "134217728", 0 },
                                             Report { "536870913", "536870912", 0 }, Report { "2147483520", "2147483520", 0 },
                                             Report { "2147483648", "", 0 }, Report { "-5", "-5", 0 }));

// The VST3 instrument, its latency asked of its processor (an unsigned
// number there: the plug-in side turns less than none into 0).
struct ReportedLatencyVst3 : ReportedLatency,
                             ::testing::WithParamInterface<Report>
{
};

TEST_P (ReportedLatencyVst3, IsAddedPlayedAndRenderedBesideADryTrack)
{
    const auto c = GetParam();
    const auto desc = synth();
    ASSERT_TRUE (desc.has_value()) << "the test instrument at " << DAW_TEST_SYNTH_VST3 << " was not found";
    setenv (synthVariable, c.asked, 1);
    const PeakMemory peak;

    auto dry = addClickTrack ("dry", -1.0f);
    auto wet = edit.insertNewAudioTrack (TrackInsertPoint::getEndOfTracks (edit), nullptr, true);
    wet->setName ("wet");
    getVolumePlugin (*wet)->setPan (1.0f);
    ASSERT_NE (insert (getPluginList (*wet), *desc), nullptr);
    auto clip = wet->insertMIDIClip ("note", TimeRange (TimePosition(), TimeDuration::fromSeconds (1.0)), nullptr);
    ASSERT_NE (clip, nullptr);
    clip->getSequence().addNote (69, BeatPosition::fromBeats (0.5), BeatDuration::fromBeats (0.5), 127, 0, nullptr);
    // Beat 0.5 at 120 bpm: 0.25 s; the sine starts at phase 0, so its first
    // sample above a tenth of the note's level comes a few samples later.
    const int noteAt = (int) (0.25 * env.rate);
    const juce::String told = juce::String ("Plug-in \"DawTestSynth\" on track \"wet\" reports a latency of ") + (c.heard != nullptr ? c.heard : "") + " samples";

    const auto played = playedOnsets ({ { dry.get(), 0.125f }, { wet.get(), 0.25f } }, noteAt);
    EXPECT_EQ (played.latency, 0);
    EXPECT_EQ (played.onsets[0], clickAt) << "the dry click at its place";
    EXPECT_NEAR (played.onsets[1], noteAt, 8) << "the note at its place";
    EXPECT_EQ (countContaining (played.problems, told), c.heard != nullptr ? 1 : 0) << played.problems.joinIntoString ("\n");
    EXPECT_EQ (log.count ("Playback: ", told), c.heard != nullptr ? 1 : 0) << log.lines.joinIntoString ("\n");

    const auto rendered = render (0.5);
    EXPECT_EQ (onsetOf (rendered, 0), clickAt) << "the dry click at its place";
    EXPECT_NEAR (onsetOf (rendered, 1, 0.5f), noteAt, 8) << "the note at its place";
    EXPECT_EQ (log.count ("Render: ", told), c.heard != nullptr ? 1 : 0) << log.lines.joinIntoString ("\n");

    EXPECT_LT (peak.megabytesSinceMark(), mostMegabytesACaseTakes);
}

INSTANTIATE_TEST_SUITE_P (Reports, ReportedLatencyVst3,
                          ::testing::Values (Report { "0", nullptr, 0 }, Report { "10000000", "10000000", 0 },
                                             Report { "134217728", "134217728", 0 }, Report { "536870913", "536870913", 0 },
                                             Report { "2147483520", "2147483520", 0 }, Report { "2147483647", "2147483647", 0 },
                                             Report { "-5", nullptr, 0 }));

// Two effects on a track and one on the master, each just under the bound
// and each delaying by what it reports: the first is compensated, and the
// path to the output has no room for the others (the master's included,
// though alone it would fit). They play uncompensated, late by their own
// delays, and each is told.
TEST_F (ReportedLatency, PluginsJustUnderTheBoundAreCompensatedOnlyUpToItOnTheirPath)
{
    const auto desc = reporter();
    ASSERT_TRUE (desc.has_value());
    const int each = bound() - 100;
    ASSERT_GT (each, 0);
    setenv (reporterVariable, juce::String (each).toRawUTF8(), 1);
    const PeakMemory peak;

    auto dry = addClickTrack ("dry", -1.0f);
    auto wet = addClickTrack ("wet", 1.0f);
    ASSERT_NE (insert (getPluginList (*wet), *desc, 0), nullptr);
    ASSERT_NE (insert (getPluginList (*wet), *desc, 1), nullptr);
    ASSERT_NE (insert (getMasterPluginList (edit), *desc, 0), nullptr);

    auto& ctx = play();
    EXPECT_EQ (ctx.getGraphLatencySamples(), each);
    const auto problems = ctx.getGraphProblems();
    const juce::String beyond = "reports a latency of " + juce::String (each) + " samples, which with the latency before it";
    EXPECT_EQ (countContaining (problems, "Plug-in \"Latency Reporter\" on track \"wet\" " + beyond), 1) << problems.joinIntoString ("\n");
    EXPECT_EQ (countContaining (problems, "Plug-in \"Latency Reporter\" on the master track " + beyond), 1) << problems.joinIntoString ("\n");
    EXPECT_EQ (problems.size(), 2) << problems.joinIntoString ("\n");
    EXPECT_EQ (told, problems) << "each is told to the person, once";
    getTransport (edit).stop();

    const auto rendered = render ((clickAt + 2.0 * each) / env.rate + 0.5);
    EXPECT_EQ (onsetOf (rendered, 0), clickAt + each) << "the dry click, late by the master's effect";
    EXPECT_EQ (onsetOf (rendered, 1), clickAt + 2 * each) << "the wet click, late by its second effect and the master's";
    EXPECT_LT (peak.megabytesSinceMark(), mostMegabytesACaseTakes);
}

// A latency that changes while the plug-in plays is bounded the same way:
// from a real one to one past the bound (told, no longer compensated) and
// back (compensated again).
TEST_F (ReportedLatency, ALatencyThatChangesWhilePlayingIsBoundedAsItChanges)
{
    const auto desc = reporter();
    ASSERT_TRUE (desc.has_value());
    setenv (reporterVariable, "300", 1);
    auto dry = addClickTrack ("dry", -1.0f);
    auto wet = addClickTrack ("wet", 1.0f);
    ASSERT_NE (insert (getPluginList (*wet), *desc), nullptr);
    const PeakMemory peak;

    auto& ctx = play();
    EXPECT_EQ (waitForGraphLatency (ctx, 300), 300);
    EXPECT_TRUE (ctx.getGraphProblems().isEmpty()) << ctx.getGraphProblems().joinIntoString ("\n");
    EXPECT_TRUE (told.isEmpty()) << told.joinIntoString ("\n");

    setenv (reporterVariable, "134217728", 1);
    EXPECT_EQ (waitForGraphLatency (ctx, 0), 0);
    const juce::String beyond = "Plug-in \"Latency Reporter\" on track \"wet\" reports a latency of 134217728 samples, more than";
    EXPECT_EQ (countContaining (ctx.getGraphProblems(), beyond), 1) << ctx.getGraphProblems().joinIntoString ("\n");
    EXPECT_EQ (log.count ("Playback: ", beyond), 1) << log.lines.joinIntoString ("\n");
    // The person is told where the plug-in is and that it plays uncompensated, once.
    ASSERT_EQ (told.size(), 1) << told.joinIntoString ("\n");
    EXPECT_TRUE (told[0].startsWith (beyond) && told[0].endsWith (": it plays without compensation")) << told[0];
    getTransport (edit).restartPlayback();
    EXPECT_EQ (told.size(), 1) << "a new graph with the same problem tells nothing new";

    setenv (reporterVariable, "300", 1);
    EXPECT_EQ (waitForGraphLatency (ctx, 300), 300);
    EXPECT_TRUE (ctx.getGraphProblems().isEmpty()) << ctx.getGraphProblems().joinIntoString ("\n");
    EXPECT_EQ (told.size(), 1) << "a latency compensated again is no problem";
    getTransport (edit).stop();

    EXPECT_LT (peak.megabytesSinceMark(), mostMegabytesACaseTakes);
}

} // namespace
