#include "daw/model/MidiList.h"
#include "daw/model/Identifiers.h"
#include "daw/model/PackedEvents.h"
#include "daw/model/PropertyValues.h"
#include "daw/model/SessionLimits.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <type_traits>
#include <unordered_map>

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
int midiValueOf (const juce::var* value, int fallback) { return clampMidi (value != nullptr ? (int) *value : fallback); }

// A document of a large clip reads these for every note: the number's text
// is read where it lies, its length counted as bytes while they are ASCII
// (the general count decodes each character), as readExactDouble reads it.
double numberOf (const juce::var& value)
{
    if (! value.isString())
        return readExactDouble (value, 0.0);
    const auto text = value.toString();
    const auto* bytes = text.toRawUTF8();
    size_t length = 0;
    while (bytes[length] != 0 && (unsigned char) bytes[length] < 0x80)
        ++length;
    if (bytes[length] != 0)
        length = text.getNumBytesAsUTF8();
    return readExactDouble (std::string_view (bytes, length), 0.0);
}

double beatOf (const juce::var* value) { return value != nullptr ? finiteOr (numberOf (*value), 0.0) : 0.0; }
double lengthOf (const juce::var* value) { return juce::jmax (0.0, beatOf (value)); }

int noteNumberOf (const juce::ValueTree& v) { return midiValueOf (v.getPropertyPointer (IDs::p), 60); }
int velocityOf (const juce::ValueTree& v) { return midiValueOf (v.getPropertyPointer (IDs::v), 100); }
double beatOf (const juce::ValueTree& v) { return beatOf (v.getPropertyPointer (IDs::b)); }
double lengthOf (const juce::ValueTree& v) { return lengthOf (v.getPropertyPointer (IDs::l)); }
int controllerTypeOf (const juce::ValueTree& v) { return clampMidi (v.getProperty (IDs::type, 0)); }
int controllerValueOf (const juce::ValueTree& v) { return clampMidi (v.getProperty (IDs::val, 0)); }

// The same readings of a packed element, whose values are the texts the
// element's properties would hold (see PackedEvents.h): an int as
// juce::String::getIntValue reads it, a number as readExactDouble does.
enum PackedName
{
    packedP,
    packedB,
    packedL,
    packedV,
    packedC,
    packedType,
    packedVal
};

int packedInt (const PackedEvents::Element& e, int name, int fallback)
{
    const auto* text = e.text (name);
    if (text == nullptr)
        return fallback;
    // As juce::String::getIntValue, which is atoi; plain short numbers
    // (all a session holds) without the C library's general parse.
    const bool negative = text[0] == '-';
    int value = 0, digits = 0;
    for (const char* c = text + (negative ? 1 : 0); *c != '\0'; ++c)
    {
        if (*c < '0' || *c > '9' || ++digits > 9)
            return std::atoi (text);
        value = value * 10 + (*c - '0');
    }
    return digits == 0 ? std::atoi (text) : (negative ? -value : value);
}

double packedNumber (const PackedEvents::Element& e, int name)
{
    const auto* text = e.text (name);
    return text == nullptr ? 0.0 : finiteOr (readExactDouble (e.values[(size_t) name], 0.0), 0.0);
}

int noteNumberOf (const PackedEvents::Element& e) { return clampMidi (packedInt (e, packedP, 60)); }
int velocityOf (const PackedEvents::Element& e) { return clampMidi (packedInt (e, packedV, 100)); }
double beatOf (const PackedEvents::Element& e) { return packedNumber (e, packedB); }
double lengthOf (const PackedEvents::Element& e) { return juce::jmax (0.0, packedNumber (e, packedL)); }
int controllerTypeOf (const PackedEvents::Element& e) { return clampMidi (packedInt (e, packedType, 0)); }
int controllerValueOf (const PackedEvents::Element& e) { return clampMidi (packedInt (e, packedVal, 0)); }
} // namespace

//==============================================================================
MidiNote::MidiNote (const juce::ValueTree& v) : state (v) {}

int MidiNote::getNoteNumber() const { return noteNumberOf (state); }
int MidiNote::getVelocity() const { return velocityOf (state); }
BeatPosition MidiNote::getStartBeat() const { return BeatPosition::fromBeats (beatOf (state)); }
BeatDuration MidiNote::getLengthBeats() const { return BeatDuration::fromBeats (lengthOf (state)); }
int MidiNote::getColour() const { return state.getProperty (IDs::c, 0); }
int MidiNote::getUid() const { return state.getProperty (IDs::uid, 0); }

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

    /** A new note's id: one no note of the list has had since it was made. */
    int takeUid() { return nextUid++; }

    T* findByUid (int uid) const
    {
        if constexpr (std::is_same_v<T, MidiNote>)
        {
            const auto it = byUid.find (uid);
            return it == byUid.end() ? nullptr : it->second;
        }
        return nullptr;
    }

