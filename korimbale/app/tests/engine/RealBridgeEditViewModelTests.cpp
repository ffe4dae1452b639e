// The edit view model through the real bridge and engine, on the engine's
// null device: a session built with the view model's commands and read back
// from the engine.
#include "EngineBindings.h"
#include "ViewModels/DroppedFiles.h"
#include "ViewModels/EditViewModel.h"
#include "Utils/FaderLaw.h"
#include "daw/plugins/DefaultPlugins.h"
#include "support/EncodedAudio.h"
#include "support/EngineFixture.h"
#include "support/RealBridgeViewModelFixture.h"
#include "support/MessageLoop.h"
#include "tests/unit/EditingTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

using namespace korimbale;

namespace
{
// Tracks carry two numbers here. `id` is the lane, which the tests also use as an index into
// `vm->tracks`; `engineTrackId` is the engine's own key, passed to the bridge as decimal text. The
// helpers compare engine ids, so they recognise a track whatever lane it ends up in.
struct RealBridgeEditViewModel : test::RealBridgeViewModelFixture
{
    /** Drops the files and waits for their import: whether anything was placed. */
    bool drop (const std::vector<juce::File>& files, double at, std::optional<std::int64_t> lane = std::nullopt)
    {
        // Optional, so that "not answered yet" differs from "answered, nothing placed".
        std::optional<bool> answer;
        // An immediate refusal returns without waiting for the callback. A false result from this
        // helper therefore means either that the drop was not taken up or that its import placed
        // nothing.
        if (! vm->handleDroppedFiles (files, at, lane, [&answer] (bool placed) { answer = placed; }))
            return false;
        // EXPECT rather than ASSERT: gtest's fatal assertions return void and cannot be used in a
        // function that returns bool. A wait that runs out is reported here and then reads as
        // false.
        EXPECT_TRUE (test::pumpMessagesUntil ([&answer] { return answer.has_value(); })) << "the import never answered";
        return answer.value_or (false);
    }

    /** The tracks made since `before` (engine ids), by type. */
    std::map<TrackType, std::vector<Track>> newTracks (const std::set<std::int64_t>& before) const
    {
        // Within a type the tracks keep the order of `vm->tracks`. The format test relies on this
        // to pair its tracks with the files it dropped.
        std::map<TrackType, std::vector<Track>> byType;
        for (const auto& t : vm->tracks.get())
            if (before.count (t.engineTrackId) == 0)
                byType[t.type].push_back (t);
        return byType;
    }

    std::set<std::int64_t> engineIds() const
    {
        std::set<std::int64_t> ids;
        for (const auto& t : vm->tracks.get())
            ids.insert (t.engineTrackId);
        return ids;
    }
};
} // namespace

