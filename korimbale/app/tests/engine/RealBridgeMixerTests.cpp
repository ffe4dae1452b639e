// The mixer view model through the real bridge and engine, on the engine's
// null device: the master strip's fader and the engine's master level agree
// through the fader law both ways, the strips are the engine's tracks, a
// strip's fader, mute and solo change what the engine renders (by the law's
// dB), one drag of a fader or a pan (in the mixer or a header) is one undo
// step, and the slot model adds, moves, bypasses and removes plug-ins of the
// engine's chain.
#include "Utils/FaderLaw.h"
#include "ViewModels/MixerViewModel.h"
#include "ViewModels/TrackHeaderViewModel.h"
#include "support/RealBridgeViewModelFixture.h"
#include "support/ToneFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using namespace korimbale;

namespace
{
struct RealBridgeMixer : test::RealBridgeViewModelFixture
{
    MixerViewModel::Services mixerServices()
    {
        MixerViewModel::Services s { Scheduler::shared(), centre, analytics, Clock::shared() };
        s.meterTimer = nullptr;
        return s;
    }

    std::unique_ptr<MixerViewModel> mixer;
    juce::File exports;
    int renders = 0;

    /** A session file of two tracks, each a second of the same tone: "Loud"
        at -6 dBFS and "Quiet" at -20 dBFS, opened from its file, the mixer
        following it; one second is rendered. Without `mixStages` the file
        holds no volume or meter plug-ins (as a session written by hand or
        by another program may). */
    void openTwoTones (bool mixStages = true)
    {
        ASSERT_TRUE (manager->isInitialized.get());
        ASSERT_TRUE (manager->newSession());
        vm->setEngineManager (*manager);
        mixer = std::make_unique<MixerViewModel> (nullptr, mixerServices());
        mixer->setEngineManager (*manager);
        const auto audio = folder.child ("audio");
        audio.createDirectory();
        test::writeTone (audio.getChildFile ("loud.wav"), 2.0, 0.5);
        test::writeTone (audio.getChildFile ("quiet.wav"), 2.0, 0.1);
        juce::String xml = "<EDIT projectID=\"1/1\">\n";
        int id = 1001;
        for (const auto* name : { "Loud", "Quiet" })
        {
            xml << "  <TRACK id=\"" << id << "\" name=\"" << name << "\">\n";
            if (mixStages)
                xml << "    <PLUGIN type=\"volume\" id=\"" << id + 4 << "\"/>\n"
                    << "    <PLUGIN type=\"level\" id=\"" << id + 6 << "\"/>\n";
            xml << "    <AUDIOCLIP id=\"" << id + 1 << "\" name=\"" << name << "\" source=\""
                << audio.getChildFile (juce::String (name).toLowerCase() + ".wav").getFullPathName() << "\" start=\"0\" length=\"2\"/>\n"
                << "  </TRACK>\n";
            id += 10;
        }
        xml << "</EDIT>\n";
        const auto session = folder.child ("Sessions/Tones.dravoedit");
        session.getParentDirectory().createDirectory();
        ASSERT_TRUE (session.replaceWithText (xml));
        ASSERT_TRUE (opened (session));
        ASSERT_TRUE (test::pumpMessagesUntil ([this] { return mixer->tracks->size() == 2 && ! mixer->isLoading.get(); }));
        auto bridge = manager->getEngineInstance();
        ASSERT_TRUE (bridge->setLoopMarkerEndPosition (1, 0));
        ASSERT_TRUE (bridge->setLoopMarkerStartPosition (0, 0));
        exports = folder.child ("exports");
        exports.createDirectory();
    }

    /** The level of one second of the mix, in dB of full scale. */
    double renderedDb()
    {
        const auto name = "mix-" + std::to_string (renders++);
        std::vector<bool> outcomes;
        manager->renderMix (name, ".wav", exports.getFullPathName().toStdString(), [&] (bool ok) { outcomes.push_back (ok); });
        EXPECT_TRUE (test::pumpMessagesUntil ([&] { return ! outcomes.empty(); }, 60000));
        EXPECT_EQ (outcomes, (std::vector<bool> { true }));
        const auto peak = test::peakOf (exports.getChildFile (name + ".wav"));
        return peak > 0.0f ? 20.0 * std::log10 ((double) peak) : -200.0;
    }
};

const double loudDb = 20.0 * std::log10 (0.5), quietDb = 20.0 * std::log10 (0.1);
} // namespace

