#include "daw/model/MidiList.h"
#include "daw/model/Identifiers.h"
#include "daw/model/PropertyValues.h"
#include "daw/model/SessionLimits.h"

#include <algorithm>
#include <cmath>

namespace daw
{

namespace
{
int clampMidi (int v) { return juce::jlimit (0, 127, v); }

double finiteOr (double v, double fallback) { return std::isfinite (v) ? v : fallback; }

// Notes and events stay within the longest timeline, in beats.
double beatWithinLimits (double b) { return finiteWithin (b, -maximumEditBeats, maximumEditBeats); }
double lengthWithinLimits (double start, double length) { return finiteWithin (length, 0.0, maximumEditBeats - juce::jmax (0.0, start)); }

//==============================================================================
// What a note or event element holds, read the same way for an object and
// for playback, which reads the elements themselves.
int noteNumberOf (const juce::ValueTree& v) { return clampMidi (v.getProperty (IDs::p, 60)); }
int velocityOf (const juce::ValueTree& v) { return clampMidi (v.getProperty (IDs::v, 100)); }
double beatOf (const juce::ValueTree& v) { return finiteOr (readExactDouble (v.getProperty (IDs::b), 0.0), 0.0); }
double lengthOf (const juce::ValueTree& v) { return juce::jmax (0.0, finiteOr (readExactDouble (v.getProperty (IDs::l), 0.0), 0.0)); }
int controllerTypeOf (const juce::ValueTree& v) { return clampMidi (v.getProperty (IDs::type, 0)); }
int controllerValueOf (const juce::ValueTree& v) { return clampMidi (v.getProperty (IDs::val, 0)); }
} // namespace

//==============================================================================
MidiNote::MidiNote (const juce::ValueTree& v) : state (v) {}

int MidiNote::getNoteNumber() const { return noteNumberOf (state); }
int MidiNote::getVelocity() const { return velocityOf (state); }
BeatPosition MidiNote::getStartBeat() const { return BeatPosition::fromBeats (beatOf (state)); }
BeatDuration MidiNote::getLengthBeats() const { return BeatDuration::fromBeats (lengthOf (state)); }
int MidiNote::getColour() const { return state.getProperty (IDs::c, 0); }

void MidiNote::setNoteNumber (int n, juce::UndoManager* um) { state.setProperty (IDs::p, clampMidi (n), um); }
void MidiNote::setVelocity (int v, juce::UndoManager* um) { state.setProperty (IDs::v, clampMidi (v), um); }
void MidiNote::setColour (int c, juce::UndoManager* um) { state.setProperty (IDs::c, c, um); }

void MidiNote::setStartAndLength (BeatPosition start, BeatDuration length, juce::UndoManager* um)
{
    const double b = beatWithinLimits (start.inBeats());
    state.setProperty (IDs::b, exactVar (b), um);
    state.setProperty (IDs::l, exactVar (lengthWithinLimits (b, length.inBeats())), um);
}

//==============================================================================
MidiControllerEvent::MidiControllerEvent (const juce::ValueTree& v) : state (v) {}

BeatPosition MidiControllerEvent::getBeatPosition() const { return BeatPosition::fromBeats (beatOf (state)); }
int MidiControllerEvent::getType() const { return controllerTypeOf (state); }
int MidiControllerEvent::getControllerValue() const { return controllerValueOf (state); }

void MidiControllerEvent::setBeatPosition (BeatPosition b, juce::UndoManager* um)
{
    state.setProperty (IDs::b, exactVar (beatWithinLimits (b.inBeats())), um);
}
void MidiControllerEvent::setControllerValue (int v, juce::UndoManager* um) { state.setProperty (IDs::val, clampMidi (v), um); }

//==============================================================================
template <typename T>
class MidiList::ObjectList : public ValueTreeObjectList<T>
{
public:
    ObjectList (const juce::ValueTree& parentState, const juce::Identifier& tagToUse)
        : ValueTreeObjectList<T> (parentState),
          tag (tagToUse)
    {
        this->rebuildObjects();
    }

    ~ObjectList() override { this->freeObjects(); }

