// Files dropped through the one entry, handleDroppedFiles: every file used,
// told apart by the one file-type rule, read, copied or decoded into the
// session off the message thread, then placed through the facade at the
// drop time, onto new tracks or onto the lane dropped on.
#include "Utils/AtomicFile.h"
#include "ViewModels/DroppedFiles.h"
#include "support/EditViewModelFixture.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <chrono>
#include <cmath>
#include <map>
#include <thread>
#include <tuple>

#include <sys/stat.h>
#include <unistd.h>

using namespace korimbale;

namespace
{
/** A fake engine that keeps the tracks it is asked to append. */
struct FileDrops : ::testing::Test, test::EditViewModelFixture
{
    // One track as the fake engine holds it. The midi flag comes back out only as the "midi" tag
    // in the timeline JSON, which is how the two kinds are told apart there.
    struct EngineTrack
    {
        std::int64_t id;
        std::string name;
        bool midi;
    };
    // Every test starts with this one audio track, so the number of tracks after a drop is one
    // more than the number it made, and "Drums" leads each list that trackNames gives.
    std::vector<EngineTrack> engineTracks { { 7, "Drums", false } };
    // The first appended track gets 20, the next 21, and so on. The strings in placed carry these
    // ids, so they show the order in which tracks were made as well as where each file went.
    std::int64_t nextId = 20;
    // Looked at each time a track is asked for, not when the callbacks are set up, so a test can
    // switch it between two drops.
    bool refuseTracks = false;
    // What reached the engine, in the order it arrived, one line of text for each load or MIDI
    // clip. Tests compare the whole list, so an extra placement fails them just as a missing one
    // does.
    std::vector<std::string> placed;
    juce::File session, audioFolder, dropped;

    void SetUp() override
    {
        // Built afresh from engineTracks on each call, so a track that was appended, renamed or
        // removed shows in the next timeline without any further step.
        const auto timeline = [this] {
            auto list = json::OrderedJson::array();
            for (const auto& t : engineTracks)
            {
                json::OrderedJson o { { "track_name", t.name }, { "track_id", t.id } };
                if (t.midi)
                    o["tags"] = json::OrderedJson::array ({ "midi" });
                list.push_back (o);
            }
            return std::optional<std::string> (json::OrderedJson { { "tracks", list } }.dump());
        };
        // Makes the callback for one kind of track. A refusal returns false before anything is
        // appended and leaves nextId alone, so a refused track uses up no id.
        const auto append = [this] (bool midi) {
            return [this, midi] {
                if (refuseTracks)
                    return false;
                engineTracks.push_back ({ nextId++, midi ? "MIDI" : "Audio", midi });
                return true;
            };
        };
        bound (*timeline());
        fake->on.getTimeline = timeline;
        fake->on.newAudioTrack = append (false);
        fake->on.newMidiTrack = append (true);
        // The time is cut to whole seconds, so tests here use whole drop times. The folder is
        // compared as a path, and "in the session" in an expected line means that the facade
        // passed exactly audioFolder.
        fake->on.loadAudioToTrack = [this] (auto track, auto file, auto folder, double at) {
            placed.push_back ("audio " + std::string (*track) + " " + std::string (*file) + " at " + std::to_string ((int) at)
                              + (juce::File (std::string (*folder)) == audioFolder ? " in the session" : " elsewhere"));
            return true;
        };
        // The notes arrive as JSON text. Only their count is kept, which is enough to show how
        // many notes of a file survived its reading.
        fake->on.addMidiClipToTrack = [this] (auto track, double at, auto notes) {
            const auto doc = json::parse (std::string (*notes)).value_or (json::Json());
            placed.push_back ("midi " + std::string (*track) + " at " + std::to_string ((int) at) + " with "
                              + std::to_string (doc["notes"].size()) + " notes");
            return true;
        };
        // Ids are compared as text, since the track arrives as a string. An id that matches no
        // track changes nothing.
        fake->on.setTrackName = [this] (auto track, auto name) {
            for (auto& t : engineTracks)
                if (std::to_string (t.id) == *track)
                    t.name = std::string (*name);
        };
        session = folder.child ("Sessions/Song.dravoedit");
        // This only names the path and makes no folder. A test that needs a file there beforehand
        // has to create the folder itself, and inAudio gives an empty list while it is missing.
        audioFolder = folder.child ("Sessions/Song/Audio");
        dropped = folder.child ("dropped");
        ASSERT_TRUE (dropped.createDirectory());
        // The copies are expected in a folder named after this session file, beside it:
        // Sessions/Song.dravoedit goes with Sessions/Song/Audio. A test that makes a new view
        // model has to set the session again, or it has no such place.
        vm->timelineContent().setSessionURL (session);
    }

    // Writes the file into the dropped folder, replacing one of the same name. One test can
    // therefore drop "kick.wav" twice with different contents.
    juce::File file (const juce::String& name, const juce::String& content)
    {
        auto f = dropped.getChildFile (name);
        EXPECT_TRUE (f.replaceWithText (content));
        return f;
    }

    /** A Standard MIDI File of these tracks, at 480 ticks a quarter note. */
    juce::File writeMidiFile (const juce::String& name, int format, const std::vector<juce::MidiMessageSequence>& tracks)
    {
        juce::MidiFile midi;
        midi.setTicksPerQuarterNote (480);
        for (const auto& t : tracks)
            midi.addTrack (t);
        const auto f = dropped.getChildFile (name);
        // A FileOutputStream on an existing file goes on writing at its end, so an older file of
        // this name has to go first or the MIDI data would follow the old bytes.
        f.deleteFile();
        juce::FileOutputStream out (f);
        EXPECT_TRUE (out.openedOk());
        EXPECT_TRUE (midi.writeTo (out, format));
        return f;
    }

    /** A Standard MIDI File of two notes at 120 bpm: 60 from 0 to 1 s, 64
        from 1 to 4 s. */
    juce::File midiFile (const juce::String& name)
    {
        // No tempo event is written, so the default of 120 bpm holds and a quarter note of 480
        // ticks lasts 0.5 s. Tick 960 is then 1 s and tick 3840 is 4 s, which makes the clip 4 s
        // long; the lane test counts on that length.
        juce::MidiMessageSequence sequence;
        sequence.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0.0);
        sequence.addEvent (juce::MidiMessage::noteOff (1, 60), 960.0);
        sequence.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100), 960.0);
        sequence.addEvent (juce::MidiMessage::noteOff (1, 64), 3840.0);
        return writeMidiFile (name, 1, { sequence });
    }

    /** The engine removes the tracks it is asked to. */
    void letTheEngineDeleteTracks()
    {
        fake->on.deleteTrack = [this] (auto track) {
            // Success is judged by whether the list got shorter, so an id that is not there
            // answers false. Tests that expect a failed import to take its track away call this
            // first.
            const auto before = engineTracks.size();
            std::erase_if (engineTracks, [&] (const EngineTrack& t) { return std::to_string (t.id) == *track; });
            return engineTracks.size() != before;
        };
    }

    /** Drops the files and lets the off-thread work and its answer run:
        whether anything was placed (false when the drop was not taken). */
    bool drop (const std::vector<juce::File>& files, double at, std::optional<std::int64_t> lane = std::nullopt)
    {
        // Empty until the callback runs, which keeps "never answered" apart from "answered false".
        // The callback holds a reference to this local, so the answer has to come while the queue
        // runs below.
        std::optional<bool> answer;
        const bool started = vm->handleDroppedFiles (files, at, lane, [&answer] (bool placed) { answer = placed; });
        queue.runPending();
        EXPECT_TRUE (answer.has_value()) << "every drop answers";
        // A drop that was not taken must still answer, and must not answer true.
        EXPECT_TRUE (started || ! answer.value_or (false));
        return started && answer.value_or (false);
    }

    /** Every name in the session's Audio folder, hidden ones too, sorted. */
    std::vector<std::string> inAudio() const
    {
        std::vector<std::string> names;
        // The search flags do not leave out hidden files, so a copy still under its temporary name
        // is listed too. Folders are listed as well, so a stray one would also show up in the
        // comparison.
        for (const auto& f : audioFolder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            names.push_back (f.getFileName().toStdString());
        // Sorted by character code, which puts capitals before small letters: "Long Take.wav"
        // comes before "kick.wav".
        std::sort (names.begin(), names.end());
        return names;
    }

    /** A file of that many bytes that takes no disk. */
    juce::File sparseFile (const juce::String& name, std::uint64_t bytes)
    {
        const auto f = dropped.getChildFile (name);
        EXPECT_TRUE (f.replaceWithText ("RIFF"));
        // Lengthening a file this way leaves a hole that reads as zeros, so a file of many
        // megabytes is made at once. Its reported size is the full one, and that is what the size
        // rules look at.
        EXPECT_EQ (::truncate (f.getFullPathName().toRawUTF8(), (off_t) bytes), 0);
        return f;
    }

    std::vector<std::string> trackNames() const
    {
        std::vector<std::string> names;
        for (const auto& t : engineTracks)
            names.push_back (t.name);
        return names;
    }
};

