// The latency a hosted plug-in reports is compensated like a built-in one's:
// a click through it reaches the master with the click of a dry track, in a
// render (whose plug-ins are new instances that have not run yet) and in
// playback, and a latency the plug-in changes while playing is taken up. The
// plug-ins: Debian's x42 delay line, which delays by a set number of samples
// and reports it on its LV2 latency port, LSP's stereo limiter, whose
// lookahead is its reported latency, and the test VST3 instrument, which
// delays its output by its "latency" parameter and says so.
#include "LatencyTestSupport.h"
#include "PluginTestSupport.h"

#include <juce_graphics/juce_graphics.h>
#include "daw/model/Edit.h"
#include "daw/model/MidiList.h"
#include "daw/playback/EditPlaybackContext.h"
#include "daw/playback/TransportControl.h"
#include "daw/plugins/ExternalPlugin.h"
#include "daw/plugins/PluginCache.h"
#include "daw/plugins/PluginList.h"
#include "daw/render/Renderer.h"

#include <gtest/gtest.h>

#include <cmath>

#ifndef DAW_TEST_SYNTH_VST3
#error "DAW_TEST_SYNTH_VST3 must name the built test instrument"
#endif

using namespace daw;
using namespace daw::test;

namespace
{

const char* const delayLineUri = "http://gareus.org/oss/lv2/nodelay";
const char* const limiterUri = "http://lsp-plug.in/plugins/lv2/limiter_stereo";

AutomatableParameter* parameterNamed (Plugin& p, const juce::String& name)
{
    for (auto* a : p.getAutomatableParameters())
        if (a->getParameterName() == name)
            return a;
    return nullptr;
}

// A hosted plug-in's parameter in its own units, as its text reads.
void setInUnits (AutomatableParameter& p, float value)
{
    p.setParameter (p.stringToValue (juce::String (value)), juce::sendNotification);
}

struct HostedLatency : ::testing::Test
{
    TempFolder tmp;
    NullDeviceEdit env { "PluginHostedLatencyTest" };
    Edit& edit = *env.edit;
    static constexpr int clickAt = 4000; // samples into each clip's file

    ~HostedLatency() override { getTransport (edit).stop(); }

    AudioTrack::Ptr addClickTrack (const juce::String& name)
    {
        auto t = edit.insertNewAudioTrack (TrackInsertPoint::getEndOfTracks (edit), nullptr, true);
        auto f = writeWav (tmp.file (name + ".wav"), env.rate, 1, (int) env.rate,
                           [] (int, int n) { return n >= clickAt && n < clickAt + 8 ? 0.25f : 0.0f; });
        t->insertWaveClip (name, f, { TimeRange (TimePosition(), TimeDuration::fromSeconds (1.0)), {} });
        return t;
    }

    ExternalPlugin* addLv2 (Track& t, const char* uri)
    {
        auto* lv2 = env.plugins->findFormat ("LV2");
        EXPECT_NE (lv2, nullptr);
        if (lv2 == nullptr)
            return nullptr;
        juce::OwnedArray<juce::PluginDescription> found;
        env.plugins->knownPluginList.scanAndAddFile (uri, true, found, *lv2);
        EXPECT_EQ (found.size(), 1) << uri << ": are lsp-plugins-lv2 and x42-plugins installed?";
        if (found.isEmpty())
            return nullptr;
        return insert (t, *found[0]);
    }

    ExternalPlugin* insert (Track& t, const juce::PluginDescription& desc)
    {
        auto created = env.plugins->createNewPlugin (edit, desc.pluginFormatName, desc);
        auto* p = dynamic_cast<ExternalPlugin*> (getPluginList (t).insertPlugin (created, 0, nullptr).get());
        EXPECT_NE (p, nullptr);
        if (p != nullptr)
        {
            p->initialiseFully();
            EXPECT_TRUE (p->isLoaded()) << p->getLoadError();
        }
        return p;
    }

    // A hosted LV2 plug-in takes a value on its next run, and one set before
    // it ever ran is lost when it is prepared (the library makes the instance
    // anew from the state it had): set as a person would, while it runs.
    void setWhileRunning (Plugin& p, const juce::String& name, float value)
    {
        auto* param = parameterNamed (p, name);
        ASSERT_NE (param, nullptr) << name;
        juce::AudioBuffer<float> silence (2, env.block);
        silence.clear();
        daw::test::processBlock (p, silence, nullptr, 0.0, false, env.rate);
        setInUnits (*param, value);
        silence.clear();
        daw::test::processBlock (p, silence, nullptr, 0.0, false, env.rate);
    }

    juce::AudioBuffer<float> render (double seconds = 0.5) { return renderFromStart (edit, tmp.file ("render.wav"), env.rate, seconds); }

    // Where each track's click comes out of a render, the other tracks muted
    // (a muted track keeps its place in time, so this is where it is heard
    // beside them).
    std::vector<int> renderedOnsets (const std::vector<AudioTrack*>& tracks)
    {
        std::vector<int> onsets;
        for (auto* heard : tracks)
        {
            for (auto* t : tracks)
                t->setMute (t != heard);
            onsets.push_back (onsetOf (render()));
        }
        for (auto* t : tracks)
            t->setMute (false);
        return onsets;
    }

