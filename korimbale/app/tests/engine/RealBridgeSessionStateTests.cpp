// The session window's view of the engine through the real bridge and
// engine, on the engine's null device: every kind of edit marks the session
// changed in the engine (what the unsaved-changes question asks), and the
// header's level readout is the gain the engine's render applies.
#include "EngineBindings.h"
#include "Utils/FaderLaw.h"
#include "ViewModels/TrackHeaderViewModel.h"
#include "Layout/Editor/HeaderReadouts.h"
#include "support/EngineFixture.h"
#include "support/MessageLoop.h"
#include "support/RealBridgeViewModelFixture.h"
#include "support/ToneFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace korimbale;

namespace
{
using test::peakOf;
using test::writeTone;

struct RealBridgeSessionState : test::RealBridgeViewModelFixture
{
    std::unique_ptr<TrackHeaderViewModel> header;
    juce::File sessionFile;

    /** A saved session of one audio track holding a two-second tone and one
        MIDI track holding a clip, opened from its file as a person opens it. */
    void openSavedSession()
    {
        ASSERT_TRUE (manager->isInitialized.get());
        ASSERT_TRUE (manager->newSession());
        vm->setEngineManager (*manager);
        header = std::make_unique<TrackHeaderViewModel> (*vm);
        const auto audio = folder.child ("audio");
        audio.createDirectory();
        writeTone (audio.getChildFile ("tone.wav"), 2.0);
        ASSERT_TRUE (manager->addTracks ({ "tone.wav" }, audio.getFullPathName().toStdString(), 0.0f, 0.0f));
        ASSERT_TRUE (manager->newMidiTrack());
        ASSERT_TRUE (test::pumpMessagesUntil ([this] { return vm->tracks->size() >= 2; })) << vm->timeline.get();
        const auto midi = std::to_string (vm->tracks.get()[1].engineTrackId);
        ASSERT_TRUE (manager->addMidiClipToTrack (midi, 0.0, R"({"notes":[{"pitch":60,"startTime":0.0,"velocity":100,"length":0.5}]})", 4.0));
        ASSERT_TRUE (test::pumpMessagesUntil ([this] { return vm->clips->size() == 2; })) << vm->timeline.get();
        sessionFile = folder.child ("Sessions/Song.dravoedit");
        sessionFile.getParentDirectory().createDirectory();
        ASSERT_TRUE (manager->saveSessionToUserLocation (sessionFile.getFullPathName().toStdString()));
        ASSERT_TRUE (opened (sessionFile));
        ASSERT_EQ (vm->clips->size(), 2u) << vm->timeline.get();
    }

    /** A session file of one track holding the tone, its fader never
        touched (the volume plug-in holds no level), opened from its file. */
    void openToneSession()
    {
        ASSERT_TRUE (manager->isInitialized.get());
        ASSERT_TRUE (manager->newSession());
        vm->setEngineManager (*manager);
        header = std::make_unique<TrackHeaderViewModel> (*vm);
        const auto audio = folder.child ("audio");
        audio.createDirectory();
        const auto tone = audio.getChildFile ("tone.wav");
        writeTone (tone, 2.0);
        sessionFile = folder.child ("Sessions/Tone.dravoedit");
        sessionFile.getParentDirectory().createDirectory();
        ASSERT_TRUE (sessionFile.replaceWithText ("<EDIT projectID=\"1/1\">\n"
                                                  "  <TRACK id=\"1001\" name=\"Tone\">\n"
                                                  "    <PLUGIN type=\"volume\" id=\"1005\"/>\n"
                                                  "    <PLUGIN type=\"level\" id=\"1007\"/>\n"
                                                  "    <AUDIOCLIP id=\"1002\" name=\"Tone\" source=\""
                                                  + tone.getFullPathName() + "\" start=\"0\" length=\"2\"/>\n"
                                                                             "  </TRACK>\n"
                                                                             "</EDIT>\n"));
        ASSERT_TRUE (opened (sessionFile));
        ASSERT_EQ (vm->tracks->size(), 1u) << vm->timeline.get();
        ASSERT_EQ (vm->clips->size(), 1u) << vm->timeline.get();
    }

    const AudioClip& audioClip() const
    {
        for (const auto& c : vm->clips.get())
            if (c.trackId == vm->tracks.get()[0].id)
                return c;
        return vm->clips.get().front();
    }
    std::int64_t audioTrackId() const { return vm->tracks.get()[0].engineTrackId; }
};
} // namespace