// Two notes are listed, but the second has the text "C4" where a number belongs. The tests expect
// one note from this file, so an entry whose pitch is no number is left out without the file being
// refused.
const char* dragFile = R"({"notes":[{"pitch":60.9,"startTime":0,"duration":1,"velocity":100},{"pitch":"C4","startTime":1,"duration":1,"velocity":90}],"clipLength":8})";

DropFileRules::MidiDragContent twoNotes()
{
    return { { MidiNote (60, 0.0, 1.0, 100), MidiNote (64, 1.0, 1.0, 100) }, 4.0 };
}
} // namespace

TEST_F (FileDrops, EveryDroppedFileOfAKnownKindBecomesATrackOfItsOwn)
{
    // The mix covers upper-case extensions, a JSON file whose name has no "midi_" in front, a kind
    // that is not taken and a path with no file behind it. Five of the seven can be placed.
    const std::vector<juce::File> files { file ("kick.WAV", "RIFF kick"),
                                          file ("midi_1_Lead_ab12cd34.json", dragFile),
                                          file ("notes.txt", "no sound"),
                                          dropped.getChildFile ("gone.wav"),
                                          file ("Bass Line.flac", "fLaC bass"),
                                          midiFile ("Groove.MID"),
                                          file ("second.json", dragFile) };
    // True although notes.txt and gone.wav bring nothing: one placed file is enough for a drop to
    // count.
    EXPECT_TRUE (drop (files, 2.0));

    // The MIDI files in the order dropped, then the audio files, all at the drop time.
    EXPECT_EQ (placed, (std::vector<std::string> { "midi 20 at 2 with 1 notes", "midi 21 at 2 with 2 notes", "midi 22 at 2 with 1 notes",
                                                   "audio 23 kick.WAV at 2 in the session", "audio 24 Bass Line.flac at 2 in the session" }));
    // Audio tracks are renamed after their file without its extension, while the MIDI tracks keep
    // the name the fake engine gave them.
    EXPECT_EQ (trackNames(), (std::vector<std::string> { "Drums", "MIDI", "MIDI", "MIDI", "kick", "Bass Line" }));
    EXPECT_TRUE (audioFolder.getChildFile ("kick.WAV").existsAsFile());
    EXPECT_EQ (audioFolder.getChildFile ("Bass Line.flac").loadFileAsString(), "fLaC bass");

    // The facade publishes the new tracks to the view model.
    queue.runPending();
    // Drums and the five new tracks. The count is checked after a further turn of the queue,
    // because the view model learns of new tracks from a published timeline and not from the drop
    // itself.
    EXPECT_EQ (vm->tracks->size(), 6u);
}

TEST_F (FileDrops, ReadingAndCopyingRunOffTheMessageThreadAndOnlyTheAnswerTouchesTheSession)
{
    std::vector<std::function<void()>> work;
    // The work is kept instead of run, so the test decides when it happens and on which thread.
    background = [&work] (std::function<void()> task) { work.push_back (std::move (task)); };
    const auto groove = midiFile ("Groove.mid");
    ASSERT_TRUE (vm->handleDroppedFiles ({ file ("kick.wav", "RIFF kick"), groove }, 1.0));
    // Calls made up to this point are forgotten, so the later check on newAudioTrack and
    // newMidiTrack speaks only of what the work itself did.
    fake->clearCalls();
    ASSERT_EQ (work.size(), 1u);
    EXPECT_FALSE (audioFolder.getChildFile ("kick.wav").exists()) << "nothing is copied on the message thread";

    // The work itself, on a thread of its own: it copies and reads, and
    // leaves the session to the answer it posts.
    std::thread worker (work.front());
    // Joined before the folder and placed are looked at, so the checks see the finished work and
    // share nothing with a running thread.
    worker.join();
    // The copy is whole, but under a hidden name of the program's own until
    // the session takes it: a session never names a file nobody placed.
    const auto waiting = inAudio();
    ASSERT_EQ (waiting.size(), 1u);
    EXPECT_TRUE (isReplacementTemporaryName (waiting.front())) << waiting.front();
    EXPECT_EQ (audioFolder.getChildFile (waiting.front()).loadFileAsString(), "RIFF kick");
    EXPECT_TRUE (placed.empty());
    // The work must not ask the engine for tracks even though it has finished reading and copying.
    // Tracks are made in the answer, which runs with the queue below.
    EXPECT_FALSE (fake->called ("newAudioTrack") || fake->called ("newMidiTrack"));
    queue.runPending();
    EXPECT_EQ (placed, (std::vector<std::string> { "midi 20 at 1 with 2 notes", "audio 21 kick.wav at 1 in the session" }));
    // Exactly one entry: the hidden copy took the name kick.wav and was not copied a second time.
    EXPECT_EQ (inAudio(), (std::vector<std::string> { "kick.wav" }));
    EXPECT_EQ (audioFolder.getChildFile ("kick.wav").loadFileAsString(), "RIFF kick");

    // A window closed before the work runs: the work stops, nothing copied.
    const auto rebind = [this] {
        // A new window on the same engine and the same session. The session is set before the
        // queue runs, so a drop made afterwards has its Audio folder.
        makeViewModel().setEngineManager (*manager);
        vm->timelineContent().setSessionURL (session);
        queue.runPending();
    };
    // Work that has run stays in the list, so it is cleared to make front() the task of the next
    // drop.
    work.clear();
    placed.clear();
    ASSERT_TRUE (vm->handleDroppedFiles ({ file ("snare.wav", "RIFF snare") }, 0.0));
    vm.reset();
    // The task outlives its view model here, so it has to notice that the window is gone before it
    // touches anything of it.
    work.front()();
    EXPECT_EQ (inAudio(), (std::vector<std::string> { "kick.wav" })) << "nothing of the drop nobody places";
    queue.runPending();
    EXPECT_TRUE (placed.empty());

    // Closed after the work made its copy, before the answer came: the copy
    // goes with the window, not on a later turn that may never come (the
    // program quitting).
    rebind();
    work.clear();
    ASSERT_TRUE (vm->handleDroppedFiles ({ file ("hat.wav", "RIFF hat") }, 0.0));
    work.front()();
    // The earlier kick.wav and the waiting copy of hat.wav, still under its hidden name.
    ASSERT_EQ (inAudio().size(), 2u);
    vm.reset();
    // Checked before the queue runs, so it is the window's end that removes the copy. The same
    // check after the queue has run shows that the late answer does not bring it back.
    EXPECT_EQ (inAudio(), (std::vector<std::string> { "kick.wav" }));
    queue.runPending();
    EXPECT_TRUE (placed.empty());
    EXPECT_EQ (inAudio(), (std::vector<std::string> { "kick.wav" }));
}

