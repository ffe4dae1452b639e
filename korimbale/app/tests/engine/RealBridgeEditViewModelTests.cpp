// The edit view model through the real bridge and engine, on the engine's
// null device: a session built with the view model's commands and read back
// from the engine.
#include "EngineBindings.h"
#include "ViewModels/DroppedFiles.h"
#include "ViewModels/EditViewModel.h"
#include "Utils/FaderLaw.h"
#include "daw/plugins/DefaultPlugins.h"
#include "support/EngineFixture.h"
#include "support/RealBridgeViewModelFixture.h"
#include "support/MessageLoop.h"
#include "tests/unit/EditingTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

using namespace korimbale;

namespace
{
struct RealBridgeEditViewModel : test::RealBridgeViewModelFixture
{
    void settle() { test::pumpMessagesFor (300); }
};
} // namespace

TEST_F (RealBridgeEditViewModel, ASessionBuiltWithTheCommandsReadsBackFromTheEngine)
{
    ASSERT_TRUE (manager->isInitialized.get());
    ASSERT_TRUE (manager->newSession());
    vm->setEngineManager (*manager);
    ASSERT_TRUE (manager->newAudioTrack());
    ASSERT_TRUE (manager->newMidiTrack());
    settle();
    std::optional<std::int64_t> midiLane;
    for (const auto& track : vm->tracks.get())
        if (track.type == TrackType::midi)
            midiLane = track.id;
    ASSERT_TRUE (midiLane) << vm->timeline.get();
    const auto midiTrackId = std::to_string (vm->tracks.get()[(std::size_t) *midiLane].engineTrackId);
    ASSERT_TRUE (manager->addMidiClipToTrack (midiTrackId, 0.0, R"({"notes":[{"pitch":60,"startTime":0.0,"velocity":100,"length":0.5}]})", 8.0));
    settle();
    ASSERT_EQ (vm->clipsForTrack (*midiLane).size(), 1u);
    const auto clipId = vm->clipsForTrack (*midiLane)[0].id;

    // Split, then paste a copy after the end; the engine's lane holds the halves and the copy.
    vm->splitClip (clipId, 4.0f);
    settle();
    auto lane = vm->clipsForTrack (*midiLane);
    ASSERT_EQ (lane.size(), 2u);
    EXPECT_EQ (lane[0].id, clipId);
    EXPECT_EQ (lane[1].id.find ("_split_"), std::string::npos) << "the engine's id after the re-read";
    EXPECT_TRUE (vm->copyAndPasteClip (lane[1].id, *midiLane, 10.0f));
    settle();
    lane = vm->clipsForTrack (*midiLane);
    ASSERT_EQ (lane.size(), 3u);
    EXPECT_NEAR (lane[2].startTime, 10.0f, 1e-3);
    EXPECT_NEAR (lane[2].duration, 4.0f, 1e-3);

    // Undo through the view model takes the pasted copy away again.
    vm->undo();
    settle();
    EXPECT_EQ (vm->clipsForTrack (*midiLane).size(), 2u);

    // Loop, marker and lane height, as the engine reports them.
    vm->setLoopRange (4.0f, 2.0f);
    const auto loop = json::parse (manager->getEngineInstance()->getLoopMarkerPositions().value_or ("{}")).value_or (json::Json());
    EXPECT_EQ (loop["loop_start"]["bars"], 1);
    EXPECT_EQ (loop["loop_end"]["bars"], 2);
    ASSERT_TRUE (vm->addSectionMarker ("Verse", 0.0, 8.0).has_value());
    ASSERT_EQ (vm->sectionMarkers->size(), 1u);
    EXPECT_EQ (vm->sectionMarkers.get()[0].name, "Verse");
    vm->setTrackHeight (-1, 64.0);
    EXPECT_EQ (manager->getEngineInstance()->getTrackHeight ("-1"), 64) << "the master lane's height is kept by the engine";

    // The volume readout is the gain the engine applies.
    const auto engineTrack = std::to_string (vm->tracks.get()[0].engineTrackId);
    for (const float position : { 1.0f, 0.74f, 0.5f, 0.37f, 0.05f, 0.0f })
    {
        manager->getEngineInstance()->setVolume (engineTrack, position);
        const auto applied = manager->getEngineInstance()->getVolume (engineTrack);
        const auto gainDb = juce::Decibels::gainToDecibels (daw::volumeFaderPositionToGain (applied), -100.0f);
        EXPECT_NEAR (levelDbForFaderPosition (applied), daw::volumeFaderPositionToDB (applied), 1e-4) << position;
        EXPECT_NEAR (levelDbForFaderPosition (applied), gainDb, 1e-3) << position;
    }
}

