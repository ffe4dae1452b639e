/*
 * Plays computer keys and panel notes into a MusicalTypingController and checks what reaches a
 * fake engine, the typing state, analytics and the log. The fixture binds a view model with one
 * audio and two MIDI tracks, lets the engine accept each MIDI call, then builds and starts the
 * controller. A key press is turned into a pitch using the state's octave and sent to the first
 * selected MIDI track; control keys change the state, whose changes are passed on as pitch bend or
 * controller messages. The fake keeps its calls in order, so the tests can compare whole sequences
 * of note-ons and note-offs.
 */
#include "ViewModels/MusicalTypingController.h"
#include "support/EditViewModelFixture.h"

#include <gtest/gtest.h>

using namespace korimbale;

namespace
{
// The engine id is kept apart from the track id, so a test can tell which of the two was sent:
// track 1 is known to the engine as 8.
Track track (std::int64_t id, TrackType type, std::int64_t engineId)
{
    return Track (id, "T" + std::to_string (id), type, 0.8f, 0.0f, 0.0f, 0.0f, false, false, false, std::nullopt, 2, engineId);
}

struct MusicalTyping : ::testing::Test, test::EditViewModelFixture
{
    // Declared before the controller and therefore destroyed after it, since members go in reverse
    // order. The controller still needs the state while it ends its held notes.
    MusicalTypingState state;
    std::unique_ptr<MusicalTypingController> typing;

    void SetUp() override
    {
        auto& m = bound (R"({"tracks":[]})");
        m.tracks = std::vector<Track> { track (0, TrackType::audio, 7), track (1, TrackType::midi, 8), track (2, TrackType::midi, 9) };
        // A std::set iterates in ascending order whatever order it is filled in, so the selection
        // is visited as 0, 1, 2. Track 0 is audio and is passed over, which makes track 1, engine
        // id 8, the target.
        m.selectedTrackIndices = std::set<std::int64_t> { 0, 2, 1 };
        fake->on.sendMidiNoteOn = zorvi::bridge::testing::returns (true);
        fake->on.sendMidiNoteOff = zorvi::bridge::testing::returns (true);
        fake->on.sendMidiPitchBend = zorvi::bridge::testing::returns (true);
        fake->on.sendMidiControlChange = zorvi::bridge::testing::returns (true);
        fake->on.setupVirtualMidiRecording = zorvi::bridge::testing::returns (true);
        // Built only once tracks, selection and engine replies are in place. Without start() it
        // would take no keys. The pointer lets a test destroy the controller while state and
        // engine live on.
        typing = std::make_unique<MusicalTypingController> (m, state, analytics);
        typing->start();
    }

    /** "on 60 0.77" / "off 60" per note message, in order. */
    std::vector<std::string> notes() const
    {
        std::vector<std::string> out;
        for (const auto& c : fake->calls())
        {
            // args[0] is the engine's track id, args[2] the pitch and args[3] the velocity as a
            // fraction of 127. The default velocity 98 appears as 98 / 127 = 0.77165353.
            if (c.method == "sendMidiNoteOn")
                out.push_back ("on " + c.args[0] + " " + c.args[2] + " " + c.args[3]);
            if (c.method == "sendMidiNoteOff")
                out.push_back ("off " + c.args[0] + " " + c.args[2]);
        }
        return out;
    }
};
} // namespace