TEST_F (FileDrops, AWindowThatGoesStopsItsCopyAtOnceAndItsWorkLetsGoOfTheEngine)
{
    // The copy runs on a thread of its own and waits at a gate (as a GUI
    // test holds it) after its first piece.
    auto services = viewModelServices();
    const auto gate = folder.child ("gate");
    services.copyGate = gate;
    vm = std::make_unique<EditViewModel> (services);
    vm->setEngineManager (*manager);
    vm->timelineContent().setSessionURL (session);
    queue.runPending();
    std::thread worker;
    background = [&worker] (std::function<void()> task) { worker = std::thread (std::move (task)); };
    // 8 MB over the limit for a large import. A file of this size shows progress and waits at the
    // gate, which a small file does not.
    const auto big = sparseFile ("Long Take.wav", EditViewModel::largeImportBytes + (std::uint64_t (8) << 20));
    // The count is taken before the import begins, so any rise comes from the import and a return
    // to it means that the import has let go.
    const long before = fake.use_count();

    ASSERT_TRUE (vm->importAudioFiles ({ big }));
    ASSERT_TRUE (vm->importProgress.get().has_value());
    // Waits up to 5 s (500 turns of 10 ms) for the first piece to reach the disk. The test sees
    // the worker's progress through the folder alone and shares no variable with it.
    for (int i = 0; i < 500 && inAudio().empty(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    const auto part = inAudio();
    ASSERT_EQ (part.size(), 1u) << "the copy's part, held at the gate";
    EXPECT_TRUE (isReplacementTemporaryName (part.front())) << part.front();
    EXPECT_GT (fake.use_count(), before) << "the copy's work holds the engine";

    // The window goes (the session closed, the program quitting): the copy
    // stops at once, nothing of it stays, and the engine is let go of, so it
    // can end with the program.
    vm.reset();
    // The window has to go before the join. No gate file exists yet, so a join made first would
    // wait for a copy that nobody has let through.
    worker.join();
    EXPECT_EQ (fake.use_count(), before);
    EXPECT_TRUE (inAudio().empty());
    queue.runPending();
    EXPECT_TRUE (inAudio().empty());
    EXPECT_TRUE (placed.empty());

    // With the gate open the copy runs through, and a small copy never waits.
    services.copyGate = gate;
    vm = std::make_unique<EditViewModel> (services);
    vm->setEngineManager (*manager);
    vm->timelineContent().setSessionURL (session);
    queue.runPending();
    // Work now runs at once on the test's own thread, so a copy held at the gate would stop the
    // test itself. The small file goes in before the gate file exists, which shows that it does
    // not wait, and the gate is opened before the large one.
    background = [] (std::function<void()> task) { task(); };
    ASSERT_TRUE (vm->importAudioFiles ({ file ("kick.wav", "RIFF kick") }));
    queue.runPending();
    ASSERT_TRUE (gate.replaceWithText ("open"));
    ASSERT_TRUE (vm->importAudioFiles ({ big }));
    queue.runPending();
    EXPECT_EQ (placed, (std::vector<std::string> { "audio 20 kick.wav at 0 in the session", "audio 21 Long Take.wav at 0 in the session" }));
    EXPECT_EQ (inAudio(), (std::vector<std::string> { "Long Take.wav", "kick.wav" }));
    EXPECT_EQ (audioFolder.getChildFile ("Long Take.wav").getSize(), big.getSize());
}

TEST (ImportCopyGate, OnlyATestRunHoldsItsCopiesAtAGateItNames)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> arguments;
        std::map<std::string, std::string> environment;
        // Empty when the run must have no gate. Both conditions are needed for one: the
        // "--uitesting" argument and an absolute path in the environment.
        std::optional<std::string> gate;
    };
    const std::vector<Case> cases {
        { "a test run that names an absolute path", { "--uitesting" }, { { "KORIMBALE_UITEST_COPY_GATE", "/tmp/run/gate" } }, "/tmp/run/gate" },
        { "a person's run, whatever its environment", { "Song.dravoedit" }, { { "KORIMBALE_UITEST_COPY_GATE", "/tmp/run/gate" } }, std::nullopt },
        { "a test run without one", { "--uitesting" }, {}, std::nullopt },
        { "a path that depends on where the program runs", { "--uitesting" }, { { "KORIMBALE_UITEST_COPY_GATE", "gate" } }, std::nullopt },
        { "an empty one", { "--uitesting" }, { { "KORIMBALE_UITEST_COPY_GATE", "" } }, std::nullopt },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto gate = EditViewModel::testCopyGate (c.arguments, MapEnvironment (c.environment));
        // The result is turned into an optional path text, so that "no gate" and a wrong path both
        // fail with a readable comparison.
        EXPECT_EQ (gate ? std::optional<std::string> (gate->getFullPathName().toStdString()) : std::nullopt, c.gate);
    }
}