TEST_F (RealBridgeSessionState, EveryKindOfEditMarksTheSessionChangedAndASaveClearsIt)
{
    openSavedSession();
    const struct
    {
        const char* kind;
        std::function<void (RealBridgeSessionState&)> edit;
    } edits[] = {
        { "clip move", [] (RealBridgeSessionState& s) { EXPECT_TRUE (s.vm->moveClip (s.audioClip().id, 0.5f)); } },
        { "trim", [] (RealBridgeSessionState& s) { EXPECT_TRUE (s.vm->resizeClip (s.audioClip().id, s.audioClip().startTime, s.audioClip().startTime + 1.0f)); } },
        { "fade", [] (RealBridgeSessionState& s) { s.vm->setClipFadeIn (s.audioClip().id, 0.25); } },
        { "mute", [] (RealBridgeSessionState& s) { EXPECT_TRUE (s.header->toggleMute (s.audioTrackId())); } },
        { "solo", [] (RealBridgeSessionState& s) { EXPECT_TRUE (s.header->toggleSolo (s.audioTrackId())); } },
        { "volume", [] (RealBridgeSessionState& s) { s.header->setVolume (s.audioTrackId(), 0.5f); } },
        { "pan", [] (RealBridgeSessionState& s) { s.header->setPan (s.audioTrackId(), -0.5f); } },
        { "rename", [] (RealBridgeSessionState& s) { EXPECT_TRUE (s.header->rename (s.audioTrackId(), "Lead")); } },
        { "colour", [] (RealBridgeSessionState& s) { s.header->setColour (s.audioTrackId(), 0xff3366ccu); } },
        { "marker", [] (RealBridgeSessionState& s) { EXPECT_TRUE (s.vm->addSectionMarker ("Verse", 0.0, 4.0).has_value()); } },
        { "tempo", [] (RealBridgeSessionState& s) { s.vm->setBpm (96.0f); } },
    };

    for (const auto& e : edits)
    {
        SCOPED_TRACE (e.kind);
        ASSERT_TRUE (opened (sessionFile));
        EXPECT_FALSE (manager->hasUnsavedChanges()) << "a session just opened (and shown) has nothing to save";
        e.edit (*this);
        EXPECT_TRUE (test::pumpMessagesUntil ([this] { return manager->hasUnsavedChanges(); })) << "the edit was not seen as a change";
        // What the edit posted (its re-read) runs before the next session is opened.
        ASSERT_TRUE (postedWorkHasRun());
    }

    // Saving clears it; an undo after the save is a change again.
    ASSERT_TRUE (manager->saveSessionToUserLocation (sessionFile.getFullPathName().toStdString()));
    EXPECT_FALSE (manager->hasUnsavedChanges());
    vm->undo();
    EXPECT_TRUE (test::pumpMessagesUntil ([this] { return manager->hasUnsavedChanges(); }));
    ASSERT_TRUE (postedWorkHasRun());

    // Playing and moving the playhead are no edits.
    ASSERT_TRUE (opened (sessionFile));
    vm->seekTo (1.0f);
    const auto bridge = manager->getEngineInstance();
    ASSERT_TRUE (test::pumpMessagesUntil ([&bridge] { return std::abs (bridge->currentTime() - 1.0f) < 1e-3f; }));
    ASSERT_TRUE (postedWorkHasRun());
    EXPECT_FALSE (manager->hasUnsavedChanges());
}

TEST_F (RealBridgeSessionState, TheLevelReadoutIsTheGainTheRenderApplies)
{
    openToneSession();
    const auto bridge = manager->getEngineInstance();
    // One second of the tone is rendered: the loop range is set end first,
    // since a start after the old end is refused.
    ASSERT_TRUE (bridge->setLoopMarkerEndPosition (1, 0));
    ASSERT_TRUE (bridge->setLoopMarkerStartPosition (0, 0));
    const auto source = peakOf (folder.child ("audio/tone.wav"));
    ASSERT_NEAR (source, 0.5f, 0.001f);

    const auto exports = folder.child ("exports");
    exports.createDirectory();
    // No position: the track as the session stores it, never touched.
    const std::optional<float> positions[] = { std::nullopt, 1.0f, 0.9f, 0.5f, 0.37f, 0.2f };
    int n = 0;
    for (const auto& position : positions)
    {
        SCOPED_TRACE (position ? juce::String (*position) : juce::String ("untouched"));
        if (position)
            header->setVolume (audioTrackId(), *position);
        // What the header shows after the timeline is read again from the engine.
        vm->refreshTimeline();
        ASSERT_TRUE (postedWorkHasRun());
        const auto shown = HeaderReadouts::volumeText (vm->tracks.get()[0].volume);

        const auto name = "level-" + std::to_string (n++);
        std::vector<bool> outcomes;
        manager->renderMix (name, ".wav", exports.getFullPathName().toStdString(), [&] (bool ok) { outcomes.push_back (ok); });
        ASSERT_TRUE (test::pumpMessagesUntil ([&] { return ! outcomes.empty(); }, 60000));
        ASSERT_EQ (outcomes, (std::vector<bool> { true }));
        const auto rendered = peakOf (exports.getChildFile (name + ".wav"));
        ASSERT_GT (rendered, 0.0f);
        const auto appliedDb = 20.0 * std::log10 ((double) rendered / (double) source);
        // The readout has one decimal.
        EXPECT_NEAR (std::stod (shown), appliedDb, 0.06) << "shows " << shown << " dB, the render applied " << appliedDb << " dB";
        if (! position)
            EXPECT_EQ (shown, "0.0") << "a new track plays at unity and says so";
    }

    // The reset goes back to the engine's default: unity again.
    header->resetVolume (audioTrackId());
    EXPECT_NEAR (levelDbForFaderPosition (bridge->getVolume (std::to_string (audioTrackId()))), 0.0f, 1e-3f);
}