TEST (MusicalTypingKeys, OneTableOfPlayingKeysFromAToTheQuote)
{
    const std::pair<char, int> table[] = { { 'a', 60 }, { 'w', 61 }, { 's', 62 }, { 'e', 63 }, { 'd', 64 }, { 'f', 65 }, { 't', 66 }, { 'g', 67 }, { 'y', 68 }, { 'h', 69 }, { 'u', 70 }, { 'j', 71 }, { 'k', 72 }, { 'o', 73 }, { 'l', 74 }, { 'p', 75 }, { ';', 76 }, { '\'', 77 } };
    for (const auto& [key, note] : table)
        EXPECT_EQ (MusicalTypingController::tableNote (key), note) << key;
    // Equal sizes together with the matches above mean that the controller's table has no key
    // beyond these.
    EXPECT_EQ (MusicalTypingController::keyTable().size(), std::size (table));
    for (char key : { 'i', 'b', 'n', 'm', 'z', 'q', '9', '0', ' ' })
        EXPECT_FALSE (MusicalTypingController::tableNote (key).has_value()) << key;
    int black = 0;
    for (const auto& k : MusicalTypingController::keyTable())
        black += k.isBlack ? 1 : 0;
    EXPECT_EQ (black, 7);
    for (char key : { 'z', 'x', 'c', 'v', '1', '2', '3', '4', '5', '6', '7', '8', '\t' })
        EXPECT_TRUE (MusicalTypingController::controlKey (key).has_value()) << key;
    // An overlap would make one press both sound a note and change a setting.
    for (const auto& k : MusicalTypingController::keyTable())
        EXPECT_FALSE (MusicalTypingController::controlKey (k.key).has_value()) << "a key plays or controls, never both";
}

TEST_F (MusicalTyping, AHeldKeyPlaysOneNoteOnTheFirstSelectedMidiTrack)
{
    EXPECT_TRUE (typing->keyDown ('a', false, false));
    // The second argument marks an auto-repeat. The key is still claimed, so the window does not
    // get it, but no further note starts.
    EXPECT_TRUE (typing->keyDown ('a', true, false));
    EXPECT_TRUE (typing->keyDown ('a', false, false)) << "a second press without a release";
    EXPECT_TRUE (typing->keyUp ('a'));
    // A release with no note left to end is claimed as well, yet sends no second note-off.
    EXPECT_TRUE (typing->keyUp ('a'));
    EXPECT_EQ (notes(), (std::vector<std::string> { "on 8 60 0.77165353", "off 8 60" }));
    EXPECT_EQ (fake->lastCall ("setupVirtualMidiRecording")->args, (std::vector<std::string> { "8" }));
    ASSERT_EQ (analytics.events.size(), 1u);
    EXPECT_EQ (analytics.events[0].name, "midi_note_played");
    EXPECT_EQ (analytics.events[0].properties["pitch"], 60);
    EXPECT_EQ (analytics.events[0].properties["velocity"], 98);
    // Analytics receives the track's index, 1, and the velocity on the 0 to 127 scale, while the
    // engine is given id 8 and a fraction.
    EXPECT_EQ (analytics.events[0].properties["track_index"], 1);
    EXPECT_EQ (analytics.events[0].properties["is_recording"], false);
    EXPECT_TRUE (state.activeMidiNotes->empty());
}

TEST_F (MusicalTyping, AKeyUpStopsTheNoteItsKeyDownStartedWhateverTheOctaveIsNow)
{
    state.octaveOffset = 2;
    typing->keyDown ('a', false, false);
    // Two octaves up: 60 + 2 * 12 = 84.
    EXPECT_EQ (state.activeMidiNotes.get(), (std::set<int> { 84 }));
    typing->keyDown ('x', false, false);
    EXPECT_EQ (state.octaveOffset, 3);
    // With the offset now 3 the key stands for 96. The note-off must use the pitch remembered from
    // the press, or 84 would sound on with nothing to end it.
    typing->keyUp ('a');
    EXPECT_EQ (notes(), (std::vector<std::string> { "on 8 84 0.77165353", "off 8 84" }));
}

TEST_F (MusicalTyping, ControlKeysActOncePerPressAndSendNoNotes)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (typing->keyDown ('c', i > 0, false));
    // Three key-downs, of which only the first is no repeat: 98 - 10 = 88. Acting on the repeats
    // would have given 68.
    EXPECT_EQ (state.velocity, 88) << "auto-repeats of a control key do nothing";
    for (char key : { 'z', 'x', 'c', 'v' })
        EXPECT_TRUE (typing->keyUp (key));
    EXPECT_TRUE (notes().empty()) << "releasing a control key sends no note-off";

    typing->keyDown ('2', false, false);
    typing->keyDown ('6', false, false);
    typing->keyDown ('\t', false, false);
    // The state holds the bend as a signed value around 0, while the MIDI message is unsigned with
    // its centre at 8192: 1638 + 8192 = 9830.
    EXPECT_EQ (fake->lastCall ("sendMidiPitchBend")->args, (std::vector<std::string> { "8", "0", "9830" }));
    const auto cc = fake->calls();
    std::vector<std::string> controllers;
    for (const auto& c : cc)
        if (c.method == "sendMidiControlChange")
            controllers.push_back (c.args[2] + "=" + c.args[3]);
    // Controller 1 is MIDI modulation and 64 is the sustain pedal, where 127 means down.
    EXPECT_EQ (controllers, (std::vector<std::string> { "1=76", "64=127" }));
    EXPECT_TRUE (state.isSustainOn);
}