private:
    void objectCreated (T& o) override
    {
        if constexpr (std::is_same_v<T, MidiNote>)
        {
            // A note that comes without an id (a loaded or recorded one), or
            // with one its list already has (notes brought in from another
            // list), gets a new one. That is bookkeeping, not an edit: undo
            // and redo bring the same element back with the same id.
            auto uid = o.getUid();
            if (uid <= 0 || byUid.count (uid) > 0)
            {
                uid = nextUid++;
                const UnseenTreeChanges quiet;
                o.state.setProperty (IDs::uid, uid, nullptr);
            }
            byUid[uid] = &o;
            nextUid = std::max (nextUid, uid + 1);
        }
    }

    void objectRemoved (T& o) override
    {
        if constexpr (std::is_same_v<T, MidiNote>)
            if (const auto it = byUid.find (o.getUid()); it != byUid.end() && it->second == &o)
                byUid.erase (it);
    }

    void objectFreed (T& o) override { objectRemoved (o); }

    juce::Identifier tag;
    std::unordered_map<int, T*> byUid;
    int nextUid = 1;
};

MidiList::MidiList (const juce::ValueTree& v) : state (v) {}

MidiList::~MidiList() = default;

void MidiList::expandPacked() const
{
    // Objects stand for elements: a list kept packed since the load becomes
    // elements before the first object is made or anything is changed.
    expandPackedEvents (state);
}

MidiList::ObjectList<MidiNote>& MidiList::noteList() const
{
    expandPacked();
    if (notes == nullptr)
        notes = std::make_unique<ObjectList<MidiNote>> (state, IDs::NOTE);
    return *notes;
}

MidiList::ObjectList<MidiControllerEvent>& MidiList::controllerList() const
{
    expandPacked();
    if (controllers == nullptr)
        controllers = std::make_unique<ObjectList<MidiControllerEvent>> (state, IDs::CONTROL);
    return *controllers;
}

const juce::ReferenceCountedArray<MidiNote>& MidiList::getNotes() const { return noteList().getObjects(); }
MidiNote* MidiList::findNoteByUid (int uid) const { return noteList().findByUid (uid); }
const juce::ReferenceCountedArray<MidiControllerEvent>& MidiList::getControllerEvents() const
{
    return controllerList().getObjects();
}
int MidiList::getNumNotes() const { return noteList().size(); }

int MidiList::getNumEventsWithoutMakingObjects() const
{
    if (const auto* packed = packedEventsOf (state))
        return packed->getNumElements();
    return state.getNumChildren();
}

MidiNote* MidiList::addNote (int pitch, BeatPosition start, BeatDuration length, int velocity, int colourIndex,
                             juce::UndoManager* um)
{
    expandPacked();
    const double b = beatWithinLimits (start.inBeats());
    juce::ValueTree v (IDs::NOTE, { { IDs::p, clampMidi (pitch) },
                                    { IDs::b, exactVar (b) },
                                    { IDs::l, exactVar (lengthWithinLimits (b, length.inBeats())) },
                                    { IDs::v, clampMidi (velocity) },
                                    { IDs::c, colourIndex },
                                    { IDs::uid, noteList().takeUid() } });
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
    expandPacked();
    for (int i = state.getNumChildren(); --i >= 0;)
        if (state.getChild (i).hasType (IDs::NOTE))
            state.removeChild (i, um);
}

MidiControllerEvent* MidiList::addControllerEvent (BeatPosition b, int controllerType, int value, juce::UndoManager* um)
{
    expandPacked();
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
    channel = juce::jlimit (1, 16, channel);

    // Every note, then every controller, each in element order: the order
    // the sort keeps for events at the same time.
    if (auto* packed = packedEventsOf (state))
    {
        // Read where they lie: a loaded session is played without making
        // its notes into elements.
        messages.reserve (2 * (size_t) packed->getNumElements());
        packed->forEach ([&] (const PackedEvents::Element& e) {
            if (e.kind != PackedEvents::note)
                return;
            const auto start = beatOf (e);
            const auto pitch = noteNumberOf (e);
            messages.emplace_back (juce::MidiMessage::noteOn (channel, pitch, (juce::uint8) velocityOf (e))).setTimeStamp (start);
            messages.emplace_back (juce::MidiMessage::noteOff (channel, pitch)).setTimeStamp (start + lengthOf (e));
        });
        if ((packed->getKindsUsed() & (1u << PackedEvents::control)) != 0)
            packed->forEach ([&] (const PackedEvents::Element& e) {
                if (e.kind == PackedEvents::control)
                    messages.emplace_back (juce::MidiMessage::controllerEvent (channel, controllerTypeOf (e), controllerValueOf (e)))
                        .setTimeStamp (beatOf (e));
            });
    }

    messages.reserve (messages.size() + 2 * (size_t) state.getNumChildren());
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

    // Often already in order (notes one after another): then sorting would
    // change nothing.
    const auto earlier = [] (const juce::MidiMessage& a, const juce::MidiMessage& b) { return a.getTimeStamp() < b.getTimeStamp(); };
    if (! std::is_sorted (messages.begin(), messages.end(), earlier))
        std::stable_sort (messages.begin(), messages.end(), earlier);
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