TEST_F (RealBridgeEditViewModel, DroppedFilesBecomeTracksWithTheirClipsInTheEngine)
{
    ASSERT_TRUE (manager->isInitialized.get());
    ASSERT_TRUE (manager->newSession());
    vm->setEngineManager (*manager);
    vm->timelineContent().setSessionURL (folder.child ("Sessions/Song.dravoedit"));
    const auto dropped = folder.child ("dropped");
    ASSERT_TRUE (dropped.createDirectory());
    ASSERT_TRUE (zorvi::test::writeSineWav (dropped.getChildFile ("Tone.WAV"), 44100.0, 1.5));
    ASSERT_TRUE (dropped.getChildFile ("midi_3_Lead_0a1b2c3d.json")
                     .replaceWithText (R"({"notes":[{"pitch":60,"startTime":0,"duration":0.5,"velocity":100},{"pitch":67,"startTime":1,"duration":0.5,"velocity":90}],"clipLength":4})"));
    const std::vector<juce::File> files { dropped.getChildFile ("Tone.WAV"), dropped.getChildFile ("midi_3_Lead_0a1b2c3d.json") };
    settle();
    std::set<std::int64_t> before;
    for (const auto& t : vm->tracks.get())
        before.insert (t.engineTrackId);
    ASSERT_TRUE (DroppedFiles::placeOnNewTracks (*vm, files, 2.0f, {}));
    settle();

    // The new tracks, by type.
    std::map<TrackType, std::vector<Track>> byType;
    for (const auto& t : vm->tracks.get())
        if (before.count (t.engineTrackId) == 0)
            byType[t.type].push_back (t);
    ASSERT_EQ (byType[TrackType::audio].size(), 1u) << vm->timeline.get();
    ASSERT_EQ (byType[TrackType::midi].size(), 1u) << vm->timeline.get();
    const auto& audio = byType[TrackType::audio][0];
    EXPECT_EQ (audio.name, "Tone");
    const auto audioClips = vm->clipsForTrack (audio.id);
    ASSERT_EQ (audioClips.size(), 1u);
    EXPECT_NEAR (audioClips[0].startTime, 2.0f, 1e-3);
    EXPECT_NEAR (audioClips[0].duration, 1.5f, 1e-2);
    EXPECT_TRUE (folder.child ("Sessions/Song/Audio/Tone.WAV").existsAsFile()) << "the session plays its own copy";

    const auto midiClips = vm->clipsForTrack (byType[TrackType::midi][0].id);
    ASSERT_EQ (midiClips.size(), 1u);
    EXPECT_NEAR (midiClips[0].startTime, 2.0f, 1e-3);
    EXPECT_NEAR (midiClips[0].duration, 4.0f, 1e-3);
    const auto midiTrackId = std::to_string (byType[TrackType::midi][0].engineTrackId);
    const auto document = json::parse (manager->getEngineInstance()->getMidiDataForTrack (midiTrackId).value_or ("")).value_or (json::Json());
    std::vector<int> pitches;
    const std::function<void (const json::Json&)> collect = [&] (const json::Json& j) {
        if (j.is_object() && j.contains ("pitch") && j["pitch"].is_number())
            pitches.push_back (j["pitch"].get<int>());
        if (j.is_structured())
            for (const auto& child : j)
                collect (child);
    };
    collect (document);
    EXPECT_EQ (pitches, (std::vector<int> { 60, 67 })) << document.dump();
}