TEST_F (MusicalTyping, ShortcutsAndUnmappedKeysAreLeftToTheWindow)
{
    // The third argument says that a shortcut modifier is held. Unmodified, S would play 62 and Z
    // would lower the octave; returning false passes the key on.
    EXPECT_FALSE (typing->keyDown ('s', false, true)) << "Ctrl+S stays the menu's save";
    EXPECT_FALSE (typing->keyDown ('z', false, true)) << "Ctrl+Z stays undo";
    EXPECT_FALSE (typing->keyDown ('9', false, false));
    EXPECT_FALSE (typing->keyDown ('b', false, false));
    EXPECT_FALSE (typing->keyUp ('b'));
    EXPECT_TRUE (notes().empty());
    EXPECT_EQ (state.octaveOffset, 0);
}

TEST_F (MusicalTyping, ARefusedNoteIsNotRetriedAndItsKeyUpSendsNothing)
{
    fake->on.sendMidiNoteOn = zorvi::bridge::testing::returns (false);
    test::LogCapture logs;
    // The key counts as handled even though the engine refused the note. Because the note was
    // never recorded as held, the release has nothing to end.
    EXPECT_TRUE (typing->keyDown ('d', false, false));
    EXPECT_TRUE (typing->keyUp ('d'));
    EXPECT_EQ (notes(), (std::vector<std::string> { "on 8 64 0.77165353" }));
    EXPECT_TRUE (logs.contains ("MainWindow: Failed to send MIDI note on"));
    EXPECT_TRUE (analytics.events.empty());
    EXPECT_TRUE (state.activeMidiNotes->empty());
}

TEST_F (MusicalTyping, NoMidiTrackSelectedPlaysNothing)
{
    test::LogCapture logs;
    // An audio track alone and an empty selection are separate cases, each with its own log line.
    vm->selectedTrackIndices = std::set<std::int64_t> { 0 };
    typing->keyDown ('a', false, false);
    typing->keyUp ('a');
    vm->selectedTrackIndices = std::set<std::int64_t>();
    typing->keyDown ('s', false, false);
    typing->keyDown ('1', false, false);
    EXPECT_TRUE (notes().empty());
    EXPECT_EQ (fake->count ("sendMidiPitchBend"), 0);
    EXPECT_TRUE (logs.contains ("MainWindow: No MIDI track found in selected tracks"));
    EXPECT_TRUE (logs.contains ("MainWindow: No track selected for MIDI input"));
    EXPECT_EQ (state.pitchBend, -1638) << "the state still changes";
}

TEST_F (MusicalTyping, EndingStopsEveryHeldNoteAndTheEngineIsNoLongerToldAnything)
{
    typing->keyDown ('a', false, false);
    typing->panelNoteOn (50);
    typing->panelNoteOn (50);
    typing->stop();
    // The second panel press of 50 adds no note-on. The note-offs come in order of pitch, 50
    // before 60, although 60 was started first.
    EXPECT_EQ (notes(), (std::vector<std::string> { "on 8 60 0.77165353", "on 8 50 0.77165353", "off 8 50", "off 8 60" }));
    EXPECT_TRUE (state.activeMidiNotes->empty());
    EXPECT_FALSE (typing->keyDown ('a', false, false)) << "a stopped controller takes no keys";

    // Stopping is not final: the same controller can be started again and plays as before.
    typing->start();
    typing->keyDown ('s', false, false);
    typing.reset();
    EXPECT_EQ (notes().back(), "off 8 62") << "the controller's end stops its notes";
    const auto before = fake->calls().size();
    // The state outlives the controller, so a callback left behind here would run into a destroyed
    // object.
    state.pitchBendUp();
    EXPECT_EQ (fake->calls().size(), before) << "callbacks of a controller that is gone reach nothing";
}