TEST_F (FileDrops, ADropWithNothingToPlaceIsNotTaken)
{
    struct Case
    {
        const char* what;
        std::vector<juce::File> files;
        // Set when the engine is to refuse every new track, so that files which could be placed
        // fail at that last step.
        bool refuse = false;
    };
    // The files of all the cases are written while this list is built, before the first drop. The
    // cases must not use one name for different contents, or the later one would win.
    const std::vector<Case> cases {
        { "no files", {} },
        { "files of other kinds", { file ("notes.txt", "x"), file ("picture.png", "x") } },
        { "files that no longer exist", { dropped.getChildFile ("gone.wav"), dropped.getChildFile ("gone.mid") } },
        { "drag files that are no drag files", { file ("list.json", "[1,2]"), file ("midi_x.json", R"({"notes":[]})") } },
        { "a MIDI file that cannot be read", { file ("broken.mid", "garbage") } },
        { "an engine that makes no tracks", { file ("kick.wav", "RIFF"), file ("midi_y.json", dragFile) }, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Set for each case, so a refusal does not carry over to another.
        refuseTracks = c.refuse;
        const auto before = engineTracks.size();
        EXPECT_FALSE (drop (c.files, 0.0));
        EXPECT_EQ (engineTracks.size(), before);
        EXPECT_TRUE (placed.empty());
    }
    // Only the last case drops a kick.wav, so this looks at the copy made before the engine
    // refused its track.
    EXPECT_FALSE (audioFolder.getChildFile ("kick.wav").exists()) << "the copy goes with the track that was not made";
}

TEST_F (FileDrops, ADroppedFileNeverReplacesAnotherOfTheSameNameInTheSession)
{
    ASSERT_TRUE (audioFolder.createDirectory());
    ASSERT_TRUE (audioFolder.getChildFile ("kick.wav").replaceWithText ("the session's own kick"));
    EXPECT_TRUE (vm->loadAudioFilesToNewTracks ({ file ("kick.wav", "another kick") }, -3.0f));
    queue.runPending();
    EXPECT_EQ (placed, (std::vector<std::string> { "audio 20 kick 2.wav at 0 in the session" })) << "a time before 0 starts at 0";
    EXPECT_EQ (audioFolder.getChildFile ("kick.wav").loadFileAsString(), "the session's own kick");
    // The track is named after the file that was dropped, not after its copy "kick 2.wav".
    EXPECT_EQ (trackNames().back(), "kick");
}

TEST_F (FileDrops, FilesDroppedOnALaneGoOntoItOneAfterAnotherWithSoundCopiedIntoTheSession)
{
    // The engine lists each clip placed on a lane, three seconds long.
    struct LaneClip
    {
        std::int64_t track;
        std::string name;
        double at;
    };
    // The loader below adds to this list and the timeline reads it, both by reference. That closes
    // the circle: a clip placed by one load is in the timeline that the next load can be lined up
    // against.
    std::vector<LaneClip> laneClips;
    // Takes the place of the fixture's timeline, with the fixed lanes 7 for audio and 8 for MIDI.
    // Each clip ends 3 s after its start, so one placed at 1 tells the view model that the lane is
    // taken until 4.
    const auto timeline = [&laneClips] {
        auto tracks = json::OrderedJson::array();
        for (const auto& [id, name, midi] : { std::tuple<std::int64_t, const char*, bool> { 7, "Drums", false }, { 8, "Keys", true } })
        {
            auto clips = json::OrderedJson::array();
            for (const auto& c : laneClips)
                if (c.track == id)
                    clips.push_back ({ { "clip_id", c.name }, { "start_time", c.at }, { "end_time", c.at + 3.0 } });
            json::OrderedJson t { { "track_name", name }, { "track_id", id }, { "id", id - 7 }, { "clips", clips } };
            if (midi)
                t["tags"] = json::OrderedJson::array ({ "midi" });
            tracks.push_back (t);
        }
        return json::OrderedJson { { "tracks", tracks } }.dump();
    };
    // The lanes have to be known to the view model before a drop can name one, so the timeline is
    // published first and the engine's own answer is changed afterwards.
    publish (timeline());
    ASSERT_EQ (vm->tracks->size(), 2u);
    fake->on.getTimeline = [timeline] { return std::optional<std::string> (timeline()); };
    // Records the load as the fixture does and also adds the clip to its lane. Without that the
    // lane would stay empty in the timeline, and there would be no end for the second file to
    // start at.
    fake->on.loadAudioToTrack = [this, &laneClips] (auto track, auto file, auto folder, double at) {
        placed.push_back ("audio " + std::string (*track) + " " + std::string (*file) + " at " + std::to_string ((int) at)
                          + (juce::File (std::string (*folder)) == audioFolder ? " in the session" : " elsewhere"));
        laneClips.push_back ({ std::stoll (std::string (*track)), std::string (*file), at });
        return true;
    };
    ASSERT_TRUE (audioFolder.createDirectory());
    ASSERT_TRUE (audioFolder.getChildFile ("kick.wav").replaceWithText ("the session's own kick"));

    // Sound files onto the audio lane: copied into the session (never over
    // its own file), each starting where the one before ends, each told as
    // a clip made once it is there.
    EXPECT_TRUE (drop ({ file ("kick.wav", "another kick"), midiFile ("Groove.mid"), file ("snare.wav", "snare") }, 1.0, 7));
    // The drop is at 1 and the first clip ends at 1 + 3 = 4, so snare.wav starts at 4. The MIDI
    // file between them takes up no time.
    EXPECT_EQ (placed, (std::vector<std::string> { "audio 7 kick 2.wav at 1 in the session", "audio 7 snare.wav at 4 in the session" }))
        << "the MIDI file is not of the lane's kind";
    EXPECT_EQ (audioFolder.getChildFile ("kick.wav").loadFileAsString(), "the session's own kick");
    EXPECT_EQ (audioFolder.getChildFile ("kick 2.wav").loadFileAsString(), "another kick");
    std::vector<std::string> created;
    for (const auto& e : analytics.events)
        if (e.name == "clip_created")
            created.push_back (e.properties.dump());
    // Two equal events, one for each sound that was placed and none for the MIDI file that was
    // left out. Both name index 0, the position of the Drums lane.
    EXPECT_EQ (created, (std::vector<std::string> (2, R"({"clip_type":"audio","track_index":0,"method":"import"})")));

    // MIDI files onto the MIDI lane, each after the clip length of the one before.
    placed.clear();
    // The first clip is 4 s long, the length midiFile writes, so the second starts at 2 + 4 = 6.
    // The sound file between them is not of this lane's kind and moves nothing.
    EXPECT_TRUE (drop ({ midiFile ("Groove.mid"), file ("kick.wav", "x"), midiFile ("Fill.midi") }, 2.0, 8));
    EXPECT_EQ (placed, (std::vector<std::string> { "midi 8 at 2 with 2 notes", "midi 8 at 6 with 2 notes" }));

    // Nothing of the lane's kind, no such lane, or an unreadable MIDI file: nothing placed.
    placed.clear();
    EXPECT_FALSE (drop ({ file ("notes.txt", "no sound"), dropped.getChildFile ("gone.wav") }, 0.0, 7));
    // The file is good but lane 99 is in no timeline. The drop must fail and not fall back to a
    // new track.
    EXPECT_FALSE (drop ({ file ("snare.wav", "snare") }, 0.0, 99));
    EXPECT_FALSE (drop ({ file ("Broken.mid", "not a MIDI file") }, 0.0, 8));
    EXPECT_TRUE (placed.empty());

    // A load the engine refuses is no clip: no event, and the new copy goes.
    analytics.events.clear();
    fake->on.loadAudioToTrack = [] (auto, auto, auto, double) { return false; };
    EXPECT_FALSE (drop ({ file ("hat.wav", "RIFF hat") }, 0.0, 7));
    EXPECT_TRUE (analytics.events.empty());
    EXPECT_FALSE (audioFolder.getChildFile ("hat.wav").exists());
}

TEST_F (FileDrops, OnlyRegularFilesOfABoundedSizeAreReadAndThePersonIsToldWhyNot)
{
    // A device never ends, a named pipe blocks its reader until someone
    // writes, and a file beyond the size of any sound file would fill the
    // disk: none of them is read or copied, and the notice names each.
    struct Row
    {
        // The file is made only when its row's turn comes and is deleted at the end of the row, so
        // the pipes and links do not lie beside the files of another row.
        const char* name;
        std::function<juce::File()> make;
        std::string why;
    };
    // The link has an ordinary name with a known extension, so it gets through the file-type rule.
    // What refuses it is the kind of file the link leads to.
    const auto linkTo = [this] (const char* name, const char* target) {
        const auto link = dropped.getChildFile (name);
        EXPECT_EQ (::symlink (target, link.getFullPathName().toRawUTF8()), 0);
        return link;
    };
    // No one ever writes to this pipe. Code that opened it for reading would hang the test, so the
    // check of the file's kind has to come before any opening.
    const auto fifo = [this] (const char* name) {
        const auto pipe = dropped.getChildFile (name);
        EXPECT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
        return pipe;
    };
    const std::vector<Row> rows {
        { "a sound file that is /dev/zero", [&] { return linkTo ("zero.wav", "/dev/zero"); }, "it is not a regular file" },
        { "a MIDI file that is /dev/zero", [&] { return linkTo ("zero.mid", "/dev/zero"); }, "it is not a regular file" },
        { "a sound file that is a named pipe", [&] { return fifo ("pipe.wav"); }, "it is not a regular file" },
        { "a MIDI file that is a named pipe", [&] { return fifo ("pipe.mid"); }, "it is not a regular file" },
        { "a sound file larger than any", [&] {
             // The stream only brings an empty file into being, which truncate then stretches to
             // one byte over the limit: 4096 MB is 4294967296 bytes, so the notice names
             // 4294967297.
             const auto huge = dropped.getChildFile ("huge.wav");
             juce::FileOutputStream (huge).flush();
             EXPECT_EQ (::truncate (huge.getFullPathName().toRawUTF8(), (off_t) AudioImport::largestSoundFileBytes + 1), 0);
             return huge;
         },
          "it holds 4294967297 bytes, more than the 4096 MB" },
        { "a MIDI file larger than any", [&] {
             // The same for MIDI, whose limit is far lower: 16 MB is 16777216 bytes, and one more
             // gives the 16777217 in the notice.
             const auto huge = dropped.getChildFile ("huge.mid");
             juce::FileOutputStream (huge).flush();
             EXPECT_EQ (::truncate (huge.getFullPathName().toRawUTF8(), (off_t) DroppedFiles::largestMidiFileBytes + 1), 0);
             return huge;
         },
          "it holds 16777217 bytes, more than the 16 MB" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto f = row.make();
        placed.clear();
        // The notice of the row before is taken away, so the check below cannot pass on an old
        // one.
        vm->dismissImportNotice();
        EXPECT_FALSE (drop ({ f }, 0.0));
        EXPECT_TRUE (placed.empty());
        ASSERT_TRUE (vm->importNotice.get().has_value());
        // rfind from position 0 that gives 0 means "starts with". The rest of the notice, after
        // the file's name and the reason, is left open.
        EXPECT_EQ (vm->importNotice.get()->rfind (f.getFileName().toStdString() + ": " + row.why, 0), 0u) << *vm->importNotice.get();
        EXPECT_EQ (audioFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << "nothing of it was copied";
        f.deleteFile();
    }

    // One of several files fails: the others go in, and the notice names it alone.
    placed.clear();
    vm->dismissImportNotice();
    const auto pipe = fifo ("again.wav");
    EXPECT_TRUE (drop ({ file ("kick.wav", "RIFF kick"), pipe, file ("notes.txt", "no sound") }, 0.0));
    EXPECT_EQ (placed, (std::vector<std::string> { "audio 20 kick.wav at 0 in the session" }));
    // One line for each file. The file of a wrong kind comes first although it was dropped last,
    // because kinds are sorted out before any file is looked into.
    EXPECT_EQ (vm->importNotice.get(),
               std::optional<std::string> ("notes.txt: it is of a kind that cannot go into the session\nagain.wav: it is not a regular file (it is a device, a pipe or a socket), so it is not read"));
}

TEST_F (FileDrops, ALargeImportShowsItsProgressAndACancelLeavesNothing)
{
    // The copy runs when the test lets it: after the Cancel.
    std::vector<std::function<void()>> pending;
    // Keeps the work back, so that the progress can be seen at its start and the Cancel comes
    // before the copy has begun.
    background = [&pending] (std::function<void()> task) { pending.push_back (std::move (task)); };
    auto& model = *vm;
    const auto big = dropped.getChildFile ("Long Take.wav");
    {
        // 40 MB of real bytes. The block ends the stream, which writes out what it still holds,
        // before the size is taken.
        juce::FileOutputStream out (big);
        const std::string megabyte (std::size_t (1) << 20, 'a');
        for (int i = 0; i < 40; ++i)
            out.write (megabyte.data(), megabyte.size());
    }
    // Guards the test itself: if the limit were raised past 40 MB, no progress would show and the
    // checks below would mean nothing.
    ASSERT_GT ((std::uint64_t) big.getSize(), EditViewModel::largeImportBytes);
    std::optional<std::vector<juce::File>> answer;
    EXPECT_TRUE (model.importAudioFiles ({ big }, [&answer] (const std::vector<juce::File>& files) { answer = files; }));
    ASSERT_TRUE (model.importProgress.get().has_value());
    EXPECT_EQ (model.importProgress.get()->share, 0.0);
    EXPECT_EQ (model.importProgress.get()->fileName, "Long Take.wav");

    // The Cancel comes while the work is still waiting, so the work has to find it when it starts
    // and not only between two pieces.
    model.cancelImport();
    ASSERT_EQ (pending.size(), 1u);
    pending.front()();
    queue.runPending();
    EXPECT_FALSE (model.importProgress.get().has_value());
    // An import that was cancelled still answers, with an empty list. An answer that never came
    // would leave the optional empty and fail here.
    EXPECT_EQ (answer, std::optional<std::vector<juce::File>> (std::vector<juce::File> {}));
    EXPECT_TRUE (placed.empty());
    EXPECT_EQ (audioFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0) << "no copy and no piece of one";
    EXPECT_FALSE (model.importNotice.get().has_value()) << "the person chose to stop it";

    // Let run, it goes in whole, and the progress said how far it came.
    answer.reset();
    // The cancelled task is still in the list. Without this, front() would run that one again and
    // not the new import.
    pending.clear();
    std::vector<double> shares;
    // The value also changes to empty when the import ends. That carries no share and is passed
    // over, so the last number kept is the last progress shown.
    const auto watching = model.importProgress.onChange ([&shares] (const auto& p) {
        if (p)
            shares.push_back (p->share);
    });
    EXPECT_TRUE (model.importAudioFiles ({ big }, [&answer] (const std::vector<juce::File>& files) { answer = files; }));
    pending.front()();
    queue.runPending();
    EXPECT_FALSE (model.importProgress.get().has_value());
    ASSERT_TRUE (answer.has_value());
    EXPECT_EQ (answer->size(), 1u);
    EXPECT_EQ (audioFolder.getChildFile ("Long Take.wav").getSize(), big.getSize());
    // At least a start, something in between and the end. The shares may repeat but must not go
    // back, and the last has to be exactly 1.
    ASSERT_GE (shares.size(), 3u);
    EXPECT_TRUE (std::is_sorted (shares.begin(), shares.end()));
    EXPECT_EQ (shares.back(), 1.0);
}

TEST_F (FileDrops, TheMidiFileReaderReadsAStandardMidiFileAndFitsADragFile)
{
    juce::MidiMessageSequence sequence;
    sequence.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0.0);
    sequence.addEvent (juce::MidiMessage::noteOff (1, 60), 960.0);
    sequence.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 80), 960.0);
    sequence.addEvent (juce::MidiMessage::noteOff (1, 64), 1440.0);
    juce::MidiFile midi;
    // 960 ticks a quarter note here, not the 480 of the helper, so a reader that took a fixed
    // resolution would get the times wrong. Tick 960 is 0.5 s and tick 1440 is 0.75 s.
    midi.setTicksPerQuarterNote (960);
    midi.addTrack (sequence);
    const auto smf = dropped.getChildFile ("Two.mid");
    {
        juce::FileOutputStream out (smf);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (midi.writeTo (out));
    }
    // At the file's default tempo of 120 bpm a quarter note is 0.5 s.
    const auto content = readDroppedMidiFile (smf);
    ASSERT_TRUE (content.has_value());
    ASSERT_EQ (content->notes.size(), 2u);
    EXPECT_EQ (content->notes[0].pitch, 60);
    EXPECT_DOUBLE_EQ (content->notes[0].duration, 0.5);
    EXPECT_DOUBLE_EQ (content->notes[1].startTime, 0.5);
    // The clip ends with its last note: 64 starts at 0.5 s and lasts 0.25 s.
    EXPECT_DOUBLE_EQ (content->clipLength, 0.75);
    EXPECT_FALSE (readDroppedMidiFile (file ("Broken.mid", "not a MIDI file")).has_value());
    // The same function takes both forms, so the caller need not choose between a drag file and a
    // MIDI file.
    EXPECT_TRUE (readDroppedMidiFile (file ("midi_1_Lead_ab12cd34.json", dragFile)).has_value());
}

