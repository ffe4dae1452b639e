#pragma once

#include "daw/model/TimeTypes.h"
#include "daw/model/ValueTreeObjectList.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <vector>

namespace daw
{

/** One note of a MIDI list (element NOTE: p pitch, b start beat, l length in
    beats, v velocity, c colour index). Positions count from the clip's content
    start. Pitch and velocity are kept within 0..127; a length is never below 0.

    Each note has an id of its own within its list (uid, 1 and up): a note
    keeps it through every edit, undo and redo, and two notes alike in pitch,
    start and velocity still have two. It names the note while the session
    is open; it is not saved, and a loaded list numbers its notes afresh. */
class MidiNote : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<MidiNote>;
    explicit MidiNote (const juce::ValueTree&);

    juce::ValueTree state;

    int getNoteNumber() const;
    int getVelocity() const;
    BeatPosition getStartBeat() const;
    BeatDuration getLengthBeats() const;
    BeatPosition getEndBeat() const { return getStartBeat() + getLengthBeats(); }
    int getColour() const;
    /** The note's id within its list (0 before the list has given it one). */
    int getUid() const;

    void setNoteNumber (int, juce::UndoManager*);
    void setVelocity (int, juce::UndoManager*);
    void setStartAndLength (BeatPosition, BeatDuration, juce::UndoManager*);
    void setColour (int, juce::UndoManager*);
};

/** A controller event (element CONTROL: b beat, type controller number, val
    value 0..127). */
class MidiControllerEvent : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<MidiControllerEvent>;
    explicit MidiControllerEvent (const juce::ValueTree&);

    juce::ValueTree state;

    BeatPosition getBeatPosition() const;
    int getType() const;
    int getControllerValue() const;

    void setBeatPosition (BeatPosition, juce::UndoManager*);
    void setControllerValue (int, juce::UndoManager*);
};

/** The notes and controllers of a MIDI clip, in the order of their elements
    (element SEQUENCE). The lists follow the state, so they stay right through
    undo and redo; a note or event held by pointer stays valid after it is
    removed (it is reference counted). The objects are made when a list is
    first asked for: a loaded session may hold millions of notes that are
    only ever played, and playing reads the state.

    A loaded list is kept packed (see PackedEvents.h): its state has no
    children until something asks for them. Every call here makes them
    elements first, except the exports, which read the packed form; code
    that reads or changes the state's children itself calls
    expandPackedEvents (state) first. */
class MidiList
{
public:
    explicit MidiList (const juce::ValueTree& sequenceState);
    ~MidiList();

    juce::ValueTree state;

    const juce::ReferenceCountedArray<MidiNote>& getNotes() const;
    /** The note of that id, or null. */
    MidiNote* findNoteByUid (int uid) const;
    const juce::ReferenceCountedArray<MidiControllerEvent>& getControllerEvents() const;
    int getNumNotes() const;
    /** How many notes and controller events there are, packed or not (an
        estimate of the work of an export: other elements count too). */
    int getNumEventsWithoutMakingObjects() const;

    MidiNote* addNote (int pitch, BeatPosition start, BeatDuration length, int velocity, int colourIndex, juce::UndoManager*);
    void removeNote (MidiNote&, juce::UndoManager*);
    void clearNotes (juce::UndoManager*);

    MidiControllerEvent* addControllerEvent (BeatPosition, int controllerType, int value, juce::UndoManager*);
    void removeControllerEvent (MidiControllerEvent&, juce::UndoManager*);

    /** The notes and controllers as timestamped MIDI messages on one channel,
        times in beats from the content start (note-offs included), sorted.
        Only reads the state, so other threads may export while the message
        thread waits for them. */
    juce::MidiMessageSequence exportToPlaybackMidiSequence (int midiChannel = 1) const;
    /** The same messages in the same order, without the sequence's event
        objects (for playback, which reads each clip's once per graph). */
    std::vector<juce::MidiMessage> exportToPlaybackMessages (int midiChannel = 1) const;

private:
    template <typename T>
    class ObjectList;
    mutable std::unique_ptr<ObjectList<MidiNote>> notes;
    mutable std::unique_ptr<ObjectList<MidiControllerEvent>> controllers;

    void expandPacked() const;
    ObjectList<MidiNote>& noteList() const;
    ObjectList<MidiControllerEvent>& controllerList() const;
};

} // namespace daw