TEST_F (MusicalTyping, TheKeyboardModeRoutesTheLiveInputToTheSelectedMidiTrack)
{
    vm->toggleMidiKeyboardMode();
    EXPECT_TRUE (vm->isMidiKeyboardMode);
    // The mode switches the one shared state, not the fixture's own. It lasts beyond the test, so
    // the second toggle also leaves it off for whatever runs next.
    EXPECT_TRUE (MusicalTypingState::shared().isEnabled);
    EXPECT_EQ (fake->lastCall ("setupVirtualMidiRecording")->args, (std::vector<std::string> { "8" }));
    vm->toggleMidiKeyboardMode();
    EXPECT_FALSE (MusicalTypingState::shared().isEnabled);
    ASSERT_GE (analytics.events.size(), 2u);
    EXPECT_EQ (analytics.events[analytics.events.size() - 2].name, "midi_keyboard_mode_enabled");
    EXPECT_EQ (analytics.events.back().name, "midi_keyboard_mode_disabled");
}

TEST_F (MusicalTyping, NotesPlayedWhileRecordingShowInTheClipBeingRecorded)
{
    auto& m = *vm;
    EXPECT_TRUE (typing->keyDown ('a', false, false));
    typing->keyUp ('a');
    EXPECT_FALSE (m.recording().recordingClipId().has_value()) << "not recording: nothing is drawn";

    m.isRecording = true;
    m.recordingStartTime = 2.0f;
    // Note times are relative to the clip, which begins where recording began: playhead 3.5 - 2.0
    // = 1.5 for the first note, and 4.0 - 2.0 = 2.0 for the second.
    m.transport().movePlayhead (3.5f);
    state.velocity = 127;
    EXPECT_TRUE (typing->keyDown ('d', false, false));
    ASSERT_TRUE (m.recording().recordingClipId().has_value());
    const auto clip = std::find_if (m.clips->begin(), m.clips->end(), [&] (const AudioClip& c) { return c.id == *m.recording().recordingClipId(); });
    ASSERT_NE (clip, m.clips->end()) << "a placeholder clip on the played track";
    EXPECT_EQ (clip->name, "Recording");
    // Clips refer to the track's own id, 1, and not to the engine's 8.
    EXPECT_EQ (clip->trackId, 1);
    EXPECT_EQ (clip->startTime, 2.0f);
    m.transport().movePlayhead (4.0f);
    state.velocity = 1;
    EXPECT_TRUE (typing->keyDown ('f', false, false));

    const auto data = midiData.getMidiDataForClip (*m.recording().recordingClipId());
    ASSERT_EQ (data->notes->size(), 2u);
    // This local hides the fixture's notes() for the rest of the test.
    const auto& notes = data->notes.get();
    EXPECT_EQ (notes[0].pitch, 64);
    EXPECT_DOUBLE_EQ (notes[0].startTime, 1.5);
    EXPECT_DOUBLE_EQ (notes[0].duration, 0.5);
    // The clip keeps whole velocities, and both ends of the range, 127 and 1, arrive unchanged.
    EXPECT_EQ (notes[0].velocity, 127);
    EXPECT_EQ (notes[1].pitch, 65);
    EXPECT_DOUBLE_EQ (notes[1].startTime, 2.0);
    EXPECT_EQ (notes[1].velocity, 1);
    EXPECT_EQ (std::count_if (m.clips->begin(), m.clips->end(), [] (const AudioClip& c) { return c.name == "Recording"; }), 1)
        << "one clip receives every note";

    // A refused note is not drawn either.
    fake->on.sendMidiNoteOn = zorvi::bridge::testing::returns (false);
    typing->keyDown ('g', false, false);
    EXPECT_EQ (data->notes->size(), 2u);
}