TEST_F (FileDrops, AnImportTheEngineRefusesLeavesNoTrackAndNoCopy)
{
    letTheEngineDeleteTracks();
    // The tracks can be made but not filled, which is a later failure than refuseTracks gives: by
    // now a track and a copy exist and both have to be taken back.
    fake->on.loadAudioToTrack = [] (auto, auto, auto, double) { return false; };
    fake->on.addMidiClipToTrack = [] (auto, double, auto) { return false; };
    ASSERT_TRUE (audioFolder.createDirectory());
    // The session already has a file of a name that is dropped below, so the clean-up must remove
    // what this import made and not simply whatever is called kept.wav.
    ASSERT_TRUE (audioFolder.getChildFile ("kept.wav").replaceWithText ("RIFF kept"));

    const std::vector<juce::File> files { file ("snare.wav", "RIFF snare"), file ("kept.wav", "RIFF kept"), file ("midi_z.json", dragFile) };
    EXPECT_FALSE (drop (files, 1.0));
    EXPECT_EQ (trackNames(), (std::vector<std::string> { "Drums" })) << "no empty audio or MIDI track stays";
    EXPECT_FALSE (audioFolder.getChildFile ("snare.wav").exists()) << "the new copy goes with its failed import";
    EXPECT_EQ (audioFolder.getChildFile ("kept.wav").loadFileAsString(), "RIFF kept") << "a file that was there before stays";
    // The person is told of each, as of a file refused before its copy.
    EXPECT_EQ (vm->importNotice.get(), std::optional<std::string> ("snare.wav: the engine could not load it as a clip\n"
                                                                   "kept.wav: the engine could not load it as a clip\n"
                                                                   "midi_z.json: the engine could not place its notes on a new track"));
    // The direct way in, without a dropped file, has to take its empty track back as well.
    EXPECT_FALSE (vm->loadMidiNotesToNewTrack (twoNotes().notes, 0.0, 4.0));
    EXPECT_EQ (trackNames(), (std::vector<std::string> { "Drums" }));
}

