// The music context of a session on the real bridge and engine (null
// device), with the built Dravo hosted on a MIDI track: the engine's tempo,
// the tracks' chains, the clips' keys and loudness as the engine's analysis
// finds them, the session key, the instrument's own catalogue read from its
// state, and the section markers.
#include "EngineBindings.h"
#include "ViewModels/EditViewModel.h"
#include "ViewModels/MusicContextBuilder.h"
#include "support/EngineFixture.h"
#include "support/MessageLoop.h"
#include "support/RealBridgeViewModelFixture.h"
#include "tests/unit/AnalysisSupport.h"
#include "tests/unit/EngineTestSupport.h"

#include <gtest/gtest.h>

using namespace korimbale;

namespace
{
// Session fixture whose engine can host the built instrument. The two lookups read the view
// model's tracks and clips, so they answer only for what the timeline has already delivered; a
// test waits for that before calling them.
struct MusicContextOnTheEngine : test::RealBridgeViewModelFixture
{
    MusicContextOnTheEngine() { teardownMessagesMs = 500; }

    ZorviEngine::Options engineOptions() override
    {
        const auto engineFolder = folder.child ("engine");
        engineFolder.createDirectory();
        auto options = zorvi::test::nullDeviceOptions (engineFolder);
        options.scanPlugins = true;
        options.pluginScanner = juce::File (KORIMBALE_PLUGIN_SCANNER);
        options.pluginScanTimeoutMs = 30000;
        // A search path names folders to look in rather than plug-ins, so the parent of the built
        // VST3 is given.
        options.pluginSearchPaths["VST3"] = juce::FileSearchPath (juce::File (KORIMBALE_DRAVO_VST3).getParentDirectory().getFullPathName());
        return options;
    }

    // Searches from the back, so with several tracks of one type the one latest in the list wins.
    // A miss is recorded without stopping the test, and the caller goes on with an empty id.
    std::string engineIdOfLast (TrackType type)
    {
        for (auto it = vm->tracks->rbegin(); it != vm->tracks->rend(); ++it)
            if (it->type == type)
                return std::to_string (it->engineTrackId);
        ADD_FAILURE() << "no track of the type: " << vm->timeline.get();
        return {};
    }

    // Matches any part of the name and takes the first hit, so the names used in one session must
    // not contain each other.
    std::string clipIdNamed (const std::string& part)
    {
        for (const auto& c : vm->clips.get())
            if (c.name.find (part) != std::string::npos)
                return c.id;
        ADD_FAILURE() << "no clip named " << part;
        return {};
    }
};
} // namespace

