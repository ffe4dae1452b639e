#pragma once

#include "EditViewModel.h"
#include "MusicalTypingState.h"

#include <map>
#include <optional>
#include <set>

namespace korimbale
{

/** The computer keyboard as a MIDI keyboard for one session window while
    the edit view model's keyboard mode is on: the keys play notes on the
    first selected MIDI track through the engine's live MIDI input, and the
    control keys change octave, velocity, pitch bend, modulation and sustain.

    Keys are named by their character on a US layout, lower case, so they
    keep their places on the keyboard; Tab is '\t'. One table holds every
    playing key, the on-screen keyboard's labels included. */
class MusicalTypingController
{
public:
    MusicalTypingController (EditViewModel& editViewModel, MusicalTypingState& state, Analytics& analytics = Analytics::shared());
    /** Ends musical typing: the notes it holds are stopped. */
    ~MusicalTypingController();

    MusicalTypingController (const MusicalTypingController&) = delete;
    MusicalTypingController& operator= (const MusicalTypingController&) = delete;

    struct PlayingKey
    {
        char key;
        int note;
        bool isBlack;
    };
    /** The playing keys from A (60) to ' (77), white and black. */
    static const std::vector<PlayingKey>& keyTable();
    /** The key's note at octave 0, or none. */
    static std::optional<int> tableNote (char key);

    enum class ControlKey
    {
        octaveDown,
        octaveUp,
        velocityDown,
        velocityUp,
        pitchBendDown,
        pitchBendUp,
        resetBendAndModulation,
        modulation4,
        modulation5,
        modulation6,
        modulation7,
        modulation8,
        sustain
    };
    static std::optional<ControlKey> controlKey (char key);

    /** Installs the state's callbacks, pointing at this controller. */
    void start();
    /** Stops every held note and forgets the held keys. */
    void stop();
    bool isRunning() const noexcept { return running; }

    /** A key going down (`isRepeat` for the keyboard's auto-repeat). With
        Ctrl or Alt held the key is a shortcut and is left alone. Answers
        whether the key was taken. */
    bool keyDown (char key, bool isRepeat, bool withShortcutModifier);
    /** A key going up; taken when it was a key this controller played or a control key. */
    bool keyUp (char key);

    /** The on-screen keyboard. */
    void panelNoteOn (int note);
    void panelNoteOff (int note);

    /** The lowest selected row that is a MIDI track, or none. */
    std::optional<Track> firstSelectedMidiTrack() const;

    /** The notes this controller started and has not stopped. */
    const std::set<int>& heldNotes() const noexcept { return activeMidiNotes; }

    WeakRef<MusicalTypingController> weakReference() const { return weakSelf.ref(); }

private:
    std::shared_ptr<ZorviEngineBindings> engine() const;
    void applyControlKey (ControlKey key);
    /** True when the engine took the note on. */
    bool noteOn (int note);
    void noteOff (int note);
    void prepareRouting (ZorviEngineBindings& bridge, std::int64_t engineTrackId);
    void sendPitchBend (int bend);
    void sendModulation (int value);
    void sendSustain (bool on);
    void hold (int note);
    void release (int note);

    EditViewModel& edit;
    MusicalTypingState& state;
    Analytics& analytics;
    bool running = false;
    std::set<int> activeMidiNotes;
    /** For each key held down, the note its key-down started (none when the engine refused it). */
    std::map<char, std::optional<int>> heldKeys;
    WeakSelf<MusicalTypingController> weakSelf { *this };
};

} // namespace korimbale