TEST_F (FileDrops, ASoundFileTheEnginesReadersRefuseIsToldBeforeAnythingIsCopied)
{
    std::vector<std::string> asked;
    // Answers by file name with the ways a sound file can fail: an error, no channels and no
    // frames. Any other name gets one second of stereo, 44100 frames at 44100 Hz.
    fake->on.getAudioFileInfo = [&asked] (auto file) -> std::optional<std::string> {
        const auto name = juce::File (std::string (*file)).getFileName().toStdString();
        asked.push_back (name);
        if (name == "notes.wav")
            return std::string (R"({"error":"No reader of the engine opens notes.wav"})");
        if (name == "silent.wav")
            return std::string (R"({"sample_rate":44100,"channels":0,"frames":10})");
        if (name == "empty.wav")
            return std::string (R"({"sample_rate":44100,"channels":2,"frames":0})");
        return std::string (R"({"sample_rate":44100,"channels":2,"frames":44100})");
    };
    const std::vector<juce::File> files { file ("notes.wav", "notes"), file ("silent.wav", "RIFF"), file ("empty.wav", "RIFF"), file ("kick.wav", "RIFF kick") };
    EXPECT_TRUE (drop (files, 0.0));
    // The names are those of the dropped files. A question about a copy would show another name
    // here, such as the hidden one a copy has at first.
    EXPECT_EQ (asked, (std::vector<std::string> { "notes.wav", "silent.wav", "empty.wav", "kick.wav" })) << "asked of the dropped file itself";
    EXPECT_EQ (placed, (std::vector<std::string> { "audio 20 kick.wav at 0 in the session" }));
    EXPECT_EQ (vm->importNotice.get(), std::optional<std::string> ("notes.wav: it does not open as sound\n"
                                                                   "silent.wav: it holds no sound a track plays (0 channels at 44100 Hz)\n"
                                                                   "empty.wav: it holds no sound"));
    for (const auto* name : { "notes.wav", "silent.wav", "empty.wav" })
        EXPECT_FALSE (audioFolder.getChildFile (name).exists()) << name << " was not copied";
}

TEST_F (FileDrops, StandardMidiFilesAreReadThroughTheirWholeTempoMapOnEveryTrackAndChannel)
{
    const auto write = [this] (const juce::String& name, int format, const std::vector<juce::MidiMessageSequence>& tracks) {
        return writeMidiFile (name, format, tracks);
    };
    // 120 bpm for the first two beats (0.5 s each), then 60 bpm (1 s each).
    juce::MidiMessageSequence tempo;
    // A tempo event holds microseconds for each quarter note: 500000 is 120 bpm and 1000000 is 60
    // bpm. The change is at tick 960, which is beat 2.
    tempo.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0.0);
    tempo.addEvent (juce::MidiMessage::tempoMetaEvent (1000000), 960.0);
    juce::MidiMessageSequence lead, bass;
    // The lead plays 60 on beat 0 and 62 on beat 3, and the bass plays 36 on beat 2, each for one
    // beat. The bass lies between the two lead notes, which tests the order of notes across
    // tracks.
    lead.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0.0);
    lead.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 0), 480.0); // ends its note
    lead.addEvent (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 90), 1440.0);
    lead.addEvent (juce::MidiMessage::noteOff (1, 62), 1920.0);
    bass.addEvent (juce::MidiMessage::noteOn (2, 36, (juce::uint8) 70), 960.0);
    bass.addEvent (juce::MidiMessage::noteOn (2, 36, (juce::uint8) 0), 1440.0);

    struct Row
    {
        const char* what;
        juce::File file;
    };
    // Format 0 has a single track, so the tempo and both parts are merged into one and put in
    // order of time. Only the channels still tell the parts apart.
    juce::MidiMessageSequence all (tempo);
    all.addSequence (lead, 0.0);
    all.addSequence (bass, 0.0);
    all.sort();
    const Row rows[] = {
        { "format 1: a tempo track and a track per part", write ("Song1.mid", 1, { tempo, lead, bass }) },
        { "format 0: one track, two channels", write ("Song0.mid", 0, { all }) },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        const auto content = readDroppedMidiFile (row.file);
        ASSERT_TRUE (content.has_value());
        ASSERT_EQ (content->notes.size(), 3u);
        // Beat 0 at 0 s, beat 2 at 1 s (the change), beat 3 at 2 s, beat 4 at 3 s.
        EXPECT_EQ (content->notes[0].pitch, 60);
        EXPECT_NEAR (content->notes[0].startTime, 0.0, 1e-6);
        EXPECT_NEAR (content->notes[0].duration, 0.5, 1e-6) << "a note-on of velocity 0 ends the note";
        // The bass note comes second, although its track is written after the lead: the notes are
        // in order of their start over all tracks.
        EXPECT_EQ (content->notes[1].pitch, 36);
        EXPECT_NEAR (content->notes[1].startTime, 1.0, 1e-6);
        EXPECT_NEAR (content->notes[1].duration, 1.0, 1e-6);
        EXPECT_EQ (content->notes[2].pitch, 62);
        // Two beats of 0.5 s and one of 1 s make 2 s. By the first tempo alone beat 3 would be at
        // 1.5 s.
        EXPECT_NEAR (content->notes[2].startTime, 2.0, 1e-6) << "the second tempo counts";
        EXPECT_NEAR (content->notes[2].duration, 1.0, 1e-6);
        EXPECT_NEAR (content->clipLength, 3.0, 1e-6);
    }

    // Only controllers: no notes, nothing to place.
    juce::MidiMessageSequence controllers;
    controllers.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 0.0);
    EXPECT_FALSE (readDroppedMidiFile (write ("Controllers.mid", 1, { controllers })).has_value());
}