TEST_F (RealBridgeMixer, TheMasterFaderAndTheEnginesMasterLevelAgree)
{
    ASSERT_TRUE (manager->isInitialized.get());
    ASSERT_TRUE (manager->newSession());
    auto engine = manager->getEngineInstance();
    ASSERT_NE (engine, nullptr);

    for (const auto db : { -12.0f, 0.0f, 3.0f })
    {
        engine->setMasterVolume (db);
        MixerViewModel mixer (nullptr, mixerServices());
        mixer.setEngineManager (*manager);
        const auto position = (*mixer.masterTrack.get()).volume;
        EXPECT_NEAR (levelDbForFaderPosition (position), db, 0.01f) << "read back at " << db << " dB";
    }

    MixerViewModel mixer (nullptr, mixerServices());
    mixer.setEngineManager (*manager);
    for (const auto position : { 0.9f, std::exp (-0.3f), 0.37f, 1.0f })
    {
        mixer.updateTrackVolume (-1, position);
        EXPECT_NEAR (engine->getMasterVolume(), levelDbForFaderPosition (position), 0.01f) << position;
    }
    mixer.updateTrackVolume (-1, 0.0f);
    EXPECT_LE (engine->getMasterVolume(), -99.0f) << "the bottom of the fader is silence";
}

TEST_F (RealBridgeMixer, TheStripsAreTheEnginesTracksWithTheirLevels)
{
    ASSERT_TRUE (manager->newSession());
    MixerViewModel mixer (nullptr, mixerServices());
    mixer.setEngineManager (*manager);
    ASSERT_TRUE (manager->newAudioTrack());
    ASSERT_TRUE (manager->newMidiTrack());
    ASSERT_TRUE (test::pumpMessagesUntil ([&mixer] { return mixer.tracks->size() == 2 && ! mixer.isLoading.get(); }));
    const auto id = std::to_string (mixer.tracks.get()[0].engineTrackId);
    mixer.updateTrackVolume (0, 0.5f);
    mixer.updateTrackPan (0, -0.25f);
    auto engine = manager->getEngineInstance();
    EXPECT_NEAR (engine->getVolume (id), 0.5f, 1e-4f);
    EXPECT_NEAR (engine->getPan (id), -0.25f, 1e-4f);
    manager->refreshTimeline();
    ASSERT_TRUE (postedWorkHasRun());
    ASSERT_TRUE (test::pumpMessagesUntil ([&mixer] { return ! mixer.isLoading.get(); }));
    EXPECT_NEAR (mixer.tracks.get()[0].volume, 0.5f, 1e-4f) << "read back after the rebuild";
    EXPECT_NEAR (mixer.tracks.get()[0].pan, -0.25f, 1e-4f);
}

TEST_F (RealBridgeMixer, AStripsFaderMuteAndSoloChangeTheRenderAsTheLawSays)
{
    openTwoTones();
    ASSERT_EQ (mixer->tracks.get()[0].name, "Loud");
    // Quiet muted: the render is Loud alone, at the law's level of its fader.
    mixer->toggleTrackMute (1, "ui");
    ASSERT_TRUE (mixer->stripAt (1)->get().muted);
    EXPECT_NEAR (renderedDb(), loudDb, 0.05) << "a new strip plays at unity";
    for (const auto position : { 0.5f, 0.9f, 1.0f })
    {
        SCOPED_TRACE (position);
        mixer->beginVolumeGesture (0);
        mixer->updateTrackVolume (0, position);
        mixer->endVolumeGesture (0);
        EXPECT_NEAR (renderedDb(), loudDb + levelDbForFaderPosition (position), 0.06);
    }
    mixer->updateTrackVolume (0, defaultFaderPosition);

    // Loud muted instead: Quiet alone.
    mixer->toggleTrackMute (0, "ui");
    mixer->toggleTrackMute (1, "ui");
    EXPECT_TRUE (mixer->stripAt (0)->get().muted);
    EXPECT_FALSE (mixer->stripAt (1)->get().muted);
    EXPECT_NEAR (renderedDb(), quietDb, 0.05);

    // Loud unmuted and Quiet soloed: Quiet alone again; the solo undone, both (the tones add, in phase).
    mixer->toggleTrackMute (0, "ui");
    mixer->toggleTrackSolo (1, "ui");
    EXPECT_TRUE (mixer->stripAt (1)->get().soloed);
    EXPECT_NEAR (renderedDb(), quietDb, 0.05);
    mixer->toggleTrackSolo (1, "ui");
    EXPECT_NEAR (renderedDb(), 20.0 * std::log10 (0.6), 0.05);
}