    EditPlaybackContext& play() { return playFromStart (env); }
};

// x42's delay line set to 300 samples, and LSP's limiter at its default
// lookahead: the wet click renders where the dry one does (the limiter's
// filters may put its first sample one early), and the file starts at the
// range's start.
TEST_F (HostedLatency, AnLv2PluginsReportedLatencyIsCompensatedInARender)
{
    struct Case
    {
        const char* uri;
        const char* setting; // a parameter to set, and its value
        float value;
        int tolerance;
    };
    for (const auto& c : { Case { delayLineUri, "Delay Time", 300.0f, 0 }, Case { limiterUri, nullptr, 0.0f, 1 } })
    {
        SCOPED_TRACE (c.uri);
        for (auto* t : getAudioTracks (edit))
            edit.deleteTrack (t);
        auto dry = addClickTrack ("dry");
        auto wet = addClickTrack ("wet");
        auto* fx = addLv2 (*wet, c.uri);
        ASSERT_NE (fx, nullptr);
        if (c.setting != nullptr)
            setWhileRunning (*fx, c.setting, c.value);

        const auto onsets = renderedOnsets ({ dry.get(), wet.get() });
        EXPECT_EQ (onsets[0], clickAt) << "the dry click where it is in the file";
        EXPECT_NEAR (onsets[1], onsets[0], c.tolerance) << "the wet click late by " << onsets[1] - onsets[0];
    }
}

// Played on the device, the graph built for the first block already knows
// the latency of a plug-in that has not run before: both clicks together,
// the graph's latency late.
TEST_F (HostedLatency, PlaybackIsCompensatedFromTheFirstBlock)
{
    auto dry = addClickTrack ("dry");
    auto wet = addClickTrack ("wet");
    auto* fx = addLv2 (*wet, limiterUri);
    ASSERT_NE (fx, nullptr);
    std::vector<int> onsets;
    for (auto* heard : { dry.get(), wet.get() })
    {
        dry->setMute (heard != dry.get());
        wet->setMute (heard != wet.get());
        auto& ctx = play();
        EXPECT_GT (ctx.getGraphLatencySamples(), 0);
        EXPECT_EQ (ctx.getGraphLatencySamples(), (int) std::lround (fx->getLatencySeconds() * env.rate));
        const auto live = env.runBlocks ((clickAt + 2 * ctx.getGraphLatencySamples()) / env.block + 4);
        onsets.push_back (onsetOf (live) - ctx.getGraphLatencySamples());
        getTransport (edit).stop();
    }
    EXPECT_EQ (onsets[0], clickAt) << "the dry click, the graph's latency late";
    EXPECT_NEAR (onsets[1], onsets[0], 1) << "the wet click late by " << onsets[1] - onsets[0];
}

// Set to delay by more while playing, the plug-in reports more after its
// next block, and the next graph is late by that; a render lines it up.
TEST_F (HostedLatency, ALatencyThePluginChangesWhilePlayingIsTakenUp)
{
    auto dry = addClickTrack ("dry");
    auto wet = addClickTrack ("wet");
    auto* fx = addLv2 (*wet, delayLineUri);
    ASSERT_NE (fx, nullptr);
    setWhileRunning (*fx, "Delay Time", 300.0f);
    auto& ctx = play();
    auto waitForLatency = [&] (int samples) {
        pumpMessagesUntil ([&] {
            if (ctx.getGraphLatencySamples() == samples)
                return true;
            env.runBlocks (2);
            return false;
        });
        return ctx.getGraphLatencySamples();
    };
    EXPECT_EQ (waitForLatency (300), 300);
    setInUnits (*parameterNamed (*fx, "Delay Time"), 700.0f);
    EXPECT_EQ (waitForLatency (700), 700);
    getTransport (edit).stop();

    const auto onsets = renderedOnsets ({ dry.get(), wet.get() });
    EXPECT_EQ (onsets[0], clickAt);
    EXPECT_EQ (onsets[1], clickAt) << "the wet click late by " << onsets[1] - onsets[0];
}

// The test instrument playing one note on two tracks, one of them delayed
// by its "latency" parameter (a VST3 plug-in's latency comes through its
// processor): in a render both notes start together.
TEST_F (HostedLatency, AVst3PluginsLatencyIsCompensatedInARender)
{
    const juce::File bundle (DAW_TEST_SYNTH_VST3);
    ASSERT_TRUE (bundle.exists()) << bundle.getFullPathName();
    auto scan = env.plugins->scanFormat ("VST3", juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()));
    ASSERT_TRUE (scan.failedFiles.isEmpty()) << scan.failedFiles.joinIntoString (", ");
    const auto desc = env.plugins->findDescription ("DawTestSynth");
    ASSERT_TRUE (desc.has_value());

    std::vector<AudioTrack*> tracks;
    for (int latency : { 0, 480 })
    {
        auto t = edit.insertNewAudioTrack (TrackInsertPoint::getEndOfTracks (edit), nullptr, true);
        auto* synth = insert (*t, *desc);
        ASSERT_NE (synth, nullptr);
        auto* param = parameterNamed (*synth, "Latency");
        ASSERT_NE (param, nullptr) << "a test instrument without its latency parameter";
        setInUnits (*param, (float) latency);
        auto clip = t->insertMIDIClip ("note", TimeRange (TimePosition(), TimeDuration::fromSeconds (1.0)), nullptr);
        ASSERT_NE (clip, nullptr);
        clip->getSequence().addNote (69, BeatPosition::fromBeats (0.5), BeatDuration::fromBeats (0.5), 127, 0, nullptr);
        tracks.push_back (t.get());
    }
    const auto onsets = renderedOnsets (tracks);
    // Beat 0.5 at 120 bpm: 0.25 s; the sine starts at phase 0, so its first
    // sample above a tenth of the note's level comes a few samples later.
    EXPECT_NEAR (onsets[0], (int) (0.25 * env.rate), 8);
    EXPECT_EQ (onsets[1], onsets[0]) << "the delayed note late by " << onsets[1] - onsets[0];
}

} // namespace