TEST_F (FileDrops, AMidiFileFromOutsideIsReadInOnePassOrRefusedWithTheReason)
{
    // A Standard MIDI File of one track, its division as given, its events
    // as (delta ticks, bytes).
    const auto rawMidi = [this] (const juce::String& name, std::uint16_t division, const std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>>& events) {
        juce::MemoryOutputStream track;
        for (const auto& [delta, bytes] : events)
        {
            // A variable-length quantity, most significant 7 bits first.
            std::vector<std::uint8_t> vlq { (std::uint8_t) (delta & 0x7f) };
            // The low 7 bits are already stored, and each further group goes in front with its top
            // bit set to say that more follows. A delta of 480 becomes 0x83 0x60: 480 >> 7 is 3,
            // and 96 is left.
            for (auto rest = delta >> 7; rest != 0; rest >>= 7)
                vlq.insert (vlq.begin(), (std::uint8_t) (0x80 | (rest & 0x7f)));
            track.write (vlq.data(), vlq.size());
            track.write (bytes.data(), bytes.size());
        }
        // An end-of-track event at delta 0. The length is given because the first byte is zero,
        // where a plain C string would end.
        track.write ("\x00\xff\x2f\x00", 4);
        juce::MemoryOutputStream out;
        out.write ("MThd", 4);
        out.writeIntBigEndian (6);
        out.writeShortBigEndian (0);
        out.writeShortBigEndian (1);
        out.writeShortBigEndian ((short) division);
        out.write ("MTrk", 4);
        // A track chunk gives its length ahead of its data. That is why the events are first
        // gathered in a stream of their own.
        out.writeIntBigEndian ((int) track.getDataSize());
        out << track.getMemoryBlock();
        const auto f = dropped.getChildFile (name);
        EXPECT_TRUE (f.replaceWithData (out.getData(), out.getDataSize()));
        return f;
    };
    // One note held for 480 ticks. What this means in seconds depends only on the division it is
    // written with, so the same events serve several rows.
    const std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> oneNote { { 0, { 0x90, 60, 100 } }, { 480, { 0x80, 60, 0 } } };

    struct Row
    {
        const char* name;
        juce::File file;
        /** Empty when it is read. */
        std::string why;
        std::size_t notes = 0;
    };
    // Each note-on ends the one before on its key; the last never ends.
    const auto noteOns = [] (int count) {
        std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> events;
        events.reserve ((std::size_t) count);
        // The first note-on is at tick 0 and each later one a tick after the one before. As the
        // last one gets no end, count note-ons give count - 1 notes.
        for (int i = 0; i < count; ++i)
            events.push_back ({ i == 0 ? 0u : 1u, { 0x90, 60, 90 } });
        return events;
    };
    const auto most = (int) DroppedFiles::mostNotesPerImport;
    // The limit is met from both sides: 100,001 note-ons give the 100,000 notes that are allowed,
    // and 100,002 give one too many. In an SMPTE division the high byte is the negative frame rate
    // and the low byte the ticks in a frame, so 0xe7 is 25 frames and 0x28 is 40 ticks.
    const std::vector<Row> rows {
        { "as many notes as one import takes", rawMidi ("Endless.mid", 480, noteOns (most + 1)), "", DroppedFiles::mostNotesPerImport },
        { "a million note-ons and no note-off", rawMidi ("Million.mid", 480, noteOns (1000000)), "it holds more than 100,000 notes, the most one import takes" },
        { "one note more than one import takes", rawMidi ("OneMore.mid", 480, noteOns (most + 2)), "it holds more than 100,000 notes, the most one import takes" },
        { "an SMPTE division of zero ticks a frame", rawMidi ("Smpte.mid", 0xe700, oneNote), "its time division gives no time (zero ticks)" },
        { "a division of zero ticks a quarter note", rawMidi ("Zero.mid", 0, oneNote), "its time division gives no time (zero ticks)" },
        { "an SMPTE division of 25 frames of 40 ticks", rawMidi ("Smpte40.mid", 0xe728, oneNote), "", 1 },
        { "no MIDI file at all", file ("Text.mid", "not a MIDI file"), "it is no Standard MIDI File" },
        { "controllers only", rawMidi ("Knobs.mid", 480, { { 0, { 0xb0, 7, 100 } } }), "it holds no notes" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        juce::String why;
        const auto content = readDroppedMidiFile (row.file, why);
        EXPECT_EQ (why.toStdString(), row.why);
        // A file is either read or has a reason, never both and never neither.
        EXPECT_EQ (content.has_value(), row.why.empty());
        if (! content)
            continue;
        ASSERT_EQ (content->notes.size(), row.notes);
        // A division of zero ticks would give times that are infinite or no number at all, so each
        // note of a file that was read is checked for that.
        for (const auto& n : content->notes)
            ASSERT_TRUE (std::isfinite (n.startTime) && std::isfinite (n.duration) && n.duration >= 0.0);
    }
    // 25 frames of 40 ticks: a tick is a millisecond.
    juce::String why;
    // Rows are picked by their position from here on: 5 is the SMPTE file of 40 ticks, 0 the
    // fullest file and 3 the zero SMPTE division. A row put in ahead of them shifts these numbers.
    const auto smpte = readDroppedMidiFile (rows[5].file, why);
    ASSERT_TRUE (smpte.has_value());
    // 25 x 40 is 1000 ticks a second, so 480 ticks are 0.48 s. The tempo plays no part in such a
    // file.
    EXPECT_DOUBLE_EQ (smpte->notes.front().duration, 0.48);
    // Each note one tick (1/960 s at 120 bpm) after the one before.
    const auto endlessNotes = readDroppedMidiFile (rows[0].file, why);
    ASSERT_TRUE (endlessNotes.has_value());
    // A quarter note of 0.5 s over 480 ticks makes a tick 1/960 s. A note far into the file shows
    // that the small steps do not add up to an error.
    EXPECT_NEAR (endlessNotes->notes[1234].startTime, 1234.0 / 960.0, 1e-9);
    EXPECT_NEAR (endlessNotes->notes[1234].duration, 1.0 / 960.0, 1e-9);

    // Dropped, the file that is refused is named with its reason.
    EXPECT_FALSE (drop ({ rows[3].file }, 0.0));
    EXPECT_EQ (vm->importNotice.get(), std::optional<std::string> ("Smpte.mid: its time division gives no time (zero ticks)"));
}

TEST_F (FileDrops, OneImportBringsAtMostItsNotesAndThePersonIsToldTheLimit)
{
    // Two files that fit alone, the second too many with the first; a drag
    // file past what is left; and a file of too many notes on its own.
    const auto notesFile = [this] (const juce::String& name, int count) {
        juce::MidiMessageSequence sequence;
        for (int i = 0; i < count; ++i)
        {
            // Note i lasts from tick 2i to 2i + 1, so no two touch and the file holds exactly
            // count notes.
            sequence.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), 2.0 * i);
            sequence.addEvent (juce::MidiMessage::noteOff (1, 60), 2.0 * i + 1.0);
        }
        return writeMidiFile (name, 1, { sequence });
    };
    const auto most = (int) DroppedFiles::mostNotesPerImport;
    // 99,990 notes leave room for 10. The second file brings 20 and is left out whole, not cut to
    // fit, and the drag file's single note still finds room.
    const auto first = notesFile ("First.mid", most - 10);
    const auto second = notesFile ("Second.mid", 20);
    const auto dragged = file ("midi_1_Lead_ab12cd34.json", dragFile);
    ASSERT_TRUE (drop ({ first, second, dragged }, 0.0));
    // The second track made has id 21, so no track was made for the file that was left out.
    EXPECT_EQ (placed, (std::vector<std::string> { "midi 20 at 0 with " + std::to_string (most - 10) + " notes", "midi 21 at 0 with 1 notes" }))
        << "the drag file's note still fits after the second file is left out";
    EXPECT_EQ (vm->importNotice.get(), std::optional<std::string> ("Second.mid: with the files before it, it would bring more than the 100,000 notes one "
                                                                   "import takes (room was left for 10)"));

    placed.clear();
    vm->dismissImportNotice();
    // Alone and still too large, the file gets the other reason: it is over the limit itself,
    // whatever came before it.
    EXPECT_FALSE (drop ({ notesFile ("Orchestra.mid", most + 1) }, 0.0));
    EXPECT_TRUE (placed.empty());
    EXPECT_EQ (vm->importNotice.get(), std::optional<std::string> ("Orchestra.mid: it holds more than 100,000 notes, the most one import takes"));

    // A drag file is held to the same room.
    juce::String why;
    // The last argument is the number of notes there is still room for. With 0 the file is refused
    // and with 1 it is taken, although it lists two notes: only the one that can be used counts.
    EXPECT_FALSE (readDroppedMidiFile (dragged, why, 0).has_value());
    EXPECT_EQ (why.toStdString(), "with the files before it, it would bring more than the 100,000 notes one import takes (room was left for 0)");
    EXPECT_TRUE (readDroppedMidiFile (dragged, why, 1).has_value());
}