TEST_F (RealBridgeMixer, ASessionWithoutVolumeStagesShowsUnityAndItsFadersWork)
{
    openTwoTones (false);
    for (const auto& t : mixer->tracks.get())
    {
        SCOPED_TRACE (t.name);
        EXPECT_NEAR (levelDbForFaderPosition (t.volume), 0.0f, 0.01f) << "not silence";
        EXPECT_EQ (t.pan, 0.0f);
    }
    mixer->toggleTrackMute (1, "ui");
    EXPECT_NEAR (renderedDb(), loudDb, 0.05);
    mixer->beginVolumeGesture (0);
    mixer->updateTrackVolume (0, 0.5f);
    mixer->endVolumeGesture (0);
    EXPECT_NEAR (mixer->stripAt (0)->get().volume, 0.5f, 1e-4f) << "the engine took the move";
    EXPECT_NEAR (renderedDb(), loudDb + levelDbForFaderPosition (0.5f), 0.06);
}

TEST_F (RealBridgeMixer, OneFaderOrPanDragIsOneUndoStepWhereverItIsMade)
{
    openTwoTones();
    TrackHeaderViewModel header (*vm);
    const auto track = mixer->tracks.get()[0].engineTrackId;
    const auto id = std::to_string (track);
    auto bridge = manager->getEngineInstance();
    StripGroup group;
    const auto volume = [&] { return bridge->getVolume (id); };
    const auto pan = [&] { return bridge->getPan (id); };
    const struct
    {
        const char* what;
        std::function<void()> press;
        std::function<void (float)> move;
        std::function<void()> release;
        std::function<float()> engineValue;
        std::vector<float> path;
    } drags[] = {
        { "the mixer's fader",
          [&] {
              group = mixer->faderGroup (track);
              group.beginVolumeGesture();
          },
          [&] (float p) { group.setVolume (StripLevel::position (p)); },
          [&] { group.endVolumeGesture(); },
          volume,
          { 0.6f, 0.65f, 0.7f, 0.75f } },
        { "the header's fader",
          [&] { header.beginVolumeDrag (track); },
          [&] (float p) { header.setVolume (track, p); },
          [&] { header.endVolumeDrag (track); },
          volume,
          { 0.5f, 0.45f, 0.4f } },
        { "the mixer's pan",
          [&] { mixer->strip (track)->beginPanGesture(); },
          [&] (float p) { mixer->strip (track)->setPan (p); },
          [&] { mixer->strip (track)->endPanGesture(); },
          pan,
          { -0.2f, -0.4f, -0.6f } },
        { "the header's pan",
          [&] { header.beginPanDrag (track); },
          [&] (float p) { header.setPan (track, p); },
          [&] { header.endPanDrag (track); },
          pan,
          { 0.1f, 0.3f, 0.5f } },
    };
    for (const auto& d : drags)
    {
        SCOPED_TRACE (d.what);
        const auto before = d.engineValue();
        // The press and each move come on turns of their own, as a person's do.
        d.press();
        for (const auto p : d.path)
        {
            d.move (p);
            ASSERT_TRUE (postedWorkHasRun());
        }
        // The turn of each step ends (the engine begins the next step then).
        d.release();
        ASSERT_TRUE (postedWorkHasRun());
        const auto dragged = d.path.back();
        ASSERT_NEAR (d.engineValue(), dragged, 1e-3f);
        ASSERT_TRUE (vm->undo());
        ASSERT_TRUE (postedWorkHasRun());
        EXPECT_NEAR (d.engineValue(), before, 1e-3f) << "one undo takes the whole drag back";
        ASSERT_TRUE (vm->redo());
        ASSERT_TRUE (postedWorkHasRun());
        EXPECT_NEAR (d.engineValue(), dragged, 1e-3f) << "one redo makes it again";
    }
    // The drags held no step open: a change after them is a step of its own.
    const auto held = volume();
    mixer->strip (track)->setVolume (StripLevel::position (0.2f));
    ASSERT_TRUE (postedWorkHasRun());
    ASSERT_TRUE (vm->undo());
    ASSERT_TRUE (postedWorkHasRun());
    EXPECT_NEAR (volume(), held, 1e-3f);
}