    bool isSuitableType (const juce::ValueTree& v) const override { return v.hasType (tag); }
    typename ValueTreeObjectList<T>::Ptr createNewObject (const juce::ValueTree& v) override { return new T (v); }

private:
    juce::Identifier tag;
};

MidiList::MidiList (const juce::ValueTree& v) : state (v) {}

MidiList::~MidiList() = default;

MidiList::ObjectList<MidiNote>& MidiList::noteList() const
{
    if (notes == nullptr)
        notes = std::make_unique<ObjectList<MidiNote>> (state, IDs::NOTE);
    return *notes;
}

MidiList::ObjectList<MidiControllerEvent>& MidiList::controllerList() const
{
    if (controllers == nullptr)
        controllers = std::make_unique<ObjectList<MidiControllerEvent>> (state, IDs::CONTROL);
    return *controllers;
}

const juce::ReferenceCountedArray<MidiNote>& MidiList::getNotes() const { return noteList().getObjects(); }
const juce::ReferenceCountedArray<MidiControllerEvent>& MidiList::getControllerEvents() const
{
    return controllerList().getObjects();
}
int MidiList::getNumNotes() const { return noteList().size(); }

MidiNote* MidiList::addNote (int pitch, BeatPosition start, BeatDuration length, int velocity, int colourIndex,
                             juce::UndoManager* um)
{
    const double b = beatWithinLimits (start.inBeats());
    juce::ValueTree v (IDs::NOTE, { { IDs::p, clampMidi (pitch) },
                                    { IDs::b, exactVar (b) },
                                    { IDs::l, exactVar (lengthWithinLimits (b, length.inBeats())) },
                                    { IDs::v, clampMidi (velocity) },
                                    { IDs::c, colourIndex } });
    state.appendChild (v, um);
    return noteList().getObjectForState (v);
}

void MidiList::removeNote (MidiNote& note, juce::UndoManager* um)
{
    if (note.state.getParent() == state)
        state.removeChild (note.state, um);
}

void MidiList::clearNotes (juce::UndoManager* um)
{
    for (int i = state.getNumChildren(); --i >= 0;)
        if (state.getChild (i).hasType (IDs::NOTE))
            state.removeChild (i, um);
}

MidiControllerEvent* MidiList::addControllerEvent (BeatPosition b, int controllerType, int value, juce::UndoManager* um)
{
    juce::ValueTree v (IDs::CONTROL, { { IDs::b, exactVar (beatWithinLimits (b.inBeats())) },
                                       { IDs::type, clampMidi (controllerType) },
                                       { IDs::val, clampMidi (value) } });
    state.appendChild (v, um);
    return controllerList().getObjectForState (v);
}

void MidiList::removeControllerEvent (MidiControllerEvent& e, juce::UndoManager* um)
{
    if (e.state.getParent() == state)
        state.removeChild (e.state, um);
}

std::vector<juce::MidiMessage> MidiList::exportToPlaybackMessages (int channel) const
{
    std::vector<juce::MidiMessage> messages;
    messages.reserve (2 * (size_t) state.getNumChildren());
    channel = juce::jlimit (1, 16, channel);

    // Every note, then every controller, each in element order: the order
    // the sort keeps for events at the same time.
    for (const auto& v : state)
        if (v.hasType (IDs::NOTE))
        {
            const auto start = beatOf (v);
            const auto pitch = noteNumberOf (v);
            messages.push_back (juce::MidiMessage::noteOn (channel, pitch, (juce::uint8) velocityOf (v)).withTimeStamp (start));
            messages.push_back (juce::MidiMessage::noteOff (channel, pitch).withTimeStamp (start + lengthOf (v)));
        }

    for (const auto& v : state)
        if (v.hasType (IDs::CONTROL))
            messages.push_back (
                juce::MidiMessage::controllerEvent (channel, controllerTypeOf (v), controllerValueOf (v)).withTimeStamp (beatOf (v)));

    std::stable_sort (messages.begin(), messages.end(),
                      [] (const juce::MidiMessage& a, const juce::MidiMessage& b) { return a.getTimeStamp() < b.getTimeStamp(); });
    return messages;
}

juce::MidiMessageSequence MidiList::exportToPlaybackMidiSequence (int channel) const
{
    juce::MidiMessageSequence seq;
    // Already in order: each one goes on the end.
    for (auto& m : exportToPlaybackMessages (channel))
        seq.addEvent (std::move (m));
    seq.updateMatchedPairs();
    return seq;
}

} // namespace daw