TEST_F (FileDrops, AacAndM4aBecomeAWavOfTheirOwnAndNothingStaysOfOneThatFails)
{
    // The engine decodes into the new WAV it is named.
    std::vector<std::string> decoded;
    // Notes each source and the name it is to become, then either fails or writes the WAV. The
    // success answer names the file written, as JSON.
    fake->on.convertAudioFileToWav = [&decoded] (auto source, auto destination) {
        const juce::File in { juce::String (std::string (*source)) }, out { juce::String (std::string (*destination)) };
        decoded.push_back (in.getFileName().toStdString() + " -> " + out.getFileName().toStdString());
        if (in.getFileName().startsWith ("Broken"))
            return std::optional<std::string> (R"({"error":"Could not convert Broken.m4a: no audio stream"})");
        EXPECT_FALSE (out.exists()) << "never over a file";
        out.replaceWithText ("RIFF decoded " + in.getFileName());
        return std::optional<std::string> (json::OrderedJson { { "file", out.getFullPathName().toStdString() } }.dump());
    };
    letTheEngineDeleteTracks();
    ASSERT_TRUE (audioFolder.createDirectory());
    // The name a decoded file would take is already in use, so the free name has to be found for
    // the WAV and not for the source: Song.M4A becomes "Song 2.wav".
    ASSERT_TRUE (audioFolder.getChildFile ("Song.wav").replaceWithText ("the session's own song"));

    EXPECT_TRUE (drop ({ file ("Song.M4A", "m4a"), file ("Voice.aac", "aac"), file ("Broken.m4a", "x") }, 1.0));
    EXPECT_EQ (decoded, (std::vector<std::string> { "Song.M4A -> Song 2.wav", "Voice.aac -> Voice.wav", "Broken.m4a -> Broken.wav" }));
    EXPECT_EQ (placed, (std::vector<std::string> { "audio 20 Song 2.wav at 1 in the session", "audio 21 Voice.wav at 1 in the session" }));
    // The track is called "Song" after the dropped file, although the WAV it plays is "Song
    // 2.wav".
    EXPECT_EQ (trackNames(), (std::vector<std::string> { "Drums", "Song", "Voice" }));
    EXPECT_EQ (audioFolder.getChildFile ("Song.wav").loadFileAsString(), "the session's own song");
    EXPECT_FALSE (audioFolder.getChildFile ("Song.M4A").exists()) << "the session plays the WAV, not a copy of its source";
    EXPECT_FALSE (audioFolder.getChildFile ("Broken.wav").exists());

    // A decoded file the engine then refuses goes with its track.
    fake->on.loadAudioToTrack = [] (auto, auto, auto, double) { return false; };
    EXPECT_FALSE (drop ({ file ("Late.m4a", "m4a") }, 0.0));
    EXPECT_EQ (trackNames(), (std::vector<std::string> { "Drums", "Song", "Voice" }));
    EXPECT_FALSE (audioFolder.getChildFile ("Late.wav").exists());
}

TEST_F (FileDrops, TheFileMenusImportTakesEverySoundFileTheEngineReadsOntoNewTracksAtTheStart)
{
    // The answer names what went in, for the import's analytics: not the
    // file that is no sound, the MIDI file or the one that has gone.
    std::optional<std::vector<std::string>> answer;
    const auto pad = file ("Pad.ogg", "OggS"), hit = file ("Hit.aif", "FORM");
    // Only a path beside the other files. Nothing is written there.
    const auto gone = pad.getSiblingFile ("Gone.wav");
    // Unlike a drop, this import takes sound files alone, so Groove.mid is passed over even though
    // it could be read.
    EXPECT_TRUE (vm->importAudioFiles ({ pad, file ("notes.txt", "x"), gone, hit, midiFile ("Groove.mid") },
                                       [&answer] (const std::vector<juce::File>& sources) {
                                           // Makes the optional hold a list even when no file went
                                           // in, so an empty answer can be told from none.
                                           answer.emplace();
                                           for (const auto& f : sources)
                                               answer->push_back (f.getFullPathName().toStdString());
                                       }));
    queue.runPending();
    // The paths are those of the files that were chosen, not of their copies in the session.
    EXPECT_EQ (answer, (std::optional<std::vector<std::string>> ({ pad.getFullPathName().toStdString(), hit.getFullPathName().toStdString() })));
    EXPECT_EQ (placed, (std::vector<std::string> { "audio 20 Pad.ogg at 0 in the session", "audio 21 Hit.aif at 0 in the session" }));
    EXPECT_EQ (trackNames(), (std::vector<std::string> { "Drums", "Pad", "Hit" }));
    // With nothing to import the call itself says no, and no work is needed to find that out.
    EXPECT_FALSE (vm->importAudioFiles ({ file ("notes.txt", "x") }));
}