TEST_F (MusicContextOnTheEngine, TheFixtureSessionGivesTheEnginesFacts)
{
    ASSERT_TRUE (manager->isInitialized.get());
    ASSERT_TRUE (manager->newSession());
    vm->setEngineManager (*manager);
    auto bridge = manager->getEngineInstance();
    ASSERT_NE (bridge, nullptr);

    // A MIDI track with a C-major figure, Dravo and a reverb after it.
    ASSERT_TRUE (manager->newMidiTrack());
    // The new track reaches the view model through the message loop, so its id can be looked up
    // only after pumping.
    ASSERT_TRUE (test::pumpMessagesUntil ([this] { return vm->tracks->size() == 1; })) << vm->timeline.get();
    const auto midiTrack = engineIdOfLast (TrackType::midi);
    auto notes = json::Json::array();
    // Only the notes of the C major scale, with C itself five times out of sixteen, which weights
    // the figure towards C rather than A minor, the key with the same notes.
    const int figure[] = { 60, 64, 67, 72, 62, 65, 69, 71, 60, 67, 64, 72, 65, 62, 71, 60 };
    // Starts lie 0.5 apart, so the last note begins at 7.5 and ends at 7.95, inside the clip's
    // length of 8.
    for (int i = 0; i < 16; ++i)
        notes.push_back ({ { "pitch", figure[i] }, { "startTime", i * 0.5 }, { "velocity", 100 }, { "length", 0.45 } });
    ASSERT_TRUE (manager->addMidiClipToTrack (midiTrack, 0.0, json::Json { { "notes", notes } }.dump(), 8.0));
    // The order of these two calls is the order the chain is checked in further down.
    ASSERT_TRUE (bridge->addPluginToTrack (midiTrack, "Dravo")) << "the built instrument is hosted";
    ASSERT_TRUE (bridge->addPluginToTrack (midiTrack, "Reverb"));

    // An audio track with a generated A-minor pad, another with "Kick".
    zorvi::test::Signal pad, kick;
    zorvi::test::addChord (pad, 0.0, 8.0, { 57, 60, 64 });
    // Note 45 is the A one octave below the chord's root, 57. A, C and E all belong to C major as
    // well, so the doubled root helps to tell A minor from it.
    zorvi::test::addChord (pad, 0.0, 8.0, { 45 }, 0.1);
    kick = zorvi::test::clicks ({ 0.0, 0.5, 1.0, 1.5, 2.0, 2.5, 3.0, 3.5 }, 4.0);
    const auto dir = folder.child ("audio");
    dir.createDirectory();
    ASSERT_TRUE (zorvi::test::writeWav (dir.getChildFile ("Pad.wav"), { pad, pad }));
    ASSERT_TRUE (zorvi::test::writeWav (dir.getChildFile ("Kick.wav"), { kick, kick }));
    for (const char* file : { "Pad.wav", "Kick.wav" })
    {
        // Waiting for one track more than before keeps the lookup below from returning the
        // previous audio track: without it, Kick.wav could land on the track that already holds
        // Pad.wav.
        const auto tracksBefore = vm->tracks->size();
        ASSERT_TRUE (manager->newAudioTrack());
        ASSERT_TRUE (test::pumpMessagesUntil ([&] { return vm->tracks->size() == tracksBefore + 1; })) << vm->timeline.get();
        ASSERT_TRUE (bridge->loadAudioToTrack (engineIdOfLast (TrackType::audio), file, dir.getFullPathName().toStdString(), 0.0)) << file;
    }
    vm->addSectionMarker ("Intro", 0.0, 4.0);
    vm->addSectionMarker ("Verse", 4.0, 4.0);
    vm->refreshTimeline();
    // The clips and markers read next come from the refresh, so the posted work has to run first.
    ASSERT_TRUE (postedWorkHasRun());
    ASSERT_EQ (vm->sectionMarkers->size(), 2u);
    const auto padClip = clipIdNamed ("Pad"), kickClip = clipIdNamed ("Kick");

    SessionContext session;
    session.tracks = vm->tracks.get();
    const MusicContextBuilder builder (manager.get(), nullptr, vm->weakReference(), std::string ("Fixture"));
    // Two layers: the outer one is empty until the callback has run, the inner one is empty when
    // the build ended without a context. The wait below checks the first and the assertion after
    // it the second.
    std::optional<std::optional<MusicContext>> out;
    builder.buildContext (session, false, true, assistant::StepContext::on (Scheduler::shared())).start ([&] (std::optional<MusicContext> c) {
        out = std::move (c);
    });
    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return out.has_value(); }, 120000)) << "the build finishes";
    ASSERT_TRUE (*out);
    const auto& context = **out;

    EXPECT_DOUBLE_EQ (context.tempo, (double) bridge->getBpm());

    // Every track's chain in order; the engine's own volume and meter stages are not listed.
    std::map<std::string, std::vector<std::string>> chains;
    for (const auto& t : context.tracks)
        chains[t.name] = t.plugins;
    // Without this flag the loop would pass unnoticed if the context held no MIDI track at all.
    bool sawInstrument = false;
    for (const auto& t : context.tracks)
        if (t.type == "midi")
        {
            EXPECT_EQ (t.plugins, (std::vector<std::string> { "Dravo", "Reverb" }));
            sawInstrument = true;
        }
    EXPECT_TRUE (sawInstrument);

    // Clip keys and loudness as the engine's analysis finds them.
    std::map<std::string, ClipInfo> byId;
    for (const auto& c : context.allClips)
        byId[c.id] = c;
    // Checked before indexing, because operator[] on the map would quietly insert a blank clip for
    // a missing id.
    ASSERT_EQ (byId.count (padClip), 1u);
    const auto padAnswer = json::parse (bridge->detectKeyWithConfidenceForClip (padClip).value_or ("{}"));
    ASSERT_TRUE (padAnswer && padAnswer->is_object());
    // The expected result depends on the engine's own confidence: at exactly 0.3 the key must be
    // present and match, at 0.29 it must be absent.
    if ((*padAnswer)["confidence"].get<double>() >= 0.3)
    {
        EXPECT_EQ (byId[padClip].key, (*padAnswer)["key"].get<std::string>());
        EXPECT_EQ (byId[padClip].key, "A minor");
    }
    else
        EXPECT_FALSE (byId[padClip].key) << "under 0.3 no key";
    EXPECT_EQ (byId[padClip].loudness, bridge->detectLoudnessForClip (padClip));
    EXPECT_FALSE (byId[kickClip].key) << "a drum-named clip gets no key";
    // Also catches a kick clip missing from the context: the blank entry that indexing creates has
    // no key either, but it has no loudness.
    EXPECT_TRUE (byId[kickClip].loudness);

    // The MIDI clip is found by elimination, being the one that is neither pad nor kick. If it is
    // missing, the key stays empty and the comparison fails.
    std::optional<std::string> midiKey;
    for (const auto& c : context.allClips)
        if (c.id != padClip && c.id != kickClip)
            midiKey = c.key;
    EXPECT_EQ (midiKey, "C major") << "the notes' best key";

    // The session key follows the clips' vote and the song's chords.
    EXPECT_EQ (context.key, MusicContextRules::decideSessionKey (MusicContextRules::inferOverallKey (context.allClips), context.chordProgression));
    EXPECT_TRUE (context.key);

    // The instrument's own catalogue, read from its state.
    ASSERT_EQ (context.pluginPresets.count ("Dravo"), 1u);
    const auto& presets = context.pluginPresets.at ("Dravo");
    ASSERT_GT (presets.size(), 100u);
    for (const auto& p : presets)
    {
        EXPECT_TRUE (p.contains ("id") && p.contains ("name") && p.contains ("engine") && p.contains ("tags")) << p.dump();
        EXPECT_FALSE (p.contains ("program")) << "not the engine's program list";
    }
    EXPECT_EQ (context.sectionMarkers.size(), 2u);
    EXPECT_NE (context.contextSummary().find ("🎹 Available Dravo Presets:"), std::string::npos);
}
