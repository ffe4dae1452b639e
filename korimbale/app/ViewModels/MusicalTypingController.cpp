/*
 * Turns typed characters and on-screen keyboard presses into MIDI messages for the first selected
 * MIDI track. A typed character is tried as a control key first, then looked up in the note table,
 * shifted by the octave and sent through noteOn; the note it started is remembered per key, so the
 * key's release ends that same note. Control keys change the shared MusicalTypingState, whose
 * callbacks lead back here to send pitch bend, modulation and sustain to the engine. Those
 * callbacks are installed by start, which also lets keyDown and keyUp take keys until stop.
 */
#include "MusicalTypingController.h"

#include "../Utils/Log.h"

namespace korimbale
{
namespace
{
constexpr TypeLog log ("MainWindow: ");
constexpr int channel = 0;
// Controller numbers from the MIDI standard: 1 is the modulation wheel, 64 the sustain pedal.
constexpr int modulationController = 1;
constexpr int sustainController = 64;
// Shifts the state's signed bend to the unsigned 14-bit MIDI value: -8192 becomes 0, 0 becomes
// 8192 and 8191 becomes 16383.
constexpr int pitchBendCentre = 8192;
} // namespace

MusicalTypingController::MusicalTypingController (EditViewModel& editViewModel, MusicalTypingState& typingState, Analytics& sink)
    : edit (editViewModel),
      state (typingState),
      analytics (sink)
{
}

MusicalTypingController::~MusicalTypingController()
{
    stop();
}

const std::vector<MusicalTypingController::PlayingKey>& MusicalTypingController::keyTable()
{
    // The home row plays the white keys, the row above the black keys between them.
    static const std::vector<PlayingKey> table {
        { 'a', 60, false },
        { 'w', 61, true },
        { 's', 62, false },
        { 'e', 63, true },
        { 'd', 64, false },
        { 'f', 65, false },
        { 't', 66, true },
        { 'g', 67, false },
        { 'y', 68, true },
        { 'h', 69, false },
        { 'u', 70, true },
        { 'j', 71, false },
        { 'k', 72, false },
        { 'o', 73, true },
        { 'l', 74, false },
        { 'p', 75, true },
        { ';', 76, false },
        { '\'', 77, false },
    };
    return table;
}

// The match is exact on the character, so 'A' finds nothing where 'a' gives 60.
std::optional<int> MusicalTypingController::tableNote (char key)
{
    for (const auto& entry : keyTable())
        if (entry.key == key)
            return entry.note;
    return std::nullopt;
}

// None of these characters is in keyTable. A new control key has to keep it so: keyDown asks here
// first, and a shared character would no longer play its note.
std::optional<MusicalTypingController::ControlKey> MusicalTypingController::controlKey (char key)
{
    switch (key)
    {
        case 'z':
            return ControlKey::octaveDown;
        case 'x':
            return ControlKey::octaveUp;
        case 'c':
            return ControlKey::velocityDown;
        case 'v':
            return ControlKey::velocityUp;
        case '1':
            return ControlKey::pitchBendDown;
        case '2':
            return ControlKey::pitchBendUp;
        case '3':
            return ControlKey::resetBendAndModulation;
        case '4':
            return ControlKey::modulation4;
        case '5':
            return ControlKey::modulation5;
        case '6':
            return ControlKey::modulation6;
        case '7':
            return ControlKey::modulation7;
        case '8':
            return ControlKey::modulation8;
        case '\t':
            return ControlKey::sustain;
        default:
            return std::nullopt;
    }
}

void MusicalTypingController::start()
{
    running = true;
    // The callbacks hold a weak handle because the state can outlive this controller; once the
    // controller is gone they do nothing.
    auto weak = weakSelf.weak();
    state.onPitchBendChanged = [weak] (int bend) {
        if (auto self = weak.lock())
            (*self)->sendPitchBend (bend);
    };
    state.onModulationChanged = [weak] (int value) {
        if (auto self = weak.lock())
            (*self)->sendModulation (value);
    };
    state.onSustainChanged = [weak] (bool on) {
        if (auto self = weak.lock())
            (*self)->sendSustain (on);
    };
}

void MusicalTypingController::stop()
{
    // The destructor calls this too, so a stop after an explicit stop ends here and sends nothing
    // twice.
    if (! running)
        return;
    running = false;
    log ("Cleaning up active MIDI notes");
    // The note-offs go out before the sets are cleared, since the set is the only list of what
    // still sounds.
    for (auto note : std::set<int> (activeMidiNotes))
        noteOff (note);
    activeMidiNotes.clear();
    // A key still down at this point loses its entry, so its release after a new start sends no
    // note-off.
    heldKeys.clear();
    state.activeMidiNotes = std::set<int>();
}

void MusicalTypingController::applyControlKey (ControlKey key)
{
    switch (key)
    {
        case ControlKey::octaveDown:
            state.octaveDown();
            break;
        case ControlKey::octaveUp:
            state.octaveUp();
            break;
        case ControlKey::velocityDown:
            state.velocityDown();
            break;
        case ControlKey::velocityUp:
            state.velocityUp();
            break;
        case ControlKey::pitchBendDown:
            state.pitchBendDown();
            break;
        case ControlKey::pitchBendUp:
            state.pitchBendUp();
            break;
        case ControlKey::resetBendAndModulation:
            state.resetPitchBendAndModulation();
            break;
        case ControlKey::modulation4:
            state.setModulationLevel (4);
            break;
        case ControlKey::modulation5:
            state.setModulationLevel (5);
            break;
        case ControlKey::modulation6:
            state.setModulationLevel (6);
            break;
        case ControlKey::modulation7:
            state.setModulationLevel (7);
            break;
        case ControlKey::modulation8:
            state.setModulationLevel (8);
            break;
        case ControlKey::sustain:
            // Sustain is flipped here rather than by a method of the state, so the callback has to
            // be called by hand for the engine to hear of it.
            state.isSustainOn = ! state.isSustainOn.get();
            if (state.onSustainChanged)
                state.onSustainChanged (state.isSustainOn);
            break;
    }
}

bool MusicalTypingController::keyDown (char key, bool isRepeat, bool withShortcutModifier)
{
    // Shortcuts (Ctrl+S, Ctrl+Z ...) stay the menu's while musical typing runs.
    if (! running || withShortcutModifier)
        return false;
    if (auto control = controlKey (key))
    {
        // Auto-repeat is swallowed without acting: a held Tab would otherwise flip sustain on and
        // off, and a held 'x' would run up to the top octave.
        if (! isRepeat)
            applyControlKey (*control);
        return true;
    }
    auto base = tableNote (key);
    if (! base)
        return false;
    // A held key does not retrigger, and a key that is down already (its
    // repeat, or a second press the keyboard reports without a release)
    // keeps the note its first press started.
    if (isRepeat || heldKeys.count (key) > 0)
        return true;
    // With the octave held within -3 ... 3 the result stays inside MIDI's 0 ... 127: the lowest is
    // 60 - 36 = 24, the highest 77 + 36 = 113.
    const int note = *base + 12 * state.octaveOffset;
    if (activeMidiNotes.count (note) > 0)
    {
        // Two keys can meet on one note: hold 'k' (72), go up an octave, press 'a' (60 + 12 = 72).
        // The second key is recorded as down but owns no note, so letting it go does not cut off
        // the first.
        heldKeys[key] = std::nullopt;
        return true;
    }
    // A refused note still leaves an entry for the key, so its repeats are taken without asking
    // the engine again until the key is released.
    heldKeys[key] = noteOn (note) ? std::optional<int> (note) : std::nullopt;
    if (heldKeys[key])
        hold (note);
    return true;
}

bool MusicalTypingController::keyUp (char key)
{
    if (! running)
        return false;
    if (controlKey (key))
        return true;
    auto held = heldKeys.find (key);
    // A playing key with no entry is still reported as taken, though nothing is stopped.
    if (held == heldKeys.end())
        return tableNote (key).has_value();
    // The note its own key-down started, whatever the octave is now.
    const auto note = held->second;
    heldKeys.erase (held);
    // The panel may have ended this note while the key was down; the check avoids a second
    // note-off.
    if (note && activeMidiNotes.count (*note) > 0)
    {
        noteOff (*note);
        release (*note);
    }
    return true;
}

// The number is used as given, with no octave shift added here. A note that already sounds, from a
// key or the panel, is not started again.
void MusicalTypingController::panelNoteOn (int note)
{
    if (activeMidiNotes.count (note) > 0)
        return;
    if (noteOn (note))
        hold (note);
}

void MusicalTypingController::panelNoteOff (int note)
{
    if (activeMidiNotes.count (note) == 0)
        return;
    noteOff (note);
    release (note);
}

// Keeps two sets in step: the member decides what may start or stop, the state's copy publishes
// the same notes to its observers. Call it only after noteOn succeeded.
void MusicalTypingController::hold (int note)
{
    activeMidiNotes.insert (note);
    state.activeMidiNotes.modify ([note] (std::set<int>& notes) { notes.insert (note); });
}

void MusicalTypingController::release (int note)
{
    activeMidiNotes.erase (note);
    state.activeMidiNotes.modify ([note] (std::set<int>& notes) { notes.erase (note); });
}

// Indices outside the track list are skipped, so a selection that no longer matches the list
// cannot read past its end. The track is returned by value and stays usable if the list changes.
std::optional<Track> MusicalTypingController::firstSelectedMidiTrack() const
{
    const auto& tracks = edit.tracks.get();
    for (auto index : edit.selectedTrackIndices.get())
        if (index >= 0 && index < (std::int64_t) tracks.size() && tracks[(std::size_t) index].type == TrackType::midi)
            return tracks[(std::size_t) index];
    return std::nullopt;
}

// Fetched anew for each message instead of being kept, so callers must test for null every time.
std::shared_ptr<ZorviEngineBindings> MusicalTypingController::engine() const
{
    return edit.engineFacade() != nullptr ? edit.engineFacade()->getEngineInstance() : nullptr;
}

// Runs before each note-on, bend and controller message, because the selected track may have
// changed since the last one. A failure is only logged; the caller sends its message regardless.
void MusicalTypingController::prepareRouting (ZorviEngineBindings& bridge, std::int64_t engineTrackNumber)
{
    const auto engineTrackId = std::to_string (engineTrackNumber);
    // While the engine records, its MIDI input already goes to the track being recorded.
    if (bridge.isMidiRecording (engineTrackId))
        return;
    if (edit.routeLiveMidiInput (engineTrackNumber))
        log ("Set up virtual MIDI recording for track " + utf8 (engineTrackId));
    else
        log ("Failed to set up virtual MIDI recording for track " + utf8 (engineTrackId));
}

// The order matters: track and engine are checked first, then the input is routed, then the note
// is sent. Recording display and analytics follow only once the engine has accepted the note, so a
// refused one leaves no trace in either.
bool MusicalTypingController::noteOn (int note)
{
    if (edit.selectedTrackIndices->empty())
    {
        log ("No track selected for MIDI input");
        return false;
    }
    const auto target = firstSelectedMidiTrack();
    if (! target)
    {
        log ("No MIDI track found in selected tracks");
        return false;
    }
    auto bridge = engine();
    if (bridge == nullptr)
    {
        log ("No engine available for MIDI recording");
        return false;
    }
    const auto trackId = std::to_string (target->engineTrackId);
    prepareRouting (*bridge, target->engineTrackId);
    // The engine call takes velocity as a fraction, so the starting value 98 becomes about 0.77.
    const float velocity = (float) state.velocity / 127.0f;
    // A refused note is not retried with velocities nobody played: it is
    // reported once and the key plays nothing.
    if (! bridge->sendMidiNoteOn (trackId, channel, note, velocity))
    {
        log ("Failed to send MIDI note on - pitch " + juce::String (note) + " on track " + utf8 (trackId));
        return false;
    }
    // The view model is given the track's own id here, while the engine calls use engineTrackId;
    // the two must not be swapped.
    if (edit.isRecording.get())
    {
        log ("Recording is active, adding note to UI");
        edit.addMidiNoteDuringRecording (target->id, note, velocity);
    }
    analytics.track ("midi_note_played", { { "pitch", note },
                                           { "velocity", (int) (velocity * 127.0f) },
                                           { "track_index", target->id },
                                           { "is_recording", edit.isRecording.get() } });
    return true;
}

// Reports no result: callers drop the note from their sets whether or not the engine took the
// message.
void MusicalTypingController::noteOff (int note)
{
    const auto target = firstSelectedMidiTrack();
    if (! target)
    {
        log (edit.selectedTrackIndices->empty() ? "No track selected for MIDI input" : "No MIDI track found in selected tracks");
        return;
    }
    auto bridge = engine();
    if (bridge == nullptr)
    {
        log ("No engine available for MIDI recording");
        return;
    }
    if (bridge->sendMidiNoteOff (std::to_string (target->engineTrackId), channel, note))
        log ("Sent MIDI note off - pitch " + juce::String (note));
    else
        log ("Failed to send MIDI note off");
}

void MusicalTypingController::sendPitchBend (int bend)
{
    const auto target = firstSelectedMidiTrack();
    auto bridge = engine();
    if (! target || bridge == nullptr)
        return;
    const auto trackId = std::to_string (target->engineTrackId);
    prepareRouting (*bridge, target->engineTrackId);
    // One step up from the centre, 1638, is sent as 9830.
    const auto value = bend + pitchBendCentre;
    const bool ok = bridge->sendMidiPitchBend (trackId, channel, value);
    log ("sendMidiPitchBend trackId=" + utf8 (trackId) + " value=" + juce::String (value) + " success=" + (ok ? "true" : "false"));
}

void MusicalTypingController::sendModulation (int value)
{
    const auto target = firstSelectedMidiTrack();
    auto bridge = engine();
    if (! target || bridge == nullptr)
        return;
    const auto trackId = std::to_string (target->engineTrackId);
    prepareRouting (*bridge, target->engineTrackId);
    // The state's levels (0, or 25 to 127) already fit a controller's 0 ... 127 range, so the
    // value goes out unscaled.
    const bool ok = bridge->sendMidiControlChange (trackId, channel, modulationController, value);
    log ("sendMidiControlChange CC#1 (mod) trackId=" + utf8 (trackId) + " value=" + juce::String (value) + " success=" + (ok ? "true" : "false"));
}

void MusicalTypingController::sendSustain (bool on)
{
    const auto target = firstSelectedMidiTrack();
    auto bridge = engine();
    if (! target || bridge == nullptr)
        return;
    const auto trackId = std::to_string (target->engineTrackId);
    prepareRouting (*bridge, target->engineTrackId);
    // A pedal is a switch in MIDI, where values from 64 up mean on; the two extremes leave no
    // doubt.
    const bool ok = bridge->sendMidiControlChange (trackId, channel, sustainController, on ? 127 : 0);
    log ("sendMidiControlChange CC#64 (sustain) trackId=" + utf8 (trackId) + " on=" + (on ? "true" : "false") + " success=" + (ok ? "true" : "false"));
}

} // namespace korimbale
