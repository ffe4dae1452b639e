#include "daw/model/MidiList.h"
#include "daw/model/Identifiers.h"
#include "daw/model/PropertyValues.h"
#include "daw/model/SessionLimits.h"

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
} // namespace

//==============================================================================
MidiNote::MidiNote (const juce::ValueTree& v) : state (v) {}

int MidiNote::getNoteNumber() const { return clampMidi (state.getProperty (IDs::p, 60)); }
int MidiNote::getVelocity() const { return clampMidi (state.getProperty (IDs::v, 100)); }
BeatPosition MidiNote::getStartBeat() const { return BeatPosition::fromBeats (finiteOr (readExactDouble (state.getProperty (IDs::b), 0.0), 0.0)); }
BeatDuration MidiNote::getLengthBeats() const
{
    return BeatDuration::fromBeats (juce::jmax (0.0, finiteOr (readExactDouble (state.getProperty (IDs::l), 0.0), 0.0)));
}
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

BeatPosition MidiControllerEvent::getBeatPosition() const
{
    return BeatPosition::fromBeats (finiteOr (readExactDouble (state.getProperty (IDs::b), 0.0), 0.0));
}
int MidiControllerEvent::getType() const { return clampMidi (state.getProperty (IDs::type, 0)); }
int MidiControllerEvent::getControllerValue() const { return clampMidi (state.getProperty (IDs::val, 0)); }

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

MidiList::MidiList (const juce::ValueTree& v) : state (v)
{
    notes = std::make_unique<ObjectList<MidiNote>> (state, IDs::NOTE);
    controllers = std::make_unique<ObjectList<MidiControllerEvent>> (state, IDs::CONTROL);
}

MidiList::~MidiList() = default;

const juce::ReferenceCountedArray<MidiNote>& MidiList::getNotes() const noexcept { return notes->getObjects(); }
const juce::ReferenceCountedArray<MidiControllerEvent>& MidiList::getControllerEvents() const noexcept
{
    return controllers->getObjects();
}
int MidiList::getNumNotes() const noexcept { return notes->size(); }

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
    return notes->getObjectForState (v);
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
    return controllers->getObjectForState (v);
}

void MidiList::removeControllerEvent (MidiControllerEvent& e, juce::UndoManager* um)
{
    if (e.state.getParent() == state)
        state.removeChild (e.state, um);
}

juce::MidiMessageSequence MidiList::exportToPlaybackMidiSequence (int channel) const
{
    juce::MidiMessageSequence seq;
    channel = juce::jlimit (1, 16, channel);

    for (auto* n : getNotes())
    {
        const auto start = n->getStartBeat().inBeats();
        seq.addEvent (juce::MidiMessage::noteOn (channel, n->getNoteNumber(), (juce::uint8) n->getVelocity()), start);
        seq.addEvent (juce::MidiMessage::noteOff (channel, n->getNoteNumber()), start + n->getLengthBeats().inBeats());
    }

    for (auto* c : getControllerEvents())
        seq.addEvent (juce::MidiMessage::controllerEvent (channel, c->getType(), c->getControllerValue()),
                      c->getBeatPosition().inBeats());

    seq.sort();
    seq.updateMatchedPairs();
    return seq;
}

} // namespace daw