TEST_F (RealBridgeMixer, TheSlotModelAddsMovesBypassesAndRemovesPluginsOfTheEnginesChain)
{
    openTwoTones();
    TrackHeaderViewModel chains (*vm);
    const auto track = mixer->tracks.get()[0].engineTrackId;
    const auto id = std::to_string (track);
    auto bridge = manager->getEngineInstance();
    auto names = [&] {
        std::vector<std::string> list;
        for (const auto& slot : chains.pluginChain (track))
            list.push_back (slot.name);
        return list;
    };
    for (const auto* name : { "Delay", "Reverb", "Delay" })
        ASSERT_TRUE (chains.addPlugin (track, { "", name })) << name;
    ASSERT_EQ (names(), (std::vector<std::string> { "Delay", "Reverb", "Delay" }));
    auto chain = chains.pluginChain (track);
    EXPECT_NE (chain[0].id, chain[2].id) << "two plug-ins of one name are two instances";

    // The second Delay, by its id, to the front: the first stays where it was.
    ASSERT_TRUE (chains.movePlugin (track, chain[2], 0));
    auto moved = chains.pluginChain (track);
    ASSERT_EQ (moved.size(), 3u);
    EXPECT_EQ (moved[0].id, chain[2].id);
    EXPECT_EQ (moved[1].id, chain[0].id);
    EXPECT_EQ (moved[2].id, chain[1].id);
    EXPECT_FALSE (chains.movePlugin (track, { "999999", "Delay", false }, 0)) << "no such instance";

    // Bypassed and enabled again, as the engine holds it.
    ASSERT_TRUE (chains.togglePluginBypass (track, moved[1]));
    EXPECT_TRUE (bridge->isBypassed (id, moved[1].id));
    EXPECT_TRUE (chains.pluginChain (track)[1].bypassed);
    EXPECT_FALSE (chains.pluginChain (track)[0].bypassed) << "only that instance";
    ASSERT_TRUE (chains.togglePluginBypass (track, chains.pluginChain (track)[1]));
    EXPECT_FALSE (bridge->isBypassed (id, moved[1].id));

    // Removed by id: the other Delay stays.
    ASSERT_TRUE (chains.removePlugin (track, moved[0]));
    const auto left = chains.pluginChain (track);
    ASSERT_EQ (left.size(), 2u);
    EXPECT_EQ (left[0].id, chain[0].id);
    EXPECT_EQ (left[1].name, "Reverb");
    EXPECT_FALSE (chains.removePlugin (track, moved[0])) << "gone already";

    // The master's chain the same way, by the text "master".
    ASSERT_TRUE (chains.addPlugin (TrackHeaderViewModel::masterId, { "", "Reverb" }));
    const auto master = chains.pluginChain (TrackHeaderViewModel::masterId);
    ASSERT_EQ (master.size(), 1u);
    EXPECT_TRUE (chains.removePlugin (TrackHeaderViewModel::masterId, master[0]));
    EXPECT_TRUE (chains.pluginChain (TrackHeaderViewModel::masterId).empty());
}