TEST_F (RealBridgeEditViewModel, ASessionBuiltWithTheCommandsReadsBackFromTheEngine)
{
    ASSERT_TRUE (manager->isInitialized.get());
    ASSERT_TRUE (manager->newSession());
    vm->setEngineManager (*manager);
    ASSERT_TRUE (manager->newAudioTrack());
    ASSERT_TRUE (manager->newMidiTrack());
    // The commands' success does not yet mean that the view model lists the tracks, so messages
    // are pumped until both are there. Reading the list at once could find it short.
    ASSERT_TRUE (test::pumpMessagesUntil ([this] { return vm->tracks->size() == 2; })) << vm->timeline.get();
    // The MIDI lane is looked up by type, so the test does not depend on where the engine places
    // new tracks.
    std::optional<std::int64_t> midiLane;
    for (const auto& track : vm->tracks.get())
        if (track.type == TrackType::midi)
            midiLane = track.id;
    ASSERT_TRUE (midiLane) << vm->timeline.get();
    const auto midiTrackId = std::to_string (vm->tracks.get()[(std::size_t) *midiLane].engineTrackId);
    // The last argument sets the clip's length: the single note ends at 0.5, yet the clip runs
    // from 0 to 8. That gives the split at 4 two halves of 4 each, and the copy of the second half
    // its expected duration of 4.
    ASSERT_TRUE (manager->addMidiClipToTrack (midiTrackId, 0.0, R"({"notes":[{"pitch":60,"startTime":0.0,"velocity":100,"length":0.5}]})", 8.0));
    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return vm->clipsForTrack (*midiLane).size() == 1; })) << vm->timeline.get();
    const auto clipId = vm->clipsForTrack (*midiLane)[0].id;

    // Split, then paste a copy after the end; the engine's lane holds the halves and the copy.
    vm->splitClip (clipId, 4.0f);
    // After a split the second half can first appear under an id containing "_split_". The wait
    // goes on until that id is gone, because the paste below names the clip by its id. The size is
    // tested first, so `halves[1]` is not read from a shorter list.
    ASSERT_TRUE (test::pumpMessagesUntil ([&] {
        const auto halves = vm->clipsForTrack (*midiLane);
        return halves.size() == 2 && halves[1].id.find ("_split_") == std::string::npos;
    })) << vm->timeline.get();
    auto lane = vm->clipsForTrack (*midiLane);
    ASSERT_EQ (lane.size(), 2u);
    // The left half keeps the id of the clip that was split; the right half is the one that gets a
    // new id.
    EXPECT_EQ (lane[0].id, clipId);
    EXPECT_EQ (lane[1].id.find ("_split_"), std::string::npos) << "the engine's id after the re-read";
    EXPECT_TRUE (vm->copyAndPasteClip (lane[1].id, *midiLane, 10.0f));
    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return vm->clipsForTrack (*midiLane).size() == 3; })) << vm->timeline.get();
    ASSERT_TRUE (postedWorkHasRun());
    // `lane` is a copy of the clip list taken before the paste, so it has to be fetched again to
    // see the third clip.
    lane = vm->clipsForTrack (*midiLane);
    ASSERT_EQ (lane.size(), 3u);
    EXPECT_NEAR (lane[2].startTime, 10.0f, 1e-3);
    EXPECT_NEAR (lane[2].duration, 4.0f, 1e-3);

    // Undo through the view model takes the pasted copy away again.
    vm->undo();
    // One undo removes the paste alone: the count goes from three to two, and the split stays.
    EXPECT_TRUE (test::pumpMessagesUntil ([&] { return vm->clipsForTrack (*midiLane).size() == 2; })) << vm->timeline.get();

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
        // The comparisons use the position read back from the engine, not the one that was set, so
        // they hold for the value the engine really stores.
        const auto applied = manager->getEngineInstance()->getVolume (engineTrack);
        // A gain of zero has no finite level in decibels. The floor of -100 gives the bottom of
        // the fader a number that the view model's readout can be compared with.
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
    // The session file's place decides where imported sound goes: Sessions/Song.dravoedit leads to
    // the folder Sessions/Song/Audio, which is checked below. It must be set before the drop.
    vm->timelineContent().setSessionURL (folder.child ("Sessions/Song.dravoedit"));
    const auto dropped = folder.child ("dropped");
    ASSERT_TRUE (dropped.createDirectory());
    // The capital extension is deliberate test data: the import must accept it, keep it in the
    // copied file's name, and still name the track "Tone".
    ASSERT_TRUE (zorvi::test::writeSineWav (dropped.getChildFile ("Tone.WAV"), 44100.0, 1.5));
    // The last note ends at 1.5, but `clipLength` is 4. The clip's expected duration of 4 shows
    // that the stated length is used, not the end of the notes.
    ASSERT_TRUE (dropped.getChildFile ("midi_3_Lead_0a1b2c3d.json")
                     .replaceWithText (R"({"notes":[{"pitch":60,"startTime":0,"duration":0.5,"velocity":100},{"pitch":67,"startTime":1,"duration":0.5,"velocity":90}],"clipLength":4})"));
    const std::vector<juce::File> files { dropped.getChildFile ("Tone.WAV"), dropped.getChildFile ("midi_3_Lead_0a1b2c3d.json") };
    // Work left over from opening the session runs before the snapshot of engine ids, so that a
    // late update of the track list is not counted as a result of the drop.
    ASSERT_TRUE (postedWorkHasRun());
    std::set<std::int64_t> before;
    for (const auto& t : vm->tracks.get())
        before.insert (t.engineTrackId);
    ASSERT_TRUE (drop (files, 2.0));
    ASSERT_TRUE (test::pumpMessagesUntil ([&] {
        // Indexing the map creates an empty vector for a type that has no new track yet, so the
        // size tests are valid from the first pass. They also stop the `&&` chain before `[0]`
        // touches an empty vector.
        auto made = newTracks (before);
        return made[TrackType::audio].size() == 1 && made[TrackType::midi].size() == 1 && vm->clipsForTrack (made[TrackType::audio][0].id).size() == 1
               && vm->clipsForTrack (made[TrackType::midi][0].id).size() == 1;
    })) << vm->timeline.get();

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
    // Walks the whole document and gathers each numeric "pitch" in the order met, so the check
    // does not depend on how deeply the engine nests its notes. A `std::function` is used because
    // the lambda calls itself by name. A lost, doubled or reordered note changes the result from
    // 60, 67.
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

