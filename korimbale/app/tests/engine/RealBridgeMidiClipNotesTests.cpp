// The notes the arrangement's MIDI clips draw, through the real bridge and
// engine: the MIDI store the clip views read holds every MIDI clip's notes
// as soon as the clip is published (a session opened, an import), and a
// change of the engine's notes behind it (undo, an edit of the assistant)
// is read with the next timeline, with only the changed clip's entry
// replaced.
#include "Managers/MidiDataManager.h"
#include "ViewModels/EditViewModel.h"
#include "support/EngineFixture.h"
#include "support/MessageLoop.h"
#include "support/RealBridgeViewModelFixture.h"

#include <gtest/gtest.h>

#include <map>

using namespace korimbale;

namespace
{
struct RealBridgeMidiClipNotes : test::RealBridgeViewModelFixture
{
    /** A saved session of two MIDI tracks, a clip of two notes and one of one. */
    juce::File savedSession()
    {
        EXPECT_TRUE (manager->newSession());
        EXPECT_TRUE (manager->newMidiTrack());
        EXPECT_TRUE (manager->newMidiTrack());
        const auto timeline = json::parse (manager->getEngineInstance()->getTimeline().value_or ("{}")).value_or (json::Json());
        std::vector<std::string> midiTracks;
        for (const auto& t : timeline["tracks"])
            if (t.contains ("tags") && t["tags"].dump().find ("midi") != std::string::npos)
                midiTracks.push_back (t["track_id"].is_string() ? t["track_id"].get<std::string>() : std::to_string (t["track_id"].get<std::int64_t>()));
        EXPECT_EQ (midiTracks.size(), 2u) << timeline.dump();
        if (midiTracks.size() != 2)
            return {};
        EXPECT_TRUE (manager->addMidiClipToTrack (
            midiTracks[0], 0.0, R"({"notes":[{"pitch":36,"startTime":0.0,"velocity":100,"length":0.25},{"pitch":38,"startTime":1.0,"velocity":90,"length":0.25}]})",
            4.0));
        EXPECT_TRUE (manager->addMidiClipToTrack (midiTracks[1], 0.0, R"({"notes":[{"pitch":40,"startTime":0.5,"velocity":80,"length":1.0}]})", 4.0));
        const auto file = folder.child ("Sessions/Beat.dravoedit");
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (manager->saveSessionToUserLocation (file.getFullPathName().toStdString()));
        return file;
    }

    std::vector<AudioClip> midiClips() const
    {
        std::vector<AudioClip> found;
        for (const auto& c : vm->clips.get())
            for (const auto& t : vm->tracks.get())
                if (t.id == c.trackId && t.type == TrackType::midi)
                    found.push_back (c);
        return found;
    }

    std::size_t heldNotes (MidiDataManager& store, const AudioClip& clip) { return store.getMidiDataForClip (clip.id)->notes->size(); }

    /** Whether the store holds that many notes for the first MIDI clip the view model shows. */
    bool firstClipHolds (std::size_t notes) const
    {
        const auto clips = midiClips();
        const auto held = clips.empty() ? nullptr : midi->getMidiDataForClip (clips[0].id);
        return held != nullptr && held->notes->size() == notes;
    }
};
} // namespace

TEST_F (RealBridgeMidiClipNotes, AnOpenedSessionsMidiClipsHaveTheirNotesWhenTheyArePublished)
{
    ASSERT_TRUE (manager->isInitialized.get());
    const auto file = savedSession();
    ASSERT_TRUE (file.existsAsFile());
    ASSERT_TRUE (manager->loadSessionFromURL (file));

    // As at a start: the session window's store and view model, the store
    // not yet told of any engine when the view model is bound.
    MidiDataManager store (Scheduler::shared());
    vm = std::make_unique<EditViewModel> (
        EditViewModel::Services { Scheduler::shared(), Clock::shared(), centre, settings, analytics, store, {}, [] { return 7u; } });
    // What a clip view made for each published clip finds in the store at that moment.
    std::map<std::string, std::size_t> seen;
    auto watching = vm->clips.onChange ([&] (const std::vector<AudioClip>&) {
        for (const auto& c : midiClips())
            seen[c.id] = heldNotes (store, c);
    });
    vm->setEngineManager (*manager);
    ASSERT_TRUE (postedWorkHasRun());
    const auto clips = midiClips();
    ASSERT_EQ (clips.size(), 2u) << vm->timeline.get();
    ASSERT_EQ (seen.size(), 2u);
    EXPECT_EQ (seen[clips[0].id], 2u) << "the first clip, when it was published";
    EXPECT_EQ (seen[clips[1].id], 1u) << "the second clip, when it was published";
    vm.reset(); // before the store it reads
}

TEST_F (RealBridgeMidiClipNotes, NotesChangedBehindTheStoreAreReadWithTheNextTimelineAndOnlyTheirClipIsReplaced)
{
    ASSERT_TRUE (manager->isInitialized.get());
    const auto file = savedSession();
    ASSERT_TRUE (manager->loadSessionFromURL (file));
    vm->setEngineManager (*manager);
    ASSERT_TRUE (postedWorkHasRun());
    auto clips = midiClips();
    ASSERT_EQ (clips.size(), 2u);
    ASSERT_EQ (heldNotes (*midi, clips[0]), 2u);
    const auto untouched = midi->getMidiDataForClip (clips[1].id);
    int changes = 0;
    auto counting = midi->changed.connect ([&changes] { ++changes; });

    // A note added through the bridge, as the assistant's edits do, then the timeline read.
    const auto engineClip = midi->resolvedEngineClipId (clips[0].id);
    ASSERT_TRUE (manager->getEngineInstance()->addMidiNote (engineClip, 2.0, 0.5, 42));
    vm->refreshTimeline();
    EXPECT_TRUE (test::pumpMessagesUntil ([&] { return heldNotes (*midi, clips[0]) == 3u && changes > 0; }));
    EXPECT_EQ (heldNotes (*midi, clips[0]), 3u) << "the changed clip's notes";
    EXPECT_GT (changes, 0) << "the views are told";
    EXPECT_EQ (midi->getMidiDataForClip (clips[1].id), untouched) << "an unchanged clip keeps its entry: its views do not draw again";

    // A timeline read with nothing changed replaces nothing and tells nothing.
    changes = 0;
    const auto held = midi->getMidiDataForClip (clips[0].id);
    vm->refreshTimeline();
    // The read's publication, then what it would post (the views told).
    ASSERT_TRUE (postedWorkHasRun());
    ASSERT_TRUE (postedWorkHasRun());
    EXPECT_EQ (midi->getMidiDataForClip (clips[0].id), held);
    EXPECT_EQ (changes, 0);

    // Undo in the engine, read back with the timeline the undo refreshes.
    vm->undo();
    EXPECT_TRUE (test::pumpMessagesUntil ([this] { return firstClipHolds (2); }));
    EXPECT_EQ (heldNotes (*midi, midiClips()[0]), 2u) << "the note undone";

    // A clip edited on one lane: that lane's re-read brings its notes.
    ASSERT_TRUE (manager->getEngineInstance()->addMidiNote (midi->resolvedEngineClipId (clips[1].id), 3.0, 0.5, 47));
    vm->updateTimelineForTrack (clips[1].trackId);
    EXPECT_EQ (heldNotes (*midi, clips[1]), 2u);
}