TEST_F (RealBridgeEditViewModel, ADroppedFileTheEngineCannotPlayIsRefusedBeforeItsCopyWithANotice)
{
    ASSERT_TRUE (manager->newSession());
    vm->setEngineManager (*manager);
    vm->timelineContent().setSessionURL (folder.child ("Sessions/Song.dravoedit"));
    const auto dropped = folder.child ("dropped");
    ASSERT_TRUE (dropped.createDirectory());
    ASSERT_TRUE (zorvi::test::writeSineWav (dropped.getChildFile ("Tone.wav"), 44100.0, 1.0));
    ASSERT_TRUE (dropped.getChildFile ("Notes.wav").replaceWithText ("these are notes, not sound"));
    // A WAV whose header says it has no channels.
    {
        // Apart from the channel count the header is consistent. `writeInt` and `writeShort` write
        // little-endian, as WAV requires. The RIFF size is 44: 4 for "WAVE", 24 for the format
        // chunk, 8 for the data header and 8 for the data. Byte rate and block size are zero
        // because they are multiples of the channel count.
        juce::MemoryOutputStream wav;
        const auto u32 = [&wav] (std::uint32_t v) { wav.writeInt ((int) v); };
        const auto u16 = [&wav] (std::uint16_t v) { wav.writeShort ((short) v); };
        wav.write ("RIFF", 4);
        u32 (36 + 8);
        wav.write ("WAVEfmt ", 8);
        u32 (16);
        u16 (1);
        u16 (0); // channels
        u32 (44100);
        u32 (0);
        u16 (0);
        u16 (16);
        wav.write ("data", 4);
        u32 (8);
        u32 (0);
        u32 (0);
        ASSERT_TRUE (dropped.getChildFile ("Silent.wav").replaceWithData (wav.getData(), wav.getDataSize()));
    }
    ASSERT_TRUE (postedWorkHasRun());
    const auto audioFolder = folder.child ("Sessions/Song/Audio");

    const auto before = engineIds();
    // One playable file among the three is enough for the drop to answer true; the two refused
    // files do not stop the third.
    ASSERT_TRUE (drop ({ dropped.getChildFile ("Notes.wav"), dropped.getChildFile ("Silent.wav"), dropped.getChildFile ("Tone.wav") }, 0.0));
    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return vm->importNotice.get().has_value() && newTracks (before)[TrackType::audio].size() == 1; }))
        << vm->timeline.get();
    ASSERT_TRUE (vm->importNotice.get().has_value());
    const auto notice = *vm->importNotice.get();
    // `rfind` with position 0 can match only at the start, so this is a prefix test. The notice
    // has one line per refused file, in the order dropped. The reason given for Silent.wav is left
    // open.
    EXPECT_EQ (notice.rfind ("Notes.wav: it does not open as sound\nSilent.wav: ", 0), 0u) << notice;
    EXPECT_EQ (notice.find ("Tone.wav"), std::string::npos) << notice;
    EXPECT_FALSE (audioFolder.getChildFile ("Notes.wav").exists()) << "refused before it was copied";
    EXPECT_FALSE (audioFolder.getChildFile ("Silent.wav").exists());
    EXPECT_TRUE (audioFolder.getChildFile ("Tone.wav").existsAsFile());
    EXPECT_EQ (newTracks (before)[TrackType::audio].size(), 1u) << "no track for what cannot sound";

    // Onto a lane the same.
    vm->dismissImportNotice();
    // The lane given to a drop is the track's engine id, not its index in the view model.
    const auto lane = newTracks (before)[TrackType::audio].front().engineTrackId;
    EXPECT_FALSE (drop ({ dropped.getChildFile ("Notes.wav") }, 4.0, lane));
    EXPECT_EQ (vm->importNotice.get(), std::optional<std::string> ("Notes.wav: it does not open as sound"));
    EXPECT_FALSE (audioFolder.getChildFile ("Notes.wav").exists());
}

TEST_F (RealBridgeEditViewModel, TheTrackTheComputerKeyboardPlaysShowsItsArmAndRecords)
{
    ASSERT_TRUE (manager->isInitialized.get());
    ASSERT_TRUE (manager->newSession());
    vm->setEngineManager (*manager);
    ASSERT_TRUE (manager->newMidiTrack());
    ASSERT_TRUE (manager->newMidiTrack());
    ASSERT_TRUE (test::pumpMessagesUntil ([this] { return vm->tracks->size() == 2; })) << vm->timeline.get();
    std::vector<std::int64_t> lanes;
    for (const auto& t : vm->tracks.get())
        if (t.type == TrackType::midi)
            lanes.push_back (t.id);
    ASSERT_EQ (lanes.size(), 2u) << vm->timeline.get();
    auto bridge = manager->getEngineInstance();
    // Both lambdas read the published list afresh on every call, since arming and recording can
    // replace its entries.
    const auto engineIdOf = [this] (std::int64_t lane) { return vm->tracks.get()[(std::size_t) lane].engineTrackId; };
    const auto shownArmed = [this] (std::int64_t lane) { return vm->tracks.get()[(std::size_t) lane].isArmed; };

    // The keyboard mode routes the engine's live input to the selected
    // track, which the engine arms: the lane shows it armed.
    vm->selectedTrackIndices = std::set<std::int64_t> { lanes[0] };
    vm->toggleMidiKeyboardMode();
    // No messages are pumped before this check: the engine's arm is expected to be in place when
    // the toggle returns.
    ASSERT_TRUE (bridge->isArmed (std::to_string (engineIdOf (lanes[0]))));
    EXPECT_TRUE (shownArmed (lanes[0])) << "the arm button shows what the engine holds";

    // Record, pressed as the lane shows it, records that track.
    vm->toggleRecording();
    EXPECT_TRUE (vm->isRecording.get());
    EXPECT_TRUE (bridge->isMidiRecording (std::to_string (engineIdOf (lanes[0]))));
    vm->toggleRecording();
    // The view model's flag falls at once, while the engine may still be finishing the take; hence
    // the separate wait on the engine below.
    EXPECT_FALSE (vm->isRecording.get());
    // The take ends in the engine, and what its end posts (the re-read) runs.
    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return ! bridge->isMidiRecording (std::to_string (engineIdOf (lanes[0]))); }));
    ASSERT_TRUE (postedWorkHasRun());

    // The keys played into the other track take the arm with them.
    ASSERT_TRUE (vm->routeLiveMidiInput (engineIdOf (lanes[1])));
    EXPECT_FALSE (bridge->isArmed (std::to_string (engineIdOf (lanes[0]))));
    EXPECT_FALSE (shownArmed (lanes[0]));
    EXPECT_TRUE (shownArmed (lanes[1]));
    vm->toggleMidiKeyboardMode();
}

TEST_F (RealBridgeEditViewModel, SoundFilesOfEveryFormatImportWithTheirLengthAndRate)
{
    ASSERT_TRUE (manager->isInitialized.get());
    ASSERT_TRUE (manager->newSession());
    vm->setEngineManager (*manager);
    vm->timelineContent().setSessionURL (folder.child ("Sessions/Song.dravoedit"));
    const auto dropped = folder.child ("formats");
    ASSERT_TRUE (dropped.createDirectory());
    // Each row gives both the input to the encoder and what the session must hold after the
    // import.
    struct Format
    {
        const char* name;
        const char* muxer;
        const char* encoder;
        int rate, channels;
        double tolerance;      // lossy codecs pad their ends
        const char* inSession; // the file the session plays
    };
    // The order of the rows matters. Tone.wav takes the plain name first, the decoded .aac then
    // becomes "Tone 2.wav" and the decoded .m4a "Tone 3.wav". The other files keep their
    // extensions and so do not collide.
    const Format formats[] = {
        { "Tone.wav", "wav", "pcm_s16le", 22050, 1, 1.0e-3, "Tone.wav" },
        { "Tone.AIFF", "aiff", "pcm_s16be", 32000, 2, 1.0e-3, "Tone.AIFF" },
        { "Tone.flac", "flac", "flac", 48000, 1, 1.0e-3, "Tone.flac" },
        { "Tone.mp3", "mp3", "libmp3lame", 44100, 1, 0.08, "Tone.mp3" },
        { "Tone.aac", "adts", "aac", 24000, 1, 0.12, "Tone 2.wav" }, // decoded beside the copied Tone.wav
        { "Tone.m4a", "ipod", "aac", 44100, 2, 0.08, "Tone 3.wav" },
    };
    std::vector<juce::File> files;
    for (const auto& f : formats)
    {
        const auto file = dropped.getChildFile (f.name);
        ASSERT_EQ (test::encodeSine (file, f.muxer, f.encoder, f.rate, f.channels, 0.75), "") << f.name;
        // The limit is 102,400 bytes. The largest uncompressed row is the AIFF, with 0.75 s ×
        // 32,000 × 2 channels × 2 bytes = 96,000 bytes of samples, which leaves room for its
        // header.
        EXPECT_LT (file.getSize(), 100 * 1024) << f.name;
        files.push_back (file);
    }
    ASSERT_TRUE (postedWorkHasRun());
    const auto before = engineIds();
    ASSERT_TRUE (drop (files, 1.0));
    ASSERT_TRUE (test::pumpMessagesUntil ([&] {
        const auto made = newTracks (before)[TrackType::audio];
        return made.size() == std::size (formats)
               && std::all_of (made.begin(), made.end(), [this] (const Track& t) { return vm->clipsForTrack (t.id).size() == 1; });
    })) << vm->timeline.get();

    // `added[i]` is matched with `formats[i]` below, so this also requires the new tracks to stand
    // in the order in which the files were dropped.
    auto added = newTracks (before)[TrackType::audio];
    ASSERT_EQ (added.size(), std::size (formats)) << vm->timeline.get();
    // Despite its name, this manager opens the AIFF, FLAC and MP3 files as well as the WAVs.
    juce::AudioFormatManager wav;
    wav.registerBasicFormats();
    for (std::size_t i = 0; i < std::size (formats); ++i)
    {
        const auto& f = formats[i];
        SCOPED_TRACE (f.name);
        const auto clips = vm->clipsForTrack (added[i].id);
        ASSERT_EQ (clips.size(), 1u);
        EXPECT_NEAR (clips[0].startTime, 1.0f, 1e-3);
        EXPECT_NEAR (clips[0].duration, 0.75f, f.tolerance) << "the length read at the file's own rate";
        const auto played = folder.child ("Sessions/Song/Audio").getChildFile (f.inSession);
        ASSERT_TRUE (played.existsAsFile());
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (played));
        ASSERT_NE (reader, nullptr);
        // An exact comparison: the decoded files must keep their source's rate too, so the 24,000
        // Hz .aac has to give a 24,000 Hz WAV.
        EXPECT_EQ (reader->sampleRate, (double) f.rate);
        EXPECT_EQ ((int) reader->numChannels, f.channels);
    }

    // A damaged AAC file: a clear refusal, no track, no WAV left behind.
    const auto broken = dropped.getChildFile ("Broken.m4a");
    ASSERT_TRUE (broken.replaceWithText ("ftypM4A not really"));
    // A fresh snapshot, since the six tracks just imported would otherwise count as new.
    const auto now = engineIds();
    EXPECT_FALSE (drop ({ broken }, 0.0));
    ASSERT_TRUE (postedWorkHasRun());
    EXPECT_TRUE (newTracks (now).empty());
    EXPECT_FALSE (folder.child ("Sessions/Song/Audio/Broken.wav").exists());
    // The full listing is compared, so a leftover under any name fails the test, not just one
    // called Broken.wav.
    std::set<juce::String> names;
    for (const auto& f : folder.child ("Sessions/Song/Audio").findChildFiles (juce::File::findFiles, false, "*"))
        names.insert (f.getFileName());
    EXPECT_EQ (names, (std::set<juce::String> { "Tone.wav", "Tone.AIFF", "Tone.flac", "Tone.mp3", "Tone 2.wav", "Tone 3.wav" }))
        << "no half-written part stays";
}
